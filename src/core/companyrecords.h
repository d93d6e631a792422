// Reading the server's records: JSON objects whose keys name record fields without regard to
// letter case, as the server writes them.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/identity.h"
#include "util/error.h"
#include "util/fields.h"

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

namespace nolt::fields {

template <>
struct Table<core::CompanyProfile> {
  using R = core::CompanyProfile;
  static constexpr auto rows = std::tuple{
      field("ThemeQDeep", &R::ThemeQDeep),
      field("ThemePSoft", &R::ThemePSoft),
      field("Phone", &R::Phone),
      field("Email", &R::Email),
      field("TaxID", &R::TaxID),
      field("ThemePInk", &R::ThemePInk),
      field("ThemeQSoft", &R::ThemeQSoft),
      field("LegalName", &R::LegalName),
      field("Address", &R::Address),
      field("ThemeQInk", &R::ThemeQInk),
      field("ThemePDeep", &R::ThemePDeep),
      field("ThemePAccent", &R::ThemePAccent),
      field("ThemeQAccent", &R::ThemeQAccent),
      field("Currency", &R::Currency),
      field("CanonicalUoM", &R::CanonicalUoM),
      field("HasLogo", &R::HasLogo),
  };
};

template <>
struct Table<core::CompanyUnit> {
  using R = core::CompanyUnit;
  static constexpr auto rows = std::tuple{field("Value", &R::Value), field("Label", &R::Label)};
};

template <>
struct Table<core::CompanyLabelEntry> {
  using R = core::CompanyLabelEntry;
  static constexpr auto rows = std::tuple{
      field("Key", &R::Key),         field("Value", &R::Value),
      field("Default", &R::Default), field("MaxLength", &R::MaxLength),
      field("Terms", &R::Terms),
  };
};

template <>
struct Table<core::ManagedClient> {
  using R = core::ManagedClient;
  static constexpr auto rows = std::tuple{
      field("Name", &R::Name), field("PrimaryAddress", &R::PrimaryAddress),
      field("ID", &R::ID),     field("QuotationCount", &R::QuotationCount),
      field("Code", &R::Code),
  };
};

}  // namespace nolt::fields
