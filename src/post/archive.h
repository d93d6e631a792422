// What a document needs to declare PDF/A-3 level B, the archival form: an XMP metadata packet
// that agrees with the information dictionary (title, creator, producer, dates) and names the
// part and level, an output intent with the sRGB colour profile (every colour the engine
// writes is device RGB), the fonts' standard six-letter subset tags, and a file identifier.
// Added to a finished document through an Amendment, after every other pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "post/amend.h"
#include "post/pdfobject.h"
#include "util/error.h"

namespace nolt::post {

struct ArchiveInfo {
  std::string title, author, subject, creator, producer;  // empty author or subject: left out
  std::chrono::system_clock::time_point created;          // also the modification date
  std::string lang;                                       // the document's language, "en"
};

// The sRGB IEC 61966-2.1 profile (ICC version 2) the output intent carries.
std::span<const uint8_t> srgbProfile();

// The same instant as a PDF date ("D:20270104193000+00'00'") and as an XMP date
// ("2027-01-04T19:30:00+00:00"), in UTC, whatever the machine's zone.
std::string pdfDate(std::chrono::system_clock::time_point t);
std::string xmpDate(std::chrono::system_clock::time_point t);

// The XMP packet of `info`, well-formed XML, with pdfaid:part 3 and pdfaid:conformance B.
std::string xmpPacket(const ArchiveInfo& info);

// Six capital letters drawn from `seed`: the tag of a font subset ("ABCDEF+name").
std::string subsetTag(std::string_view seed);

// Adds to `a` the metadata stream, the output intent and its profile (as objects numbered
// from `next`, which moves past them), the catalog's /Metadata, /OutputIntents, /Lang and
// /ViewerPreferences, a new information dictionary, the subset tags of every embedded font
// that has none and the file identifier. Fails when the document has no information
// dictionary or an object does not read.
[[nodiscard]] Status declareArchive(std::string_view pdf, const OffsetTable& offsets, int& next,
                                    const ArchiveInfo& info, Amendment& a);

}  // namespace nolt::post
