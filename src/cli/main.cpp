#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/process.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = nolt::platform::startProcess(argc, argv);
  // A standard stream that is a console shows text through the console's own call; one that
  // is a pipe or a file gets the bytes. Lines, not single insertions, go out at a time, and
  // the prompts flush what they ask.
  const auto outConsole = nolt::platform::consoleWriter(1);
  const auto errConsole = nolt::platform::consoleWriter(2);
  std::streambuf* const outBytes = outConsole ? std::cout.rdbuf(outConsole.get()) : nullptr;
  std::streambuf* const errBytes = errConsole ? std::cerr.rdbuf(errConsole.get()) : nullptr;
  if (errConsole) std::cerr.unsetf(std::ios::unitbuf);
  const int status = nolt::cli::Run(args, std::cout, std::cerr, 0,
                                    {nolt::platform::isTerminal(1), nolt::platform::isTerminal(2)});
  std::cout.flush();
  std::cerr.flush();
  // The streams outlive main; the console buffers do not.
  if (outConsole) std::cout.rdbuf(outBytes);
  if (errConsole) std::cerr.rdbuf(errBytes);
  return status;
}
