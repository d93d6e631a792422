// The process as the command line starts it.
#pragma once

#include <string>
#include <vector>

namespace nolt::platform {

// Prepares the process for one command and returns its arguments after the program name, as
// UTF-8. On Windows the arguments come from the wide command line (the narrow argv is in the
// ANSI code page and loses characters); standard input, output and error are switched to binary
// mode, so every byte is the one written on other systems with no carriage return added; the
// console prints UTF-8; a TZ variable is dropped, so local time is Windows' own time zone; and
// Ctrl-C ends the process with status 130 after putting the console
// back as it was and removing a file that was being written.
std::vector<std::string> startProcess(int argc, char** argv);

}  // namespace nolt::platform
