// What the file watch of both systems shares: the chain of names a watched path stands for, and
// how long a save is given to finish.
#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

namespace nolt::platform::watch {

// After the last sign that a save finished (a close after writing, a rename into place), how
// long nothing else may happen before the file is read: long enough for the steps an editor
// takes right after (setting the mode, removing its backup) to join the save, short beside the
// render that follows.
inline constexpr std::chrono::milliseconds kSettle{5};
// After a change with no sign that it finished (a write to a file still open, a removal), how
// long nothing may happen before the file is read all the same.
inline constexpr std::chrono::milliseconds kUnfinished{1000};

// The names watching `file` listens for: `file` itself and then, while the name is a symbolic
// link, the name it points to (a relative target read from the link's own folder), ending with
// the first that is no link or is missing. A loop of links ends the chain where it closes (or
// after 40 links, as the system's own lookup would). Links among the folders on the way are left
// to the system to follow.
std::vector<std::filesystem::path> linkChain(const std::filesystem::path& file);

}  // namespace nolt::platform::watch
