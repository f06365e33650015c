// The program's run, from the first prompt to the normal stop.
#pragma once

namespace averaging {

// Never returns: the run ends with the normal stop or inside the record I/O services.
[[noreturn]] void RunAveraging();

}  // namespace averaging
