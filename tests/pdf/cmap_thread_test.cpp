// Two conversions may ask for the same predefined CMaps at once (a document on the window's
// thread, a downloaded PDF on a worker). Run under ThreadSanitizer to see the cache's locking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pdf/CMap.h"
#include "pdf/GlyphList.h"
#include "pdf/StandardEncodings.h"

namespace cmap_thread_test {

TEST(PredefinedCMapThreads, TwoThreadsLoadingTheSameMapsShareOneCopy) {
  const char* const names[] = {"GBK-EUC-V",         "UniJIS-UCS2-H", "uniJIS-ucs2-h", "90ms-RKSJ-V",
                               "Adobe-Japan1-UCS2", "GB-EUC-H",      "KSC-EUC-H",     "B5pc-V",
                               "No-Such-CMap",      "GBK-EUC-H"};
  constexpr int kThreads = 2;
  std::vector<const THtCMap*> seen[kThreads];
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (const char* name : names) {
        const THtCMap* map = LoadPredefinedCMap(name);
        // Reading a shared map while the other thread stores others.
        if (map) (void)map->Decode(0xB0A1);
        seen[t].push_back(map);
      }
      (void)TPDFEncoding::WinAnsi().Decode(0x80);
      (void)GlyphNameCode(AdobeGlyphList(), "Euro");
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0][1], seen[0][2]);
  EXPECT_EQ(seen[0][8], nullptr);
  for (size_t i = 0; i < std::size(names); ++i) {
    if (i != 8) {
      EXPECT_NE(seen[0][i], nullptr) << names[i];
    }
  }
}

}  // namespace cmap_thread_test
