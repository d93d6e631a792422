// The session object of one quotation: who is asking, for which client, under which company
// identity, and the prepared (validated and priced) record. Used by one task at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/auth.h"
#include "core/identity.h"
#include "core/prepared.h"
#include "core/preview.h"
#include "core/request.h"
#include "core/store.h"
#include "core/template.h"
#include "render/content.h"
#include "render/renderer.h"
#include "util/error.h"

namespace nolt::core {

// The most rows a document may have: lines, their description lines, parts and scope bullets.
// Rendering holds about 18 KB per row at its peak; this is a few hundred pages, far beyond any
// real quotation, and keeps a run within a few hundred megabytes.
inline constexpr std::size_t kMaxDocumentRows = 5000;

// How many of those rows the prepared record `d` makes.
std::size_t documentRows(const QuotationData& d);

class Quotation {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  Quotation() = default;

  // The database store to read clients and the identity from; null asks the server.
  void SetStore(std::shared_ptr<Store> store) { store_ = std::move(store); }
  // The sign-in service; without one a session counts as signed in when SessionToken() is set.
  void SetAuthService(std::shared_ptr<Service> auth) { auth_ = std::move(auth); }
  // Where the issue date comes from (the system clock by default).
  void SetClock(Clock now) { now_ = std::move(now); }
  // Where the time the document records as its making comes from (the issue date's clock by
  // default). The printed date never follows it: a customer's document shows the day it was made.
  void SetRecordedClock(Clock recorded) { recorded_ = std::move(recorded); }

  // Validates and prices `input` into Data. On success Data is rebuilt, LastInput() holds the
  // normalised input and Prepared() is true. On failure Data and Prepared() stay as they were;
  // the error is the sign-in, client or identity error, or the first broken rule's message
  // ("at least one item is required", "item 2: unit of measure \"kg\" is not on the company's
  // unit list", ...), or "item %d: amounts overflow; ..." for amounts too large to price.
  [[nodiscard]] Status Prepare(const QuotationInput& input);

  // The views of the prepared record; errNotSignedIn, or "no prepared quotation: call Prepare
  // first".
  [[nodiscard]] Result<CustomerPreview> GetCustomerPreview() const;
  [[nodiscard]] Result<InternalBreakdown> GetInternalBreakdown() const;

  // Loads the client directory from the server (GET /v1/clients) into the session and returns
  // it; sign-in, configuration and server errors are returned unchanged.
  [[nodiscard]] Result<std::vector<ManagedClient>> ListCustomers();

  // Loads the company identity from the server and caches it in the session; with a logo,
  // Data.LogoBase64 becomes the server's picture. Failing labels leave the default labels;
  // any other failure is returned ("company has no uploaded logo" for an empty logo, after the
  // identity was cached).
  [[nodiscard]] Status RefreshCompanyIdentity();

  // The client's name and primary address for a client code: from the store, else from the
  // directory, reloaded once when the code is not in it. Fails with "invalid customer ID: %d",
  // or with "invalid customer ID: %d (refresh the client list and try again)" when the reload
  // fails.
  [[nodiscard]] Result<CustomerRecord> resolveCustomer(uint8_t code);

  // The completed identity for pricing: from the store (its errors returned), else the cached
  // or freshly loaded one with the built-in legal name for a blank one, else, when loading
  // fails, DefaultCompanyIdentity() without an error.
  [[nodiscard]] Result<CompanyIdentity> resolveCompanyIdentity();

  bool Prepared() const { return prepared_; }
  // The normalised copy of the last input that prepared successfully.
  const QuotationInput& LastInput() const { return lastInput_; }

  // The document's HTML form of `data` (normally the display copy of Data) through the
  // session's document template. Fails with "document template is not loaded" when neither
  // Startup nor the template holder gave the session one, or with the template's error.
  [[nodiscard]] Result<SharedText> RenderHTML(const QuotationData& data) const;

  // The customer PDF of the prepared record, rendered by the process-wide renderer. Fails with
  // "the document would have N rows (...), more than the 5000 a document may have" (counting
  // lines, their description lines, parts and scope bullets; see kMaxDocumentRows), the render
  // input's errors ("execute quotation template: ...", "decode logo: ...", "decode verification
  // qr: ...") or the renderer's own.
  [[nodiscard]] Result<std::string> RenderPDF() const { return build(); }
  // Whether the last render showed the built-in logo because the company's is not a PNG.
  bool UsedBuiltInLogo() const { return builtInLogo_; }
  // The texts of the last render holding characters the document cannot show.
  const std::vector<render::UnshowableText>& Unshowable() const { return unshowable_; }

  // The draft the next accepted export consumes (0: none); errNotSignedIn when nobody is.
  [[nodiscard]] Status SetDraftContext(int64_t draftID);
  // Makes the next export a revision of the filed quotation `quoteNumber`, whose latest revision
  // is `revision`: the server keeps the number and answers with the next revision. An empty
  // number asks for a new quotation again.
  void SetArchiveContext(std::string quoteNumber, uint16_t revision);
  const std::string& ArchiveQuoteNumber() const { return archiveQuoteNumber_; }

