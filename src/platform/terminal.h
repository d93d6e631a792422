// The console: whether a stream is a terminal, and reading a line with echo turned off.
#pragma once

#include <string>

#include "util/error.h"

namespace nolt::platform {

// True when the descriptor is a character device (a console); false for pipes, regular files
// and descriptors whose status cannot be read.
bool isTerminal(int fd);

// Reads one line from the terminal on `fd` with echo turned off, restoring the terminal's
// settings on every path, an interrupt included (the interrupt is then delivered as usual).
// The line is returned without its line ending. End of input before anything was typed gives
// an empty line; a failing read or terminal call gives an error naming the cause.
[[nodiscard]] Result<std::string> readLineNoEcho(int fd);

}  // namespace nolt::platform
