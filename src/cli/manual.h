// The manual page nolt(1), written in the man(7) macros from the command tree itself, so it
// names exactly the commands, usage lines and flags of the build it comes with.
#pragma once

#include <string>
#include <string_view>

#include "cli/command.h"

namespace nolt::cli {

// The whole page for the linked tree under `root`, its header naming `version`.
std::string manualPage(const command& root, std::string_view version);

// `text` as a line of roff text: backslashes and hyphen-minus escaped, a leading "." or "'"
// defused, and anything outside printable ASCII written as a code-point escape, so no outside
// text can become a request.
std::string roffText(std::string_view text);

}  // namespace nolt::cli
