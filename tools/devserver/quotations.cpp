// "/v1/quotations...": pricing, filing and the archive; "/v/<id>", the page a printed QR code
// opens, and "/verify", the form that checks a printed code and figures. Filing and reading need a
// signed-in user; deleting needs an admin.

#include <algorithm>
#include <charconv>

#include "api/records.h"
#include "api/verdict.h"
#include "core/quotation_export.h"
#include "pricing.h"
#include "routes.h"
#include "util/base64.h"
#include "util/html.h"
#include "util/text.h"

namespace nolt::devserver {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Serves quotations from pricing to the public check of a printed code. A request body is decoded
// and priced; preparing stops there, while exporting goes on through fileQuotation, which files
// the result as a new quotation or a further revision and supplies the callback that renders its
// HTML snapshot. The list, detail and revision handlers read those records back from
// state.quotations, and a PDF is attached to a revision by a separate later request. The portal
// handlers find a revision by its short code and compare it with the printed figures. Test
// switches armed by an admin are taken by an export once it has filed, and one of them makes the
// following attach fail.
Error notFound(std::string message) {
  return httpError(404, "not_found", std::move(message));
}

// The server's own rendition of a filed revision, kept beside it as its HTML snapshot.
std::string revisionHtml(const core::QuotationData& d, const FiledQuotation& q, const Revision& r) {
  // Texts from the quotation go through htmlEscape before they enter the markup; a new text field
  // needs the same, or a description such as "<b>" would change the page.
  std::string rows;
  for (const core::QuotationItem& it : d.Items) {
    rows += fmt::format(
        "<tr><td>{}</td><td>{}</td><td class=\"n\">{}</td><td>{}</td><td class=\"n\">{}</td>"
        "<td class=\"n\">{}</td></tr>\n",
        it.No, htmlEscape(it.Description), it.Qty, htmlEscape(it.UoM),
        htmlEscape(it.DisplayUnitPrice), htmlEscape(it.DisplayTotal));
  }
  // Escaped once here and then inserted as it is, both in the PPN row and in the page below. Like
  // rows and ppn it is finished markup by then, and a second htmlEscape would show "&amp;" to the
  // reader.
  std::string money = htmlEscape(d.Currency);
  // Without PPN the whole row is left out instead of showing a zero amount; the empty string fills
  // the {ppn} slot.
  std::string ppn = d.PpnAmount > 0
                        ? fmt::format("<tr><th>PPN</th><td class=\"n\">{} {}</td></tr>\n", money,
                                      htmlEscape(d.DisplayPpnAmount))
                        : std::string();
  // The doubled braces in the style rules are fmt's escape for literal ones; a single brace would
  // be read as a placeholder. {rev:02} pads the revision, so 3 prints as "03".
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>{number} rev {rev:02}</title>"
      "<style>body{{font-family:sans-serif;color:{ink}}}h1{{color:{deep}}}"
      "td.n{{text-align:right}}table{{border-collapse:collapse}}td,th{{padding:2px 8px}}</style>"
      "</head><body>\n"
      "<header><strong>{company}</strong><br>{companyAddress}</header>\n"
      "<h1>Quotation {number}</h1>\n"
      "<p>Revision {rev:02} &middot; {date} &middot; valid until {validUntil}</p>\n"
      "<p>To: {recipient}<br>{client}<br>{clientAddress}</p>\n"
      "<p>Subject: {subject}</p>\n"
      "<table>\n<tr><th>No</th><th>Description</th><th>Qty</th><th>UoM</th><th>Unit price</th>"
      "<th>Total</th></tr>\n{rows}</table>\n"
      "<table>\n<tr><th>Subtotal</th><td class=\"n\">{money} {subtotal}</td></tr>\n"
      "<tr><th>Discount</th><td class=\"n\">{money} {discount}</td></tr>\n{ppn}"
      "<tr><th>Grand total</th><td class=\"n\">{money} {grand}</td></tr>\n</table>\n"
      "<p>Verification code: {shortId}</p>\n</body></html>\n",
      fmt::arg("number", htmlEscape(q.quoteNumber)), fmt::arg("rev", r.number),
      fmt::arg("ink", htmlEscape(d.ThemeQInk.empty() ? "#1b1b1b" : d.ThemeQInk)),
      fmt::arg("deep", htmlEscape(d.ThemeQDeep.empty() ? "#244f39" : d.ThemeQDeep)),
      fmt::arg("company", htmlEscape(d.CompanyName)),
      fmt::arg("companyAddress", htmlEscape(d.CompanyAddress)),
      fmt::arg("date", htmlEscape(d.Date)), fmt::arg("validUntil", htmlEscape(d.ValidUntil)),
      fmt::arg("recipient", htmlEscape(d.RecipientName)),
      fmt::arg("client", htmlEscape(d.RecipientCompany)),
      fmt::arg("clientAddress", htmlEscape(d.RecipientAddress)),
      fmt::arg("subject", htmlEscape(d.Subject)), fmt::arg("rows", rows), fmt::arg("money", money),
      fmt::arg("subtotal", htmlEscape(d.DisplaySubTotal)),
      fmt::arg("discount", htmlEscape(d.DisplayDiscountAmount)), fmt::arg("ppn", ppn),
      fmt::arg("grand", htmlEscape(d.DisplayGrandTotal)),
      fmt::arg("shortId", htmlEscape(r.shortId)));
}

