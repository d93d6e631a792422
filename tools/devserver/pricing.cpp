#include "pricing.h"

#include <initializer_list>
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

Error invalid(std::string message) {
  return httpError(422, "invalid_input", std::move(message));
}

// Reads the fields of one JSON object of the input, naming each by its path in refusals.
class Fields {
 public:
  Fields(const json& obj, std::string path) : obj_(obj), path_(std::move(path)) {}

  // Refuses a value that is not an object (null reads as an empty one) and any key outside
  // `known`.
  Status check(std::initializer_list<std::string_view> known) const {
    if (obj_.is_null()) return {};
    if (!obj_.is_object()) return failure(invalid(fmt::format("{} must be an object", where())));
    for (const auto& [key, value] : obj_.items()) {
      bool listed = false;
      for (std::string_view k : known)
        listed = listed || k == key;
      if (!listed) return failure(invalid(fmt::format("{}: unknown field \"{}\"", where(), key)));
    }
    return {};
  }

  Status text(std::string_view key, std::string& out) const {
    const json* v = find(key);
    if (!v) return {};
    if (!v->is_string()) return failure(invalid(fmt::format("{} must be a string", name(key))));
    out = v->get<std::string>();
    return {};
  }

  Status flag(std::string_view key, bool& out) const {
    const json* v = find(key);
    if (!v) return {};
    if (!v->is_boolean())
      return failure(invalid(fmt::format("{} must be true or false", name(key))));
    out = v->get<bool>();
    return {};
  }

  template <typename T>
  Status number(std::string_view key, T& out) const {
    const json* v = find(key);
    if (!v) return {};
    constexpr uint64_t kMax = std::numeric_limits<T>::max();
    bool fits = v->is_number_unsigned() || (v->is_number_integer() && v->get<int64_t>() >= 0);
    if (!fits || v->get<uint64_t>() > kMax) {
      return failure(
          invalid(fmt::format("{} must be a whole number between 0 and {}", name(key), kMax)));
    }
    out = static_cast<T>(v->get<uint64_t>());
    return {};
  }

  // Calls `each(element, path)` for every element of the list under `key` (null: none).
  template <typename Fn>
  Status list(std::string_view key, Fn each) const {
    const json* v = find(key);
    if (!v) return {};
    if (!v->is_array()) return failure(invalid(fmt::format("{} must be a list", name(key))));
    for (size_t i = 0; i < v->size(); ++i) {
      if (auto st = each((*v)[i], fmt::format("{}[{}]", name(key), i)); !st) return st;
    }
    return {};
  }

