/*
 * Checks the dates, subset tags, XMP packet and amendments of the archive step. The amendment
 * tests change a small hand-made document and read the result back through parseXrefOffsets and
 * objectBody, so the new table and the bodies it points to are checked together.
 */
#include "post/archive.h"

#include <gtest/gtest.h>

#include "minipdf.h"
#include "post/amend.h"
#include "testing.h"

namespace nolt::post {
namespace {

using namespace std::chrono;

TEST(ArchiveDates, PdfAndXmpSpellOneInstantInUtc) {
  struct {
    system_clock::time_point t;
    const char* pdf;
    const char* xmp;
  } cases[] = {
      {sys_days{2027y / 1 / 4} + 19h + 30min + 5s, "D:20270104193005+00'00'",
       "2027-01-04T19:30:05+00:00"},
      {sys_days{1970y / 1 / 1}, "D:19700101000000+00'00'", "1970-01-01T00:00:00+00:00"},
      {sys_days{2028y / 2 / 29} + 23h + 59min + 59s + 900ms, "D:20280229235959+00'00'",
       "2028-02-29T23:59:59+00:00"},
  };
  // Fractions of a second are cut, not rounded: the last case, 900 ms past 23:59:59, would
  // otherwise roll over to 1 March.
  for (const auto& c : cases) {
    EXPECT_EQ(pdfDate(c.t), c.pdf);
    EXPECT_EQ(xmpDate(c.t), c.xmp);
  }
}

TEST(ArchiveTags, SixCapitalsThatFollowTheSeed) {
  const std::string a = subsetTag("inter 1 [500 600]");
  EXPECT_EQ(a.size(), 6u);
  for (char c : a)
    EXPECT_TRUE(c >= 'A' && c <= 'Z') << a;
  EXPECT_EQ(a, subsetTag("inter 1 [500 600]"));
  // One digit of difference in the seed must already give another tag.
  EXPECT_NE(a, subsetTag("inter 1 [500 601]"));
}

TEST(ArchiveXmp, EscapesTextAndLeavesOutEmptyFields) {
  ArchiveInfo info{"Offer <A&B>", "", "", "nolt", "nolt", {}, "en"};
  std::string x = xmpPacket(info);
  EXPECT_NE(x.find(">Offer &lt;A&amp;B&gt;<"), std::string::npos) << x;
  EXPECT_EQ(x.find("dc:creator"), std::string::npos);
  EXPECT_EQ(x.find("dc:description"), std::string::npos);
  info.author = "Sales";
  EXPECT_NE(xmpPacket(info).find("<rdf:li>Sales</rdf:li>"), std::string::npos);
}

const std::string kDoc = testpdf::build({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                         {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                                         {3, "<< /Length 1 >>\nstream\nx\nendstream"},
                                         {4, "<< /Title (t) >>"}},
                                        " /Info 4 0 R");

TEST(Amend, AddsReplacesAndKeepsEveryNumber) {
  Amendment a;
  a.added[5] = "<< /Added true >>";
  a.entries[1] = " /Lang (en)";
  a.replaced[4] = "<< /Title (new) >>";
  a.id = "00FF";
  auto out = amendPDF(kDoc, a);
  ASSERT_OK(out);
  auto offsets = parseXrefOffsets(*out);
  ASSERT_OK(offsets);
  // Objects 1 to 4 of kDoc plus the added 5; the free object 0 is not counted.
  ASSERT_EQ(offsets->size(), 5u);
  // Two spaces, one left from before the old >> and one that leads the entry: the text goes in
  // directly before the closing >>.
  EXPECT_NE(objectBody(*out, offsets->at(1))->find("/Pages 2 0 R  /Lang (en)>>"),
            std::string_view::npos);
  EXPECT_EQ(*objectBody(*out, offsets->at(4)), "\n<< /Title (new) >>\n");
  EXPECT_NE(out->find("/Info 4 0 R /ID [<00FF> <00FF>] >>"), std::string::npos);
  // The builder writes %PDF-1.7 and no binary line, so this header cannot have been copied from
  // the input.
  EXPECT_TRUE(out->starts_with("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
}

TEST(Amend, RefusesWhatWouldBreakTheFile) {
  Amendment taken, stream;
  // Object 3 already exists, so its number cannot be added, and it is a stream, so its body does
  // not end with its dictionary.
  taken.added[3] = "<< >>";
  stream.entries[3] = " /X 1";
  for (const Amendment* a : {&taken, &stream}) {
    auto out = amendPDF(kDoc, *a);
    ASSERT_FALSE(out.has_value());
    EXPECT_TRUE(is(out.error(), errMalformedObject())) << out.error().message();
  }
}

}  // namespace
}  // namespace nolt::post
