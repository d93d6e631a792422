// Pricing a quotation input on the server with the project's quotation core, reading clients
// and the company record straight from the server's own stores.
#pragma once

#include <nlohmann/json.hpp>

#include "accounts.h"
#include "core/prepared.h"
#include "core/preview.h"
#include "core/request.h"
#include "state.h"
#include "util/error.h"

namespace nolt::devserver {

// The QuotationInput of a request body: every field under its own name ("Incoterm",
// "Items", "UnitPrice", ...), matched exactly. Absent and null fields keep their zero values
// and an empty list may be null. 422 refusals name the field's path ("Items[1].Qty must be a
// whole number between 0 and 4294967295"), also for unknown keys and values of the wrong type.
[[nodiscard]] Result<core::QuotationInput> decodeQuotationInput(const nlohmann::json& body);

struct Priced {
  core::QuotationInput input;  // normalised
  core::QuotationData data;
  core::CustomerPreview customer;
  core::InternalBreakdown internal;
};

// Validates and prices `input` for `user` against the current clients and company record. A
// 422 refusal carries the core's message ("invalid customer ID: 42", "at least one item is
// required", ...).
[[nodiscard]] Result<Priced> price(State& state, const Account& user,
                                   const core::QuotationInput& input);

}  // namespace nolt::devserver
