// The client directory and archive every run starts with, so the archive commands have
// something to read before anything is filed. The quotations go through the same pricing and
// filing as an export, so their figures are the core's own.

#include <string_view>
#include <vector>

#include "state.h"

namespace nolt::devserver {

namespace {

// Both text fields are views, so the table can be constexpr without allocating; they must point at
// text that outlives it, as the string literals below do.
struct SeedClient {
  int code;
  std::string_view name;
  std::string_view address;
};

// Quotations below are filed for codes 2, 5 and 7, so a change to one of those codes has to be
// made in the matching terms call as well. Codes 1 and 12 have no quotation.
constexpr SeedClient kClients[] = {
    {1, "PT Bintang Samudra Logistik",
     "Jl. Yos Sudarso Kav. 89, Tanjung Priok, Jakarta Utara 14320"},
    {2, "PT Sinar Medika Utama", "Jl. Dr. Sutomo No. 12, Medan 20231, Sumatera Utara"},
    {5, "PT Cahaya Energi Nusantara",
     "Kawasan Industri Kabil, Jl. Hang Kesturi Kav. 3, Batam 29467"},
    {7, "RS Harapan Bunda Batam", "Jl. Seraya No. 1, Batu Ampar, Batam 29432"},
    {12, "PT Karya Baja Perkasa", "Jl. Raya Cikarang-Cibarusah Km. 5, Bekasi 17530"},
};

// A one-page PDF that names itself as seed data.
constexpr std::string_view kSeedPdf =
    "%PDF-1.4\n"
    "1 0 obj\n"
    "<< /Type /Catalog /Pages 2 0 R >>\n"
    "endobj\n"
    "2 0 obj\n"
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\n"
    "endobj\n"
    "3 0 obj\n"
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font "
    "<< /F1 5 0 R >> >> >>\n"
    "endobj\n"
    "4 0 obj\n"
    "<< /Length 56 >>\n"
    "stream\n"
    "BT /F1 14 Tf 72 770 Td (Seeded quotation document) Tj ET\n"
    "endstream\n"
    "endobj\n"
    "5 0 obj\n"
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n"
    "endobj\n"
    "xref\n"
    "0 6\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000058 00000 n \n"
    "0000000115 00000 n \n"
    "0000000241 00000 n \n"
    "0000000347 00000 n \n"
    "trailer\n"
    "<< /Size 6 /Root 1 0 R >>\n"
    "startxref\n"
    "417\n"
    "%%EOF\n";

// Builds a plain item without sub-items. The cost goes in as UnitPrice and the margin travels
// beside it as a whole percentage, so nothing is priced here. A zero percentage also switches its
// flag off: margin 20 with discount 10 sets both flags, while margin 15 with the default discount
// sets only MarginEnabled.
core::QuotationItemInput line(std::string description, std::string uom, uint32_t qty,
                              uint64_t unitCost, uint16_t margin, uint16_t discount = 0) {
  core::QuotationItemInput it;
  it.Description = std::move(description);
  it.UoM = std::move(uom);
  it.Qty = qty;
  it.UnitPrice = unitCost;
  it.MarginEnabled = margin > 0;
  it.MarginPercent = margin;
  it.DiscountEnabled = discount > 0;
  it.DiscountPercent = discount;
  return it;
}

// The terms shared by all three quotations. Callers change single fields on the returned value
// afterwards, so a new default here reaches each quotation that does not override it. The customer
// code is a uint8_t, so a client code above 255 would not fit.
core::QuotationInput terms(uint8_t customer, std::string subject, std::string recipient) {
  core::QuotationInput in;
  in.CustomerID = customer;
  in.Subject = std::move(subject);
  in.RecipientName = std::move(recipient);
  in.Incoterm = "DAP";
  in.Validity = 30;
  in.PaymentTerm = 30;
  in.LeadTimeWeeks = 6;
  in.TaxZone = "FTZ";
  in.TaxType = "Goods";
  return in;
}

// Nurse call system for a hospital in Medan (client 2); revision 2 adds a discount.
core::QuotationInput nurseCall(bool discounted) {
  // Only the discount differs between the two calls, so revision 2 repeats the client, items and
  // costs of revision 1.
  core::QuotationInput in = terms(2, "Nurse call system for Ward 3", "Ibu Ratna Siregar");
  core::QuotationItemInput package;
  package.Description = "Nurse call system, 24 beds";
  package.UoM = "Lot";
  package.Qty = 1;
  package.ShowSubPrices = true;
  // The values are matched by position, so they have to follow the field order of
  // QuotationSubItemInput. Neighbouring numbers convert silently, and swapping two of them would
  // still compile.
  core::QuotationSubItemInput master{
      "Master station with display", "EA", 18500000, 1, 20, 0, false, true, {}};
  // One call unit for each of the 24 beds: 24 x 1250000 is 30000000 before margin.
  core::QuotationSubItemInput bedside{
      "Bedside call unit", "Pc", 1250000, 24, 25, 0, false, true, {{"Pull cord and reset button"}}};
  package.SubItems = {master, bedside};
  // The package gets no UnitPrice or margin of its own; its cost figures sit in the two sub-items.
  // Installation is an ordinary item beside it.
  in.Items = {package, line("Installation and commissioning", "LS", 1, 9500000, 15)};
  // This discount is set on the whole quotation, unlike the one line() puts on a single item.
  if (discounted) in.DiscountPercent = 5;
  return in;
}

// Medical gas maintenance for a hospital in Batam (client 7): a service.
core::QuotationInput gasMaintenance() {
  // Starts from the goods terms, then switches the tax type to services and adds the service
  // category; the FTZ zone from terms stays.
  core::QuotationInput in = terms(7, "Medical gas outlets annual maintenance", "dr. Hendra Wijaya");
  in.TaxType = "Services";
  in.ServiceCategory = "NonConstruction";
  // Before margin and discount the visits come to 4 x 3200000 = 12800000 and the kits to 12 x
  // 450000 = 5400000. The kit line is the seeded example of a discount on one item.
  in.Items = {line("Preventive maintenance visit", "Day", 4, 3200000, 30),
              line("Outlet valve replacement kit", "set", 12, 450000, 20, 10)};
  return in;
}

// A panel upgrade outside the free trade zone (client 5), so PPN applies.
core::QuotationInput panelUpgrade() {
  core::QuotationInput in =
      terms(5, "Switchgear panel upgrade at Kabil substation", "Bapak Agus Prasetyo");
  // Replaces the FTZ default from terms; the tax type stays "Goods".
  in.TaxZone = "NonFTZ";
  // At cost the lines are 172000000, 46200000 and 11000000, together 229200000, each with its own
  // margin.
  in.Items = {line("Low-voltage switchgear panel 1600 A", "Pc", 2, 86000000, 18),
              line("Power cable NYY 4x95 mm2", "meter", 120, 385000, 15),
              line("Cable tray installation", "m2", 40, 275000, 20)};
  return in;
}

}  // namespace

// Clients come first, then the quotations that name them. The first failure ends the run with a
// message saying which step failed, and what was added before it stays in place.
Status seedArchive(State& state, const Account& filer) {
  for (const SeedClient& c : kClients) {
    // Two levels of result: an error means the lookup itself failed, while a successful but empty
    // one means the code is free.
    auto existing = state.clients->findByCode(c.code);
    if (!existing) return failure(wrap(existing.error(), fmt::format("seed client {}", c.code)));
    // Skipping a code that is already there lets the seed run again over a database without adding
    // the client twice or overwriting its details.
    if (*existing) continue;
    auto added = state.clients->add(c.code, c.name, c.address);
    if (!added) return failure(wrap(added.error(), fmt::format("seed client {}", c.code)));
  }
  auto first = fileQuotation(state, filer, nurseCall(false), std::nullopt);
  if (!first) return failure(wrap(first.error(), "seed quotation 1"));
  // Passing the first quotation's number files this as a revision of it; std::nullopt in the other
  // calls starts a new quotation. The first filing must therefore have succeeded before this one.
  auto second = fileQuotation(state, filer, nurseCall(true), first->quoteNumber);
  if (!second) return failure(wrap(second.error(), "seed quotation 1 revision 2"));
  // The number in the error text counts quotations, not filings: this is the third filing but the
  // second quotation.
  auto gas = fileQuotation(state, filer, gasMaintenance(), std::nullopt);
  if (!gas) return failure(wrap(gas.error(), "seed quotation 2"));
  // attach takes the bytes as its own vector, so the constant is copied. The view's length leaves
  // out the literal's closing null byte, which keeps it out of the document.
  std::vector<uint8_t> pdf(kSeedPdf.begin(), kSeedPdf.end());
  // The id and revision come from the filing result, so the document lands on exactly the revision
  // just filed.
  if (auto st = state.quotations.attach(gas->id, gas->revision, std::move(pdf),
                                        "/srv/quotations/seed.pdf");
      !st) {
    return failure(wrap(st.error(), "seed quotation 2 document"));
  }
  auto panel = fileQuotation(state, filer, panelUpgrade(), std::nullopt);
  if (!panel) return failure(wrap(panel.error(), "seed quotation 3"));
  return {};
}

}  // namespace nolt::devserver
