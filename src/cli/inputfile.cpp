#include "cli/inputfile.h"

#include <cerrno>
#include <functional>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/app.h"
#include "cli/command.h"
#include "cli/inputsyntax.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/syserror.h"
#include "util/hint.h"
#include "util/json.h"
#include "util/quote.h"
#include "util/text.h"
#include "util/utf8.h"

namespace nolt::cli {
namespace {

using Json = nlohmann::ordered_json;

// In bytes: 8 << 20 is 8388608, or 8 MiB.
constexpr std::size_t kStdinLimit = 8 << 20;
// A file is read whole; a quotation is a few kilobytes, so anything near this is not one.
constexpr std::size_t kFileLimit = 64 << 20;

// A short rendering of an offending value for a message, made without walking the value.
std::string shown(const Json& v) {
  return describeJSON(v);
}

// Folds ASCII letters only, by adding 32 to A-Z, so "QTY" matches "qty" while bytes outside ASCII
// must be identical. The length test comes first because the loop indexes both strings with one
// counter.
bool keyMatches(std::string_view key, std::string_view field) {
  if (key.size() != field.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(key[i]) != lower(field[i])) return false;
  }
  return true;
}

// Where a value stands, for messages: "\"subject\"", "items[0].\"qty\"".
std::string at(std::string_view where, std::string_view key) {
  return where.empty() ? quote(key) : fmt::format("{}.{}", where, quote(key));
}

// How the input file is read: keys in any letter case, in the order the file gives them, unknown
// keys refused (with the nearest key the record has, and where the unknown one stands), texts no
// longer than their row allows, integers only where integers belong. What is required and each
// value's range are checked after reading (check), so each refusal names the position in the file
// and the first problem by the file's order of keys.
struct FileDialect {
  using Path = std::string;
  static constexpr bool fileOrder = true;

  std::string_view source;  // the file's text, for the places hints name

  static Path at(const Path& where, std::string_view key) { return cli::at(where, key); }
  template <class E>
  static Path element(const Path& where, std::string_view key, std::size_t i) {
    if constexpr (fields::Tabled<E>) {
      return where.empty() ? fmt::format("{}[{}]", key, i)
                           : fmt::format("{}.{}[{}]", where, key, i);
    } else {
      return fmt::format("{}[{}]", at(where, key), i);
    }
  }
  static Status object(const Json& v, const Path& where) {
    if (v.is_object()) return {};
    return failure(
        errorf("{} must be an object, got {}", where.empty() ? "the input" : where, shown(v)));
  }
  static Status unknown(std::string_view key, const Path& where) {
    if (where.empty()) return failure(errorf("unknown field {}", quotePrefix(key)));
    return failure(errorf("unknown field {} in {}", quotePrefix(key), where));
  }
  template <fields::Tabled R>
  Status unknownIn(std::string_view key, const Path& where) const {
    Status refused = unknown(key, where);
    static constexpr auto keys = fields::keysOf<R>();
    const std::vector<std::string> names(keys.begin(), keys.end());
    const std::string near = nearestWithin2(key, names, /*foldCase=*/true);
    const std::optional<std::size_t> offset = keyOffset(source, where, key);
    const std::string place =
        offset ? fmt::format(" ({})", describe(placeAt(source, *offset))) : std::string();
    return failure(withHint(
        refused.error(), near.empty()
                             ? fmt::format("'nolt schema' lists the keys a file may have{}", place)
                             : fmt::format("did you mean {}?{}", quote(near), place)));
  }
  static bool matches(std::string_view key, std::string_view rowKey) {
    return keyMatches(key, rowKey);
  }
  static Status missing(const Path&) { return {}; }
  static Status text(const Json& v, const Path& where, const fields::Rule& rule, std::string& out) {
    if (!v.is_string()) return failure(errorf("{} must be a string, got {}", where, shown(v)));
    const auto& value = v.get_ref<const std::string&>();
    if (rule.maxLength > 0) {
      if (const std::size_t n = utf8::count(value); n > rule.maxLength) {
        return failure(
            errorf("{} must be at most {} characters, got {}", where, rule.maxLength, n));
      }
    }
    out = value;
    return {};
  }
  static Status flag(const Json& v, const Path& where, bool& out) {
    if (!v.is_boolean()) {
      return failure(errorf("{} must be true or false, got {}", where, shown(v)));
    }
    out = v.get<bool>();
    return {};
  }
  template <fields::Integer T>
  static Status integer(const Json& v, const Path& where, const fields::Rule&, T& out) {
    static_assert(std::is_same_v<T, int64_t>, "the input file's numbers are read whole");
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      out = v.get<int64_t>();
      return {};
    }
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return failure(errorf("{} is too large, got {}", where, u));
      }
      out = static_cast<int64_t>(u);
      return {};
    }
    return failure(errorf("{} must be a whole number, got {}", where, shown(v)));
  }
  template <class E>
  static Status list(const Json& v, const Path& where) {
    if (v.is_array()) return {};
    if constexpr (fields::Tabled<E>) {
      return failure(errorf("{} must be an array, got {}", where, shown(v)));
    } else {
      return failure(errorf("{} must be an array of strings, got {}", where, shown(v)));
    }
  }
};

