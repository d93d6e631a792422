// The console: whether a stream is a terminal, and reading a line with echo turned off.
#pragma once

#include <memory>
#include <streambuf>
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

// A stream buffer that shows UTF-8 text on the console `fd` as the text it is, or null when
// `fd` is not a console. On Windows a console takes characters, not bytes: bytes written to it
// one write at a time come out as U+FFFD whatever its code page, so this buffer converts whole
// lines (and whatever is flushed) to UTF-16 for WriteConsoleW; a pipe or a file keeps getting
// the bytes unchanged. Other systems' terminals take the bytes, and the result is always null.
// Invalid UTF-8 is shown as U+FFFD; a character cut short by a flush waits for its last bytes.
std::unique_ptr<std::streambuf> consoleWriter(int fd);

}  // namespace nolt::platform
