/*
 * Decodes a request body into the core's quotation input and prices it. decodeQuotationInput hands
 * the JSON to fields::read, with InputDialect supplying the lookups, type checks and refusal
 * texts. price then chooses where clients and company data come from, the database's own store or
 * a StateStore over the server's state, and takes the core through Prepare before asking for the
 * two previews. Nothing is filed here; the caller gets all results together in a Priced.
 */
#include "pricing.h"

#include <limits>
#include <memory>
#include <string_view>

#include "core/quotation.h"
#include "core/store.h"
#include "reply.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Shared by the dialect and by price, so a malformed field and an input the core rejects reach the
// client with the same status and code.
Error invalid(std::string message) {
  return httpError(422, "invalid_input", std::move(message));
}

// How the server reads a request's input: keys exactly as written, unknown ones refused, each
// value named by its path ("Items[0].Qty") in a refusal.
struct InputDialect {
  using Path = std::string;
  static constexpr bool fileOrder = false;

  // The top-level record has an empty path, so its keys appear without a leading dot.
  static Path at(const Path& record, std::string_view key) {
    return record.empty() ? std::string(key) : fmt::format("{}.{}", record, key);
  }
  // Builds on at with a zero-based index: the second entry of a top-level "Items" is "Items[1]",
  // and its quantity becomes "Items[1].Qty".
  template <class E>
  static Path element(const Path& record, std::string_view key, std::size_t i) {
    return fmt::format("{}[{}]", at(record, key), i);
  }
  static std::string where(const Path& p) { return p.empty() ? std::string("input") : p; }

  // Null passes as an object; find then reports its keys as absent.
  static Status object(const json& v, const Path& p) {
    if (v.is_object() || v.is_null()) return {};
    return failure(invalid(fmt::format("{} must be an object", where(p))));
  }
  static Status unknown(std::string_view key, const Path& p) {
    return failure(invalid(fmt::format("{}: unknown field \"{}\"", where(p), key)));
  }
  static bool matches(std::string_view key, std::string_view rowKey) { return key == rowKey; }
  // Treats null like an absent key. The returned pointer refers into v, so it is good only while
  // that JSON lives.
  static const json* find(const json& v, std::string_view key) {
    auto it = v.find(key);
    return it == v.end() || it->is_null() ? nullptr : &*it;
  }
  static Status missing(const Path& p) {
    return failure(invalid(fmt::format("{} is required", p)));
  }
  static Status text(const json& v, const Path& p, const fields::Rule&, std::string& out) {
    if (!v.is_string()) return failure(invalid(fmt::format("{} must be a string", p)));
    out = v.get<std::string>();
    return {};
  }
  static Status flag(const json& v, const Path& p, bool& out) {
    if (!v.is_boolean()) return failure(invalid(fmt::format("{} must be true or false", p)));
    out = v.get<bool>();
    return {};
  }
  // The bounds are fetched only to word the refusal; integerWithin has already applied the rule.
  // On failure out stays untouched.
  template <fields::Integer T>
  static Status integer(const json& v, const Path& p, const fields::Rule& rule, T& out) {
    auto n = fields::integerWithin<T>(v, rule);
    if (!n) {
      const auto [lo, hi] = fields::bounds<T>(rule);
      return failure(
          invalid(fmt::format("{} must be a whole number between {} and {}", p, lo, hi)));
    }
    out = *n;
    return {};
  }
  template <class E>
  static Status list(const json& v, const Path& p) {
    if (!v.is_array()) return failure(invalid(fmt::format("{} must be a list", p)));
    return {};
  }
};

// The company's database, as the core sees it, answered from the server's in-memory stores.
// A server on a real database prices through the core's own PostgreSQL store instead.
class StateStore : public core::Store {
 public:
  // Keeps a reference, so the State must outlive every holder of this store.
  explicit StateStore(State& state) : state_(state) {}