Status decode(const Json& v, std::string_view source, InputDoc* doc) {
  FileDialect dialect{source};
  return fields::read(dialect, v, std::string(), *doc);
}

bool blank(std::string_view s) {
  return trimSpace(s).empty();
}

// Both ends are allowed values. The limits come from the field's rule, so the message follows when
// the rule changes.
Status inRange(std::string_view where, int64_t value, const fields::Rule& rule) {
  if (value < rule.min || value > rule.max) {
    return failure(
        errorf("{} must be between {} and {}, got {}", where, rule.min, rule.max, value));
  }
  return {};
}

// Values the stored record cannot hold are refused here rather than cut to their low-order bits,
// which would price something other than what the file says.
Status checkPricedRow(const std::string& where, int64_t qty, int64_t unitCost,
                      int64_t marginPercent, int64_t discountPercent) {
  using fields::ruleOf;
  if (auto st = inRange(at(where, "qty"), qty, ruleOf(&InputSubItem::qty)); !st) return st;
  // Only the lower limit is tested. The value is already a non-negative int64_t after this, so the
  // later cast to uint64_t keeps it exact.
  if (unitCost < ruleOf(&InputSubItem::unitCost).min) {
    return failure(errorf("{} must not be negative, got {}", at(where, "unitCost"), unitCost));
  }
  if (auto st =
          inRange(at(where, "marginPercent"), marginPercent, ruleOf(&InputSubItem::marginPercent));
      !st) {
    return st;
  }
  return inRange(at(where, "discountPercent"), discountPercent,
                 ruleOf(&InputSubItem::discountPercent));
}

