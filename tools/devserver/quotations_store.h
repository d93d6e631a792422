// The quotation archive: filed quotations, their immutable revisions and the documents
// attached to them, and the allocation of quote numbers.
//
// A quote number is "Q-<client code, two digits>-<year>-<sequence, four digits>", for example
// "Q-02-2026-0007": the sequence counts per client and year from 1 and is never reused, not
// even after a deletion. Revisions are numbered from 1; a re-issue adds the next one under the
// same number.
//
// Thread-safe: every method takes the store's lock. Failures are errors with an HttpFailure
// payload (reply.h).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts.h"
#include "clock.h"
#include "core/request.h"
#include "util/error.h"

namespace nolt::devserver {

struct Revision {
  int number = 0;
  nlohmann::ordered_json input;  // the normalised input as filed
  std::string subject;
  std::string recipientName;
  uint64_t grandTotal = 0;
  std::string displayGrand;
  std::string createdAt;
  std::string createdBy;  // the filing account's e-mail
  std::string shortId;    // the verification id printed beside the QR code
  std::string html;       // the server's own rendition of the revision
  std::vector<uint8_t> pdf;
  std::string pdfPath;
};

struct FiledQuotation {
  int64_t id = 0;
  std::string uuid;
  std::string quoteNumber;
  int64_t clientId = 0;
  int customerCode = 0;
  std::string customerName;
  std::vector<Revision> revisions;  // ascending, never empty
};

// What a new revision holds before the archive numbers it.
struct NewRevision {
  int64_t clientId = 0;
  int customerCode = 0;
  std::string customerName;
  Revision content;  // number, createdAt, shortId and html are set by the archive
  // The revision's HTML once its number, revision and verification id are known.
  std::function<std::string(const FiledQuotation&, const Revision&)> render;
};

// What filing answers.
struct Filed {
  int64_t id = 0;
  std::string quoteNumber;
  std::string uuid;
  std::string shortId;
  int revision = 0;
  uint64_t grandTotal = 0;
};

// How the next export answers wrongly, so a client's handling of a faulty server can be tried
// end to end: without a verification id, with an empty quote number, with the upload of its
// document failing once, with a revision that is no whole number, or longer than any client
// reads (the quotation filed all the same). Set by an admin through POST /v1/dev/export-quirks.
struct ExportQuirks {
  bool omitShortId = false;
  bool emptyQuoteNumber = false;
  bool failAttach = false;
  bool fractionalRevision = false;
  bool oversizedAnswer = false;
};

class Quotations {
 public:
  explicit Quotations(Clock clock);

  // Every quotation, newest first (the most recently created first).
  std::vector<FiledQuotation> list() const;
  // 404 for an unknown id.
  [[nodiscard]] Result<FiledQuotation> find(int64_t id) const;
  // The quotation and revision a verification id names; nullopt when none does.
  std::optional<std::pair<FiledQuotation, int>> findShortId(std::string_view shortId) const;

  // The number the next new quotation for `code` would get, without allocating it.
  std::string peekNumber(int code) const;

  // Files a new quotation under a freshly allocated number, as revision 1. Fails only when
  // the random generator does.
  [[nodiscard]] Result<Filed> fileNew(NewRevision rev);
  // Adds the next revision to the quotation filed under `quoteNumber`; 404 when none is, 422
  // when it belongs to another client, 409 when `follows` is given and is not its latest
  // revision (an edit of an older one would undo what the latest changed).
  [[nodiscard]] Result<Filed> fileRevision(std::string_view quoteNumber, NewRevision rev,
                                           std::optional<int64_t> follows = std::nullopt);

  // Keeps `pdf` as the revision's document, replacing an earlier one. 404 for an unknown id
  // or revision.
  [[nodiscard]] Status attach(int64_t id, int revision, std::vector<uint8_t> pdf,
                              std::string pdfPath);

  // 404 for an unknown id.
  [[nodiscard]] Status remove(int64_t id);

  // The quirks of the next export; takeQuirks hands them to one export and clears them.
  void armQuirks(const ExportQuirks& quirks);
  ExportQuirks takeQuirks();
  // Makes the next document upload for the revision fail; takeAttachFailure says whether an
  // upload must fail, once.
  void failNextAttach(int64_t id, int revision);
  bool takeAttachFailure(int64_t id, int revision);

  int64_t countForClient(int64_t clientId) const;
  // Client id → number of quotations, for clients that have any.
  std::map<int64_t, int64_t> countsByClient() const;

 private:
  std::string formatNumber(int code, int year, int sequence) const;
  int yearNow() const;
  [[nodiscard]] Result<Filed> appendLocked(FiledQuotation& q, NewRevision rev);

  Clock clock_;
  mutable std::mutex mu_;
  std::map<int64_t, FiledQuotation> quotations_;
  int64_t nextId_ = 1;
  std::map<std::pair<int, int>, int> lastSequence_;  // (code, year) → last allocated
  std::map<std::string, std::pair<int64_t, int>, std::less<>> shortIds_;
  ExportQuirks quirks_;
  std::set<std::pair<int64_t, int>> failingAttaches_;
};

struct State;

// Prices `input` for `user` with the quotation core and files it: as a new quotation, or, when
// `quoteNumber` is given, as the next revision of the quotation filed under it. 422 for an
// input the core refuses or a client code nobody has; the errors of fileNew and fileRevision.
[[nodiscard]] Result<Filed> fileQuotation(State& state, const Account& user,
                                          const core::QuotationInput& input,
                                          const std::optional<std::string>& quoteNumber,
                                          std::optional<int64_t> follows = std::nullopt);

// A fresh verification id: 10 characters of [0-9A-Za-z] from the system's random generator.
[[nodiscard]] Result<std::string> randomShortId();

}  // namespace nolt::devserver
