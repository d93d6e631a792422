/*
 * Keeps the filed quotations in memory, in maps guarded by one mutex. New quotations and further
 * revisions both pass through appendLocked, which numbers the revision, draws its verification id,
 * renders the HTML and indexes the id for findShortId. Lookups return copies, so callers hold no
 * reference into the maps once the lock is released. A document is attached in a separate step
 * after filing, because it needs the id and revision number that filing returns.
 */
#include "quotations_store.h"

#include <openssl/rand.h>

#include <array>

#include "reply.h"

namespace nolt::devserver {

namespace {

constexpr std::string_view kShortIdAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kShortIdLength = 10;

Error notFound(std::string message) {
  return httpError(404, "not_found", std::move(message));
}

Result<std::array<uint8_t, 16>> randomBytes16() {
  std::array<uint8_t, 16> b{};
  // RAND_bytes reports success only as 1, so any other result becomes an error and the zeroed
  // buffer is never used as random data.
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
    return failure(Error("the random generator failed"));
  }
  return b;
}

// A random (version 4) UUID.
Result<std::string> randomUuid() {
  auto b = randomBytes16();
  if (!b) return failure(b.error());
  (*b)[6] = static_cast<uint8_t>(((*b)[6] & 0x0f) | 0x40);
  (*b)[8] = static_cast<uint8_t>(((*b)[8] & 0x3f) | 0x80);
  std::string out;
  for (size_t i = 0; i < b->size(); ++i) {
    // The dashes fall before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 grouping and 36
    // characters in total.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", (*b)[i]);
  }
  return out;
}

}  // namespace

Result<std::string> randomShortId() {
  std::string out;
  // One draw of 16 bytes is normally enough, but if more than six are rejected the loop draws
  // again. Byte 247 gives 247 % 62 = 61, the last letter; 248 would wrap to index 0 and is
  // skipped.
  while (out.size() < kShortIdLength) {
    auto b = randomBytes16();
    if (!b) return failure(b.error());
    for (uint8_t v : *b) {
      // 248 = 4 * 62: bytes above it would favour the first letters of the alphabet.
      if (v < 248 && out.size() < kShortIdLength) out += kShortIdAlphabet[v % 62];
    }
  }
  return out;
}

Quotations::Quotations(Clock clock) : clock_(std::move(clock)) {}

std::string Quotations::formatNumber(int code, int year, int sequence) const {
  // The widths are minimums: sequence 7 prints as 0007, while 12345 keeps all five digits.
  return fmt::format("Q-{:02}-{:04}-{:04}", code, year, sequence);
}

int Quotations::yearNow() const {
  std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(clock_())};
  return static_cast<int>(ymd.year());
}

std::vector<FiledQuotation> Quotations::list() const {
  std::lock_guard lock(mu_);
  std::vector<FiledQuotation> out;
  for (auto it = quotations_.rbegin(); it != quotations_.rend(); ++it)
    out.push_back(it->second);
  return out;
}

Result<FiledQuotation> Quotations::find(int64_t id) const {
  std::lock_guard lock(mu_);
  auto it = quotations_.find(id);
  if (it == quotations_.end()) return failure(notFound(fmt::format("no quotation with id {}", id)));
  return it->second;
}

std::optional<std::pair<FiledQuotation, int>> Quotations::findShortId(
    std::string_view shortId) const {
  std::lock_guard lock(mu_);
  auto it = shortIds_.find(shortId);
  if (it == shortIds_.end()) return std::nullopt;
  auto q = quotations_.find(it->second.first);
  if (q == quotations_.end()) return std::nullopt;
  return std::pair{q->second, it->second.second};
}

std::string Quotations::peekNumber(int code) const {
  int year = yearNow();
  std::lock_guard lock(mu_);
  auto it = lastSequence_.find({code, year});
  // Uses find rather than operator[], so looking adds no counter. Nothing is reserved: a filing
  // that comes in between takes this number.
  return formatNumber(code, year, it == lastSequence_.end() ? 1 : it->second + 1);
}

// The caller must already hold mu_, which is not recursive. For the same reason nr.render must not
// call a locking method of this store. The only error return comes before q or shortIds_ is
// touched.
Result<Filed> Quotations::appendLocked(FiledQuotation& q, NewRevision nr) {
  Revision rev = std::move(nr.content);
  rev.number = q.revisions.empty() ? 1 : q.revisions.back().number + 1;
  rev.createdAt = formatTime(clock_());
  do {
    auto id = randomShortId();
    if (!id) return failure(id.error());
    rev.shortId = std::move(*id);
  } while (shortIds_.contains(rev.shortId));
  // At this point q.revisions does not yet contain rev, so the renderer has to take the new
  // revision from its second argument.
  if (nr.render) rev.html = nr.render(q, rev);
  shortIds_[rev.shortId] = {q.id, rev.number};
  q.revisions.push_back(std::move(rev));
  const Revision& r = q.revisions.back();
  return Filed{q.id, q.quoteNumber, q.uuid, r.shortId, r.number, r.grandTotal};
}