Status check(const InputDoc& doc) {
  // Zero is what an absent key leaves behind, so a missing code and an explicit 0 both get this
  // message, which says where to find codes, instead of the plain range message below.
  if (doc.customerCode == 0) {
    return failure(Error("\"customerCode\" is required; run 'nolt clients list' for the codes"));
  }
  using fields::ruleOf;
  if (auto st = inRange("\"customerCode\"", doc.customerCode, ruleOf(&InputDoc::customerCode));
      !st) {
    return st;
  }
  // In the order these checks have always run, so the first of several problems found stays
  // the one reported; each range is its row's.
  constexpr int64_t InputDoc::*kRanged[] = {&InputDoc::leadTimeYears,  &InputDoc::leadTimeMonths,
                                            &InputDoc::leadTimeWeeks,  &InputDoc::leadTimeDays,
                                            &InputDoc::validityDays,   &InputDoc::paymentTermDays,
                                            &InputDoc::discountPercent};
  Status ranges;
  // The outer loop sets the order of the checks and the inner one looks up the table row for that
  // member, which supplies the key for the message and the range.
  for (auto member : kRanged) {
    fields::forEachRow<InputDoc>([&](const auto& row) {
      // The rows have members of different types, and a pointer to a string member cannot be
      // compared with one to an int64_t member. The compile-time test keeps that comparison from
      // being built for the other rows.
      if constexpr (std::is_same_v<decltype(row.member), int64_t InputDoc::*>) {
        // Testing ranges first keeps an error once found from being overwritten by a later row.
        if (ranges && row.member == member) ranges = inRange(quote(row.key), doc.*member, row.rule);
      }
    });
    if (!ranges) return ranges;
  }
  if (doc.items.empty()) {
    return failure(Error("\"items\" is empty; a quotation needs at least one line"));
  }
  for (std::size_t i = 0; i < doc.items.size(); ++i) {
    const InputItem& item = doc.items[i];
    const std::string w = itemWhere(i);
    if (blank(item.description)) return failure(errorf("{}.\"description\" is required", w));
    // A line with parts skips these checks on its own qty, uom, cost and percentages because
    // toQuotationInput does not use them: such a line is sent as one "Lot" and its parts carry the
    // figures.
    if (!item.hasParts()) {
      if (item.qty <= 0) return failure(errorf("{}.\"qty\" must be greater than zero", w));
      if (blank(item.uom)) return failure(errorf("{}.\"uom\" is required", w));
      if (auto st =
              checkPricedRow(w, item.qty, item.unitCost, item.marginPercent, item.discountPercent);
          !st) {
        return st;
      }
    }
    for (std::size_t j = 0; j < item.subItems.size(); ++j) {
      const InputSubItem& s = item.subItems[j];
      const std::string sw = fmt::format("{}.subItems[{}]", w, j);
      if (blank(s.description)) return failure(errorf("{}.\"description\" is required", sw));
      // Comes before the range check in checkPricedRow so that an absent qty, which reads as 0,
      // gets the simpler message; checkPricedRow still applies the upper limit.
      if (s.qty <= 0) return failure(errorf("{}.\"qty\" must be greater than zero", sw));
      if (blank(s.uom)) return failure(errorf("{}.\"uom\" is required", sw));
      if (auto st = checkPricedRow(sw, s.qty, s.unitCost, s.marginPercent, s.discountPercent);
          !st) {
        return st;
      }
    }
  }
  return {};
}

// Records only where the reader stopped; the values themselves are not kept, so a hostile file
// costs no memory here and nesting is walked without recursion.
struct SyntaxProbe {
  std::size_t position = 0;
  bool failed = false;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) {
    position = at;
    failed = true;
    // Returning false ends the parse at the first error, so position is not replaced by a later
    // one.
    return false;
  }
};

// Where the JSON reader stopped in `text`: the offset of the last byte it read (text.size()
// when the text ended first); nullopt when the text reads as JSON.
std::optional<std::size_t> readerStop(std::string_view text) {
  SyntaxProbe probe;
  Json::sax_parse(text.begin(), text.end(), &probe, nlohmann::detail::input_format_t::json, false);
  if (!probe.failed) return std::nullopt;
  // The reader counts the offending character as read.
  return std::min(probe.position > 0 ? probe.position - 1 : 0, text.size());
}

// Where a JSON syntax error stands and, for the slips people make most, what to do about it.
// Empty when the text reads as JSON (the error was of another kind).
std::string syntaxHint(std::string_view text, std::string_view name,
                       std::optional<std::size_t> stop) {
  const std::string shownName = name.empty() || name == "-" ? "stdin" : std::string(name);
  if (text.size() >= 2 &&
      ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF') ||
       text[0] == '\0' || text[1] == '\0')) {
    return fmt::format(
        "{} is saved as UTF-16; save it as UTF-8 (in Notepad: Save As, Encoding "
        "UTF-8)",
        shownName);
  }
  if (!stop) return {};
  const std::size_t at = *stop;
  const std::size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
  const std::string_view upTo = text.substr(from, std::min(text.size(), at + 3) - from);
  for (std::string_view curly : {"\u201C", "\u201D", "\u2018", "\u2019"}) {
    if (const std::size_t q = upTo.find(curly); q != std::string_view::npos) {
      return fmt::format(
          "{} is a curly quote, as a word processor writes it; JSON needs the straight quote \" "
          "({})",
          curly, describe(placeAt(text, from + q)));
    }
  }
  if (std::string slip = syntaxSlip(text, at); !slip.empty()) return slip;
  const TextPlace place = placeAt(text, at);
  return fmt::format("the JSON syntax error is at {}:{}:{}", shownName, place.line, place.column);
}

}  // namespace