 private:
  const json* find(std::string_view key) const {
    if (!obj_.is_object()) return nullptr;
    auto it = obj_.find(key);
    if (it == obj_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  std::string where() const { return path_.empty() ? std::string("input") : path_; }
  std::string name(std::string_view key) const {
    return path_.empty() ? std::string(key) : fmt::format("{}.{}", path_, key);
  }

  const json& obj_;
  std::string path_;
};

// Runs each step in turn and stops at the first refusal.
Status all(std::initializer_list<Status> steps) {
  for (const Status& st : steps) {
    if (!st) return st;
  }
  return {};
}

Result<core::QuotationSubItemInput> decodeSubItem(const json& obj, const std::string& path) {
  Fields f(obj, path);
  core::QuotationSubItemInput s;
  auto st = all(
      {f.check({"Description", "UoM", "UnitCost", "Qty", "MarginPercent", "DiscountPercent",
                "DiscountEnabled", "MarginEnabled", "SubSubItems"}),
       f.text("Description", s.Description), f.text("UoM", s.UoM), f.number("UnitCost", s.UnitCost),
       f.number("Qty", s.Qty), f.number("MarginPercent", s.MarginPercent),
       f.number("DiscountPercent", s.DiscountPercent), f.flag("DiscountEnabled", s.DiscountEnabled),
       f.flag("MarginEnabled", s.MarginEnabled)});
  if (!st) return failure(st.error());
  st = f.list("SubSubItems", [&](const json& e, const std::string& p) -> Status {
    Fields g(e, p);
    core::QuotationSubSubItemInput b;
    if (auto r = all({g.check({"Description"}), g.text("Description", b.Description)}); !r) {
      return r;
    }
    s.SubSubItems.push_back(std::move(b));
    return {};
  });
  if (!st) return failure(st.error());
  return s;
}

Result<core::QuotationItemInput> decodeItem(const json& obj, const std::string& path) {
  Fields f(obj, path);
  core::QuotationItemInput it;
  auto st = all(
      {f.check({"Description", "UoM", "SubItems", "UnitPrice", "Qty", "MarginPercent",
                "DiscountPercent", "DiscountEnabled", "MarginEnabled", "ShowSubPrices"}),
       f.text("Description", it.Description), f.text("UoM", it.UoM),
       f.number("UnitPrice", it.UnitPrice), f.number("Qty", it.Qty),
       f.number("MarginPercent", it.MarginPercent), f.number("DiscountPercent", it.DiscountPercent),
       f.flag("DiscountEnabled", it.DiscountEnabled), f.flag("MarginEnabled", it.MarginEnabled),
       f.flag("ShowSubPrices", it.ShowSubPrices)});
  if (!st) return failure(st.error());
  st = f.list("SubItems", [&](const json& e, const std::string& p) -> Status {
    auto sub = decodeSubItem(e, p);
    if (!sub) return failure(sub.error());
    it.SubItems.push_back(std::move(*sub));
    return {};
  });
  if (!st) return failure(st.error());
  return it;
}

// The company's database, as the core sees it, answered from the server's in-memory stores.
// A server on a real database prices through the core's own PostgreSQL store instead.
class StateStore : public core::Store {
 public:
  explicit StateStore(State& state) : state_(state) {}

  Result<core::CustomerRecord> GetCustomerByCode(uint8_t code) override {
    auto c = state_.clients->findByCode(code);
    if (!c || !*c) return failure(errorf("customer code {} not found", code));
    return core::CustomerRecord{(*c)->name, (*c)->primaryAddress};
  }

  Result<core::CompanyProfile> GetCompanyProfile() override {
    auto stored = state_.company->profile();
    if (!stored) return failure(stored.error());
    auto hasLogo = state_.company->hasLogo();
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

  Result<std::map<std::string, std::string>> GetCompanyUnits() override {
    auto list = state_.company->units();
    if (!list) return failure(list.error());
    std::map<std::string, std::string> units;
    for (const CompanyUnit& u : *list)
      units[u.value] = u.label;
    return units;
  }

  Result<vocab::labels::DocumentLabels> GetCompanyLabels() override {
    auto overrides = state_.company->labelOverrides();
    if (!overrides) return failure(overrides.error());
    return vocab::labels::ResolveOverrides(*overrides);
  }

 private:
  State& state_;
};

}  // namespace

Result<core::QuotationInput> decodeQuotationInput(const json& body) {
  Fields f(body, "");
  core::QuotationInput in;
  auto st = all(
      {f.check({"Incoterm", "Subject", "RecipientName", "Note", "TaxZone", "TaxCategory", "TaxType",
                "ServiceCategory", "Items", "DiscountPercent", "PaymentTerm", "LeadTimeYears",
                "LeadTimeMonths", "LeadTimeWeeks", "LeadTimeDays", "CustomerID", "Validity"}),
       f.text("Incoterm", in.Incoterm), f.text("Subject", in.Subject),
       f.text("RecipientName", in.RecipientName), f.text("Note", in.Note),
       f.text("TaxZone", in.TaxZone), f.text("TaxCategory", in.TaxCategory),
       f.text("TaxType", in.TaxType), f.text("ServiceCategory", in.ServiceCategory),
       f.number("DiscountPercent", in.DiscountPercent), f.number("PaymentTerm", in.PaymentTerm),
       f.number("LeadTimeYears", in.LeadTimeYears), f.number("LeadTimeMonths", in.LeadTimeMonths),
       f.number("LeadTimeWeeks", in.LeadTimeWeeks), f.number("LeadTimeDays", in.LeadTimeDays),
       f.number("CustomerID", in.CustomerID), f.number("Validity", in.Validity)});
  if (!st) return failure(st.error());
  st = f.list("Items", [&](const json& e, const std::string& p) -> Status {
    auto item = decodeItem(e, p);
    if (!item) return failure(item.error());
    in.Items.push_back(std::move(*item));
    return {};
  });
  if (!st) return failure(st.error());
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
  if (state.database) {
    store = state.database->store();
  } else {
    store = std::make_shared<StateStore>(state);
  }
  core::Quotation q = core::NewQuotationForRequest(std::move(store), who, nullptr);
  q.SetClock(state.clock);
  if (auto st = q.Prepare(input); !st) return failure(invalid(st.error().message()));
  auto customer = q.GetCustomerPreview();
  if (!customer) return failure(customer.error());
  auto internal = q.GetInternalBreakdown();
  if (!internal) return failure(internal.error());
  return Priced{q.LastInput(), q.Data, std::move(*customer), std::move(*internal)};
}

}  // namespace nolt::devserver
