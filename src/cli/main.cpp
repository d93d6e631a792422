#include <iostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = nolt::cli::Run(args, std::cout, std::cerr, 0,
                                    {nolt::platform::isTerminal(1), nolt::platform::isTerminal(2)});
  std::cout.flush();
  return status;
}
