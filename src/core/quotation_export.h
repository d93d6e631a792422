// Filing with the server: Quotation::ExportTo (declared in quotation.h, defined in
// quotation_export.cpp) and the server's answer to a filing, read on its own so it can be tested
// with any bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/error.h"
#include "util/fields.h"

namespace nolt::core {

// What the server says it filed.
struct ExportAnswer {
  int64_t ID = 0;  // the quotation's record; 0 when the server gave none
  int64_t Revision = 0;
  std::string QuoteNumber;
  std::string UUID;
  std::string ShortID;  // the verification id; empty when the server gave none
};

// The answer to a filing. Fails with "read server response: ..." when it is not an object or a
// field has the wrong type or range.
[[nodiscard]] Result<ExportAnswer> readExportAnswer(const nlohmann::json& answer);

// The quote number of an answer that readExportAnswer refuses, when that field alone reads:
// the server may have filed it all the same, and the user must be able to say which record.
std::optional<std::string> answeredQuoteNumber(const nlohmann::json& answer);

// The quote number written in the part of an answer that arrived before it broke off: the
// first "quoteNumber" key followed by a whole string without escapes. nullopt when that part
// shows none.
std::optional<std::string> quoteNumberInPart(std::string_view received);

}  // namespace nolt::core

namespace nolt::fields {

template <>
struct Table<core::ExportAnswer> {
  using R = core::ExportAnswer;
  static constexpr auto rows = std::tuple{
      field("id", &R::ID, {.min = 0}),
      field("revision", &R::Revision, {.min = 0, .max = INT16_MAX}),
      field("quoteNumber", &R::QuoteNumber),
      field("uuid", &R::UUID),
      field("shortId", &R::ShortID),
  };
};

}  // namespace nolt::fields
