// The server's records as they go over the wire (the administration records, the signed-in user
// and the own request rows, the quotation archive), read by the command line and written by the
// dev server from the same tables. The readers declared here
// accept missing and null fields as empty and refuse a field of the wrong type, so a changed
// server is reported rather than misread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.h"
#include "util/fields.h"

namespace nolt::api {

struct ClientRecord {
  int64_t ID = 0;
  int64_t Code = 0;  // 0..65535
  std::string Name;
  std::string PrimaryAddress;
  int64_t QuotationCount = 0;
};

// The company record; its JSON keys are the field names.
struct CompanyProfile {
  std::string LegalName, Address, Phone, Email, TaxID, Currency;
  bool HasLogo = false;
  std::string ThemeQDeep, ThemeQAccent, ThemeQSoft, ThemeQInk;
  std::string ThemePDeep, ThemePAccent, ThemePSoft, ThemePInk;
};

struct DraftSummary {
  int64_t ID = 0;
  std::string Label;
  std::string Subject;
  std::string CustomerName;
  std::optional<int64_t> CustomerID;
  int64_t ItemCount = 0;
  std::string UpdatedAt;
};

struct User {
  int64_t ID = 0;
  std::string Email;
  std::string DisplayName;
  std::string Role;
  bool IsActive = false;
  bool MustChangePassword = false;
  std::string LastLoginAt;  // empty when never
};

// One row of either account-request queue.
struct AccountRequestRow {
  int64_t ID = 0;
  int64_t UserID = 0;
  std::string Email;
  std::string DisplayName;
  std::string Status;
  std::string ProposedEmail;
  std::string RequestedAt;
};

// What the server reports after restoring a dump.
struct RestoreReport {
  std::string SafetySnapshot;  // the dump taken just before, empty when none
  int64_t Quotations = 0;
  int64_t Revisions = 0;
  std::string RestoreWarnings;  // pg_restore's own lines
  std::string AuditWarning;
};

// The signed-in user, as "/v1/auth/me", the sign-in answer and a profile change name it.
struct SessionUser {
  std::optional<int64_t> ID;  // none when the server left it out
  std::string Email;
  std::string DisplayName;
  std::string Role;
};

// The sign-in answer.
struct SignIn {
  std::string Token;
  SessionUser User;
};

// One of the user's own deletion requests.
struct OwnDeletionRequest {
  int64_t ID = 0;
  std::string Status;
  std::string RequestedAt;
};

// One of the user's own e-mail-change requests.
struct OwnEmailRequest {
  int64_t ID = 0;
  std::string Status;
  std::string ProposedEmail;
  std::string RequestedAt;
};

// One revision of a filed quotation as the archive lists it.
struct QuotationSummary {
  int64_t ID = 0;
  std::string QuoteNumber;
  std::string CustomerName;
  std::string Subject;
  std::string DisplayGrand;
  int64_t GrandTotal = 0;
  int64_t RevisionNumber = 0;
  std::string CreatedAt;
};

// One revision in full: the list row and what only a single quotation's answer carries.
struct QuotationDetail : QuotationSummary {
  std::string UUID;
  int64_t CustomerCode = 0;
  std::string RecipientName;
  std::string CreatedBy;  // the filing account's e-mail
  std::string ShortID;    // the verification id printed beside the QR code
  int64_t LatestRevision = 0;
  std::vector<int64_t> Revisions;
  nlohmann::json Input;  // the input as filed
  std::string HTMLSnapshot;
  bool HasPDF = false;
  std::string PDFPath;
  int64_t PDFBytes = 0;
};

// A fresh invite for an account.
struct Invite {
  std::string Token;
  std::string ExpiresAt;
};

// An account's address changed by an admin.
struct AddressChange {
  std::string Email;
  std::string PreviousEmail;
};

// An admin's decision on a queued request.
struct Decision {
  std::string Status;
};

// The company's logo, both as uploaded and as served; empty texts when none was uploaded.
struct CompanyLogo {
  std::string LogoBase64;
  std::string LogoMime;
};

// The published release.
struct ReleaseInfo {
  std::string Latest;
  std::string MinSupported;
  std::string NotesURL;
  nlohmann::json Downloads;  // platform → address; the reader keeps only the texts
};

struct Changelog {
  std::string Text;
};

// The next quote number a client's export would take.
struct NextSequence {
  std::string Number;
  int64_t CustomerID = 0;
};

// A filed quotation's revision numbers, oldest first.
struct RevisionList {
  int64_t ID = 0;
  std::vector<int64_t> Revisions;
};

// Each fails with "read server response: <what> has an unexpected \"<key>\"" for a field of
// the wrong type or out of range, and "... is not an object" for anything but an object.
[[nodiscard]] Result<ClientRecord> clientFrom(const nlohmann::json& v);
[[nodiscard]] Result<CompanyProfile> companyFrom(const nlohmann::json& v);
[[nodiscard]] Result<DraftSummary> draftFrom(const nlohmann::json& v);
[[nodiscard]] Result<User> userFrom(const nlohmann::json& v);
[[nodiscard]] Result<AccountRequestRow> requestFrom(const nlohmann::json& v);
// Counts are whole numbers from 0; missing or null ones are 0.
[[nodiscard]] Result<RestoreReport> restoreFrom(const nlohmann::json& v);
[[nodiscard]] Result<QuotationSummary> quotationFrom(const nlohmann::json& v);

// Each record under its JSON keys in declaration order; a client's "quotationCount" is left out
// when 0, and the company's optional text fields when empty.
nlohmann::ordered_json toJson(const ClientRecord& c);
nlohmann::ordered_json toJson(const CompanyProfile& p);
nlohmann::ordered_json toJson(const DraftSummary& d);
nlohmann::ordered_json toJson(const User& u);
nlohmann::ordered_json toJson(const AccountRequestRow& r);
nlohmann::ordered_json toJson(const RestoreReport& r);

// The list under `key` of an answer; fails as above when it is neither a list nor absent/null.
[[nodiscard]] Result<nlohmann::json> listField(const nlohmann::json& answer, const char* key,
                                               const char* what);

}  // namespace nolt::api

