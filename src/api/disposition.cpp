/*
 * Parses header values of the form "type; name=value; ..." and picks a download's file name out of
 * one. The take helpers cut a piece off the front of a string_view, which leaves the rest in place
 * for the next call. ParseMediaType loops over them, then merges the split and encoded forms of a
 * parameter into one plain value. DownloadFileName reads "filename" from that result, strips
 * control characters and folders, and goes back to the caller's default name when nothing usable
 * is left.
 */
#include "api/disposition.h"

#include <cctype>
#include <optional>

#include "util/quote.h"

namespace nolt::api {
namespace {

bool isSpecial(char c) {
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) != std::string_view::npos;
}

bool isTokenChar(char c) {
  // Where char is signed, UTF-8 bytes are negative; after the cast they lie above 0x7f and end the
  // token, so non-ASCII text has to be quoted or encoded.
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && !isSpecial(c);
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimLeft(std::string_view s) {
  while (!s.empty() && isSpace(s.front()))
    s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trimLeft(s);
  while (!s.empty() && isSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits a leading token off `s`.
std::string_view takeToken(std::string_view& s) {
  // The token may be empty, in which case `s` is unchanged; callers test for that.
  std::size_t n = 0;
  while (n < s.size() && isTokenChar(s[n]))
    ++n;
  std::string_view token = s.substr(0, n);
  s.remove_prefix(n);
  return token;
}

// A token or a quoted string taken off the front of `s`; nullopt (and `s` untouched) when there
// is neither. Inside quotes a backslash escapes only the special characters, so a Windows path
// keeps its backslashes.
std::optional<std::string> takeValue(std::string_view& s) {
  if (s.empty()) return std::nullopt;
  if (s.front() != '"') {
    std::string_view token = takeToken(s);
    if (token.empty()) return std::nullopt;
    return std::string(token);
  }
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    // The "\t" in "C:\tmp" keeps its backslash because t is not special, while an escaped quote
    // gives a plain quote. Stepping `i` past the escaped character keeps that quote from ending
    // the string.
    if (c == '\\' && i + 1 < s.size() && isSpecial(s[i + 1])) {
      out += s[++i];
    } else if (c == '\r' || c == '\n') {
      return std::nullopt;
    } else {
      out += c;
    }
  }
  return std::nullopt;  // no closing quote
}

// "; name=value" taken off the front of `s`.
std::optional<std::pair<std::string, std::string>> takeParam(std::string_view& s) {
  // Works on a copy and moves `s` forward only after a whole parameter has been read, so on
  // failure the caller still sees the text as it was.
  std::string_view rest = trimLeft(s);
  if (rest.empty() || rest.front() != ';') return std::nullopt;
  rest = trimLeft(rest.substr(1));
  std::string_view name = takeToken(rest);
  if (name.empty()) return std::nullopt;
  rest = trimLeft(rest);
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  rest = trimLeft(rest.substr(1));
  std::optional<std::string> value = takeValue(rest);
  if (!value) return std::nullopt;
  s = rest;
  return std::pair{lower(name), std::move(*value)};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // A digit beyond the end counts as invalid, so a cut-off "%4" fails the whole value, while
    // "%20" gives 2 * 16 + 0 = 32, a space.
    const int hi = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
    const int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// charset'language'percent-encoded-value
std::optional<std::string> decodeExtended(std::string_view s) {
  // "UTF-8'en'a%20b" gives "a b"; the language between the quotes is ignored. Other character sets
  // are refused because the bytes are passed on without conversion.
  const std::size_t first = s.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = s.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string charset = lower(s.substr(0, first));
  if (charset != "utf-8" && charset != "us-ascii") return std::nullopt;
  return percentDecode(s.substr(second + 1));
}

// A single token is enough, so "attachment" passes as well as "text/plain", but "text/" does not.
Status checkType(std::string_view type) {
  std::string_view rest = type;
  if (takeToken(rest).empty()) return failure(Error("no media type"));
  if (rest.empty()) return {};
  if (rest.front() != '/')
    return failure(errorf("expected slash after first token in {}", quote(type)));
  rest.remove_prefix(1);
  if (takeToken(rest).empty())
    return failure(errorf("expected token after slash in {}", quote(type)));
  if (!rest.empty())
    return failure(errorf("unexpected text after media subtype in {}", quote(type)));
  return {};
}

}  // namespace

Result<MediaType> ParseMediaType(std::string_view value) {
  const std::size_t semi = value.find(';');
  MediaType media;
  // Without a semicolon `semi` is npos, and substr then takes the whole value.
  media.Type = lower(trim(value.substr(0, semi)));
  if (auto ok = checkType(media.Type); !ok) return failure(ok.error());

  // Parameters whose names carry a "*" are pieces of one value, put together below.
  std::map<std::string, std::map<std::string, std::string>> pieces;
  std::string_view rest = semi == std::string_view::npos ? std::string_view() : value.substr(semi);
  while (!(rest = trimLeft(rest)).empty()) {
    auto param = takeParam(rest);
    if (!param) {
      if (trim(rest) == ";") break;  // a trailing semicolon is tolerated
      return failure(errorf("invalid media parameter in {}", quote(value)));
    }
    auto& [name, text] = *param;
    const std::size_t star = name.find('*');
    // "filename*0" and "filename*1*" both go under pieces["filename"], each keyed by its full
    // name. The plain "filename" is in another map, so having it alongside is no duplicate.
    auto& into = star == std::string::npos ? media.Params : pieces[name.substr(0, star)];
    if (into.contains(name)) return failure(errorf("duplicate parameter {}", quote(name)));
    into.emplace(name, std::move(text));
  }

  for (const auto& [base, parts] : pieces) {
    // The single encoded form, "filename*", wins over numbered pieces and replaces a plain
    // "filename". If it cannot be decoded, the plain value stays.
    if (auto whole = parts.find(base + "*"); whole != parts.end()) {
      if (auto decoded = decodeExtended(whole->second)) media.Params[base] = *decoded;
      continue;
    }
    std::string joined;
    bool any = false;
    // Pieces are joined by number from 0 up to the first gap: "ab" as *0 and "%20c" as *1* give
    // "ab c", while a *3 without a *2 is ignored.
    for (int n = 0;; ++n) {
      const std::string plain = fmt::format("{}*{}", base, n);
      if (auto it = parts.find(plain); it != parts.end()) {
        joined += it->second;
        any = true;
        continue;
      }
      auto it = parts.find(plain + "*");
      if (it == parts.end()) break;
      any = true;
      // Only the first piece names the character set; the others are percent-encoded only.
      auto decoded = n == 0 ? decodeExtended(it->second) : percentDecode(it->second);
      if (decoded) joined += *decoded;
    }
    if (any) media.Params[base] = std::move(joined);
  }
  return media;
}

std::string DownloadFileName(std::string_view contentDisposition, std::string_view defaultName) {
  if (contentDisposition.empty()) return std::string(defaultName);
  auto media = ParseMediaType(contentDisposition);
  if (!media) return std::string(defaultName);
  auto offered = media->Params.find("filename");
  if (offered == media->Params.end()) return std::string(defaultName);

  std::string name;
  // Control characters go first, so that a ".." with one inside is still recognised by the check
  // at the end.
  for (char c : offered->second) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) name += c;
  }
  // Both separators count on any platform: "..\docs\a.txt" becomes "a.txt".
  if (std::size_t cut = name.find_last_of("/\\"); cut != std::string::npos) name.erase(0, cut + 1);
  // A loop, because removing one drive prefix can uncover another: "C:D:a.txt" becomes "a.txt".
  while (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    name.erase(0, 2);
  }
  if (name.empty() || name == "." || name == "..") return std::string(defaultName);
  return name;
}

}  // namespace nolt::api
