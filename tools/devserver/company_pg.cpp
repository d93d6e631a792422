// The company record in PostgreSQL: row 1 of company_profile (with the logo in it), the rows of
// company_uom and of company_labels.

#include <array>

#include "company_store.h"
#include "database.h"
#include "reply.h"

namespace nolt::devserver {

namespace {

// The record's columns, in the order profileFields lists them.
constexpr std::string_view kProfileColumns =
    "legal_name, address, phone, email, tax_id, currency, canonical_uom, theme_q_deep, "
    "theme_q_accent, theme_q_soft, theme_q_ink, theme_p_deep, theme_p_accent, theme_p_soft, "
    "theme_p_ink";

// Gives the fields as pointers into `p`, valid only while `p` lives. Position i here is column i
// of kProfileColumns and parameter $(i+1) of the INSERT: currency is position 5, the sixth column
// and $6. All fields are strings, so a change of order in just one of these lists would swap
// values without any error.
std::array<std::string*, 15> profileFields(CompanyProfile& p) {
  return {&p.legalName, &p.address,      &p.phone,        &p.email,        &p.taxId,
          &p.currency,  &p.canonicalUoM, &p.themeQDeep,   &p.themeQAccent, &p.themeQSoft,
          &p.themeQInk, &p.themePDeep,   &p.themePAccent, &p.themePSoft,   &p.themePInk};
}

// Writes `p` as row 1 (created when missing).
void writeProfile(pqxx::work& tx, const std::string& table, CompanyProfile p) {
  // `p` is a copy because profileFields needs an object it can point into for writing, while the
  // callers hold const records.
  auto f = profileFields(p);
  // The logo columns are not named in this statement, so updating an existing row 1 leaves its
  // logo as it was. A new profile column has to be added to kProfileColumns, the parameter list,
  // both halves of the SET clause and profileFields together.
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

// Runs each operation as one transaction of the shared Database and keeps no copy of the rows, so
// a change made by another program shows in the next read.
class PgCompanyStore final : public CompanyStore {
 public:
  explicit PgCompanyStore(std::shared_ptr<Database> db) : db_(std::move(db)) {}

 private:
  Result<CompanyProfile> loadProfile() const override {
    CompanyProfile p;
    // A missing row is no database failure, so the callback still succeeds and this flag carries
    // the news out to become an error of its own.
    bool found = false;
    auto st = db_->transact([&](pqxx::work& tx) -> Status {
      pqxx::result rows = tx.exec(fmt::format("SELECT {} FROM {}.company_profile WHERE id = 1",
                                              kProfileColumns, db_->table()));
      if (rows.empty()) return {};
      found = true;
      auto f = profileFields(p);
      // A NULL column reads as an empty string, which is how the record expresses a value that is
      // not set.
      for (size_t i = 0; i < f.size(); ++i)
        *f[i] = rows[0][static_cast<int>(i)].as<std::string>("");
      return {};
    });
    if (!st) return failure(st.error());
    if (!found) return failure(httpError(500, "internal", "the database has no company record"));
    return p;
  }

  Result<std::optional<Logo>> loadLogo() const override {
    std::optional<Logo> out;
    auto st = db_->transact([&](pqxx::work& tx) -> Status {
      // The length test covers two cases at once: a NULL logo gives NULL and a zero-length one
      // gives false, so neither returns a row and both read as no logo.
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

  Result<std::vector<CompanyUnit>> loadUnits() const override {
    std::vector<CompanyUnit> out;
    auto st = db_->transact([&](pqxx::work& tx) -> Status {
      // Units with the same sort_order fall back to id, which keeps their order stable between
      // reads. A NULL value or label makes the conversion throw, and transact turns that into a
      // 500.
      for (const pqxx::row& r : tx.exec(fmt::format(
               "SELECT value, label FROM {}.company_uom ORDER BY sort_order, id", db_->table()))) {
        out.push_back({r[0].as<std::string>(), r[1].as<std::string>()});
      }
      return {};
    });
    if (!st) return failure(st.error());
    return out;
  }

  Result<std::map<std::string, std::string>> loadLabelOverrides() const override {
    std::map<std::string, std::string> out;
    auto st = db_->transact([&](pqxx::work& tx) -> Status {
      for (const pqxx::row& r :
           tx.exec(fmt::format("SELECT key, value FROM {}.company_labels", db_->table()))) {
        // A NULL text stays in the map as an empty override, unlike a key without a row, which is
        // absent.
        out[r[0].as<std::string>()] = r[1].as<std::string>("");
      }
      return {};
    });
    if (!st) return failure(st.error());
    return out;
  }

  Status storeProfile(const CompanyProfile& profile) override {
    return db_->transact([&](pqxx::work& tx) -> Status {
      writeProfile(tx, db_->table(), profile);
      return {};
    });
  }

  Status storeLogo(Logo logo) override {
    return db_->transact([&](pqxx::work& tx) -> Status {
      // The picture goes as a binary parameter with an explicit length, so zero bytes inside it do
      // not cut it short.
      tx.exec_params(fmt::format("UPDATE {}.company_profile SET logo_bytes = $1, logo_mime = $2 "
                                 "WHERE id = 1",
                                 db_->table()),
                     pqxx::binarystring(logo.bytes.data(), logo.bytes.size()), logo.mime);
      return {};
    });
  }

  Status dropLogo() override {
    return db_->transact([&](pqxx::work& tx) -> Status {
      // Setting the bytes to NULL is what removes the logo, since loadLogo looks at their length
      // and not at the media type.
      tx.exec(fmt::format(
          "UPDATE {}.company_profile SET logo_bytes = NULL, logo_mime = '' WHERE id = 1",
          db_->table()));
      return {};
    });
  }

  std::shared_ptr<Database> db_;
};

}  // namespace

Result<std::unique_ptr<CompanyStore>> pgCompanyStore(std::shared_ptr<Database> db,
                                                     const CompanyStore& seed) {
  // The seed is read completely before the transaction begins, so a seed that cannot be read
  // leaves the database untouched.
  auto profile = seed.profile();
  if (!profile) return failure(wrap(profile.error(), "seed the company record"));
  auto logo = seed.logo();
  if (!logo) return failure(wrap(logo.error(), "seed the company record"));
  auto units = seed.units();
  if (!units) return failure(wrap(units.error(), "seed the company record"));
  auto labelOverrides = seed.labelOverrides();
  if (!labelOverrides) return failure(wrap(labelOverrides.error(), "seed the company record"));
  // This refers to a string inside the Database object, so `db` is moved away only in the last
  // statement, after the final use of `t`.
  const std::string& t = db->table();
  auto st = db->transact([&](pqxx::work& tx) -> Status {
    // An existing row 1 ends the seeding altogether, so units or labels deleted later do not come
    // back at the next start. As the check and the inserts share one transaction, a failure
    // halfway leaves no row 1 behind and the next start tries again.
    if (!tx.exec(fmt::format("SELECT 1 FROM {}.company_profile WHERE id = 1", t)).empty()) {
      return {};
    }
    writeProfile(tx, t, *profile);
    // writeProfile does not handle the logo, so it follows as an UPDATE, which needs row 1 to
    // exist already.
    if (*logo) {
      tx.exec_params(fmt::format("UPDATE {}.company_profile SET logo_bytes = $1, logo_mime = $2 "
                                 "WHERE id = 1",
                                 t),
                     pqxx::binarystring((*logo)->bytes.data(), (*logo)->bytes.size()),
                     (*logo)->mime);
    }
    // Units found without a company record are kept as they are; the seed list is inserted only
    // into an empty table, never merged.
    if (tx.exec(fmt::format("SELECT 1 FROM {}.company_uom LIMIT 1", t)).empty()) {
      for (size_t i = 0; i < units->size(); ++i) {
        tx.exec_params(
            fmt::format("INSERT INTO {}.company_uom (value, label, sort_order) VALUES ($1, $2, $3)",
                        t),
            (*units)[i].value, (*units)[i].label, static_cast<int>(i + 1));
      }
    }
    // An override already in the table wins over the seed's text for the same key.
    for (const auto& [key, value] : *labelOverrides) {
      tx.exec_params(fmt::format("INSERT INTO {}.company_labels (key, value) VALUES ($1, $2) "
                                 "ON CONFLICT (key) DO NOTHING",
                                 t),
                     key, value);
    }
    return {};
  });
  if (!st) return failure(wrap(st.error(), "seed the company record"));
  return std::unique_ptr<CompanyStore>(std::make_unique<PgCompanyStore>(std::move(db)));
}

}  // namespace nolt::devserver