Result<Filed> Quotations::fileNew(NewRevision nr) {
  auto uuid = randomUuid();
  if (!uuid) return failure(uuid.error());
  int year = yearNow();
  std::lock_guard lock(mu_);
  // A missing counter starts at 0, so the first quotation for a client and year gets sequence 1.
  int& last = lastSequence_[{nr.customerCode, year}];
  FiledQuotation q;
  q.id = nextId_;
  q.uuid = std::move(*uuid);
  q.quoteNumber = formatNumber(nr.customerCode, year, last + 1);
  q.clientId = nr.clientId;
  q.customerCode = nr.customerCode;
  q.customerName = nr.customerName;
  auto filed = appendLocked(q, std::move(nr));
  if (!filed) return filed;
  // Both counters advance only after appendLocked succeeds, so a failed filing uses up neither a
  // number nor an id.
  ++last;
  ++nextId_;
  quotations_[q.id] = std::move(q);
  return filed;
}

Result<Filed> Quotations::fileRevision(std::string_view quoteNumber, NewRevision nr,
                                       std::optional<int64_t> follows) {
  std::lock_guard lock(mu_);
  for (auto& [id, q] : quotations_) {
    if (q.quoteNumber != quoteNumber) continue;
    if (q.clientId != nr.clientId) {
      return failure(httpError(422, "invalid_input",
                               fmt::format("quotation {} belongs to client {}, not {}", quoteNumber,
                                           q.customerCode, nr.customerCode)));
    }
    // With the latest revision at 3, follows = 2 is refused and follows = 3 goes on to become
    // revision 4. Without follows, the revision is added unchecked.
    if (follows && *follows != q.revisions.back().number) {
      return failure(httpError(409, "conflict",
                               fmt::format("quotation {} is at revision {:02}, not {:02}; reopen "
                                           "the latest and edit that",
                                           quoteNumber, q.revisions.back().number, *follows)));
    }
    // The name printed on a new revision is the client's current one.
    q.customerName = nr.customerName;
    return appendLocked(q, std::move(nr));
  }
  return failure(notFound(fmt::format("no quotation is filed under {}", quoteNumber)));
}

Status Quotations::attach(int64_t id, int revision, std::vector<uint8_t> pdf, std::string pdfPath) {
  std::lock_guard lock(mu_);
  auto it = quotations_.find(id);
  if (it == quotations_.end()) return failure(notFound(fmt::format("no quotation with id {}", id)));
  for (Revision& r : it->second.revisions) {
    if (r.number != revision) continue;
    r.pdf = std::move(pdf);
    r.pdfPath = std::move(pdfPath);
    return {};
  }
  return failure(notFound(fmt::format("quotation {} has no revision {}", id, revision)));
}

Status Quotations::remove(int64_t id) {
  std::lock_guard lock(mu_);
  auto it = quotations_.find(id);
  if (it == quotations_.end()) return failure(notFound(fmt::format("no quotation with id {}", id)));
  // The verification ids go first, while the iterator is still valid. lastSequence_ stays as it
  // is, which keeps the deleted number from being issued again.
  for (const Revision& r : it->second.revisions)
    shortIds_.erase(r.shortId);
  quotations_.erase(it);
  return {};
}

void Quotations::armQuirks(const ExportQuirks& quirks) {
  std::lock_guard lock(mu_);
  quirks_ = quirks;
}

ExportQuirks Quotations::takeQuirks() {
  std::lock_guard lock(mu_);
  // Reading and resetting happen under one lock, so two concurrent exports cannot both receive the
  // same quirks.
  return std::exchange(quirks_, ExportQuirks{});
}

void Quotations::failNextAttach(int64_t id, int revision) {
  std::lock_guard lock(mu_);
  failingAttaches_.insert({id, revision});
}

bool Quotations::takeAttachFailure(int64_t id, int revision) {
  std::lock_guard lock(mu_);
  // erase returns how many entries it removed, so the first call after arming gives true and the
  // next false. attach does not consult this set; the upload's caller has to ask.
  return failingAttaches_.erase({id, revision}) > 0;
}

int64_t Quotations::countForClient(int64_t clientId) const {
  std::lock_guard lock(mu_);
  int64_t n = 0;
  for (const auto& [id, q] : quotations_)
    n += q.clientId == clientId ? 1 : 0;
  return n;
}

std::map<int64_t, int64_t> Quotations::countsByClient() const {
  std::lock_guard lock(mu_);
  std::map<int64_t, int64_t> counts;
  for (const auto& [id, q] : quotations_)
    ++counts[q.clientId];
  return counts;
}

}  // namespace nolt::devserver
