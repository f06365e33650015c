// The state that opening units keeps from one open to the next.
#pragma once

namespace recordio {

// Forgets the command-line words already taken as file names (for tests and fuzzing).
void ResetOpenUnit();

}  // namespace recordio
