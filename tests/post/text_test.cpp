// The text read back out of a document: what our writer drew, run by run, whatever the
// characters; and nothing but an error from bytes that are not such a document.
#include "post/text.h"

#include <gtest/gtest.h>

#include "pdf/flate.h"
#include "pdf/truetype.h"
#include "pdf/writer.h"
#include "testing.h"
#include "tools.h"

namespace nolt::post {
namespace {

constexpr double kW = 595.92, kH = 841.92;

std::string writtenDocument(const std::vector<std::vector<std::string>>& pages) {
  pdf::Writer w;
  for (auto [family, file] :
       {std::pair{"inter", "inter-medium.ttf"}, std::pair{"interb", "inter-bold.ttf"}}) {
    auto bytes = pdftest::readFace(file);
    auto face = pdf::ParseTrueType(bytes);
    EXPECT_OK(face);
    if (!face) return {};
    EXPECT_OK(w.RegisterFace(family, *face, bytes));
  }
  for (const auto& lines : pages) {
    EXPECT_OK(w.BeginPage(kW, kH));
    double top = 40;
    bool bold = false;
    for (const auto& line : lines) {
      EXPECT_OK(w.Text(line, 36, top, bold ? "interb" : "inter", 11, {}));
      top += 20;
      bold = !bold;
    }
    EXPECT_OK(w.EndPage());
  }
  auto pdf = w.Close();
  EXPECT_OK(pdf);
  return pdf ? *pdf : std::string();
}

TEST(DocumentText, ReadsBackEveryRunInOrderAcrossPagesAndFaces) {
  const std::vector<std::vector<std::string>> pages = {
      {"Q-02-2027-0017", "Revisi", "01", "Kode: Ab3xYz (lihat) \\ café — naïve"},
      {"Halaman 2", "https://quotes.example/v/Ab3xYz"},
  };
  auto text = documentText(writtenDocument(pages));
  ASSERT_OK(text);
  std::vector<std::string> want;
  for (const auto& page : pages)
    want.insert(want.end(), page.begin(), page.end());
  EXPECT_EQ(*text, want);
}

// What other writers do within the same form: ranges and arrays in the map, a character beyond
// the basic plane, spaced runs, literal strings, an inline image and marked content.
TEST(DocumentText, ReadsTheMapsAndOperatorsOfTheForm) {
  auto text = documentText(
      testing::readFileOrEmpty(testing::sourceDir() / "fuzz/corpus/doctext_fuzz/tounicode.pdf"));
  ASSERT_OK(text);
  EXPECT_EQ(*text, (std::vector<std::string>{"Q01\xf0\x9f\x98\x80"
                                             "A",
                                             "BC", "", "2"}));
}

TEST(DocumentText, BytesThatAreNoSuchDocumentFailWithoutHarm) {
  const std::string whole = writtenDocument({{"Q-02-2027-0017"}});
  const std::string cases[] = {
      "",
      "%PDF-1.4 %%EOF",
      "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< >>\nstartxref\n9\n%%EOF",
      whole.substr(0, whole.size() / 2),
      std::string(4096, '('),
  };
  for (const auto& bytes : cases) {
    EXPECT_FALSE(documentText(bytes).has_value()) << bytes.substr(0, 40);
  }
  // Damage inside the content is survived: whatever reads is returned, nothing is read past
  // the end.
  std::string damaged = whole;
  for (std::size_t i = whole.size() / 3; i < whole.size() / 3 + 64 && i < damaged.size(); ++i)
    damaged[i] = '(';
  (void)documentText(damaged);
}

TEST(Inflate, StopsAtItsLimit) {
  auto packed = pdf::Deflate(std::string(100000, '\0'));
  ASSERT_OK(packed);
  auto capped = pdf::Inflate(*packed, 1000);
  ASSERT_FALSE(capped.has_value());
  EXPECT_EQ(capped.error().message(), "inflates to more than 1000 bytes");
  auto whole = pdf::Inflate(*packed, 100000);
  ASSERT_OK(whole);
  EXPECT_EQ(whole->size(), 100000u);
}

}  // namespace
}  // namespace nolt::post