namespace nolt::fields {

template <>
struct Table<api::ClientRecord> {
  using R = api::ClientRecord;
  static constexpr auto rows = std::tuple{
      field("id", &R::ID),
      field("code", &R::Code, {.min = 0, .max = 65535}),
      field("name", &R::Name),
      field("primaryAddress", &R::PrimaryAddress),
      field("quotationCount", &R::QuotationCount, {.omitEmpty = true}),
  };
};

template <>
struct Table<api::CompanyProfile> {
  using R = api::CompanyProfile;
  static constexpr Rule kOptional{.omitEmpty = true};
  static constexpr auto rows = std::tuple{
      field("LegalName", &R::LegalName),
      field("Address", &R::Address),
      field("Phone", &R::Phone, kOptional),
      field("Email", &R::Email, kOptional),
      field("TaxID", &R::TaxID, kOptional),
      field("Currency", &R::Currency, kOptional),
      field("HasLogo", &R::HasLogo),
      field("ThemeQDeep", &R::ThemeQDeep, kOptional),
      field("ThemeQAccent", &R::ThemeQAccent, kOptional),
      field("ThemeQSoft", &R::ThemeQSoft, kOptional),
      field("ThemeQInk", &R::ThemeQInk, kOptional),
      field("ThemePDeep", &R::ThemePDeep, kOptional),
      field("ThemePAccent", &R::ThemePAccent, kOptional),
      field("ThemePSoft", &R::ThemePSoft, kOptional),
      field("ThemePInk", &R::ThemePInk, kOptional),
  };
};

template <>
struct Table<api::DraftSummary> {
  using R = api::DraftSummary;
  static constexpr auto rows = std::tuple{
      field("id", &R::ID),
      field("label", &R::Label),
      field("subject", &R::Subject),
      field("customerName", &R::CustomerName),
      field("customerId", &R::CustomerID),
      field("itemCount", &R::ItemCount),
      field("updatedAt", &R::UpdatedAt),
  };
};

template <>
struct Table<api::User> {
  using R = api::User;
  static constexpr auto rows = std::tuple{
      field("id", &R::ID),
      field("email", &R::Email),
      field("displayName", &R::DisplayName),
      field("role", &R::Role),
      field("isActive", &R::IsActive),
      field("mustChangePassword", &R::MustChangePassword),
      field("lastLoginAt", &R::LastLoginAt),
  };
};

template <>
struct Table<api::AccountRequestRow> {
  using R = api::AccountRequestRow;
  static constexpr auto rows = std::tuple{
      field("id", &R::ID),
      field("userId", &R::UserID),
      field("email", &R::Email),
      field("displayName", &R::DisplayName),
      field("status", &R::Status),
      field("proposedEmail", &R::ProposedEmail),
      field("requestedAt", &R::RequestedAt),
  };
};

template <>
struct Table<api::RestoreReport> {
  using R = api::RestoreReport;
  static constexpr auto rows = std::tuple{
      field("safetySnapshot", &R::SafetySnapshot),
      field("quotations", &R::Quotations, {.min = 0}),
      field("revisions", &R::Revisions, {.min = 0}),
      field("restoreWarnings", &R::RestoreWarnings),
      field("auditWarning", &R::AuditWarning),
  };
};

template <>
struct Table<api::SessionUser> {
  using R = api::SessionUser;
  static constexpr auto rows = std::tuple{
      field("id", &R::ID),
      field("email", &R::Email),
      field("displayName", &R::DisplayName),
      field("role", &R::Role),
  };
};

template <>
struct Table<api::SignIn> {
  using R = api::SignIn;
  static constexpr auto rows = std::tuple{
      field("token", &R::Token),
      field("user", &R::User),
  };
};

template <>
struct Table<api::OwnDeletionRequest> {
  using R = api::OwnDeletionRequest;
  static constexpr auto rows = std::tuple{
      field("id", &R::ID),
      field("status", &R::Status),
      field("requestedAt", &R::RequestedAt),
  };
};

template <>
struct Table<api::OwnEmailRequest> {
  using R = api::OwnEmailRequest;
  static constexpr auto rows = std::tuple{
      field("id", &R::ID),
      field("status", &R::Status),
      field("proposedEmail", &R::ProposedEmail),
      field("requestedAt", &R::RequestedAt),
  };
};

template <>
struct Table<api::QuotationSummary> {
  using R = api::QuotationSummary;
  static constexpr auto rows = std::tuple{
      field("id", &R::ID),
      field("quoteNumber", &R::QuoteNumber),
      field("customerName", &R::CustomerName),
      field("subject", &R::Subject),
      field("displayGrand", &R::DisplayGrand),
      field("grandTotal", &R::GrandTotal),
      field("revision", &R::RevisionNumber),
      field("createdAt", &R::CreatedAt),
  };
};

// The list row's keys first, then the rest.
template <>
struct Table<api::QuotationDetail> {
  using R = api::QuotationDetail;
  static constexpr auto rows = std::tuple_cat(Table<api::QuotationSummary>::rows,
                                              std::tuple{
                                                  field("uuid", &R::UUID),
                                                  field("customerCode", &R::CustomerCode),
                                                  field("recipientName", &R::RecipientName),
                                                  field("createdBy", &R::CreatedBy),
                                                  field("shortId", &R::ShortID),
                                                  field("latestRevision", &R::LatestRevision),
                                                  field("revisions", &R::Revisions),
                                                  field("input", &R::Input),
                                                  field("htmlSnapshot", &R::HTMLSnapshot),
                                                  field("hasPdf", &R::HasPDF),
                                                  field("pdfPath", &R::PDFPath),
                                                  field("pdfBytes", &R::PDFBytes),
                                              });
};

template <>
struct Table<api::Invite> {
  using R = api::Invite;
  static constexpr auto rows = std::tuple{
      field("token", &R::Token),
      field("expiresAt", &R::ExpiresAt),
  };
};

template <>
struct Table<api::AddressChange> {
  using R = api::AddressChange;
  static constexpr auto rows = std::tuple{
      field("email", &R::Email),
      field("previousEmail", &R::PreviousEmail),
  };
};

template <>
struct Table<api::Decision> {
  static constexpr auto rows = std::tuple{field("status", &api::Decision::Status)};
};

template <>
struct Table<api::CompanyLogo> {
  using R = api::CompanyLogo;
  static constexpr auto rows = std::tuple{
      field("logoBase64", &R::LogoBase64),
      field("logoMime", &R::LogoMime),
  };
};

template <>
struct Table<api::ReleaseInfo> {
  using R = api::ReleaseInfo;
  static constexpr auto rows = std::tuple{
      field("latest", &R::Latest),
      field("minSupported", &R::MinSupported),
      field("notesUrl", &R::NotesURL),
      field("downloads", &R::Downloads),
  };
};

template <>
struct Table<api::Changelog> {
  static constexpr auto rows = std::tuple{field("changelog", &api::Changelog::Text)};
};

template <>
struct Table<api::NextSequence> {
  using R = api::NextSequence;
  static constexpr auto rows = std::tuple{
      field("number", &R::Number),
      field("customerId", &R::CustomerID),
  };
};

template <>
struct Table<api::RevisionList> {
  using R = api::RevisionList;
  static constexpr auto rows = std::tuple{
      field("id", &R::ID),
      field("revisions", &R::Revisions),
  };
};

}  // namespace nolt::fields