  // Files the prepared quotation with the server (which numbers it and stores a revision),
  // renders its PDF with the number and verification code, writes it to `path` and attaches
  // it to the revision. Whatever can fail locally (the destination, the logo, the rendering)
  // fails before the server is asked, and nothing is filed then. Once the server has accepted
  // (Exported() is true) the record keeps the number and revision whatever fails later; see
  // Exported, ExportedID, PDFWritten and RecoveryPath. An answer that could not be read leaves
  // MaybeFiled() true and what it showed of a number in AnsweredNumber().
  [[nodiscard]] Status ExportTo(std::string_view path);
  bool Exported() const { return exported_; }
  int64_t ExportedID() const { return exportedID_; }
  bool PDFWritten() const { return pdfWritten_; }
  bool MaybeFiled() const { return maybeFiled_; }
  const std::string& AnsweredNumber() const { return answeredNumber_; }
  // Where the finished PDF was kept when writing it to the destination failed after filing;
  // empty otherwise.
  const std::string& RecoveryPath() const { return recoveryPath_; }

  // Sets the verification URL, its QR picture and its short id; blanks clear all three. Fails
  // with the QR encoder's error, leaving them as they were.
  [[nodiscard]] Status SetVerifyURL(std::string_view url);
  const std::string& VerifyURL() const { return Data.VerifyURL; }

  // The copy of Data the document shows: units as their labels, the note's HTML made afresh.
  QuotationData displayData() const;
  std::string uomLabel(const std::string& value) const;
  // The render input of the display copy; the built-in logo stands in for one that is no PNG.
  [[nodiscard]] Result<render::Input> renderInput() const;
  [[nodiscard]] Result<std::string> build() const;
  // Renders the document once as the export will, with a stand-in number and a verification
  // code of the real size from `baseURL`, and puts the record back as it was.
  [[nodiscard]] Status rehearseBuild(std::string_view baseURL);

  // The prepared record; the template and export fields are kept across preparations.
  QuotationData Data;

 private:
  friend Quotation NewQuotationForRequest(std::shared_ptr<Store>, std::optional<AuthUser>,
                                          const Quotation*);
  friend Status readTemplate(Quotation&);

  [[nodiscard]] Status requireUser() const;
  // Keeps the document's stylesheet in step with the brand colours after a preparation:
  // "execute css template: %w"; nothing to do without a stylesheet template.
  [[nodiscard]] Status refreshCustomCSS();
  // Data.Palette from the quotation's four brand colours.
  void resolvePalette();

  std::shared_ptr<Store> store_;
  std::shared_ptr<Service> auth_;
  // Parsed once by Startup and shared read-only by every session made from the holder.
  std::shared_ptr<const Template> cssTemplate_;
  std::shared_ptr<const Template> htmlTemplate_;
  std::optional<CompanyIdentity> companyIdentity_;
  std::vector<ManagedClient> customerDirectory_;
  QuotationInput lastInput_;
  std::map<std::string, std::string> units_;
  std::string canonicalUoM_;
  bool prepared_ = false;
  int64_t draftID_ = 0;
  std::string archiveQuoteNumber_;
  uint16_t archiveRevision_ = 0;
  bool exported_ = false;
  int64_t exportedID_ = 0;
  bool pdfWritten_ = false;
  bool maybeFiled_ = false;
  std::string answeredNumber_;
  std::string recoveryPath_;
  mutable bool builtInLogo_ = false;
  mutable std::vector<render::UnshowableText> unshowable_;
  Clock now_ = [] { return std::chrono::system_clock::now(); };
  Clock recorded_;
};

// A session for one request: `database` may be null, `user` is the signed-in user (nullopt:
// nobody), and from `templates`, when given, the document's templates and embedded pictures
// and fonts are copied.
Quotation NewQuotationForRequest(std::shared_ptr<Store> database, std::optional<AuthUser> user,
                                 const Quotation* templates);

// The bytes of a logo or picture text: plain standard base64, or a data URL whose part after
// the first comma is. Empty gives no bytes. Fails with "base64: ...".
[[nodiscard]] Result<std::vector<uint8_t>> decodeDataURL(std::string_view s);

// Where a PDF may be written: the absolute, cleaned path of a ".pdf" name in an existing
// directory that is neither a directory nor a symbolic link. Fails with "path is required",
// "resolve absolute path: ...", "file must use .pdf extension", "invalid destination
// directory: ...", "destination parent is not a directory", "check destination: ...",
// "destination is a directory" or "destination cannot be a symlink".
[[nodiscard]] Result<std::string> validateSavePath(std::string_view path);

// Loads the embedded document templates, pictures and fonts into `holder` (see readTemplate for
// the failures); the command line calls it once on the holder it passes to
// NewQuotationForRequest.
[[nodiscard]] Status Startup(Quotation& holder);

}  // namespace nolt::core
