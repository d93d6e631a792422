// The command groups, each built by its own commands_<group>.cpp, in the order the root lists
// them.
#pragma once

#include <vector>

#include "cli/command.h"

namespace nolt::cli {

// The address shown in usage lines wherever an e-mail address is asked for.
inline constexpr const char* kExampleEmail = "you@example.com";

std::vector<command>
sessionCommands();  // login, logout, whoami, redeem, password, profile, account
std::vector<command> schemaCommands();
std::vector<command> releaseCommands();  // version, updates, changelog
std::vector<command> configCommands();
std::vector<command> verifyCommands();
std::vector<command> clientsCommands();
std::vector<command> quotationsCommands();
std::vector<command> draftsCommands();
std::vector<command> companyCommands();
std::vector<command> usersCommands();
std::vector<command> requestsCommands();
std::vector<command> backupCommands();
std::vector<command> netCommands();
std::vector<command> completionCommands();

}  // namespace nolt::cli
