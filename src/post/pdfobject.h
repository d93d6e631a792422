// Object access on the PDF bytes our writer produces, and writing a document anew with some
// objects replaced or added. No general PDF parser: these functions rely on the writer's fixed
// form (one classic cross-reference table, objects 1..N, catalog 1, one content stream per
// page referenced as "/Contents N 0 R") and return errors, never crash, on anything else.
//
// Every message begins with "gradient: ", also when the clip or width pass uses it; callers
// classify failures with is() against the base errors below.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "post/records.h"
#include "util/error.h"

namespace nolt::post {

// Object number → byte offset of its "N 0 obj" line.
using OffsetTable = std::map<int, int64_t>;

// The largest object number the cross-reference table may name (the PDF implementation
// limit); larger numbers are refused so that rewriting a table stays bounded.
inline constexpr int kMaxObjectNumber = 8388607;

const Error& errNoXrefTable();       // "gradient: no xref table"
const Error& errXrefEndsEarly();     // "gradient: xref table ends early"
const Error& errMalformedObject();   // "gradient: malformed object"
const Error& errNoPageObject();      // "gradient: no page object"
const Error& errNoStream();          // "gradient: object has no stream"
const Error& errNoResources();       // "gradient: no inline /Resources dictionary"
const Error& errSentinelNotFound();  // "gradient: sentinel fill not found"

// The offset table of the document's cross-reference table. The table is the one the
// trailer's startxref points at when an "xref" keyword stands there, else the first "xref" in
// the file. Only generation-0 entries count. Fails with errNoXrefTable, errXrefEndsEarly, or
// "gradient: xref header %q: ..." / "gradient: xref entry %q: ..." for lines that do not read.
[[nodiscard]] Result<OffsetTable> parseXrefOffsets(std::string_view pdf);

// The bytes between "obj" and the next "endobj" from `offset` (line ends included), a view
// into `pdf`. Fails with errMalformedObject (wrapped with the offset when it lies outside).
[[nodiscard]] Result<std::string_view> objectBody(std::string_view pdf, int64_t offset);

// Object numbers of the page objects ("/Type /Page" but not "/Type /Pages"), ascending;
// objects whose body does not read are passed over.
std::vector<int> pageObjectNumbers(std::string_view pdf, const OffsetTable& offsets);

// The object number of the page's content stream ("/Contents N 0 R"); errNoPageObject when
// the index is out of range or the page has no single referenced content stream.
[[nodiscard]] Result<int> pageContentObject(std::string_view pdf, const OffsetTable& offsets,
                                            int pageIndex);
// The same with the document's pageObjectNumbers given.
[[nodiscard]] Result<int> pageContentObject(std::string_view pdf, const OffsetTable& offsets,
                                            std::span<const int> pages, int pageIndex);

// The object holding the page's resource dictionary: the page itself when the dictionary is
// inline, else the referenced object. Fails with errNoResources (wrapped).
[[nodiscard]] Result<int> resourceObject(std::string_view pdf, const OffsetTable& offsets,
                                         int pageIndex);
// The same with the document's pageObjectNumbers given.
[[nodiscard]] Result<int> resourceObject(std::string_view pdf, const OffsetTable& offsets,
                                         std::span<const int> pages, int pageIndex);

// The data of a stream object's body, inflated when its dictionary names /FlateDecode.
// Fails with errNoStream, "gradient: inflate content stream: ..." (bad zlib header) or
// "gradient: read content stream: ..." (damaged data).
[[nodiscard]] Result<std::string> decodeStream(std::string_view body);

// One page's content as a pass that rewrites it starts from: the document's offsets, the
// content stream's object number and its decoded data. Fails as the three steps above do.
struct PageContent {
  OffsetTable offsets;
  int object = 0;
  std::string data;
};
[[nodiscard]] Result<PageContent> readPageContent(std::string_view pdf, int pageIndex);

[[nodiscard]] Result<std::string> flateDecode(std::string_view data);
[[nodiscard]] Result<std::string> flateEncode(std::string_view data);

// A complete stream object body holding `content` deflated (raw when deflating fails).
std::string reencodeStream(std::string_view content);

// A coordinate with at most two decimals and no trailing zeros: 12.5, 10, 0.
std::string num(double v);

// The whole document written anew: object `contentObj` gets `newContent` (deflated), records
// get pattern objects numbered from `firstPattern` (their objNum), and the page's resource
// dictionary gains them. Every object from 1 to the largest must have a readable body.
[[nodiscard]] Result<std::string> rebuildPDF(std::string_view pdf, const OffsetTable& offsets,
                                             int contentObj, std::string_view newContent,
                                             int firstPattern, std::span<const Gradient> gradients,
                                             int pageIndex);

// An object's body as a document is written anew: `text` with `pairs` line feeds before and
// after it (the ones rewriting gains; see injectAll).
struct BodyText {
  BodyText() = default;
  BodyText(std::string_view t, int p = 0) : text(t), pairs(p) {}
  std::string_view text;
  int pairs = 0;
};

// Writes "%PDF-1.4" and a comment of four bytes above 127 (so a transfer can tell the file is
// binary), the bodies in number order, a cross-reference table for objects 0 to `largest`
// (numbers without a body are free entries) and a trailer naming /Info `info` when given, and
// the file identifier `id` (hex digits) when not empty.
std::string assemblePDF(const std::map<int, BodyText>& bodies, int largest, std::optional<int> info,
                        std::string_view id = {});

// The object number of the /Info entry of the document's trailer, if it has one.
std::optional<int> trailerInfo(std::string_view pdf);

}  // namespace nolt::post
