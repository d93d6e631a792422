// "/v1/company..." (read by every signed-in user to price and print) and "/v1/admin/company..."
// (the record, its colours and its logo; changed by admins only).

#include "company.h"

#include <array>
#include <utility>

#include "reply.h"
#include "routes.h"
#include "util/base64.h"
#include "util/text.h"
#include "vocab/currency.h"
#include "vocab/labels.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;

// A 32x32 RGB PNG: a deep green block beside a gold bar on white. Square, as the document
// draws every logo into a square.
constexpr uint8_t kSeedLogoPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfc,
    0x18, 0xed, 0xa3, 0x00, 0x00, 0x00, 0x38, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xf8,
    0x4f, 0x63, 0xc0, 0x30, 0x6a, 0x01, 0x49, 0x16, 0x70, 0xc7, 0x5a, 0x93, 0x84, 0xe0, 0x1a,
    0xaf, 0x2c, 0x10, 0x47, 0x46, 0xa3, 0x16, 0x8c, 0x5a, 0x30, 0x6a, 0xc1, 0xa8, 0x05, 0xa3,
    0x16, 0x8c, 0x5a, 0x30, 0x6a, 0xc1, 0xa8, 0x05, 0x43, 0xdd, 0x82, 0xd1, 0xa6, 0xe3, 0x80,
    0x58, 0x00, 0x00, 0x30, 0x1b, 0xbf, 0xfa, 0x43, 0x5f, 0xe8, 0x62, 0x00, 0x00, 0x00, 0x00,
    0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

constexpr std::array<std::string_view, 14> kUnits = {"Lot",   "Pc",    "EA",   "LS",     "set",
                                                     "meter", "m2",    "m3",   "Hour",   "Day",
                                                     "Week",  "Month", "Year", "Quarter"};

constexpr std::array<std::string_view, 4> kLogoTypes = {"image/png", "image/jpeg", "image/svg+xml",
                                                        "image/webp"};

bool hexColour(std::string_view s) {
  if (s.size() != 7 || s[0] != '#') return false;
  for (char c : s.substr(1)) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

Error invalid(std::string message) {
  return httpError(422, "invalid_input", std::move(message));
}

}  // namespace

Company::Company() {
  profile_.legalName = "PT Nusantara Teknik Mandiri";
  profile_.address = "Jl. Engku Putri No. 18, Batam Centre, Batam 29461, Kepulauan Riau";
  profile_.phone = "+62 778 461 200";
  profile_.email = "sales@nusantara-teknik.example";
  profile_.taxId = "01.234.567.8-215.000";
  profile_.currency = "IDR";
  profile_.canonicalUoM = "Lot";
  profile_.themeQDeep = "#244f39";
  profile_.themeQAccent = "#c89b3c";
  profile_.themeQSoft = "#eef4f0";
  profile_.themeQInk = "#1b1b1b";
  logo_ = Logo{std::vector<uint8_t>(std::begin(kSeedLogoPng), std::end(kSeedLogoPng)), "image/png"};
  for (std::string_view u : kUnits)
    units_.push_back({std::string(u), std::string(u)});
}

namespace {

// The record's columns, in the order profileColumns reads and writes them.
constexpr std::string_view kProfileColumns =
    "legal_name, address, phone, email, tax_id, currency, canonical_uom, theme_q_deep, "
    "theme_q_accent, theme_q_soft, theme_q_ink, theme_p_deep, theme_p_accent, theme_p_soft, "
    "theme_p_ink";

std::array<std::string*, 15> profileFields(CompanyProfile& p) {
  return {&p.legalName, &p.address,      &p.phone,        &p.email,        &p.taxId,
          &p.currency,  &p.canonicalUoM, &p.themeQDeep,   &p.themeQAccent, &p.themeQSoft,
          &p.themeQInk, &p.themePDeep,   &p.themePAccent, &p.themePSoft,   &p.themePInk};
}

// Writes `p` as row 1 (created when missing).
void storeProfile(pqxx::work& tx, const std::string& table, CompanyProfile p) {
  auto f = profileFields(p);
  tx.exec_params(
      fmt::format("INSERT INTO {}.company_profile (id, {}) VALUES (1, $1, $2, $3, $4, $5, $6, "
                  "$7, $8, $9, $10, $11, $12, $13, $14, $15) ON CONFLICT (id) DO UPDATE SET "
                  "(legal_name, address, phone, email, tax_id, currency, canonical_uom, "
                  "theme_q_deep, theme_q_accent, theme_q_soft, theme_q_ink, theme_p_deep, "
                  "theme_p_accent, theme_p_soft, theme_p_ink) = (EXCLUDED.legal_name, "
                  "EXCLUDED.address, EXCLUDED.phone, EXCLUDED.email, EXCLUDED.tax_id, "
                  "EXCLUDED.currency, EXCLUDED.canonical_uom, EXCLUDED.theme_q_deep, "
                  "EXCLUDED.theme_q_accent, EXCLUDED.theme_q_soft, EXCLUDED.theme_q_ink, "
                  "EXCLUDED.theme_p_deep, EXCLUDED.theme_p_accent, EXCLUDED.theme_p_soft, "
                  "EXCLUDED.theme_p_ink), updated_at = now()",
                  table, kProfileColumns),
      *f[0], *f[1], *f[2], *f[3], *f[4], *f[5], *f[6], *f[7], *f[8], *f[9], *f[10], *f[11], *f[12],
      *f[13], *f[14]);
}

}  // namespace