  Result<core::CustomerRecord> GetCustomerByCode(uint8_t code) override {
    auto c = state_.clients.findByCode(code);
    if (!c || !*c) return failure(errorf("customer code {} not found", code));
    return core::CustomerRecord{(*c)->name, (*c)->primaryAddress};
  }

  // Two types named CompanyProfile meet here: the unqualified one is the server's record, the
  // core:: one is what pricing reads. A field added to both must also be copied here. The logo
  // flag comes from a separate lookup, which can fail on its own.
  Result<core::CompanyProfile> GetCompanyProfile() override {
    auto stored = state_.company.profile();
    if (!stored) return failure(stored.error());
    auto hasLogo = state_.company.hasLogo();
    if (!hasLogo) return failure(hasLogo.error());
    const CompanyProfile& p = *stored;
    core::CompanyProfile out;
    out.LegalName = p.legalName;
    out.Address = p.address;
    out.Phone = p.phone;
    out.Email = p.email;
    out.TaxID = p.taxId;
    out.Currency = p.currency;
    out.CanonicalUoM = p.canonicalUoM;
    out.ThemeQDeep = p.themeQDeep;
    out.ThemeQAccent = p.themeQAccent;
    out.ThemeQSoft = p.themeQSoft;
    out.ThemeQInk = p.themeQInk;
    out.ThemePDeep = p.themePDeep;
    out.ThemePAccent = p.themePAccent;
    out.ThemePSoft = p.themePSoft;
    out.ThemePInk = p.themePInk;
    out.HasLogo = *hasLogo;
    return out;
  }

  // Keyed by the unit's value; if a value occurred twice, the later label would win.
  Result<std::map<std::string, std::string>> GetCompanyUnits() override {
    auto list = state_.company.units();
    if (!list) return failure(list.error());
    std::map<std::string, std::string> units;
    for (const CompanyUnit& u : *list)
      units[u.value] = u.label;
    return units;
  }

  // The company record supplies overrides only; ResolveOverrides turns them into the label set the
  // core asks for.
  Result<vocab::labels::DocumentLabels> GetCompanyLabels() override {
    auto overrides = state_.company.labelOverrides();
    if (!overrides) return failure(overrides.error());
    return vocab::labels::ResolveOverrides(*overrides);
  }

 private:
  State& state_;
};

}  // namespace

// The empty string is the root path that at and where recognise. On failure the partly filled
// input is dropped.
Result<core::QuotationInput> decodeQuotationInput(const json& body) {
  InputDialect dialect;
  core::QuotationInput in;
  if (auto st = fields::read(dialect, body, std::string(), in); !st) return failure(st.error());
  return in;
}

Result<Priced> price(State& state, const Account& user, const core::QuotationInput& input) {
  core::AuthUser who;
  who.ID = user.id;
  who.Email = user.email;
  who.DisplayName = user.displayName;
  who.Role = user.role;
  who.IsActive = user.isActive;
  std::shared_ptr<core::Store> store;
  // With a database the core reads through that database's store; StateStore serves the other
  // case.
  if (state.database) {
    store = state.database->store();
  } else {
    store = std::make_shared<StateStore>(state);
  }
  core::Quotation q = core::NewQuotationForRequest(std::move(store), who, nullptr);
  // Set before Prepare, so the core works with the server's clock from its first step.
  q.SetClock(state.clock);
  // Any Prepare failure becomes a 422 with the core's message. Failures of the two previews below
  // pass through with the error they carry.
  if (auto st = q.Prepare(input); !st) return failure(invalid(st.error().message()));
  auto customer = q.GetCustomerPreview();
  if (!customer) return failure(customer.error());
  auto internal = q.GetInternalBreakdown();
  if (!internal) return failure(internal.error());
  // LastInput is read after Prepare, because it is the normalised form; fileQuotation stores that
  // form with the revision.
  return Priced{q.LastInput(), q.Data, std::move(*customer), std::move(*internal)};
}

}  // namespace nolt::devserver
