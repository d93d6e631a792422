// Filing a prepared quotation with the server and writing its numbered PDF.
#include <filesystem>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/answer.h"
#include "api/errors.h"
#include "core/apiconfig.h"
#include "core/qr.h"
#include "core/quotation.h"
#include "core/quotation_export.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "platform/syserror.h"
#include "util/base64.h"
#include "util/text.h"

namespace nolt::core {
namespace {

namespace fs = std::filesystem;

// The base URL without a user-info part: a printed or scanned address never carries one.
std::string withoutUserInfo(std::string url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  std::size_t hostStart = scheme + 3;
  std::size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::size_t at = url.rfind('@', hostEnd == std::string::npos ? url.size() : hostEnd);
  if (at != std::string::npos && at >= hostStart) url.erase(hostStart, at + 1 - hostStart);
  return url;
}

// A short id is one path segment of the verification address, printed for customers to type.
bool plainShortID(std::string_view id) {
  for (unsigned char c : id) {
    if (c <= 0x20 || c == 0x7F || c == '/' || c == '?' || c == '#' || c == '\\') return false;
  }
  return true;
}

std::string lastElementExtension(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : toLower(name.substr(dot));
}

const Error errBadAnswer("export quotation: unexpected answer from server");

// As long as a real verification id, so the rehearsal's QR code has the real one's size.
constexpr std::string_view kRehearsalShortID = "Xx0Xx0Xx0Xx0";

// The finished PDF in the user's cache folder, named after its quote number; nullopt when even
// that cannot be written.
std::optional<std::string> keepRecoveryCopy(std::string_view quoteNumber, std::string_view pdf) {
  auto cache = platform::userCacheDir();
  if (!cache) return std::nullopt;
  const fs::path dir = *cache / "nolt" / "recovered";
  if (!platform::makeDirs(dir, 0700)) return std::nullopt;
  std::string name;
  for (char c : quoteNumber) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '-' || c == '_' || c == '.';
    name.push_back(plain ? c : '_');
  }
  if (name.empty() || name.front() == '.') name.insert(0, "quotation");
  const fs::path path = dir / (name.substr(0, 100) + ".pdf");
  if (!platform::writeFile(path, pdf, platform::Links::Refuse)) return std::nullopt;
  return platform::pathToUtf8(path);
}

}  // namespace

Result<ExportAnswer> readExportAnswer(const nlohmann::json& answer) {
  return api::readAnswer<ExportAnswer>(answer, "the filing answer");
}

