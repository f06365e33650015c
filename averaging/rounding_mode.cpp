// The two rounding-mode functions of the C library's floating-point environment, for the
// C++ runtime that is linked into the program: its decimal conversions ask for the rounding
// mode and no more, and answering here from the control registers spares every run the
// loading of the whole mathematics library for them. Same values and modes as the C library.
#if defined(__x86_64__) || defined(__i386__)

namespace {

constexpr unsigned X87_ROUNDING_BITS = 0xC00;  // the modes' values are these bits themselves

unsigned short X87ControlWord() {
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}

}  // namespace

extern "C" int fegetround() { return static_cast<int>(X87ControlWord() & X87_ROUNDING_BITS); }

extern "C" int fesetround(int mode) {
  const auto bits = static_cast<unsigned>(mode);
  if ((bits & ~X87_ROUNDING_BITS) != 0) return 1;
  auto control = static_cast<unsigned short>((X87ControlWord() & ~X87_ROUNDING_BITS) | bits);
  __asm__ volatile("fldcw %0" : : "m"(control));
#if defined(__SSE__)
  // The SSE unit keeps its own rounding field, three places higher.
  unsigned status = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(status));
  status = (status & ~(X87_ROUNDING_BITS << 3)) | (bits << 3);
  __asm__ volatile("ldmxcsr %0" : : "m"(status));
#endif
  return 0;
}

#elif defined(__aarch64__)

#include <cstdint>

namespace {

constexpr std::uint64_t ROUNDING_BITS = 0xC00000;  // FPCR.RMode, where the modes' values sit

std::uint64_t ControlRegister() {
  std::uint64_t control = 0;
  __asm__ volatile("mrs %0, fpcr" : "=r"(control));
  return control;
}

}  // namespace

extern "C" int fegetround() { return static_cast<int>(ControlRegister() & ROUNDING_BITS); }

extern "C" int fesetround(int mode) {
  const auto bits = static_cast<std::uint64_t>(static_cast<unsigned>(mode));
  if ((bits & ~ROUNDING_BITS) != 0) return 1;
  const std::uint64_t control = (ControlRegister() & ~ROUNDING_BITS) | bits;
  __asm__ volatile("msr fpcr, %0" : : "r"(control));
  return 0;
}

#endif
