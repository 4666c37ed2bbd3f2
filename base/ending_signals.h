#pragma once
// The signals that end a program by default, for the code that must put
// something right before it dies by one (give the terminal back, remove a
// half-written file).

#include <vector>

namespace tunedeck {

// Every signal whose default action ends the process, the real-time ones
// included (their numbers are known only at run time). SIGPIPE and SIGXFSZ
// are not among them: the programs ignore them, so a write into a pipe whose
// reader left fails with EPIPE, and one beyond the file-size limit with EFBIG.
const std::vector<int>& endingSignals();

}  // namespace tunedeck