Status Company::useDatabase(std::shared_ptr<Database> db) {
  std::lock_guard lock(mu_);
  const std::string& t = db->table();
  auto st = db->transact([&](pqxx::work& tx) -> Status {
    if (!tx.exec(fmt::format("SELECT 1 FROM {}.company_profile WHERE id = 1", t)).empty()) {
      return {};
    }
    storeProfile(tx, t, profile_);
    if (logo_) {
      tx.exec_params(fmt::format("UPDATE {}.company_profile SET logo_bytes = $1, logo_mime = $2 "
                                 "WHERE id = 1",
                                 t),
                     pqxx::binarystring(logo_->bytes.data(), logo_->bytes.size()), logo_->mime);
    }
    if (tx.exec(fmt::format("SELECT 1 FROM {}.company_uom LIMIT 1", t)).empty()) {
      for (size_t i = 0; i < units_.size(); ++i) {
        tx.exec_params(
            fmt::format("INSERT INTO {}.company_uom (value, label, sort_order) VALUES ($1, $2, $3)",
                        t),
            units_[i].value, units_[i].label, static_cast<int>(i + 1));
      }
    }
    for (const auto& [key, value] : labelOverrides_) {
      tx.exec_params(fmt::format("INSERT INTO {}.company_labels (key, value) VALUES ($1, $2) "
                                 "ON CONFLICT (key) DO NOTHING",
                                 t),
                     key, value);
    }
    return {};
  });
  if (!st) return failure(wrap(st.error(), "seed the company record"));
  db_ = std::move(db);
  return {};
}

Result<CompanyProfile> Company::loadProfile() const {
  CompanyProfile p;
  bool found = false;
  auto st = db_->transact([&](pqxx::work& tx) -> Status {
    pqxx::result rows = tx.exec(fmt::format("SELECT {} FROM {}.company_profile WHERE id = 1",
                                            kProfileColumns, db_->table()));
    if (rows.empty()) return {};
    found = true;
    auto f = profileFields(p);
    for (size_t i = 0; i < f.size(); ++i)
      *f[i] = rows[0][static_cast<int>(i)].as<std::string>("");
    return {};
  });
  if (!st) return failure(st.error());
  if (!found) return failure(httpError(500, "internal", "the database has no company record"));
  return p;
}

Result<std::vector<CompanyUnit>> Company::loadUnits() const {
  std::vector<CompanyUnit> out;
  auto st = db_->transact([&](pqxx::work& tx) -> Status {
    for (const pqxx::row& r : tx.exec(fmt::format(
             "SELECT value, label FROM {}.company_uom ORDER BY sort_order, id", db_->table()))) {
      out.push_back({r[0].as<std::string>(), r[1].as<std::string>()});
    }
    return {};
  });
  if (!st) return failure(st.error());
  return out;
}

Result<CompanyProfile> Company::profile() const {
  std::lock_guard lock(mu_);
  if (db_) return loadProfile();
  return profile_;
}

Result<bool> Company::hasLogo() const {
  auto l = logo();
  if (!l) return failure(l.error());
  return l->has_value();
}

Result<std::optional<Logo>> Company::logo() const {
  std::lock_guard lock(mu_);
  if (!db_) return logo_;
  std::optional<Logo> out;
  auto st = db_->transact([&](pqxx::work& tx) -> Status {
    pqxx::result rows =
        tx.exec(fmt::format("SELECT logo_bytes, logo_mime FROM {}.company_profile WHERE id = 1 "
                            "AND octet_length(logo_bytes) > 0",
                            db_->table()));
    if (rows.empty()) return {};
    pqxx::binarystring bytes(rows[0][0]);
    out = Logo{std::vector<uint8_t>(bytes.begin(), bytes.end()), rows[0][1].as<std::string>("")};
    return {};
  });
  if (!st) return failure(st.error());
  return out;
}

Result<std::vector<CompanyUnit>> Company::units() const {
  std::lock_guard lock(mu_);
  if (db_) return loadUnits();
  return units_;
}

