/*
 * Small PDFs built in memory are read back through the object-access functions and, at the end,
 * rebuilt into a new file. parseXrefOffsets comes first: its map from object number to byte offset
 * is what the page, content and resource lookups and rebuildPDF take. objectBody turns one offset
 * into the text of an object, and decodeStream takes that text. Failures are compared by their
 * whole message, and for some also by error kind through `is`, so a reworded message breaks these
 * tests.
 */
#include "post/pdfobject.h"

#include <gtest/gtest.h>

#include "minipdf.h"
#include "testing.h"
#include "tools.h"

namespace nolt::post {
namespace {

TEST(XrefOffsets, MapsGenerationZeroEntriesOnly) {
  std::string pdf = testpdf::onePage("q Q");
  auto t = parseXrefOffsets(pdf);
  ASSERT_OK(t);
  ASSERT_EQ(t->size(), 5u);  // 0 is free and never mapped
  EXPECT_FALSE(t->contains(0));
  // Each offset must point at the object's own header. Seven characters are enough because the
  // numbers have one digit, as in "4 0 obj".
  for (auto [n, off] : *t) {
    EXPECT_EQ(pdf.compare(static_cast<std::size_t>(off), 7, fmt::format("{} 0 obj", n)), 0);
  }
}

TEST(XrefOffsets, StreamDataHoldingXrefDoesNotHideTheTable) {
  // Stream data can carry the bytes "xref" (by chance in compressed data); the table is the one
  // startxref names.
  std::string pdf = testpdf::onePage("0 0 m\nxref\ngarbage that reads as no table\n");
  // Guards the setup: the "xref" in the stream must come before the real table, or a plain search
  // from the front would find the right one and the test would prove nothing.
  ASSERT_LT(pdf.find("xref"), pdf.find("\nxref\n0 "));
  auto t = parseXrefOffsets(pdf);
  ASSERT_OK(t);
  EXPECT_EQ(t->size(), 5u);
  auto content = pageContentObject(pdf, *t, 0);
  ASSERT_OK(content);
  EXPECT_EQ(*content, 4);

  // Without a usable startxref the first "xref" is taken, as before.
  std::string noStart = pdf.substr(0, pdf.rfind("startxref"));
  // The first "xref" is now the one in the stream, so the line after it is read as the table's
  // header and quoted in the error.
  EXPECT_EQ(parseXrefOffsets(noStart).error().message(),
            "gradient: xref header \"garbage that reads as no table\": expected two integers");
  // A startxref that names a place without a table must end in an error too, not in a map of wrong
  // offsets.
  std::string wrongStart = noStart + "startxref\n12\n%%EOF\n";
  EXPECT_FALSE(parseXrefOffsets(wrongStart).has_value());
}

// Each table breaks one rule. In the second the header promises three entries and two follow. In
// the last, numbering starts at 8388607: the first entry takes that number and passes, the second
// would be 8388608 and is refused, so 8388607 is the largest number accepted.
TEST(XrefOffsets, BrokenTablesFail) {
  struct Case {
    std::string pdf;
    std::string message;
  } cases[] = {
      {"%PDF-1.7\n1 0 obj<<>>endobj\n", "gradient: no xref table"},
      {"xref\n0 3\n0000000000 65535 f \n0000000010 00000 n \n", "gradient: xref table ends early"},
      {"xref\n0 x\ntrailer\n", "gradient: xref header \"0 x\": expected two integers"},
      {"xref\n0 2\n0000000000 65535 f \n00000000zz 00000 n \ntrailer\n",
       "gradient: xref entry \"00000000zz 00000 n\": expected two integers"},
      {"xref\n8388607 2\n0000000010 00000 n \n0000000020 00000 n \ntrailer\n",
       "gradient: xref entry \"0000000020 00000 n\": object number out of range"},
  };
  for (const auto& c : cases) {
    auto t = parseXrefOffsets(c.pdf);
    ASSERT_FALSE(t.has_value()) << c.pdf;
    EXPECT_EQ(t.error().message(), c.message);
  }
  // The kind of the error can be tested apart from its text, here for the table with too few
  // entries.
  EXPECT_TRUE(is(parseXrefOffsets(cases[1].pdf).error(), errXrefEndsEarly()));
}

// The three pages differ in how they hold resources: inline in 3, by reference in 4, and as a bare
// name in 6. Object 7 serves as the target of the reference and also carries both /Type values,
// where the /Pages one decides.
TEST(ObjectAccess, BodiesPagesContentAndResources) {
  std::string pdf =
      testpdf::build({{1, "\n<< /Type /Catalog /Pages 2 0 R >>\n"},
                      {2, "\n<< /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] /Count 3 >>\n"},
                      {3, "<< /Type /Page /Resources << >> /Contents 5 0 R >>"},
                      {4, "<< /Type /Page /Resources 7 0 R /Contents [5 0 R] >>"},
                      {5, "<< /Length 3 >>\nstream\nq Q\nendstream"},
                      {6, "<< /Type /Page /Resources /Foo /Contents 5 0 R >>"},
                      {7, "<< /Type /Pages /Type /Page >>"}});
  auto t = parseXrefOffsets(pdf);
  ASSERT_OK(t);
  auto body = objectBody(pdf, t->at(5));
  ASSERT_OK(body);
  EXPECT_EQ(*body, "<< /Length 3 >>\nstream\nq Q\nendstream");
  EXPECT_EQ(pageObjectNumbers(pdf, *t), (std::vector<int>{3, 4, 6}));  // 7 is a tree node

  // Pages are addressed by their index in pageObjectNumbers, from 0, and the result is an object
  // number. Page index 1 has an array as /Contents, which is not followed even with a single
  // reference in it.
  EXPECT_EQ(*pageContentObject(pdf, *t, 0), 5);
  EXPECT_EQ(pageContentObject(pdf, *t, 1).error().message(), "gradient: no page object");
  EXPECT_EQ(pageContentObject(pdf, *t, 3).error().message(),
            "gradient: no page object: page index 3 of 3");

  // An inline dictionary is part of the page, so the page's own number 3 comes back; a reference
  // gives the number it points to, 7.
  EXPECT_EQ(*resourceObject(pdf, *t, 0), 3);
  EXPECT_EQ(*resourceObject(pdf, *t, 1), 7);
  auto bad = resourceObject(pdf, *t, 2);
  EXPECT_EQ(bad.error().message(),
            "gradient: no inline /Resources dictionary: page 6 has /Resources \" /Foo /Contents 5 "
            "0 R >>\"");
  EXPECT_TRUE(is(bad.error(), errNoResources()));
  EXPECT_EQ(resourceObject(pdf, *t, -1).error().message(),
            "gradient: no inline /Resources dictionary: page index -1 of 3");

  // The last offset equals the size, one past the final byte, so the upper bound is exclusive.
  for (int64_t off : {int64_t{0}, int64_t{-4}, static_cast<int64_t>(pdf.size())}) {
    auto r = objectBody(pdf, off);
    EXPECT_EQ(r.error().message(),
              fmt::format("gradient: malformed object: offset {} out of range", off));
    EXPECT_TRUE(is(r.error(), errMalformedObject()));
  }
  // The offset is in range and the header reads, but no "endobj" follows, so the message carries
  // no offset detail.
  EXPECT_EQ(objectBody("x 1 0 obj << >>", 2).error().message(), "gradient: malformed object");
}

TEST(Streams, DecodeRawFlateAndDamaged) {
  // /Length says 4 but five bytes come back: raw data runs up to "endstream", whatever the length
  // entry claims, and the line break before that word is kept.
  EXPECT_EQ(*decodeStream("<< /Length 4 >>\nstream\r\nq Q\n\nendstream\n"), "q Q\n\n");
  // The line break before "endstream" does no harm here, because compressed data marks its own
  // end.
  std::string packed = *flateEncode("0 0 1 rg\n");
  EXPECT_EQ(*decodeStream("<< /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream"),
            "0 0 1 rg\n");
  EXPECT_EQ(decodeStream("<< >>").error().message(), "gradient: object has no stream");
  EXPECT_TRUE(decodeStream("<< /Filter /FlateDecode >>\nstream\nxx\nendstream")
                  .error()
                  .message()
                  .starts_with("gradient: inflate content stream: "));
  // Six bytes less take away the four-byte checksum and two bytes before it. The header is still
  // good, so the failure comes while reading, with another message than for "xx", which fails at
  // the header.
  std::string cut = packed.substr(0, packed.size() - 6);
  EXPECT_TRUE(decodeStream("<< /Filter /FlateDecode >>\nstream\n" + cut + "endstream")
                  .error()
                  .message()
                  .starts_with("gradient: read content stream: "));
  // /Length counts the compressed bytes only, not the line break added before "endstream".
  std::string body = reencodeStream("q Q\n");
  EXPECT_TRUE(body.starts_with(fmt::format("<<\n/Filter/FlateDecode/Length {}\n>>\nstream\n",
                                           flateEncode("q Q\n")->size())));
  EXPECT_TRUE(body.ends_with("\nendstream"));
  EXPECT_EQ(*decodeStream(body), "q Q\n");
}

TEST(Num, TwoDecimalsWithoutTrailingZeros) {
  // Values are rounded to two decimals, then shown as short as possible: 841.91998 gives 841.92,
  // 7.10 gives 7.1, and 0.004 rounds down to a plain 0.
  struct {
    double v;
    const char* want;
  } cases[] = {{12.5, "12.5"}, {10, "10"},    {0.004, "0"},          {595.92, "595.92"},
               {36, "36"},     {7.10, "7.1"}, {841.91998, "841.92"}, {-3.25, "-3.25"}};
  for (auto c : cases)
    EXPECT_EQ(num(c.v), c.want) << c.v;
}

TEST(Rebuild, ResultReadsAgainAndPassesQpdf) {
  std::string withInfo = testpdf::build(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << >> /Contents 4 0 R "
        ">>"},
       {4, "<< /Length 9 >>\nstream\nq 0 0 m Q\nendstream"},
       {5, "<< /Title (t) >>"}},
      " /Info 5 0 R");
  auto t2 = parseXrefOffsets(withInfo);
  ASSERT_OK(t2);
  std::vector<Gradient> grads{{"#000000", "#FFFFFF", 10, 10, 50, 20, 100, 6, 0}};
  // Objects 1 to 5 exist, so 6 is the first free number; the gradient carries it and the new
  // content refers to it as /Pg6.
  auto again =
      rebuildPDF(withInfo, *t2, 4, "q\n/Pattern cs\n/Pg6 scn\n0 0 50 20 re\nf\nQ\n", 6, grads, 0);
  ASSERT_OK(again);
  auto t3 = parseXrefOffsets(*again);
  ASSERT_OK(t3);
  ASSERT_EQ(t3->size(), 6u);
  // New content and an added object move what follows them, so every offset of the new table is
  // read back.
  for (auto [n, off] : *t3) {
    SCOPED_TRACE(n);
    EXPECT_OK(objectBody(*again, off));
  }
  // /Size is one more than the largest object number, 6, since it counts the free entry 0. The
  // references to root and info are carried over from the old trailer.
  EXPECT_NE(again->find("trailer\n<< /Size 7 /Root 1 0 R /Info 5 0 R >>"), std::string::npos);
  EXPECT_TRUE(again->starts_with("%PDF-1.4\n"));
  auto content = decodeStream(*objectBody(*again, t3->at(4)));
  ASSERT_OK(content);
  EXPECT_EQ(*content, "q\n/Pattern cs\n/Pg6 scn\n0 0 50 20 re\nf\nQ\n");  // now compressed
  EXPECT_NE(objectBody(*again, t3->at(4))->find("/FlateDecode"), std::string::npos);

  nolt::testing::TempDir dir;
  pdftest::writeFile(dir.path() / "r.pdf", *again);
  auto check = pdftest::runTool("qpdf --check '" + (dir.path() / "r.pdf").string() + "'");
  EXPECT_EQ(check.exitCode, 0) << check.output;

  // Every object up to the largest must read.
  t2->erase(3);
  // With 3 gone from the map, the numbers up to 5 have a hole. It is looked up as offset 0, and
  // the error of objectBody comes through instead of a file with an object missing.
  auto gap = rebuildPDF(withInfo, *t2, 4, "", 6, {}, 0);
  ASSERT_FALSE(gap.has_value());
  EXPECT_EQ(gap.error().message(), "gradient: malformed object: offset 0 out of range");
}

}  // namespace
}  // namespace nolt::post
