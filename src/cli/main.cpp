/*
 * Passes the prepared arguments, the output streams and their terminal state to the command
 * runner, and exits with the status it returns.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/process.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = nolt::platform::startProcess(argc, argv);
  const int status = nolt::cli::Run(args, std::cout, std::cerr, 0,
                                    {nolt::platform::isTerminal(1), nolt::platform::isTerminal(2)});
  std::cout.flush();
  return status;
}
