// Reading the server's records: JSON objects whose keys name record fields without regard to
// letter case, as the server writes them.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/identity.h"
#include "util/error.h"

namespace nolt::core {

// Each fails with "read server response: %s: ..." naming the record and the field when the
// value is not an object or a field has the wrong type or range. Absent and null fields keep
// their zero values; unknown keys are ignored.
[[nodiscard]] Result<CompanyProfile> decodeCompanyProfile(const nlohmann::ordered_json& j);
[[nodiscard]] Result<CompanyUnit> decodeCompanyUnit(const nlohmann::ordered_json& j);
[[nodiscard]] Result<CompanyLabelEntry> decodeCompanyLabel(const nlohmann::ordered_json& j);
[[nodiscard]] Result<ManagedClient> decodeManagedClient(const nlohmann::ordered_json& j);

// The list under `key` of an answer object: empty when the key is absent or null; an error
// when it holds anything but a list.
[[nodiscard]] Result<nlohmann::ordered_json> listMember(const nlohmann::ordered_json& answer,
                                                        std::string_view key);

}  // namespace nolt::core
