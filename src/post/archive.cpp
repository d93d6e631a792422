/*
 * Collects in an Amendment what a finished document needs to declare itself archival; nothing is
 * written here, since amendPDF applies the result. declareArchive drives the rest: it builds the
 * information dictionary and the XMP packet from one ArchiveInfo so that the two agree, adds the
 * packet and the colour profile as new objects, and links them from object 1. It then reads the
 * document's fonts twice, first to gather a seed for each name and then to write the tags drawn
 * from those seeds.
 */
#include "post/archive.h"

#include <set>
#include <vector>

#include <fmt/format.h>

#include "pdf/flate.h"
#include "pdf/textstring.h"
#include "util/html.h"

namespace nolt::post {
namespace {

struct Civil {
  int year;
  unsigned month, day;
  long long hours, minutes, seconds;
};

// Both roundings go down, not towards zero, so the time of day stays between 0 and 86399 seconds
// even for an instant before 1970. No time zone is applied, which is why the two date formats can
// end in a fixed zero offset.
Civil civil(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(t);
  const auto day = floor<days>(secs);
  const year_month_day ymd{day};
  const hh_mm_ss hms{secs - day};
  return {int(ymd.year()),     unsigned(ymd.month()), unsigned(ymd.day()),
          hms.hours().count(), hms.minutes().count(), hms.seconds().count()};
}

// The white space and punctuation that end a name here. A plus sign is not among them, so a name
// that already has a tag is read whole, as in "ABCDEF+Serif".
bool delimiter(char c) {
  return std::string_view(" \t\r\n/<>[]()%{}").find(c) != std::string_view::npos;
}

// The name after each `key` ("/BaseFont /") in `body`.
std::vector<std::string> namesAfter(std::string_view body, std::string_view key) {
  std::vector<std::string> out;
  for (std::size_t at = body.find(key); at != std::string_view::npos;
       at = body.find(key, at + key.size())) {
    std::size_t from = at + key.size(), to = from;
    while (to < body.size() && !delimiter(body[to]))
      ++to;
    if (to > from) out.emplace_back(body.substr(from, to - from));
  }
  return out;
}

// `body` with every "/BaseFont /name" and "/FontName /name" given its tag.
std::string tagged(std::string_view body, const std::map<std::string, std::string>& tags) {
  // Copies the body through in pieces, taking the nearer of the two keys each time. A key that is
  // not found gives npos, the largest value, so it never wins the comparison. With the tag QWERTY
  // for Serif, "/BaseFont /Serif" becomes "/BaseFont /QWERTY+Serif"; a name without an entry in
  // the map is copied as it is.
  std::string out;
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t hit = std::string_view::npos, keyLen = 0;
    for (std::string_view key : {"/BaseFont /", "/FontName /"}) {
      std::size_t at = body.find(key, pos);
      if (at < hit) hit = at, keyLen = key.size();
    }
    if (hit == std::string_view::npos) break;
    std::size_t from = hit + keyLen, to = from;
    while (to < body.size() && !delimiter(body[to]))
      ++to;
    out.append(body.substr(pos, from - pos));
    auto it = tags.find(std::string(body.substr(from, to - from)));
    if (it != tags.end()) out += it->second + "+";
    out.append(body.substr(from, to - from));
    pos = to;
  }
  out.append(body.substr(pos));
  return out;
}

}  // namespace

std::string pdfDate(std::chrono::system_clock::time_point t) {
  Civil c = civil(t);
  return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}+00'00'", c.year, c.month, c.day, c.hours,
                     c.minutes, c.seconds);
}

std::string xmpDate(std::chrono::system_clock::time_point t) {
  Civil c = civil(t);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", c.year, c.month, c.day, c.hours,
                     c.minutes, c.seconds);
}

// Text from the caller is escaped before it goes in, so a title such as "A & B" keeps the XML well
// formed. Empty author, subject and language leave out their whole element, while the title is
// written even when empty.
std::string xmpPacket(const ArchiveInfo& info) {
  const std::string date = xmpDate(info.created);
  std::string s =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
      "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
  s += fmt::format(
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">{}</rdf:li></rdf:Alt></dc:title>\n",
      htmlEscape(info.title));
  if (!info.author.empty()) {
    s += fmt::format("<dc:creator><rdf:Seq><rdf:li>{}</rdf:li></rdf:Seq></dc:creator>\n",
                     htmlEscape(info.author));
  }
  if (!info.subject.empty()) {
    s += fmt::format(
        "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">{}</rdf:li></rdf:Alt>"
        "</dc:description>\n",
        htmlEscape(info.subject));
  }
  if (!info.lang.empty()) {
    s += fmt::format("<dc:language><rdf:Bag><rdf:li>{}</rdf:li></rdf:Bag></dc:language>\n",
                     htmlEscape(info.lang));
  }
  s += fmt::format(
      "<xmp:CreatorTool>{}</xmp:CreatorTool>\n<xmp:CreateDate>{}</xmp:CreateDate>\n"
      "<xmp:ModifyDate>{}</xmp:ModifyDate>\n"
      "<pdf:Producer>{}</pdf:Producer>\n"
      "<pdfaid:part>3</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n",
      htmlEscape(info.creator), date, date, htmlEscape(info.producer));
  s += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return s;
}

