/*
 * Pins the table of label declarations, the record that holds one text per key, and the filling of
 * placeholders in those texts. A document's labels start from the defaults, take trimmed overrides
 * by key, and are then rendered by Terms and PageOf. Keys are matched by exact case, and blank
 * text counts as absent when overrides or defaults are applied, but not when terms are rendered.
 */
#include "vocab/labels.h"

#include <gtest/gtest.h>

namespace nolt::vocab::labels {
namespace {

TEST(Labels, DeclarationsMatchTheRecord) {
  const DocumentLabels defaults = DefaultLabels();
  ASSERT_EQ(Declarations().size(), 28u);
  for (const LabelDefault& d : Declarations()) {
    EXPECT_TRUE(Known(d.Key)) << d.Key;
    EXPECT_EQ(defaults.Get(d.Key), d.Default) << d.Key;
    EXPECT_FALSE(d.Default.empty()) << d.Key;
  }
  // Each key reaches its own field: setting one label changes no other.
  for (const LabelDefault& d : Declarations()) {
    // A new record for each key keeps the "x" of the previous round from hiding a key that writes
    // to the wrong field.
    DocumentLabels l = DefaultLabels();
    ASSERT_TRUE(l.Set(d.Key, "x"));
    for (const LabelDefault& other : Declarations()) {
      EXPECT_EQ(l.Get(other.Key), other.Key == d.Key ? "x" : other.Default) << d.Key;
    }
  }
  EXPECT_EQ(defaults.DocTitle, "QUOTATION");
  EXPECT_EQ(defaults.ColumnUoM, "UoM");
  EXPECT_EQ(defaults.TotalPpn, "PPN 11%");
  EXPECT_EQ(defaults.TermsIncoterm, "4. Incoterms: {incoterm}");
  EXPECT_EQ(defaults.Closing,
            "We will be happy to supply information that you may need and trust that you call "
            "on us to fill your order, which will receive our prompt and careful attention.");
}

TEST(Labels, DeclarationLookup) {
  const auto title = Declaration("docTitle");
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(title->Default, "QUOTATION");
  // The flag and the length limit travel with the declaration; Set itself is not shown a limit
  // here.
  EXPECT_EQ(title->MaxLen, 24);
  EXPECT_FALSE(title->Terms);
  const auto payment = Declaration("termsPayment");
  ASSERT_TRUE(payment.has_value());
  EXPECT_EQ(payment->MaxLen, 300);
  EXPECT_TRUE(payment->Terms);
  EXPECT_FALSE(Declaration("DocTitle").has_value());
  EXPECT_FALSE(Known("DocTitle"));
  EXPECT_FALSE(Known(""));
}

TEST(Labels, KeysMatchExactly) {
  DocumentLabels l = DefaultLabels();
  // An unknown key reads as empty text, just as a blank label does, so Known or the result of Set
  // is what tells them apart.
  EXPECT_EQ(l.Get("DocTitle"), "");
  EXPECT_FALSE(l.Set("DocTitle", "x"));
  EXPECT_EQ(l, DefaultLabels());
  EXPECT_TRUE(l.Set("docTitle", "  raw  "));
  EXPECT_EQ(l.DocTitle, "  raw  ");  // stored as given
}

TEST(Labels, ResolveOverrides) {
  // Unlike Set, this trims each value, Unicode white space included. A blank value leaves the
  // default in place, and keys that match no declaration, such as "ColumnNo" with its capital, are
  // dropped without an error.
  const DocumentLabels l = ResolveOverrides({
      {"docTitle", "Penawaran "},
      {"subject", "  "},
      {"note", "\u00a0Catatan\u3000"},
      {"ColumnNo", "Nomor"},
      {"unknown", "x"},
      {"termsIncoterm", "Incoterm {incoterm}"},
  });
  DocumentLabels want = DefaultLabels();
  want.DocTitle = "Penawaran";
  want.Note = "Catatan";
  want.TermsIncoterm = "Incoterm {incoterm}";
  EXPECT_EQ(l, want);
  EXPECT_EQ(ResolveOverrides({}), DefaultLabels());
}

TEST(Labels, WithDefaultsFillsOnlyBlankLabels) {
  // A record built without DefaultLabels starts with blank labels, so the fields not set here must
  // be filled as well as the two holding only white space.
  DocumentLabels l;
  l.DocTitle = "x";
  l.Subject = " ";
  l.Note = "\t\u00a0\n";
  const DocumentLabels filled = l.WithDefaults();
  DocumentLabels want = DefaultLabels();
  want.DocTitle = "x";
  EXPECT_EQ(filled, want);
  EXPECT_EQ(l.Subject, " ");  // the original is unchanged
}

TEST(Labels, TermsFillPlaceholders) {
  // The values are payment days, validity days, lead time and incoterm, and the terms come back in
  // that same order. The leading "1." to "4." are part of the label texts, not added by Terms.
  const TermsValues values{30, 14, "2 Weeks", "FOB"};
  const auto terms = DefaultLabels().Terms(values);
  EXPECT_EQ(terms[0], "1. Payment terms agreed for this quotation is 30 days.");
  EXPECT_EQ(terms[1], "2. This quotation is valid for 14 days.");
  EXPECT_EQ(terms[2], "3. Lead time is 2 Weeks.");
  EXPECT_EQ(terms[3], "4. Incoterms: FOB");
}

TEST(Labels, TermsIsOneLeftToRightPass) {
  // Inserted text is not scanned again: a lead time of "{incoterm} by {payment}" comes out as it
  // is. In "{pay{payment}ment}" the inner placeholder becomes 255, and the braces left around it
  // stay literal. A validity of 0 is written as "0", not taken as unset.
  struct Case {
    const char* label;
    const char* leadTime;
    const char* want;
  } cases[] = {
      {"{payment}/{payment}", "", "255/255"},
      {"{leadtime}", "{incoterm} by {payment}", "{incoterm} by {payment}"},
      {"{validity}{incoterm}", "", "0EXW"},
      {"{pay{payment}ment}", "", "{pay255ment}"},
      {"{payment", "", "{payment"},
      {"{PAYMENT} {lead time}", "", "{PAYMENT} {lead time}"},
      {"no placeholders", "", "no placeholders"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    DocumentLabels l;
    l.TermsLeadTime = c.label;
    const auto terms = l.Terms({255, 0, c.leadTime, "EXW"});
    EXPECT_EQ(terms[2], c.want) << c.label;
    EXPECT_EQ(terms[0], "");  // blank stays blank without WithDefaults
  }
}

TEST(Labels, PageOfFillsBothNumbers) {
  EXPECT_EQ(DefaultLabels().PageOf(2, 3), "Page 2 of 3");
  DocumentLabels l;
  l.PageNumber = "Halaman {page} dari {pages} ({page})";
  EXPECT_EQ(l.PageOf(14, 22), "Halaman 14 dari 22 (14)");
  // "{page}" and "{pages}" differ before the closing brace, so the whole name must match: page 1
  // of 2 gives "2" and then "1".
  l.PageNumber = "{pages}{page}";
  EXPECT_EQ(l.PageOf(1, 2), "21");
}

}  // namespace
}  // namespace nolt::vocab::labels
