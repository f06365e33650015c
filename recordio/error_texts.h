// The texts of the run-time errors and arithmetic faults.
#pragma once

#include <string_view>

namespace recordio {

// The text of run-time error `number`; empty when the number is unknown.
std::string_view RunTimeErrorText(int number);
// The text of arithmetic fault nn ("overflow" for 4).
std::string_view ArithmeticFaultText(int faultNumber);

}  // namespace recordio
