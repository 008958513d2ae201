// The metafile SVG cache of a document: bounded in characters (the pictures kept longest go
// first), an SVG handed out outlives its entry, and a picture handed out again is charged to the
// output budget once, where it is written again.
#include <gtest/gtest.h>

#include "drawing/pictures/PictureConversion.h"
#include "platform/FastString.h"
#include "platform/OutputBudget.h"

namespace picture_cache_test {

namespace {

UString Key(int n) {
  return TMetafileSVGCache::Key(u"image" + UString(1, u'0' + n), 0, 0, 10, 10, {}, false);
}

}  // namespace

TEST(MetafileSVGCache, HoldsAtMostItsBoundDroppingTheOldestFirst) {
  constexpr size_t kQuarter = TMetafileSVGCache::kMaxChars / 4;
  TMetafileSVGCache cache;
  const auto first = cache.Add(Key(0), UString(kQuarter + 1, u'a'));
  for (int n = 1; n < 4; ++n) cache.Add(Key(n), UString(kQuarter + 1, u'a' + n));
  EXPECT_LE(cache.Chars(), TMetafileSVGCache::kMaxChars);
  EXPECT_EQ(cache.Find(Key(0)), nullptr);
  for (int n = 1; n < 4; ++n) {
    const auto kept = cache.Find(Key(n));
    ASSERT_NE(kept, nullptr) << n;
    EXPECT_EQ(kept->front(), u'a' + n);
  }
  // The dropped picture's SVG is still whole for whoever holds it.
  EXPECT_EQ(first->size(), kQuarter + 1);

  // A picture larger than the bound is handed out but not kept.
  const size_t before = cache.Chars();
  const auto huge = cache.Add(Key(9), UString(TMetafileSVGCache::kMaxChars + 1, u'z'));
  EXPECT_EQ(huge->size(), TMetafileSVGCache::kMaxChars + 1);
  EXPECT_EQ(cache.Find(Key(9)), nullptr);
  EXPECT_EQ(cache.Chars(), before);

  cache.Clear();
  EXPECT_EQ(cache.Chars(), 0u);
  EXPECT_EQ(cache.Find(Key(3)), nullptr);
}

TEST(MetafileSVGCache, APictureHandedOutAgainIsChargedOnceWhereItIsWritten) {
  TMetafileSVGCache cache;
  cache.Add(Key(0), UString(100, u's'));
  TOutputBudget budget(250);
  TOutputBudgetScope scope(budget);
  TFastString out;
  // Each reuse is written to the output as the readers write it, and costs its size once.
  for (int reuse = 1; reuse <= 2; ++reuse) {
    const auto svg = cache.Find(Key(0));
    ASSERT_NE(svg, nullptr);
    EXPECT_EQ(budget.Used(), 100 * (reuse - 1)) << reuse;
    out << *svg;
    EXPECT_EQ(budget.Used(), 100 * reuse) << reuse;
  }
  EXPECT_THROW(out << *cache.Find(Key(0)), EOutputSpent);
  EXPECT_EQ(out.Length(), 250u);
}

}  // namespace picture_cache_test
