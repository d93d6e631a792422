#include <memory>

#include "cli/app.h"
#include "cli/commands.h"

namespace nolt::cli {
namespace {

struct RestoreOpts {
  std::string file;
  bool force = false;
};

}  // namespace

std::vector<command> backupCommands() {
  auto downloadOut = std::make_shared<std::string>();
  auto restore = std::make_shared<RestoreOpts>();
  std::vector<command> out;
  out.push_back(commandGroup(
      "backup", "The server's database dump (admin).",
      {leaf(
           "download", "Download the most recent database dump.",
           "nolt backup download [--out backups/nolt.dump]",
           [downloadOut](FlagSet& fs) {
             fs.String("out", downloadOut.get(), "",
                       "where to write it (default: the name the server reports, in this "
                       "directory)");
           },
           notAvailable),
       leaf(
           "restore",
           "Replace the server's database with a dump. Destructive, and deliberately awkward.",
           "nolt backup restore --file backup.dump --yes",
           [restore](FlagSet& fs) {
             fs.String("file", &restore->file, "", "the dump to upload (required)");
             fs.Bool("force", &restore->force, false,
                     "also proceed when the dump looks old or small");
           },
           notAvailable)}));
  return out;
}

}  // namespace nolt::cli
