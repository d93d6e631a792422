#include <memory>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {

std::vector<command> netCommands() {
  auto requests = std::make_shared<int64_t>();
  std::vector<command> out;
  out.push_back(commandGroup("net", "Network diagnostics for the API connection.",
                             {leaf(
                                 "diagnose", "Measure the API connection stage by stage.",
                                 "nolt net diagnose [--requests N]",
                                 [requests](FlagSet& fs) {
                                   fs.Int("requests", requests.get(), 2,
                                          "probe requests; the second checks connection reuse");
                                 },
                                 notAvailable)}));
  return out;
}

}  // namespace nolt::cli
