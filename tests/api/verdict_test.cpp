#include <gtest/gtest.h>

#include "api/verdict.h"

namespace nolt::api {
namespace {

// The portal writes its marker with verdictMarker and the program reads it with parseVerdict:
// every word must survive the trip, inside a page as the portal lays it out.
TEST(Verdict, EveryMarkerWrittenReadsBack) {
  for (std::string_view word : {kValid, kSuperseded, kMismatch, kUnavailable, kNotFound}) {
    const std::string page = "<body>\n<div " + verdictMarker(word) + ">\n<h1>x</h1></div>\n";
    auto read = parseVerdict(page);
    ASSERT_TRUE(read.has_value()) << word;
    EXPECT_EQ(*read, word);
  }
  auto twice =
      parseVerdict("<p " + verdictMarker(kValid) + "></p><p " + verdictMarker(kMismatch) + "></p>");
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message(),
            "the portal's page carries 2 verdicts, so none can be trusted");
}

}  // namespace
}  // namespace nolt::api
