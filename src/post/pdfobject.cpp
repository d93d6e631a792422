/*
 * Reads a PDF's classic cross-reference table, finds pages, content streams and resource
 * dictionaries by text search, and writes the document out again with some objects replaced or
 * added. An edit starts in readPageContent, which goes from offset table to page object to decoded
 * stream; the edited text then goes to rebuildPDF, which collects a body for each object number
 * and has assemblePDF compute fresh offsets. Object bodies are passed around as views into the
 * source bytes, so the buffer must outlive them. Offset 0 stands for "not in the table"
 * throughout, because objectBody refuses it. Failures come back as Result values built on the
 * shared base errors.
 */
#include "post/pdfobject.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <list>

#include <fmt/format.h>

#include "pdf/flate.h"
#include "pdf/sink.h"
#include "post/gradient.h"
#include "util/quote.h"

namespace nolt::post {

// The static is built on the first call and the same object is returned from then on, so it can be
// used from other static initialisers. The base errors below work the same way.
const Error& errNoXrefTable() {
  static const Error e("gradient: no xref table");
  return e;
}
const Error& errXrefEndsEarly() {
  static const Error e("gradient: xref table ends early");
  return e;
}
const Error& errMalformedObject() {
  static const Error e("gradient: malformed object");
  return e;
}
const Error& errNoPageObject() {
  static const Error e("gradient: no page object");
  return e;
}
const Error& errNoStream() {
  static const Error e("gradient: object has no stream");
  return e;
}
const Error& errNoResources() {
  static const Error e("gradient: no inline /Resources dictionary");
  return e;
}
const Error& errSentinelNotFound() {
  static const Error e("gradient: sentinel fill not found");
  return e;
}

namespace {

constexpr std::string_view kSpace = " \t\r\n\f\v";  // field separators

bool isSpace(char c) {
  return kSpace.find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

// Up to `n` whitespace-separated fields from the start of `s`.
std::vector<std::string_view> fields(std::string_view s, std::size_t n) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (out.size() < n) {
    while (i < s.size() && isSpace(s[i]))
      i++;
    if (i == s.size()) break;
    std::size_t start = i;
    while (i < s.size() && !isSpace(s[i]))
      i++;
    out.push_back(s.substr(start, i - start));
  }
  return out;
}

// A whole field of decimal digits as a non-negative integer that fits int64.
std::optional<int64_t> integer(std::string_view f) {
  int64_t v = 0;
  // from_chars would accept a leading minus for a signed type; testing the first character keeps
  // negatives out, so callers only need to check upper bounds.
  if (f.empty() || f[0] < '0' || f[0] > '9') return std::nullopt;
  auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
  // from_chars stops at the first non-digit, so "12>>" reads as 12 with `end` short of the field's
  // end and is refused. A value beyond int64 sets `ec`.
  if (ec != std::errc() || end != f.data() + f.size()) return std::nullopt;
  return v;
}

// Two leading integer fields of a table line.
std::optional<std::pair<int64_t, int64_t>> twoIntegers(std::string_view line) {
  // Fields after the second are ignored: "0000000017 00000 n" gives 17 and 0.
  auto f = fields(line, 2);
  if (f.size() < 2) return std::nullopt;
  auto a = integer(f[0]), b = integer(f[1]);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

// Where the table keyword stands: at the startxref offset when that points at "xref"
// (compressed data can hold those four bytes by chance), else at their first occurrence.
std::optional<std::size_t> xrefPosition(std::string_view pdf) {
  // The last startxref is taken. The 9 added below is the keyword's length.
  std::size_t sx = pdf.rfind("startxref");
  if (sx != std::string_view::npos) {
    auto f = fields(pdf.substr(sx + 9), 1);
    if (!f.empty()) {
      auto at = integer(f[0]);
      // The bound is checked first because substr throws when the position lies past the end.
      if (at && static_cast<uint64_t>(*at) < pdf.size() &&
          pdf.substr(static_cast<std::size_t>(*at)).starts_with("xref")) {
        return static_cast<std::size_t>(*at);
      }
    }
  }
  std::size_t first = pdf.find("xref");
  if (first == std::string_view::npos) return std::nullopt;
  return first;
}

const Error kExpectedIntegers("expected two integers");

// "<base>: <text>" keeping `base` inspectable.
Error detail(const Error& base, std::string_view text) {
  return Error::withCause(fmt::format("{}: {}", base.message(), text), base);
}
const Error kObjectRange("object number out of range");

}  // namespace

Result<OffsetTable> parseXrefOffsets(std::string_view pdf) {
  auto at = xrefPosition(pdf);
  if (!at) return failure(errNoXrefTable());
  std::string_view rest = pdf.substr(*at + 4);
  OffsetTable table;
  // Yields the next non-blank line, trimmed, and moves `rest` past it. Trimming also drops the CR
  // of a CR LF line end, and skipping blanks passes over what remains of the "xref" line itself.
  auto nextLine = [&rest]() -> std::optional<std::string_view> {
    while (!rest.empty()) {
      std::size_t lf = rest.find('\n');
      std::string_view line = rest.substr(0, lf);
      rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
      line = trim(line);
      if (!line.empty()) return line;
    }
    return std::nullopt;
  };
  while (auto line = nextLine()) {
    if (line->starts_with("trailer")) return table;
    // A subsection header such as "0 3" means first = 0 and count = 3, so the next three lines
    // describe objects 0, 1 and 2. After them the loop expects another header or the trailer.
    auto header = twoIntegers(*line);
    if (!header) {
      return failure(Error::withCause(
          fmt::format("gradient: xref header {}: {}", quote(*line), kExpectedIntegers.message()),
          kExpectedIntegers));
    }
    auto [first, count] = *header;
    for (int64_t i = 0; i < count; i++) {
      auto entryLine = nextLine();
      // A count larger than the lines present ends here, so the loop is bounded by the input and
      // not by the number in the header.
      if (!entryLine) return failure(errXrefEndsEarly());
      auto entry = twoIntegers(*entryLine);
      if (!entry) {
        return failure(Error::withCause(fmt::format("gradient: xref entry {}: {}",
                                                    quote(*entryLine), kExpectedIntegers.message()),
                                        kExpectedIntegers));
      }
      // Written as a subtraction so that first + i cannot overflow; once it passes, the sum also
      // fits the int key used below.
      if (first > kMaxObjectNumber || i > kMaxObjectNumber - first) {
        return failure(Error::withCause(
            fmt::format("gradient: xref entry {}: {}", quote(*entryLine), kObjectRange.message()),
            kObjectRange));
      }
      // The second field is the generation. The free entries assemblePDF writes carry 65535 and so
      // stay out of the table, as does its entry for object 0. A number listed twice keeps the
      // later offset.
      if (entry->second == 0) table[static_cast<int>(first + i)] = entry->first;
    }
  }
  return table;
}

Result<std::string_view> objectBody(std::string_view pdf, int64_t offset) {
  // Callers pass 0 for an object the table lacks and rely on this test to turn that into an error.
  if (offset <= 0 || static_cast<uint64_t>(offset) >= pdf.size()) {
    return failure(detail(errMalformedObject(), fmt::format("offset {} out of range", offset)));
  }
  // The search skips the object and generation numbers. For "5 0 obj\n<<>>\nendobj" at position p,
  // "obj" is at p + 4 and "endobj" at p + 13, so the body is the 6 bytes "\n<<>>\n".
  std::size_t obj = pdf.find("obj", static_cast<std::size_t>(offset));
  if (obj == std::string_view::npos) return failure(errMalformedObject());
  std::size_t end = pdf.find("endobj", obj + 3);
  if (end == std::string_view::npos) return failure(errMalformedObject());
  return pdf.substr(obj + 3, end - obj - 3);
}

std::vector<int> pageObjectNumbers(std::string_view pdf, const OffsetTable& offsets) {
  std::vector<int> pages;
  for (const auto& [num, offset] : offsets) {
    auto body = objectBody(pdf, offset);
    if (!body) continue;
    // "/Type /Page" is also a prefix of "/Type /Pages", hence the second test, which keeps page
    // tree nodes out. Both expect exactly one space between the names.
    if (body->find("/Type /Page") != std::string_view::npos &&
        body->find("/Type /Pages") == std::string_view::npos) {
      // The map iterates by key, so a page index counts pages by ascending object number, not by
      // their order in the page tree.
      pages.push_back(num);
    }
  }
  return pages;
}

namespace {

// The page object's number and body for a page index; `base` wrapped with the index when it
// is out of range.
Result<std::pair<int, std::string_view>> pageBody(std::string_view pdf, const OffsetTable& offsets,
                                                  std::span<const int> pages, int pageIndex,
                                                  const Error& base) {
  if (pageIndex < 0 || static_cast<std::size_t>(pageIndex) >= pages.size()) {
    return failure(detail(base, fmt::format("page index {} of {}", pageIndex, pages.size())));
  }
  int num = pages[static_cast<std::size_t>(pageIndex)];
  // `pages` must come from the same `offsets`: at() throws for a number the table does not hold.
  auto body = objectBody(pdf, offsets.at(num));
  if (!body) return failure(body.error());
  return std::pair{num, *body};
}

// "N 0 R" at the start of `s`: N when the third field is exactly R and N reads.
std::optional<int> reference(std::string_view s) {
  auto f = fields(s, 3);
  // The R must stand alone as a field, so "7 0 R /Font" reads as 7 while "7 0 R/Font" is refused.
  if (f.size() < 3 || f[2] != "R") return std::nullopt;
  auto n = integer(f[0]);
  if (!n || *n > kMaxObjectNumber) return std::nullopt;
  return static_cast<int>(*n);
}

}  // namespace

Result<int> pageContentObject(std::string_view pdf, const OffsetTable& offsets, int pageIndex) {
  // Scans the bodies of the whole table on each call; a caller handling several pages can compute
  // the list once and use the other overload. The temporary vector lives until the call returns,
  // and the result holds no view of it.
  return pageContentObject(pdf, offsets, pageObjectNumbers(pdf, offsets), pageIndex);
}

Result<int> pageContentObject(std::string_view pdf, const OffsetTable& offsets,
                              std::span<const int> pages, int pageIndex) {
  auto page = pageBody(pdf, offsets, pages, pageIndex, errNoPageObject());
  if (!page) return failure(page.error());
  std::string_view body = page->second;
  std::size_t at = body.find("/Contents");
  if (at == std::string_view::npos) return failure(errNoPageObject());
  // An array such as "[7 0 R]" fails here, because its first field "[7" is not an integer.
  auto ref = reference(body.substr(at + 9));
  if (!ref) return failure(errNoPageObject());
  return *ref;
}

Result<int> resourceObject(std::string_view pdf, const OffsetTable& offsets, int pageIndex) {
  return resourceObject(pdf, offsets, pageObjectNumbers(pdf, offsets), pageIndex);
}

Result<int> resourceObject(std::string_view pdf, const OffsetTable& offsets,
                           std::span<const int> pages, int pageIndex) {
  auto page = pageBody(pdf, offsets, pages, pageIndex, errNoResources());
  if (!page) return failure(page.error());
  auto [num, body] = *page;
  std::size_t at = body.find("/Resources");
  if (at == std::string_view::npos) return failure(errNoResources());
  std::string_view rest = body.substr(at + 10);
  std::size_t i = rest.find_first_not_of(" \t\r\n");
  // An inline dictionary lives in the page object, so the page's own number is returned and that
  // is the object to rewrite.
  if (i != std::string_view::npos && rest.substr(i).starts_with("<<")) return num;
  if (auto ref = reference(rest)) return *ref;
  return failure(
      detail(errNoResources(), fmt::format("page {} has /Resources {}", num, quote(rest))));
}

Result<PageContent> readPageContent(std::string_view pdf, int pageIndex) {
  auto offsets = parseXrefOffsets(pdf);
  if (!offsets) return failure(offsets.error());
  auto object = pageContentObject(pdf, *offsets, pageIndex);
  if (!object) return failure(object.error());
  auto it = offsets->find(*object);
  // A content object named by the page but absent from the table becomes offset 0, which
  // objectBody reports as out of range.
  auto body = objectBody(pdf, it == offsets->end() ? 0 : it->second);
  if (!body) return failure(body.error());
  auto data = decodeStream(*body);
  if (!data) return failure(data.error());
  return PageContent{std::move(*offsets), *object, std::move(*data)};
}

Result<std::string> flateDecode(std::string_view data) {
  return pdf::Inflate(data);
}

Result<std::string> flateEncode(std::string_view data) {
  return pdf::Deflate(data);
}

Result<std::string> decodeStream(std::string_view body) {
  std::size_t kw = body.find("stream");
  // The last "endstream" is used, since the data may contain the same bytes by chance.
  std::size_t end = body.rfind("endstream");
  if (kw == std::string_view::npos || end == std::string_view::npos) {
    return failure(errNoStream());
  }
  std::size_t start = kw + 6;
  // Skips each CR and LF after the keyword, not just one line end, so leading line breaks of the
  // data are dropped too.
  while (start < body.size() && (body[start] == '\r' || body[start] == '\n'))
    start++;
  // When the body holds only "endstream", `kw` lands inside that word and `start` passes `end`;
  // the guard then gives empty data instead of a wrapped-around length.
  std::string_view data = start <= end ? body.substr(start, end - start) : std::string_view{};
  // Only the part before the keyword is searched, so data bytes cannot pass for the filter name.
  // Without /FlateDecode the bytes are returned as they stand.
  if (body.substr(0, kw).find("/FlateDecode") == std::string_view::npos) return std::string(data);
  auto out = flateDecode(data);
  if (!out) {
    if (pdf::IsHeaderError(out.error())) {
      return failure(wrap(out.error(), "gradient: inflate content stream"));
    }
    return failure(wrap(out.error(), "gradient: read content stream"));
  }
  return out;
}

std::string reencodeStream(std::string_view content) {
  auto packed = flateEncode(content);
  if (!packed) {
    // The fallback names no filter, so decodeStream will not try to inflate it. In both forms
    // /Length leaves out the line feed before "endstream".
    return fmt::format("<<\n/Length {}\n>>\nstream\n{}\nendstream", content.size(), content);
  }
  return fmt::format("<<\n/Filter/FlateDecode/Length {}\n>>\nstream\n{}\nendstream", packed->size(),
                     *packed);
}

std::string num(double v) {
  std::string s = fmt::format("{:.2f}", v);
  // Infinities and NaN format without a point and are left alone. Otherwise the point stops the
  // zero stripping, so 10.00 becomes "10." and then "10", not "1".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0')
      s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

std::optional<int> trailerInfo(std::string_view pdf) {
  std::size_t at = pdf.rfind("trailer");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view trailer = pdf.substr(at + 7);
  std::size_t info = trailer.find("/Info");
  if (info == std::string_view::npos) return std::nullopt;
  // Gives nullopt as well when /Info is not followed by an "N 0 R" reference.
  return reference(trailer.substr(info + 5));
}

std::string assemblePDF(const std::map<int, BodyText>& bodies, int largest, std::optional<int> info,
                        std::string_view id) {
  pdf::CountingSink out;
  std::size_t total = 0;
  // Only sizes the buffer: 32 bytes cover the "N 0 obj" and "endobj" lines of an object, and each
  // table entry takes 20.
  for (const auto& [n, body] : bodies)
    total += body.text.size() + 2 * static_cast<std::size_t>(std::max(body.pairs, 0)) + 32;
  out.reserve(total + 20 * static_cast<std::size_t>(std::max(largest, 0)) + 128);
  // These lines take 9 + 6 bytes, so the first object starts at offset 15 and none gets the offset
  // 0 that objectBody refuses.
  out.write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  std::map<int, uint64_t> offsets;
  for (const auto& [n, body] : bodies) {
    if (n < 1 || n > largest) continue;
    // Must be taken before the object's first byte is written, since the table has to point at its
    // "N 0 obj" line.
    offsets[n] = out.count();
    out.write(fmt::format("{} 0 obj\n", n));
    const std::string feeds(static_cast<std::size_t>(std::max(body.pairs, 0)), '\n');
    // Bodies from objectBody keep their own line ends, so each rewriting adds one more line feed
    // on both sides; `pairs` reproduces that growth without copying the text. A negative value
    // counts as 0.
    out.write(feeds);
    out.write(body.text);
    out.write(feeds);
    out.write("\nendobj\n");
  }
  uint64_t xref = out.count();
  // /Size counts object 0 too: with `largest` 5 the table has 6 entries, 0 to 5.
  int size = std::max(largest, 0) + 1;
  std::string table = fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
  for (int n = 1; n < size; n++) {
    auto it = offsets.find(n);
    // Entries must be exactly 20 bytes: ten digits, five digits, a letter, separators, and a space
    // before the line feed.
    table += it != offsets.end() ? fmt::format("{:010d} 00000 n \n", it->second)
                                 : std::string("0000000000 65535 f \n");
  }
  out.write(table);
  std::string trailer = fmt::format("trailer\n<< /Size {} /Root 1 0 R", size);
  if (info) trailer += fmt::format(" /Info {} 0 R", *info);
  if (!id.empty()) trailer += fmt::format(" /ID [<{0}> <{0}>]", id);
  // The leading space keeps the R of the last reference a field of its own, so trailerInfo can
  // read this trailer again.
  out.write(trailer + fmt::format(" >>\nstartxref\n{}\n%%EOF\n", xref));
  return out.take();
}

Result<std::string> rebuildPDF(std::string_view pdf, const OffsetTable& offsets, int contentObj,
                               std::string_view newContent, int firstPattern,
                               std::span<const Gradient> gradients, int pageIndex) {
  // Stays 0 without gradients, which matches no object number; the resource dictionary is then
  // left alone, and a page lacking one is no error.
  int holder = 0;
  if (!gradients.empty()) {
    auto r = resourceObject(pdf, offsets, pageIndex);
    if (!r) return failure(r.error());
    holder = *r;
  }
  int largest = offsets.empty() ? 0 : offsets.rbegin()->first;
  largest = std::max(largest, contentObj);
  if (!gradients.empty()) {
    // Summed in 64 bits so the check itself cannot overflow; the int sum below is then in range.
    if (firstPattern < 1 ||
        static_cast<int64_t>(firstPattern) + static_cast<int64_t>(gradients.size()) - 1 >
            kMaxObjectNumber) {
      return failure(detail(errMalformedObject(), "pattern numbers out of range"));
    }
    largest = std::max(largest, firstPattern + static_cast<int>(gradients.size()) - 1);
  }
  // Unchanged objects are written from the source document as they stand; `made` holds the
  // new bodies while the views point into it (a list, so they never move).
  std::list<std::string> made;
  std::map<int, BodyText> bodies;
  // Numbers must run without gaps. If the table ends at 9 and firstPattern is 12, object 10 is
  // looked up at offset 0 and the rebuild fails.
  for (int n = 1; n <= largest; n++) {
    // Tested first, so a number in the pattern range gets the pattern even when the source has an
    // object there; `firstPattern` should lie above the existing numbers.
    if (!gradients.empty() && n >= firstPattern &&
        static_cast<std::size_t>(n - firstPattern) < gradients.size()) {
      // The explicit string_view is needed: going from std::string to BodyText would take two
      // user-defined conversions.
      bodies[n] = std::string_view(
          made.emplace_back(patternObject(gradients[static_cast<std::size_t>(n - firstPattern)])));
    } else if (n == contentObj) {
      bodies[n] = std::string_view(made.emplace_back(reencodeStream(newContent)));
    } else if (n == holder) {
      auto it = offsets.find(n);
      // Reads the holder from the source document and returns its whole new body with the patterns
      // added.
      auto updated = resourcesWithPattern(pdf, n, it == offsets.end() ? 0 : it->second, gradients);
      if (!updated) return failure(updated.error());
      bodies[n] = std::string_view(made.emplace_back(std::move(*updated)));
    } else {
      auto it = offsets.find(n);
      auto read = objectBody(pdf, it == offsets.end() ? 0 : it->second);
      if (!read) return failure(read.error());
      bodies[n] = *read;
    }
  }
  // `made` and `pdf` must both still be alive here, as the bodies are copied only now. The
  // source's /Info is carried over; no file identifier is passed, so the new trailer has no /ID.
  return assemblePDF(bodies, largest, trailerInfo(pdf));
}

}  // namespace nolt::post