// The braces fill QuotationSummary by position, so this order has to follow the order of its
// fields. The quotation gives the identity and client name, while subject, total, number and time
// come from whichever revision the caller passes.
api::QuotationSummary summaryOf(const FiledQuotation& q, const Revision& r) {
  return {q.id,      q.quoteNumber,  q.customerName,
          r.subject, r.displayGrand, static_cast<int64_t>(r.grandTotal),
          r.number,  r.createdAt};
}

// Describes the quotation as it stood in revision r, which may be an old one. q must hold at least
// one revision, because back() on an empty list is undefined.
json detailJson(const FiledQuotation& q, const Revision& r) {
  api::QuotationDetail d;
  // QuotationDetail derives from QuotationSummary; assigning through the base reference fills just
  // that part, so the list and the detail view get these fields from the same code.
  static_cast<api::QuotationSummary&>(d) = summaryOf(q, r);
  d.UUID = q.uuid;
  d.CustomerCode = q.customerCode;
  d.RecipientName = r.recipientName;
  d.CreatedBy = r.createdBy;
  d.ShortID = r.shortId;
  // Taken from the quotation and not from r, so a caller looking at revision 1 of 3 still learns
  // that 3 is the newest.
  d.LatestRevision = q.revisions.back().number;
  for (const Revision& each : q.revisions)
    d.Revisions.push_back(each.number);
  d.Input = r.input;
  d.HTMLSnapshot = r.html;
  // Derived from the stored bytes, not from pdfPath, which an upload may leave out.
  d.HasPDF = !r.pdf.empty();
  d.PDFPath = r.pdfPath;
  d.PDFBytes = static_cast<int64_t>(r.pdf.size());
  return fields::write<json>(d);
}

// A decimal query parameter; nullopt when absent.
Result<std::optional<int64_t>> intParam(const httplib::Request& req, const std::string& name) {
  // The two layers keep two cases apart: an error is a malformed value, a success holding nullopt
  // is a parameter that was not given. Callers test both, as in "**wanted".
  if (!req.has_param(name)) return std::optional<int64_t>();
  std::string text = req.get_param_value(name);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 and only the end
  // check refuses it. A value beyond 64 bits is refused through ec, and "?revision=" through the
  // empty test. A minus sign is accepted, so callers must check the range they need.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return failure(httpError(422, "invalid_input",
                             fmt::format("{} must be a whole number, got \"{}\"", name, text)));
  }
  return std::optional<int64_t>(v);
}

Result<Reply> listQuotations(State& state, const httplib::Request&, const Account*) {
  json rows = json::array();
  // One row per quotation, described by its latest revision, in the order the store returns them.
  for (const FiledQuotation& q : state.quotations.list()) {
    rows.push_back(fields::write<json>(summaryOf(q, q.revisions.back())));
  }
  return ok({{"quotations", rows}});
}

Result<Reply> showQuotation(State& state, const httplib::Request& req, const Account*) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  // Parsed before the lookup, so a malformed revision gets a 422 even when the quotation does not
  // exist.
  auto wanted = intParam(req, "revision");
  if (!wanted) return failure(wanted.error());
  auto q = state.quotations.find(*id);
  if (!q) return failure(q.error());
  if (!*wanted) return ok(detailJson(*q, q->revisions.back()));
  for (const Revision& r : q->revisions) {
    // Matched by the revision's number and not used as an index, so a zero, negative or too large
    // value simply finds nothing and ends in the 404 below.
    if (r.number == **wanted) return ok(detailJson(*q, r));
  }
  return failure(notFound(fmt::format("quotation {} has no revision {}", *id, **wanted)));
}