Result<std::map<std::string, std::string>> Company::labelOverrides() const {
  std::lock_guard lock(mu_);
  if (!db_) return labelOverrides_;
  std::map<std::string, std::string> out;
  auto st = db_->transact([&](pqxx::work& tx) -> Status {
    for (const pqxx::row& r :
         tx.exec(fmt::format("SELECT key, value FROM {}.company_labels", db_->table()))) {
      out[r[0].as<std::string>()] = r[1].as<std::string>("");
    }
    return {};
  });
  if (!st) return failure(st.error());
  return out;
}

Result<CompanyProfile> Company::update(const json& changes) {
  std::lock_guard lock(mu_);
  CompanyProfile next = profile_;
  std::vector<CompanyUnit> units = units_;
  if (db_) {
    auto current = loadProfile();
    if (!current) return failure(current.error());
    next = std::move(*current);
    auto listed = loadUnits();
    if (!listed) return failure(listed.error());
    units = std::move(*listed);
  }
  std::pair<std::string_view, std::string*> fields[] = {
      {"LegalName", &next.legalName},
      {"Address", &next.address},
      {"Phone", &next.phone},
      {"Email", &next.email},
      {"TaxID", &next.taxId},
      {"Currency", &next.currency},
      {"CanonicalUoM", &next.canonicalUoM},
      {"ThemeQDeep", &next.themeQDeep},
      {"ThemeQAccent", &next.themeQAccent},
      {"ThemeQSoft", &next.themeQSoft},
      {"ThemeQInk", &next.themeQInk},
      {"ThemePDeep", &next.themePDeep},
      {"ThemePAccent", &next.themePAccent},
      {"ThemePSoft", &next.themePSoft},
      {"ThemePInk", &next.themePInk},
  };
  for (auto [key, field] : fields) {
    auto value = optionalStringField(changes, key);
    if (!value) return failure(value.error());
    if (!*value) continue;
    std::string text(trimSpace(**value));
    if (key.starts_with("Theme") && !text.empty() && !hexColour(text)) {
      return failure(invalid(fmt::format("{} must be a #RRGGBB colour, got \"{}\"", key, text)));
    }
    *field = std::move(text);
  }
  if (next.legalName.empty()) return failure(invalid("LegalName must not be empty"));
  if (next.address.empty()) return failure(invalid("Address must not be empty"));
  if (!next.currency.empty()) {
    if (!vocab::currency::Lookup(next.currency).second) {
      return failure(invalid(fmt::format("unknown currency \"{}\"", next.currency)));
    }
    next.currency = vocab::currency::Normalize(next.currency);
  }
  if (!next.canonicalUoM.empty()) {
    bool listed = false;
    for (const CompanyUnit& u : units)
      listed = listed || u.value == next.canonicalUoM;
    if (!listed) {
      return failure(
          invalid(fmt::format("CanonicalUoM \"{}\" is not on the unit list", next.canonicalUoM)));
    }
  }
  if (db_) {
    auto st = db_->transact([&](pqxx::work& tx) -> Status {
      storeProfile(tx, db_->table(), next);
      return {};
    });
    if (!st) return failure(st.error());
    return next;
  }
  profile_ = std::move(next);
  return profile_;
}

Status Company::setLogo(std::vector<uint8_t> bytes, std::string_view mime) {
  if (bytes.empty()) return failure(invalid("the logo is empty"));
  if (bytes.size() > kMaxLogoBytes) {
    return failure(
        invalid(fmt::format("the logo is {}KB, over the 512KB limit", bytes.size() / 1024)));
  }
  if (std::find(kLogoTypes.begin(), kLogoTypes.end(), mime) == kLogoTypes.end()) {
    return failure(invalid(fmt::format(
        "logoMime must be image/png, image/jpeg, image/svg+xml or image/webp, got \"{}\"", mime)));
  }
  std::lock_guard lock(mu_);
  if (db_) {
    return db_->transact([&](pqxx::work& tx) -> Status {
      tx.exec_params(fmt::format("UPDATE {}.company_profile SET logo_bytes = $1, logo_mime = $2 "
                                 "WHERE id = 1",
                                 db_->table()),
                     pqxx::binarystring(bytes.data(), bytes.size()), std::string(mime));
      return {};
    });
  }
  logo_ = Logo{std::move(bytes), std::string(mime)};
  return {};
}

Status Company::clearLogo() {
  std::lock_guard lock(mu_);
  if (db_) {
    return db_->transact([&](pqxx::work& tx) -> Status {
      tx.exec(fmt::format(
          "UPDATE {}.company_profile SET logo_bytes = NULL, logo_mime = '' WHERE id = 1",
          db_->table()));
      return {};
    });
  }
  logo_.reset();
  return {};
}

