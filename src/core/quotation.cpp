/*
 * Turns one request into a validated, priced quotation record and hands out views of it. Prepare
 * checks the sign-in, resolves the client and company identity, validates the input, prices it and
 * stores the result in the session's Data; the preview getters then read that record and refuse
 * until it exists. The stylesheet is rebuilt from Data as the last step, because its colours come
 * from the identity just resolved. Sessions made for a request share the parsed templates of a
 * holder that Startup has filled.
 */
#include "core/quotation.h"

#include <chrono>

#include "core/document.h"
#include "core/format.h"
#include "core/pricing.h"
#include "core/session_token.h"
#include "core/validate.h"
#include "vocab/currency.h"
#include "vocab/note.h"

namespace nolt::core {
namespace {

using vocab::currency::FormatAmount;
using vocab::currency::FormatSignedAmount;

const Error errNotPrepared("no prepared quotation: call Prepare first");

// Needs data.Validity to be set already. The days are added on the serial day count, so month and
// year ends roll over correctly: 15 January with a validity of 30 gives 14 February.
void buildDates(QuotationData& data, std::chrono::system_clock::time_point now) {
  const std::chrono::year_month_day today = localDate(now);
  const std::chrono::year_month_day until{std::chrono::sys_days{today} +
                                          std::chrono::days{data.Validity}};
  data.Date = formatDate(today);
  data.ValidUntil = formatDate(until);
}

}  // namespace

// Reads the labels, payment term, validity, lead time and incoterm from the record, so all five
// must be filled in before the call.
std::vector<std::string> termsLines(const QuotationData& data) {
  const auto lines = data.Labels.WithDefaults().Terms(
      {data.PaymentTerm, data.Validity, data.LeadTime, data.Incoterm});
  return {lines.begin(), lines.end()};
}

Quotation NewQuotationForRequest(std::shared_ptr<Store> database, std::optional<AuthUser> user,
                                 const Quotation* templates) {
  Quotation q;
  q.SetStore(std::move(database));
  q.SetAuthService(NewStaticService(std::move(user)));
  // The parsed templates are shared by pointer, while the stylesheet, pictures and fonts are
  // copied into the new session. Nothing else of the holder's Data comes along, and the new
  // session starts unprepared.
  if (templates != nullptr) {
    q.cssTemplate_ = templates->cssTemplate_;
    q.htmlTemplate_ = templates->htmlTemplate_;
    q.Data.CustomCSS = templates->Data.CustomCSS;
    q.Data.LogoBase64 = templates->Data.LogoBase64;
    q.Data.SignatureBase64 = templates->Data.SignatureBase64;
    q.Data.FontRegularBase64 = templates->Data.FontRegularBase64;
    q.Data.FontBoldBase64 = templates->Data.FontBoldBase64;
  }
  return q;
}

// A sign-in service, when set, decides alone; the session token counts only without one.
Status Quotation::requireUser() const {
  if (auth_) return auth_->RequireUser();
  if (SessionToken().empty()) return failure(errNotSignedIn);
  return {};
}

Status Startup(Quotation& holder) {
  return readTemplate(holder);
}

void Quotation::resolvePalette() {
  Data.Palette =
      vocab::theme::Theme{Data.ThemeQDeep, Data.ThemeQAccent, Data.ThemeQSoft, Data.ThemeQInk}
          .Resolve();
}

Status Quotation::refreshCustomCSS() {
  if (!cssTemplate_) return {};
  // The stylesheet template is run against Data, so the palette has to be resolved first or the
  // CSS would carry the previous colours.
  resolvePalette();
  auto css = ExecuteStylesheet(*cssTemplate_, Data);
  if (!css) return failure(wrap(css.error(), "execute css template"));
  Data.CustomCSS = std::move(*css);
  return {};
}

Result<SharedText> Quotation::RenderHTML(const QuotationData& data) const {
  if (!htmlTemplate_) return failure(Error("document template is not loaded"));
  return ExecuteDocument(*htmlTemplate_, data);
}

Status Quotation::Prepare(const QuotationInput& request) {
  // A working copy, since the normalised form is what ends up in lastInput_, and that is what an
  // export later sends.
  QuotationInput input = request;
  if (auto st = requireUser(); !st) return st;
  auto customer = resolveCustomer(input.CustomerID);
  if (!customer) return failure(customer.error());
  auto identity = resolveCompanyIdentity();
  if (!identity) return failure(identity.error());
  units_ = identity->Units;
  canonicalUoM_ = identity->CanonicalUoM;

  auto tax = validateInput(input, units_, canonicalUoM_);
  if (!tax) return failure(tax.error());

  // Built aside, so a quotation too large to price leaves the earlier preparation in force.
  QuotationData d = Data;
  // The record starts as a copy of Data, so whatever is not assigned below, such as the logo and
  // the fonts, carries over from before.
  d.CustomerID = input.CustomerID;
  d.RecipientName = input.RecipientName;
  d.RecipientCompany = customer->Name;
  d.RecipientAddress = customer->Address;
  d.CompanyName = identity->Name;
  d.CompanyAddress = identity->Address;
  d.ThemeQDeep = identity->ThemeQDeep;
  d.ThemeQAccent = identity->ThemeQAccent;
  d.ThemeQSoft = identity->ThemeQSoft;
  d.ThemeQInk = identity->ThemeQInk;
  d.Labels = identity->Labels;
  // Normalised first, because the affixes, the line amounts and the display totals all use this
  // code.
  d.Currency = vocab::currency::Normalize(identity->Currency);
  std::tie(d.CurrencyPrefix, d.CurrencySuffix) = vocab::currency::Affixes(d.Currency);
  d.Subject = input.Subject;
  d.Note = input.Note;
  d.NoteHTML = vocab::note::HTML(input.Note);
  d.Validity = input.Validity;
  d.PaymentTerm = input.PaymentTerm;
  d.LeadTimeYears = input.LeadTimeYears;
  d.LeadTimeMonths = input.LeadTimeMonths;
  d.LeadTimeWeeks = input.LeadTimeWeeks;
  d.LeadTimeDays = input.LeadTimeDays;
  d.LeadTime = FormatLeadTime(input.LeadTimeYears, input.LeadTimeMonths, input.LeadTimeWeeks,
                              input.LeadTimeDays);
  d.DiscountPercent = input.DiscountPercent;
  d.TaxZone = input.TaxZone;
  d.TaxCategory = input.TaxCategory;
  d.TaxType = tax->TaxType;
  d.ServiceCategory = tax->ServiceCategory;
  d.Incoterm = input.Incoterm;
  d.Terms = termsLines(d);

  auto items = buildItems(input.Items, d.Currency);
  if (!items) return failure(items.error());
  d.Items = std::move(*items);
  buildDates(d, now_());

  // Totals are computed from the priced lines, so buildItems must have succeeded before this.
  auto sum = buildPricing(d.Items, d.DiscountPercent, tax->Rates.PpnBps, tax->Rates.Pph22Bps);
  if (!sum) return failure(sum.error());
  d.SubTotal = sum->MarginalizedSubtotal;
  d.DiscountAmount = sum->MarginalizedDiscount;
  d.RowDiscountTotal = sum->RowDiscountTotal;
  // The customer's total comes from CustomerGrandTotal; MarginalizedGrand goes to SellGrandTotal
  // instead.
  d.GrandTotal = sum->CustomerGrandTotal;
  d.SellGrandTotal = sum->MarginalizedGrand;
  d.OriginalSubTotal = sum->OriginalSubtotal;
  d.OriginalDiscountAmount = sum->OriginalDiscount;
  d.OriginalGrandTotal = sum->OriginalGrand;
  d.MarginalizedGrandAfterTax = sum->MarginalizedGrandAfterTax;
  d.ProfitAmount = sum->ProfitAmount;
  d.PpnAmount = sum->PpnAmount;
  d.TaxAmount = sum->TaxAmount;
  d.NettProfit = sum->NettProfit;
  // Both rates are in basis points and simply add up: 1100 and 150 give 1250, or 12.5%.
  d.TaxRateBps = static_cast<uint16_t>(tax->Rates.PpnBps + tax->Rates.Pph22Bps);
  d.TaxLabel = tax->Rates.Label;
  d.DisplaySubTotal = FormatAmount(d.Currency, d.SubTotal);
  d.DisplayDiscountAmount = FormatAmount(d.Currency, d.DiscountAmount);
  d.DisplayGrandTotal = FormatAmount(d.Currency, d.GrandTotal);
  d.DisplayPpnAmount = FormatAmount(d.Currency, d.PpnAmount);
  d.DisplayTaxAmount = FormatAmount(d.Currency, d.TaxAmount);
  // Profit can be negative, hence the signed formatter.
  d.DisplayNettProfit = FormatSignedAmount(d.Currency, d.NettProfit);

  // The pricing succeeded, so the record, its input and the flag are replaced together. The
  // stylesheet refresh reads Data and therefore has to follow.
  Data = std::move(d);
  lastInput_ = std::move(input);
  prepared_ = true;
  return refreshCustomCSS();
}

// Sign-in is checked before preparation, so a signed-out caller gets the sign-in error even when a
// record exists.
Result<CustomerPreview> Quotation::GetCustomerPreview() const {
  if (auto st = requireUser(); !st) return failure(st.error());
  if (!prepared_) return failure(errNotPrepared);
  return customerPreviewOf(Data);
}

Result<InternalBreakdown> Quotation::GetInternalBreakdown() const {
  if (auto st = requireUser(); !st) return failure(st.error());
  if (!prepared_) return failure(errNotPrepared);
  return internalBreakdownOf(Data);
}

}  // namespace nolt::core