Result<Reply> listRevisions(State& state, const httplib::Request& req, const Account*) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto q = state.quotations.find(*id);
  if (!q) return failure(q.error());
  api::RevisionList list{q->id, {}};
  for (const Revision& r : q->revisions)
    list.Revisions.push_back(r.number);
  return ok(fields::write<json>(list));
}

// Checks the whole request before it touches the store: first the path ids, then the body fields,
// the base64 and the PDF signature.
Result<Reply> putDocument(State& state, const httplib::Request& req, const Account*) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  auto revision = pathId(req, 2);
  if (!revision) return failure(revision.error());
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto encoded = stringField(*body, "pdfBase64");
  if (!encoded) return failure(encoded.error());
  auto path = optionalStringField(*body, "pdfPath");
  if (!path) return failure(path.error());
  std::optional<std::vector<uint8_t>> pdf = base64StdDecode(*encoded);
  if (!pdf) return failure(httpError(422, "invalid_input", "pdfBase64 is not valid base64"));
  constexpr std::string_view kMagic = "%PDF-";
  // The size test must come first, since std::equal reads five bytes from pdf->begin() and a
  // shorter document would be read past its end. Only the leading signature is checked, not the
  // rest of the PDF.
  if (pdf->size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), pdf->begin())) {
    return failure(httpError(422, "invalid_input", "the document is not a PDF"));
  }
  // The store takes an int. Without this bound the cast below would turn 4294967297 into 1 and
  // attach the document to the wrong revision.
  if (*revision > INT32_MAX) {
    return failure(notFound(fmt::format("quotation {} has no revision {}", *id, *revision)));
  }
  // Answers with the failure that an export with the failAttach switch set up for this quotation
  // and revision. It is asked after validation, so a malformed upload still gets its own 422.
  if (state.quotations.takeAttachFailure(*id, static_cast<int>(*revision))) {
    return failure(httpError(503, "unavailable", "the document store is unavailable"));
  }
  auto st = state.quotations.attach(*id, static_cast<int>(*revision), std::move(*pdf),
                                    path->value_or(""));
  if (!st) return failure(st.error());
  return ok({{"hasPdf", true}});
}

Result<Reply> deleteQuotation(State& state, const httplib::Request& req, const Account*) {
  auto id = pathId(req, 1);
  if (!id) return failure(id.error());
  if (auto st = state.quotations.remove(*id); !st) return failure(st.error());
  return noContent();
}

Result<Reply> nextSequence(State& state, const httplib::Request& req, const Account*) {
  auto code = intParam(req, "customerId");
  if (!code) return failure(code.error());
  if (!*code) return failure(httpError(422, "invalid_input", "customerId is required"));
  int64_t c = **code;
  // Checked on the 64-bit value, before the casts to int below could change an oversized code into
  // a valid one.
  if (c < kMinClientCode || c > kMaxClientCode) {
    return failure(httpError(422, "invalid_input",
                             fmt::format("customerId must be a client code between {} and {}",
                                         kMinClientCode, kMaxClientCode)));
  }
  // The outer result fails when the lookup itself fails; an empty optional inside a success means
  // that no client has the code.
  auto client = state.clients->findByCode(static_cast<int>(c));
  if (!client) return failure(client.error());
  if (!*client) {
    return failure(notFound(fmt::format("no client has code {}", c)));
  }
  return ok(
      fields::write<json>(api::NextSequence{state.quotations.peekNumber(static_cast<int>(c)), c}));
}

// Runs the same decoding and pricing as an export but calls no filing method, so it returns
// figures without a quote number or short code.
Result<Reply> prepareQuotation(State& state, const httplib::Request& req, const Account* user) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto input = decodeQuotationInput(*body);
  if (!input) return failure(input.error());
  auto priced = price(state, *user, *input);
  if (!priced) return failure(priced.error());
  Reply reply;
  reply.body["customer"] = core::toJson(priced->customer);
  reply.body["internal"] = core::toJson(priced->internal);
  return reply;
}

}  // namespace

