// nolt-manpage FILE: writes the manual page of this build's command tree to FILE. The build
// runs it so the page cannot drift from the program; it is never installed.
#include <iostream>

#include "cli/manual.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: nolt-manpage FILE\n";
    return 2;
  }
  const auto root = nolt::cli::tree();
  const std::string page = nolt::cli::manualPage(*root, NOLT_APP_VERSION);
  if (auto st = nolt::platform::writeFile(argv[1], page); !st) {
    std::cerr << "nolt-manpage: write " << argv[1] << ": " << st.error().message() << "\n";
    return 1;
  }
  return 0;
}