// The first twelve digits of the fingerprint are read as six bytes, and each byte modulo 26 picks
// a letter: "CB" is 12 * 16 + 11 = 203, and 203 % 26 = 21 gives V. The digit conversion expects
// upper-case hex, as fingerprint writes it.
std::string subsetTag(std::string_view seed) {
  std::string hex = fingerprint(seed);
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    auto digit = [](char c) { return c <= '9' ? unsigned(c - '0') : unsigned(c - 'A' + 10); };
    unsigned v = digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]);
    tag += static_cast<char>('A' + v % 26);
  }
  return tag;
}

// Must see the same document that amendPDF is later given, with `next` above its largest object
// number, or the added objects are refused there. On failure `a` may already hold part of the
// changes and `next` may have moved.
Status declareArchive(std::string_view pdf, const OffsetTable& offsets, int& next,
                      const ArchiveInfo& info, Amendment& a) {
  auto infoObj = trailerInfo(pdf);
  if (!infoObj) {
    return failure(Error::withCause(errMalformedObject().message() + ": no information dictionary",
                                    errMalformedObject()));
  }
  const std::string date = pdfDate(info.created);
  std::string dict = "<< /Title " + pdf::TextString(info.title);
  if (!info.author.empty()) dict += " /Author " + pdf::TextString(info.author);
  if (!info.subject.empty()) dict += " /Subject " + pdf::TextString(info.subject);
  dict += fmt::format(" /Creator {} /Producer {} /CreationDate ({}) /ModDate ({}) >>",
                      pdf::TextString(info.creator), pdf::TextString(info.producer), date, date);
  // This replaces the whole dictionary, so entries of the old one that are not set above are
  // dropped.
  a.replaced[*infoObj] = dict;

  // The packet is left uncompressed, as the archival form asks, so any tool can find it.
  const std::string xmp = xmpPacket(info);
  const int metadata = next++;
  // The length counts the packet alone; the line feed before "endstream" is outside it.
  a.added[metadata] = fmt::format(
      "<< /Type /Metadata /Subtype /XML /Length {} >>\nstream\n{}\n"
      "endstream",
      xmp.size(), xmp);
  auto profile = srgbProfile();
  auto packed =
      pdf::Deflate(std::string_view(reinterpret_cast<const char*>(profile.data()), profile.size()));
  if (!packed) return failure(packed.error());
  const int icc = next++;
  a.added[icc] = fmt::format("<< /N 3 /Filter /FlateDecode /Length {} >>\nstream\n{}\nendstream",
                             packed->size(), *packed);
  // Appending keeps entries that an earlier step has put on object 1. With `next` at 41 on entry,
  // the metadata is object 41, the profile object 42, and `next` ends at 43.
  a.entries[1] += fmt::format(
      " /Metadata {} 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
      "/OutputConditionIdentifier (sRGB IEC61966-2.1) /DestOutputProfile {} 0 R >>] /Lang ({}) "
      "/ViewerPreferences << /DisplayDocTitle true >> ",
      metadata, icc, info.lang);

  // Each font's tag is drawn from the bodies of the objects that name it, so the same subset
  // gets the same tag in every render and a different subset almost surely another one.
  std::map<std::string, std::string> seeds;
  // The objects to rewrite, each held once even when it names several fonts or has both keys.
  std::set<int> naming;
  for (const auto& [n, offset] : offsets) {
    auto body = objectBody(pdf, offset);
    if (!body) return failure(body.error());
    if (body->find("stream") != std::string_view::npos) continue;
    for (std::string_view key : {"/BaseFont /", "/FontName /"}) {
      for (const std::string& name : namesAfter(*body, key)) {
        // A plus sign marks a name that has its tag already.
        if (name.find('+') != std::string::npos) continue;
        // Several objects can name one font, and they must all get the same tag. Their bodies are
        // joined into one seed, so no tag can be drawn until every object has been read.
        seeds[name] += *body;
        naming.insert(n);
      }
    }
  }
  std::map<std::string, std::string> tags;
  for (const auto& [name, seed] : seeds)
    tags[name] = subsetTag(seed);
  for (int n : naming) {
    auto body = objectBody(pdf, offsets.at(n));
    if (!body) return failure(body.error());
    std::string base(*body);
    // An earlier replacement of this object is the text to tag; starting from the document's body
    // again would lose it.
    if (auto r = a.replaced.find(n); r != a.replaced.end()) base = r->second;
    a.replaced[n] = tagged(base, tags);
  }
  // The sum is taken over the document before the amendment, since a file cannot hold a sum of its
  // own final bytes. The same input therefore gives the same identifier, whatever creation date is
  // declared in `info`.
  a.id = fingerprint(pdf);
  return {};
}

}  // namespace nolt::post