// Prices the input, then files it while withClient holds out the client record. With a quoteNumber
// it adds a revision to that quotation and passes follows along; without one it files a new
// quotation and follows is not used. Errors from pricing, the client lookup and the store are all
// returned as they came.
Result<Filed> fileQuotation(State& state, const Account& user, const core::QuotationInput& input,
                            const std::optional<std::string>& quoteNumber,
                            std::optional<int64_t> follows) {
  auto priced = price(state, user, input);
  if (!priced) return failure(priced.error());
  // Shared because the render callback keeps its own reference to the data and may therefore
  // outlive this function's locals. After the move priced->data must not be read; priced->input is
  // still intact and is used below.
  auto data = std::make_shared<core::QuotationData>(std::move(priced->data));
  // A Result needs a value or an error from the start. This placeholder is overwritten when the
  // callback files the quotation.
  Result<Filed> filed = failure(Error("the client was not found"));
  auto st = state.clients->withClient(input.CustomerID, [&](const Client& c) -> Status {
    NewRevision nr;
    nr.clientId = c.id;
    nr.customerCode = c.code;
    nr.customerName = c.name;
    // Stores the normalised input that was priced, not the one the caller sent, so the kept input
    // and the kept totals belong together.
    nr.content.input = core::toJson(priced->input);
    nr.content.subject = data->Subject;
    nr.content.recipientName = data->RecipientName;
    nr.content.grandTotal = data->GrandTotal;
    nr.content.displayGrand = data->DisplayGrandTotal;
    nr.content.createdBy = user.email;
    // Rendering is left to the store because the page prints the quote number, revision number and
    // short code, which are not known here. They must be set in q and r by the time this is
    // called.
    nr.render = [data](const FiledQuotation& q, const Revision& r) {
      return revisionHtml(*data, q, r);
    };
    // filed is captured by reference and carries the result out, since the callback itself can
    // return only a Status. nr is moved in just one of the two branches.
    filed = quoteNumber ? state.quotations.fileRevision(*quoteNumber, std::move(nr), follows)
                        : state.quotations.fileNew(std::move(nr));
    if (!filed) return failure(filed.error());
    return {};
  });
  if (!st) return failure(st.error());
  return filed;
}

namespace {

// Decodes every input and checks the draft before fileQuotation, so a refusal up to that point
// leaves nothing filed and the draft in place.
Result<Reply> exportQuotation(State& state, const httplib::Request& req, const Account* user) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  auto in = body->find("input");
  if (in == body->end() || !in->is_object()) {
    return failure(httpError(422, "invalid_input", "input must be a quotation input object"));
  }
  auto input = decodeQuotationInput(*in);
  if (!input) return failure(input.error());
  auto quoteNumber = optionalStringField(*body, "quoteNumber");
  if (!quoteNumber) return failure(quoteNumber.error());
  // An empty quoteNumber counts as none, so "" files a new quotation instead of looking for one
  // with an empty number.
  if (*quoteNumber && (*quoteNumber)->empty()) quoteNumber->reset();
  // The revision a re-issue was made from, when the caller says.
  std::optional<int64_t> follows;
  // Read only together with a quote number; for a new quotation a "revision" member is ignored,
  // even one of the wrong type. Null counts as absent.
  if (*quoteNumber && body->contains("revision") && !(*body)["revision"].is_null()) {
    auto given = intField(*body, "revision");
    if (!given) return failure(given.error());
    follows = *given;
  }

  // Zero means no draft, and the tests below use "> 0", so a negative id is also treated as none.
  int64_t draftId = 0;
  if (body->contains("draftId") && !(*body)["draftId"].is_null()) {
    auto given = intField(*body, "draftId");
    if (!given) return failure(given.error());
    draftId = *given;
  }
  // The draft the quotation was written in is used up by filing it; check it first so a
  // wrong id files nothing.
  if (draftId > 0 && !state.drafts.find(user->id, draftId)) {
    return failure(notFound(fmt::format("no draft with id {}", draftId)));
  }