Result<std::string> readInputFile(std::string_view path, int inFd) {
  if (path == "-") {
    // One byte past the limit tells a longer input from one that fills it exactly; cut to the
    // limit it would only fail later as a syntax error far into the text.
    auto data = platform::readUpTo(inFd, kStdinLimit + 1);
    if (!data) return failure(wrap(data.error(), "read input from stdin"));
    if (data->empty()) return failure(Error("nothing on stdin"));
    if (data->size() > kStdinLimit) {
      return failure(Error("the input on standard input is larger than 8 MiB"));
    }
    return data;
  }
  auto data = platform::readFileIfExists(platform::pathFromUtf8(path), kFileLimit);
  if (!data) return failure(wrap(data.error(), fmt::format("read {}", path)));
  if (!*data) {
    return failure(wrap(platform::errnoError(ENOENT), fmt::format("read {}", path)));
  }
  return std::move(**data);
}

Result<InputDoc> ParseInputDoc(std::string_view bytes, std::string_view name) {
  // One value is read; whatever follows it is not looked at.
  auto v = ParseJSON<Json>(bytes);
  if (!v) {
    const std::optional<std::size_t> stop = readerStop(bytes);
    // Columns as an editor counts them, so the message and its hint name the same place.
    Error err =
        wrap(stop ? Error(withCharacterColumn(v.error().message(), bytes, *stop)) : v.error(),
             "read the input file");
    if (std::string hint = syntaxHint(bytes, name, stop); !hint.empty()) err = withHint(err, hint);
    return failure(err);
  }
  if (auto st = refuseRepeatedKeys(bytes); !st) {
    return failure(wrap(st.error(), "read the input file"));
  }
  InputDoc doc;
  if (auto st = decode(*v, bytes, &doc); !st) {
    return failure(wrap(st.error(), "read the input file"));
  }
  if (auto st = check(doc); !st) return failure(st.error());
  return doc;
}

Result<InputDoc> LoadInputDoc(std::string_view path, int inFd) {
  auto bytes = readInputFile(path, inFd);
  if (!bytes) return failure(bytes.error());
  return ParseInputDoc(*bytes, path);
}

Result<InputDoc> loadInputDoc(app& a, std::string_view input) {
  if (input.empty()) {
    return failure(
        usagef(a.cmd, "--input is required (a JSON file, or - for stdin); see 'nolt schema'"));
  }
  auto doc = LoadInputDoc(input, a.inFd);
  // Warnings wait for a document that passed every check, so a refused file yields its error
  // alone.
  if (doc) warnIgnoredPercents(a, *doc);
  return doc;
}

void warnIgnoredPercents(app& a, const InputDoc& doc) {
  auto check = [&a](const std::string& where, int64_t margin, bool marginOn, int64_t discount,
                    bool discountOn) {
    // A percentage of 0 gives no warning, as ignoring it changes nothing. Margin and discount are
    // tested separately, so one line can produce two warnings.
    if (margin != 0 && !marginOn) {
      a.warn("{}: marginPercent {} is ignored because marginEnabled is false", where, margin);
    }
    if (discount != 0 && !discountOn) {
      a.warn("{}: discountPercent {} is ignored because discountEnabled is false", where, discount);
    }
  };
  for (std::size_t i = 0; i < doc.items.size(); ++i) {
    const InputItem& item = doc.items[i];
    if (!item.hasParts()) {
      // Warnings count from 1, unlike the errors, which use JSON indexes: the line an error calls
      // items[0] is "item 1" here.
      check(fmt::format("item {}", i + 1), item.marginPercent, item.marginEnabled,
            item.discountPercent, item.discountEnabled);
      continue;
    }
    for (std::size_t j = 0; j < item.subItems.size(); ++j) {
      const InputSubItem& part = item.subItems[j];
      check(fmt::format("item {} sub-item {}", i + 1, j + 1), part.marginPercent,
            part.marginEnabled, part.discountPercent, part.discountEnabled);
    }
  }
}

