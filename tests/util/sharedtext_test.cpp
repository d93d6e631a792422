/*
 * Checks that a deferred text runs its maker at most once, on first reading, and that copies and
 * joins share the result.
 */
#include "util/sharedtext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace nolt {
namespace {

TEST(SharedText, DeferredTextIsMadeOnceWhenFirstRead) {
  std::atomic<int> made = 0;
  const SharedText t = SharedText::deferred(5, [&] {
    ++made;
    return std::string("hello");
  });
  const SharedText copy = t;
  // Size and emptiness are answered from the promised length, without running the maker.
  EXPECT_EQ(t.size(), 5u);
  EXPECT_FALSE(copy.empty());
  EXPECT_EQ(made, 0);

  std::vector<std::thread> readers;
  // Each thread writes a slot of its own, so no lock is needed. Equal addresses prove that the
  // original and its copy share one string.
  std::vector<const std::string*> seen(4);
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&, i] { seen[i] = &(i % 2 ? copy : t).str(); });
  for (std::thread& r : readers)
    r.join();
  EXPECT_EQ(made, 1);
  for (const std::string* s : seen)
    EXPECT_EQ(s, &t.str());
  EXPECT_EQ(t, "hello");
}

TEST(SharedText, JoinKeepsOrderAndSkipsEmptyParts) {
  int made = 0;
  const SharedText later = SharedText::deferred(3, [&] {
    ++made;
    return std::string("def");
  });
  const SharedText joined = SharedText::join({"abc", "", later, SharedText(), "g"});
  // The promised 3 counts before the text exists: 3 + 3 + 1 = 7.
  EXPECT_EQ(joined.size(), 7u);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(joined.str(), "abcdefg");
  EXPECT_EQ(made, 1);

  EXPECT_TRUE(SharedText::join({"", SharedText()}).empty());
  const SharedText alone = SharedText::join({"", later});
  EXPECT_EQ(&alone.str(), &later.str());  // one part is that part, not a copy
}

}  // namespace
}  // namespace nolt
