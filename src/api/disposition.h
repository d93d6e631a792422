// Media-type values with parameters ("attachment; filename=x.dump"), as Content-Type and
// Content-Disposition carry them, and the safe file name a download may be written under.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::api {

struct MediaType {
  std::string Type;  // lower-cased: "attachment", "text/plain"
  // Names lower-cased; continued values ("name*0", "name*1") are joined and extended values
  // ("name*=UTF-8''%E2%82%AC") decoded, and an extended value wins over a plain one.
  std::map<std::string, std::string> Params;
};

// Parses "type; name=value; name=\"quoted value\"". Fails on a missing or malformed type, a
// malformed parameter, or a parameter named twice. An extended value in a character set other
// than UTF-8 or US-ASCII is left out.
[[nodiscard]] Result<MediaType> ParseMediaType(std::string_view value);

// The file name offered by a Content-Disposition value, reduced to a single name that stays in
// the current directory: the last element of the offered path (after any slash or backslash),
// no drive prefix, no control characters. `defaultName` when the header is empty or does not
// parse, or when nothing usable is left ("", ".", "..").
std::string DownloadFileName(std::string_view contentDisposition, std::string_view defaultName);

}  // namespace nolt::api