  auto filed = fileQuotation(state, *user, *input, *quoteNumber, follows);
  if (!filed) return failure(filed.error());
  // Done only after filing succeeded, so a failed export keeps the user's draft. The result is
  // dropped because the quotation is already filed and the caller must get its answer.
  if (draftId > 0) (void)state.drafts.remove(user->id, draftId);
  // Taken after filing, so a refused export does not reach this line and leaves the switches
  // armed. They distort the answer or the later upload, while the filed record stays correct.
  const ExportQuirks quirks = state.quotations.takeQuirks();
  // Tied to this id and revision, which putDocument passes to takeAttachFailure, so uploads for
  // other revisions are not meant by it.
  if (quirks.failAttach) state.quotations.failNextAttach(filed->id, filed->revision);
  json answer = fields::write<json>(core::ExportAnswer{
      filed->id, filed->revision, quirks.emptyQuoteNumber ? std::string() : filed->quoteNumber,
      filed->uuid, filed->shortId});
  // Beyond what the program reads: its --json output passes the total on.
  answer["grandTotal"] = filed->grandTotal;
  if (quirks.omitShortId) answer.erase("shortId");
  // Gives a number that is not whole, for example 2.5 for revision 2.
  if (quirks.fractionalRevision) answer["revision"] = filed->revision + 0.5;
  // The edits to answer have to come before this line, which moves it into the reply.
  Reply reply = created(std::move(answer));
  // Past the client's 64 MiB bound for an answer.
  if (quirks.oversizedAnswer) reply.raw = reply.body.dump() + std::string((65 << 20), ' ');
  return reply;
}

Result<Reply> setExportQuirks(State& state, const httplib::Request& req, const Account*) {
  auto body = bodyObject(req);
  if (!body) return failure(body.error());
  ExportQuirks quirks;
  // Pairs each JSON key with a pointer to the matching member, so one loop can parse them all. A
  // new switch needs an entry here and another in the answer at the end.
  const std::pair<const char*, bool ExportQuirks::*> switches[] = {
      {"omitShortId", &ExportQuirks::omitShortId},
      {"emptyQuoteNumber", &ExportQuirks::emptyQuoteNumber},
      {"failAttach", &ExportQuirks::failAttach},
      {"fractionalRevision", &ExportQuirks::fractionalRevision},
      {"oversizedAnswer", &ExportQuirks::oversizedAnswer},
  };
  for (const auto& [key, field] : switches) {
    auto it = body->find(key);
    // A switch that is not named keeps the default of a fresh ExportQuirks, not the value an
    // earlier request gave it.
    if (it == body->end()) continue;
    if (!it->is_boolean()) {
      return failure(httpError(422, "invalid_input", fmt::format("{} must be true or false", key)));
    }
    quirks.*field = it->get<bool>();
  }
  // Reached only when every given switch was a boolean, so a bad request arms nothing.
  state.quotations.armQuirks(quirks);
  return ok({{"omitShortId", quirks.omitShortId},
             {"emptyQuoteNumber", quirks.emptyQuoteNumber},
             {"failAttach", quirks.failAttach},
             {"fractionalRevision", quirks.fractionalRevision},
             {"oversizedAnswer", quirks.oversizedAnswer}});
}

// The digits of a printed amount ("Rp 22.472.000" → "22472000"), so the figure can be typed
// with or without its symbol and separators.
std::string digitsOf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out += c;
  }
  // Leading zeros are dropped to match a total formatted as a plain number: "007" gives "7". All
  // zeros or no digits at all give "0".
  size_t first = out.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : out.substr(first);
}