json companyProfileJson(const CompanyProfile& p, bool hasLogo) {
  json j = {{"LegalName", p.legalName}, {"Address", p.address}, {"HasLogo", hasLogo}};
  std::pair<const char*, const std::string*> optional[] = {
      {"Phone", &p.phone},
      {"Email", &p.email},
      {"TaxID", &p.taxId},
      {"Currency", &p.currency},
      {"CanonicalUoM", &p.canonicalUoM},
      {"ThemeQDeep", &p.themeQDeep},
      {"ThemeQAccent", &p.themeQAccent},
      {"ThemeQSoft", &p.themeQSoft},
      {"ThemeQInk", &p.themeQInk},
      {"ThemePDeep", &p.themePDeep},
      {"ThemePAccent", &p.themePAccent},
      {"ThemePSoft", &p.themePSoft},
      {"ThemePInk", &p.themePInk},
  };
  for (auto [key, value] : optional) {
    if (!value->empty()) j[key] = *value;
  }
  return j;
}

namespace {

Result<Reply> getProfile(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto profile = state.company.profile();
  if (!profile) return failure(profile.error());
  auto hasLogo = state.company.hasLogo();
  if (!hasLogo) return failure(hasLogo.error());
  return ok(companyProfileJson(*profile, *hasLogo));
}

Result<Reply> updateProfile(State& state, const httplib::Request& req) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto profile = state.company.update(*body);
  if (!profile) return failure(profile.error());
  auto hasLogo = state.company.hasLogo();
  if (!hasLogo) return failure(hasLogo.error());
  return ok(companyProfileJson(*profile, *hasLogo));
}

Result<Reply> getUnits(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto units = state.company.units();
  if (!units) return failure(units.error());
  json rows = json::array();
  for (const CompanyUnit& u : *units) {
    rows.push_back({{"value", u.value}, {"label", u.label}});
  }
  return ok({{"units", rows}});
}

// Every declared label with its default; "value" holds the company's override, or is empty
// where the default prints.
Result<Reply> getLabels(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto stored = state.company.labelOverrides();
  if (!stored) return failure(stored.error());
  std::map<std::string, std::string> overrides = std::move(*stored);
  json rows = json::array();
  for (const vocab::labels::LabelDefault& d : vocab::labels::Declarations()) {
    rows.push_back({{"key", d.Key},
                    {"value", overrides[d.Key]},
                    {"default", d.Default},
                    {"maxLength", d.MaxLen},
                    {"terms", d.Terms}});
  }
  return ok({{"labels", rows}});
}

// Any signed-in user may read the logo: pricing and printing a quotation fetch it for the
// letterhead.
Result<Reply> getLogo(State& state, const httplib::Request& req) {
  auto user = requireUser(state, req);
  if (!user) return failure(user.error());
  auto stored = state.company.logo();
  if (!stored) return failure(stored.error());
  std::optional<Logo> logo = std::move(*stored);
  if (!logo) return ok({{"logoBase64", ""}, {"logoMime", ""}});
  return ok(
      {{"logoBase64", base64Std(std::span<const uint8_t>(logo->bytes))}, {"logoMime", logo->mime}});
}

Result<Reply> putLogo(State& state, const httplib::Request& req) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto encoded = stringField(*body, "logoBase64");
  if (!encoded) return failure(encoded.error());
  auto mime = stringField(*body, "logoMime");
  if (!mime) return failure(mime.error());
  std::optional<std::vector<uint8_t>> bytes = base64StdDecode(*encoded);
  if (!bytes) return failure(invalid("logoBase64 is not valid base64"));
  if (auto st = state.company.setLogo(std::move(*bytes), *mime); !st) return failure(st.error());
  return ok({{"hasLogo", true}});
}

Result<Reply> deleteLogo(State& state, const httplib::Request& req) {
  auto admin = requireAdmin(state, req);
  if (!admin) return failure(admin.error());
  if (auto st = state.company.clearLogo(); !st) return failure(st.error());
  return noContent();
}

}  // namespace

void registerCompany(httplib::Server& server, State& state) {
  server.Get("/v1/company", handle(state, getProfile));
  server.Get("/v1/company/units", handle(state, getUnits));
  server.Get("/v1/company/labels", handle(state, getLabels));
  server.Get("/v1/admin/company", handle(state, getProfile));
  server.Put("/v1/admin/company", handle(state, updateProfile));
  server.Patch("/v1/admin/company", handle(state, updateProfile));
  server.Get("/v1/admin/company/logo", handle(state, getLogo));
  server.Put("/v1/admin/company/logo", handle(state, putLogo));
  server.Delete("/v1/admin/company/logo", handle(state, deleteLogo));
}

}  // namespace nolt::devserver