std::optional<std::string> answeredQuoteNumber(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto it = answer.find("quoteNumber");
  if (it == answer.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> quoteNumberInPart(std::string_view received) {
  constexpr std::string_view kKey = "\"quoteNumber\"";
  std::size_t at = received.find(kKey);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = received.substr(at + kKey.size());
  auto skipSpace = [&] {
    while (!rest.empty() &&
           (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\r' || rest[0] == '\n'))
      rest.remove_prefix(1);
  };
  skipSpace();
  if (!rest.starts_with(':')) return std::nullopt;
  rest.remove_prefix(1);
  skipSpace();
  if (!rest.starts_with('"')) return std::nullopt;
  rest.remove_prefix(1);
  // A number is short; anything longer, escaped or cut off is not trusted as one.
  constexpr std::size_t kLongest = 100;
  for (std::size_t i = 0; i < rest.size() && i <= kLongest; ++i) {
    const auto c = static_cast<unsigned char>(rest[i]);
    if (c == '"') return std::string(rest.substr(0, i));
    if (c == '\\' || c < 0x20) return std::nullopt;
  }
  return std::nullopt;
}

Result<std::string> validateSavePath(std::string_view path) {
  if (trimSpace(path).empty()) return failure(Error("path is required"));
  if (std::string problem = platform::writeNameProblem(path); !problem.empty())
    return failure(Error(std::move(problem)));
  std::error_code ec;
  fs::path abs = fs::absolute(platform::pathFromUtf8(path), ec);
  if (ec) return failure(wrap(platform::errnoError(ec.value()), "resolve absolute path"));
  abs = abs.lexically_normal();
  if (abs.has_filename() == false && abs.has_parent_path()) abs = abs.parent_path();
  if (lastElementExtension(platform::pathToUtf8(abs)) != ".pdf") {
    return failure(Error("file must use .pdf extension"));
  }
  fs::file_status parent = fs::status(abs.parent_path(), ec);
  if (ec) return failure(wrap(platform::errnoError(ec.value()), "invalid destination directory"));
  if (!fs::is_directory(parent)) return failure(Error("destination parent is not a directory"));
  fs::file_status dest = fs::symlink_status(abs, ec);
  if (ec && dest.type() != fs::file_type::not_found) {
    return failure(wrap(platform::errnoError(ec.value()), "check destination"));
  }
  if (dest.type() == fs::file_type::directory) return failure(Error("destination is a directory"));
  if (dest.type() == fs::file_type::symlink)
    return failure(Error("destination cannot be a symlink"));
  return platform::pathToUtf8(abs);
}

Status Quotation::SetDraftContext(int64_t draftID) {
  if (auto st = requireUser(); !st) return st;
  draftID_ = draftID;
  return {};
}

void Quotation::SetArchiveContext(std::string quoteNumber, uint16_t revision) {
  archiveQuoteNumber_ = std::move(quoteNumber);
  archiveRevision_ = archiveQuoteNumber_.empty() ? 0 : revision;
}

Status Quotation::SetVerifyURL(std::string_view url) {
  std::string trimmed(trimSpace(url));
  if (trimmed.empty()) {
    Data.VerifyURL.clear();
    Data.VerifyQRBase64.clear();
    Data.VerifyShortID.clear();
    return {};
  }
  auto qr = BuildVerificationQR(trimmed);
  if (!qr) return failure(qr.error());
  std::size_t slash = trimmed.rfind('/');
  Data.VerifyShortID = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  Data.VerifyURL = std::move(trimmed);
  Data.VerifyQRBase64 = std::move(*qr);
  return {};
}

Status Quotation::rehearseBuild(std::string_view baseURL) {
  const QuotationData saved = Data;
  Data.QuoteNumber = "Q-00-0000-0000";
  Data.RevisionID = 1;
  Status st = SetVerifyURL(std::string(baseURL) + "/v/" + std::string(kRehearsalShortID));
  if (st) {
    auto pdf = build();
    if (!pdf) st = failure(pdf.error());
  }
  Data = saved;
  return st;
}

Status Quotation::ExportTo(std::string_view path) {
  if (auto st = requireUser(); !st) return st;
  auto client = api();
  if (!client) return failure(client.error());
  auto dest = validateSavePath(path);
  if (!dest) return failure(wrap(dest.error(), "validate quotation path"));

  // Everything that can fail here fails before the server numbers a revision that would then
  // stay without its document: the destination's temporary file, the logo, the rendering.
  std::optional<platform::FileWriter> writer;
  if (auto w = platform::FileWriter::open(platform::pathFromUtf8(*dest), platform::Links::Refuse);
      !w) {
    return failure(wrap(w.error(), "write quotation"));
  } else {
    writer.emplace(std::move(*w));
  }
  const std::string base = withoutUserInfo((*client)->BaseURL());
  if (auto st = rehearseBuild(base); !st) return failure(wrap(st.error(), "build quotation"));

  nlohmann::ordered_json body;
  body["input"] = toJson(lastInput_);
  if (!archiveQuoteNumber_.empty()) {
    body["quoteNumber"] = archiveQuoteNumber_;
    body["revision"] = archiveRevision_;
  }
  if (draftID_ > 0) body["draftId"] = draftID_;
  // From the filing on, Ctrl-C no longer ends the run where it stands: the request is stopped
  // or its answer read, what was filed is recorded, and the caller says so. Every failure from
  // here carries the interrupt, if one came, so the run still ends as an interrupted one.
  platform::DeferInterrupts defer;
  auto stop = [](const Error& err) { return failure(platform::markInterrupted(err)); };
  nlohmann::json answer;
  if (auto st = (*client)->Post("/v1/quotations/export", body, &answer); !st) {
    // A refusal files nothing; an answer that never came or could not be read may have
    // followed the filing.
    const auto* unread = as<api::UnreadableAnswer>(st.error());
    maybeFiled_ = unread != nullptr || as<api::TransportError>(st.error()) != nullptr;
    if (unread != nullptr) {
      if (auto number = quoteNumberInPart(unread->received)) answeredNumber_ = std::move(*number);
    }
    return stop(st.error());
  }
  draftID_ = 0;

  auto filed = readExportAnswer(answer);
  if (!filed) {
    maybeFiled_ = true;
    if (auto number = answeredQuoteNumber(answer)) answeredNumber_ = std::move(*number);
    return stop(errBadAnswer);
  }
  answeredNumber_ = filed->QuoteNumber;
  const int64_t id = filed->ID;
  const int64_t revision = filed->Revision;
  exported_ = true;
  // Kept before the number is checked: the server has filed it, and the caller must be able
  // to say which record that is.
  Data.RevisionID = static_cast<uint16_t>(revision);
  exportedID_ = id;
  if (filed->QuoteNumber.empty())
    return stop(Error("export quotation: empty quote number from server"));
  Data.QuoteNumber = std::move(filed->QuoteNumber);
  Data.QuoteUUID = std::move(filed->UUID);

  // Without a short id, no code from an earlier export may be printed on this document.
  if (filed->ShortID.empty()) {
    if (auto st = SetVerifyURL(""); !st) return stop(st.error());
  } else {
    if (!plainShortID(filed->ShortID)) {
      return stop(Error("export quotation: invalid verification id from server"));
    }
    if (auto st = SetVerifyURL(base + "/v/" + filed->ShortID); !st)
      return stop(wrap(st.error(), "build verification code"));
  }

  auto pdf = build();
  if (!pdf) return stop(wrap(pdf.error(), "build quotation"));
  if (auto st = writer->commit(*pdf); !st) {
    writer.reset();
    // The document exists only in memory now; kept where the user can attach it from.
    if (auto kept = keepRecoveryCopy(Data.QuoteNumber, *pdf)) recoveryPath_ = *kept;
    return stop(wrap(st.error(), "write quotation"));
  }
  pdfWritten_ = true;
  if (id == 0) return stop(Error("attach quotation PDF: server gave no quotation id"));
  // Interrupted after the filing: the document is written, and attaching it is left to the
  // command the caller prints.
  if (platform::interrupted() != 0) {
    return stop(
        wrap(Error::withPayload("interrupted", platform::Interrupted{platform::interrupted()}),
             "attach quotation PDF"));
  }
  nlohmann::ordered_json attach;
  attach["pdfBase64"] = base64Std(*pdf);
  attach["pdfPath"] = *dest;
  nlohmann::json attached;
  if (auto st = (*client)->Put(fmt::format("/v1/quotations/{}/revisions/{}/document", id, revision),
                               attach, &attached);
      !st) {
    return stop(wrap(st.error(), "attach quotation PDF"));
  }
  return {};
}

}  // namespace nolt::core
