// The console: whether a stream is a terminal, and reading a line with echo turned off.
#pragma once

#include <string>

#include "util/error.h"

namespace nolt::platform {

// True when the descriptor is a console. Other character devices such as /dev/null are not:
// nobody can answer a prompt there, so a script that closes its input is told to pass --yes
// rather than finding its answer taken as "no".
bool isTerminal(int fd);

// Reads one line from the terminal on `fd` with echo turned off, restoring the terminal's
// settings on every path, an interrupt included (the interrupt is then delivered as usual).
// The line is returned without its line ending. End of input before anything was typed gives
// an empty line; a failing read or terminal call gives an error naming the cause.
[[nodiscard]] Result<std::string> readLineNoEcho(int fd);

}  // namespace nolt::platform
