// Request bodies in the two form encodings: URL-encoded pairs and a multipart file upload. Also
// the escaping callers use to put values into a query string.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "util/error.h"

namespace nolt::api {

// `text` escaped for a query string or form value: letters, digits and "-_.~" stay, a space
// becomes "+", every other byte "%XX".
std::string QueryEscape(std::string_view text);

// "key=value" pairs joined with "&", sorted by key, both sides escaped with QueryEscape.
std::string EncodeForm(const std::map<std::string, std::string>& form);

struct MultipartBody {
  std::string contentType;  // "multipart/form-data; boundary=..."
  std::string body;
};

// One file part (field `fieldName`, file name `filename`, type application/octet-stream)
// holding `data`, framed by a random boundary. Fails when a name holds a line break or another
// control character, which would break the part's header, or when no random boundary can be
// made.
[[nodiscard]] Result<MultipartBody> BuildMultipart(std::string_view fieldName,
                                                   std::string_view filename,
                                                   std::string_view data);

}  // namespace nolt::api
