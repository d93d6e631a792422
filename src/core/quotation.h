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
#include "core/data.h"
#include "core/identity.h"
#include "core/input.h"
#include "core/preview.h"
#include "core/store.h"
#include "core/template.h"
#include "util/error.h"

namespace nolt::core {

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
  const std::vector<ManagedClient>& CustomerDirectory() const { return customerDirectory_; }

  // The document's HTML form of `data` (normally the display copy of Data) through the
  // session's document template. Fails with "document template is not loaded" when neither
  // Startup nor the template holder gave the session one, or with the template's error.
  [[nodiscard]] Result<std::string> RenderHTML(const QuotationData& data) const;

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
  Clock now_ = [] { return std::chrono::system_clock::now(); };
};

// A session for one request: `database` may be null, `user` is the signed-in user (nullopt:
// nobody), and from `templates`, when given, the document's templates and embedded pictures
// and fonts are copied.
Quotation NewQuotationForRequest(std::shared_ptr<Store> database, std::optional<AuthUser> user,
                                 const Quotation* templates);

// Loads the embedded document templates, pictures and fonts into `holder` (see readTemplate for
// the failures); the command line calls it once on the holder it passes to
// NewQuotationForRequest.
[[nodiscard]] Status Startup(Quotation& holder);

}  // namespace nolt::core