// The portal's answer for a verification code: a page that carries exactly one verdict
// marker ("valid", "superseded", "mismatch" or "notfound"). `number` and `amount`, when not
// empty, are the figures printed on the paper and must match the record.
std::string portalPage(State& state, std::string_view shortId, std::string_view number,
                       std::string_view amount) {
  auto found = state.quotations.findShortId(shortId);
  std::string verdict, body;
  if (!found) {
    verdict = api::kNotFound;
    body = fmt::format("<h1>Not verified</h1>\n<p>No quotation carries the code {}.</p>\n",
                       htmlEscape(shortId));
  } else {
    const auto& [q, revision] = *found;
    // The latest revision is the starting value, so r is valid even if the loop finds no match;
    // normally the loop then picks the revision the code was printed for.
    const Revision* r = &q.revisions.back();
    for (const Revision& each : q.revisions) {
      if (each.number == revision) r = &each;
    }
    bool numberMatches = number.empty() || number == q.quoteNumber;
    // Compared with the total of the revision the code belongs to, not the latest one. With a
    // total of 22472000, both "Rp 22.472.000" and "22472000" match.
    bool amountMatches = amount.empty() || digitsOf(amount) == fmt::format("{}", r->grandTotal);
    std::string heading = "Verified quotation";
    std::string remark;
    // A mismatch is tested before supersession, so an old paper with a wrong amount is reported as
    // a mismatch and not as merely replaced. The details below are still shown, from the record.
    if (!numberMatches || !amountMatches) {
      verdict = api::kMismatch;
      heading = "The printed figures do not match the record";
    } else if (revision != q.revisions.back().number) {
      verdict = api::kSuperseded;
      remark = fmt::format("<p>A later revision ({:02}) of this quotation replaced it.</p>\n",
                           q.revisions.back().number);
    } else {
      verdict = api::kValid;
    }
    body = fmt::format(
        "<h1>{}</h1>\n<dl>\n<dt>Number</dt><dd>{}</dd>\n<dt>Revision</dt><dd>{:02}</dd>\n"
        "<dt>Client</dt><dd>{}</dd>\n<dt>Subject</dt><dd>{}</dd>\n"
        "<dt>Grand total</dt><dd>{}</dd>\n<dt>Issued</dt><dd>{}</dd>\n</dl>\n{}",
        heading, htmlEscape(q.quoteNumber), r->number, htmlEscape(q.customerName),
        htmlEscape(r->subject), htmlEscape(r->displayGrand), htmlEscape(r->createdAt), remark);
  }
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>Quotation verification</title></head><body>\n"
      "<div {}>\n{}</div>\n</body></html>\n",
      api::verdictMarker(verdict), body);
}

// The markup goes in raw with its own content type, and body stays null because there is no JSON
// to send.
Reply page(int status, std::string html) {
  return Reply{.status = status,
               .body = nullptr,
               .raw = std::move(html),
               .contentType = "text/html; charset=utf-8"};
}

// The link carries only the code, so no figures are compared and the verdict can be valid,
// superseded or not found. A superseded revision still answers 200; only an unknown code is a 404.
Result<Reply> verificationPage(State& state, const httplib::Request& req, const Account*) {
  std::string shortId = req.matches.size() > 1 ? req.matches[1].str() : std::string();
  std::string html = portalPage(state, shortId, "", "");
  return page(state.quotations.findShortId(shortId) ? 200 : 404, std::move(html));
}

// The form a customer posts: "id", and optionally "number" and "amount" as printed. Every
// verdict is a 200 page; the verdict is in the page.
Result<Reply> verifyForm(State& state, const httplib::Request& req, const Account*) {
  std::string shortId(trimSpace(req.get_param_value("id")));
  // A field missing from the form reads as an empty string, which portalPage takes as not given
  // and does not compare. The trimmed number and amount last until this statement ends, which is
  // enough because portalPage returns a string of its own.
  return page(200, portalPage(state, shortId, trimSpace(req.get_param_value("number")),
                              trimSpace(req.get_param_value("amount"))));
}

// The portal is public: whoever holds the printed paper checks it.
constexpr Route kRoutes[] = {
    {Method::Post, "/v1/quotations/prepare", Access::SignedIn, prepareQuotation},
    {Method::Post, "/v1/quotations/export", Access::SignedIn, exportQuotation},
    {Method::Post, "/v1/dev/export-quirks", Access::Admin, setExportQuirks},
    {Method::Get, "/v1/quotations/next-sequence", Access::SignedIn, nextSequence},
    {Method::Get, "/v1/quotations", Access::SignedIn, listQuotations},
    {Method::Get, R"(/v1/quotations/(\d+))", Access::SignedIn, showQuotation},
    {Method::Delete, R"(/v1/quotations/(\d+))", Access::Admin, deleteQuotation},
    {Method::Get, R"(/v1/quotations/(\d+)/revisions)", Access::SignedIn, listRevisions},
    {Method::Put, R"(/v1/quotations/(\d+)/revisions/(\d+)/document)", Access::SignedIn,
     putDocument},
    {Method::Get, R"(/v/([0-9A-Za-z]+))", Access::Public, verificationPage},
    {Method::Post, "/verify", Access::Public, verifyForm},
};

}  // namespace

// The span points into a constant table with static storage, so it stays valid for the life of the
// program.
std::span<const Route> quotationRoutes() {
  return kRoutes;
}

}  // namespace nolt::devserver