// Expects a document that came through ParseInputDoc. With an unchecked one the casts below would
// drop high bits without notice; a customerCode of 257 would become 1.
Result<core::QuotationInput> toQuotationInput(const InputDoc& doc) {
  // The checks above keep every value within its field, so these narrowings are exact.
  core::QuotationInput in;
  in.CustomerID = static_cast<uint8_t>(doc.customerCode);
  in.Subject = doc.subject;
  in.RecipientName = doc.recipientName;
  in.Note = doc.note;
  in.Incoterm = defaultString(doc.incoterm, "EXW");
  // Zero means "not given", so a file that writes 0 also gets 30 days, and likewise 90 for the
  // payment term.
  in.Validity = static_cast<uint8_t>(defaultInt(doc.validityDays, 30));
  in.PaymentTerm = static_cast<uint8_t>(defaultInt(doc.paymentTermDays, 90));
  in.LeadTimeYears = static_cast<uint8_t>(doc.leadTimeYears);
  in.LeadTimeMonths = static_cast<uint8_t>(doc.leadTimeMonths);
  in.LeadTimeWeeks = static_cast<uint8_t>(doc.leadTimeWeeks);
  in.LeadTimeDays = static_cast<uint8_t>(doc.leadTimeDays);
  in.TaxZone = defaultString(doc.taxZone, "FTZ");
  in.TaxType = defaultString(doc.taxType, "Goods");
  // The comparison is exact, including letter case. For any other tax type a serviceCategory in
  // the file is left out of the request.
  if (in.TaxType == "Services") in.ServiceCategory = doc.serviceCategory;
  in.DiscountPercent = static_cast<uint8_t>(doc.discountPercent);
  for (std::size_t i = 0; i < doc.items.size(); ++i) {
    const InputItem& item = doc.items[i];
    core::QuotationItemInput line;
    line.Description = item.description;
    line.ShowSubPrices = item.showSubPrices;
    if (item.hasParts()) {
      line.UoM = "Lot";
      line.Qty = 1;
      for (const InputSubItem& s : item.subItems) {
        core::QuotationSubItemInput part;
        part.Description = s.description;
        part.UoM = s.uom;
        part.Qty = static_cast<uint32_t>(s.qty);
        part.UnitCost = static_cast<uint64_t>(s.unitCost);
        part.MarginEnabled = s.marginEnabled;
        part.MarginPercent = static_cast<uint16_t>(s.marginPercent);
        part.DiscountEnabled = s.discountEnabled;
        part.DiscountPercent = static_cast<uint16_t>(s.discountPercent);
        // subSubItems returns a fresh vector, so its strings can be moved from while doc stays
        // untouched.
        for (auto& d : subSubItems(s.details))
          part.SubSubItems.push_back({std::move(d)});
        line.SubItems.push_back(std::move(part));
      }
    } else {
      // Tests for any entry, blank ones included, because the request has a place for scope lines
      // only under a part. Refusing is better than losing text the writer expected to see printed.
      if (!item.details.empty()) {
        return failure(errorf(
            "{}.\"details\" needs \"subItems\": scope lines print under a priced part. Split "
            "the line into subItems, or drop the details.",
            itemWhere(i)));
      }
      line.UoM = item.uom;
      line.Qty = static_cast<uint32_t>(item.qty);
      // For a line without parts the file's unitCost goes into UnitPrice, whereas a part's goes
      // into UnitCost.
      line.UnitPrice = static_cast<uint64_t>(item.unitCost);
      line.MarginEnabled = item.marginEnabled;
      line.MarginPercent = static_cast<uint16_t>(item.marginPercent);
      line.DiscountEnabled = item.discountEnabled;
      line.DiscountPercent = static_cast<uint16_t>(item.discountPercent);
    }
    in.Items.push_back(std::move(line));
  }
  return in;
}

std::string itemWhere(std::size_t index) {
  return fmt::format("items[{}]", index);
}

std::string defaultString(std::string_view value, std::string_view fallback) {
  // Trimming serves the test alone: " " gives the fallback, but " CIF " is returned with its
  // spaces.
  return std::string(blank(value) ? fallback : value);
}

int64_t defaultInt(int64_t value, int64_t fallback) {
  return value == 0 ? fallback : value;
}

std::vector<std::string> subSubItems(const std::vector<std::string>& details) {
  std::vector<std::string> out;
  for (const auto& d : details) {
    if (!blank(d)) out.push_back(d);
  }
  return out;
}

}  // namespace nolt::cli
