/*
 * Checks the search for a near-miss name and the hints that an error carries beside its message.
 */
#include "util/hint.h"

#include <gtest/gtest.h>

namespace nolt {
namespace {

TEST(NearestWithin2, PicksTheClosestNameOrNone) {
  const std::vector<std::string> commands = {"quotations", "clients", "drafts", "login", "logout"};
  const std::vector<std::string> units = {"EA", "LS", "Lot", "Pc", "set"};
  // "qoutation" sits on the limit: a swap and a missing s make two edits. The empty word is two
  // insertions away from "EA", yet it must get no suggestion.
  const struct {
    std::string word;
    const std::vector<std::string>* in;
    bool foldCase;
    std::string want;
  } cases[] = {
      {"quotatoins", &commands, false, "quotations"},  // a swap is one edit
      {"qoutation", &commands, false, "quotations"},
      {"client", &commands, false, "clients"},
      {"logn", &commands, false, "login"},
      {"xyzzy", &commands, false, ""},           // nothing within two edits
      {"Clients", &commands, false, "clients"},  // case is an edit unless folded
      {"clients", &commands, false, ""},         // already a name
      {"pcs", &units, true, "Pc"},
      {"PCS", &units, true, "Pc"},
      {"lots", &units, true, "Lot"},
      {"metre", &units, true, ""},
      {"", &units, true, ""},
      {std::string(500, 'a'), &units, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearestWithin2(c.word, *c.in, c.foldCase), c.want) << c.word;
  }
}

TEST(Hint, TravelsWithTheErrorWithoutChangingIt) {
  const Error cause = Error::withPayload("invalid incoterm: FOX", 7);
  // The hints are added below the wrap, so hintsOf has to find them through the outer context.
  const Error hinted = wrap(withHint(withHint(cause, "one"), "two"), "context");
  EXPECT_EQ(hinted.message(), "context: invalid incoterm: FOX");
  EXPECT_EQ(*as<int>(hinted), 7);
  // The newest hint comes first, and neither shows up in the message above.
  EXPECT_EQ(hintsOf(hinted), (std::vector<std::string>{"two", "one"}));
  EXPECT_TRUE(hintsOf(cause).empty());
  // Adding an equal hint again must not list it twice.
  EXPECT_EQ(hintsOf(withHint(withHint(cause, "same"), "same")).size(), 1u);
}

}  // namespace
}  // namespace nolt
