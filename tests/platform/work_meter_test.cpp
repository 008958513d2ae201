// The work meter as the readers meet it: memory is charged where it is taken and credited where
// it is given back, on the thread whose meter is in place; a bound passed raises at the next check
// and at every check after it; one more allowance closes the output; a reading nested in another
// is charged to the outer meter.
#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/HtDocument.h"
#include "platform/WorkMeter.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORLIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLIN_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QUORLIN_ADDRESS_SANITIZER
#define QUORLIN_ADDRESS_SANITIZER 0
#endif

namespace work_meter_test {

namespace {

constexpr int64_t kNoBound = INT64_MAX;

// Allocates `bytes` through operator new, as any container does.
std::unique_ptr<char[]> Take(size_t bytes) { return std::make_unique<char[]>(bytes); }

}  // namespace

TEST(WorkMeter, MemoryIsChargedWhereItIsTakenAndCreditedWhereItIsGivenBack) {
  TWorkMeter meter;
  meter.Reset(1 << 20, kNoBound, kNoBound);
  std::unique_ptr<char[]> before = Take(1000);
  {
    TWorkMeterScope scope(meter);
    auto kept = Take(100'000);
    { auto freed = Take(200'000); }
    EXPECT_GE(meter.HeldBytes(), 100'000);
    EXPECT_LT(meter.HeldBytes(), 101'000);
    EXPECT_GE(meter.PeakBytes(), 300'000);
    CheckWork();
    before.reset();  // given back while the meter is in place: credited
    EXPECT_LT(meter.HeldBytes(), 100'000);
  }
  // Nothing is charged once the scope ends.
  const int64_t held = meter.HeldBytes();
  auto after = Take(100'000);
  EXPECT_EQ(meter.HeldBytes(), held);
  EXPECT_EQ(TWorkMeterScope::Current(), nullptr);
}

TEST(WorkMeter, ABoundPassedRaisesAtEveryCheckAndOneMoreAllowanceClosesTheOutput) {
  TWorkMeter meter;
  meter.Reset(64 << 10, kNoBound, kNoBound);
  TWorkMeterScope scope(meter);
  std::vector<std::unique_ptr<char[]>> held;
  held.push_back(Take(48 << 10));
  EXPECT_NO_THROW(CheckWork());
  // The allocation that passes the bound is made; the check after it raises.
  held.push_back(Take(32 << 10));
  EXPECT_FALSE(meter.Cut());
  EXPECT_THROW(CheckWork(), EWorkSpent);
  EXPECT_TRUE(meter.Cut());
  // Memory given back does not end the cut: a handler that swallowed it is stopped again.
  held.clear();
  EXPECT_THROW(CheckWork(), EWorkSpent);
  // One more allowance of the bound, from what is held now, and no other.
  EXPECT_TRUE(meter.BeginClosing());
  held.push_back(Take(48 << 10));
  EXPECT_NO_THROW(CheckWork());
  held.push_back(Take(32 << 10));
  EXPECT_THROW(CheckWork(), EWorkSpent);
  EXPECT_FALSE(meter.BeginClosing());
  EXPECT_THROW(CheckWork(), EWorkSpent);
  EXPECT_FALSE(meter.Refused());
}

TEST(WorkMeter, FarPastTheBoundAnAllocationFailsWithTheMetersOwnException) {
  TWorkMeter meter;
  meter.Reset(1 << 20, kNoBound, kNoBound);
  TWorkMeterScope scope(meter);
  EXPECT_THROW(Take(size_t{3} << 20), EWorkSpent);
  EXPECT_EQ(::operator new (size_t{3} << 20, std::nothrow), nullptr);
  EXPECT_TRUE(meter.Refused());
  EXPECT_TRUE(meter.Stopped());
  EXPECT_THROW(CheckWork(), EWorkSpent);
  // The forms a container of an over-aligned type uses are charged too (where the program's own
  // allocation functions serve them: under AddressSanitizer its runtime serves the aligned forms).
#if !QUORLIN_ADDRESS_SANITIZER
  struct alignas(64) TWide {
    char Bytes[64];
  };
  const int64_t held = meter.HeldBytes();
  { auto wide = std::make_unique<TWide[]>(100); }
  EXPECT_EQ(meter.HeldBytes(), held);
  EXPECT_GE(meter.PeakBytes(), held + 6400);
#endif
}

// Work is counted, not timed: the same reading is cut at the same check however busy the
// machine, and a large block costs by its size.
TEST(WorkMeter, WorkIsCountedInUnitsAndCutsAtTheSameCheckEveryTime) {
  const auto checksUntilCut = [](int64_t units) {
    TWorkMeter meter;
    meter.Reset(INT64_MAX, units, kNoBound);
    TWorkMeterScope scope(meter);
    int64_t checks = 0;
    try {
      for (;;) {
        CheckWork();
        ++checks;
      }
    } catch (const EWorkSpent&) {
    }
    return checks;
  };
  EXPECT_EQ(checksUntilCut(100'000), 100'000);
  EXPECT_EQ(checksUntilCut(100'000), 100'000);

  TWorkMeter meter;
  meter.Reset(INT64_MAX, 1000, kNoBound);
  TWorkMeterScope scope(meter);
  { auto small = Take(16); }
  EXPECT_LE(meter.UsedUnits(), 4);
  { auto large = Take(size_t{8} << 20); }
  EXPECT_GE(meter.UsedUnits(), 2000);
  EXPECT_THROW(CheckWork(), EWorkSpent);
}

// Processor time bounds a reading only as a backstop, read every few thousand units.
TEST(WorkMeter, ProcessorTimeIsABackstopReadAtTheChecks) {
  TWorkMeter meter;
  meter.Reset(INT64_MAX, kNoBound, 20'000'000);  // 20 ms of processor time
  TWorkMeterScope scope(meter);
  int64_t checks = 0;
  EXPECT_THROW(
      for (;;) {
        CheckWork();
        ++checks;
      },
      EWorkSpent);
  EXPECT_GE(meter.UsedNanos(), 20'000'000);
  EXPECT_LT(meter.UsedNanos(), 2'000'000'000);
  EXPECT_GT(checks, 0);
}

// The time bound does not wait for a loop to charge: the meter's timer marks it run out, and a
// loop that charges nothing, making only the check that charges nothing, is stopped by it. A meter
// taken off the thread (bookkeeping under TUnmeteredWork) is not charged the time spent without it.
TEST(WorkMeter, TheTimeBoundStopsALoopThatChargesNothing) {
  const auto spinUntilStopped = [](std::chrono::seconds giveUp) {
    const auto start = std::chrono::steady_clock::now();
    volatile uint64_t spins = 0;
    try {
      for (;;) {
        CheckWorkStop();
        spins = spins + 1;
        if ((spins & 0xFFFFF) == 0 && std::chrono::steady_clock::now() - start > giveUp)
          return false;
      }
    } catch (const EWorkSpent&) {
    }
    return true;
  };
  TWorkMeter meter;
  meter.Reset(INT64_MAX, kNoBound, 50'000'000);  // 50 ms of processor time
  {
    TWorkMeterScope scope(meter);
    {
      TUnmeteredWork bookkeeping;
      const int64_t before = meter.UsedNanos();
      const auto spin = ThreadProcessorTime() + std::chrono::milliseconds(100);
      while (ThreadProcessorTime() < spin) {
      }
      EXPECT_EQ(meter.UsedNanos(), before);
      EXPECT_FALSE(meter.Stopped());
    }
    EXPECT_TRUE(spinUntilStopped(std::chrono::seconds(60)));
    EXPECT_EQ(meter.UsedUnits(), 0);
    EXPECT_GE(meter.UsedNanos(), 50'000'000);
    EXPECT_LT(meter.UsedNanos(), 2'000'000'000);
    EXPECT_TRUE(meter.Cut());
    // One more allowance closes the output, and its own bound stops a loop again.
    EXPECT_TRUE(meter.BeginClosing());
    EXPECT_NO_THROW(CheckWorkStop());
    EXPECT_TRUE(spinUntilStopped(std::chrono::seconds(60)));
  }
  // Without a time bound nothing stops the loop.
  TWorkMeter unbounded;
  unbounded.Reset(INT64_MAX, kNoBound, kNoBound);
  TWorkMeterScope scope(unbounded);
  EXPECT_FALSE(spinUntilStopped(std::chrono::seconds(1)));
}

TEST(WorkMeter, ANestedReadingSharesTheOuterMeterAndEachThreadHasItsOwn) {
  TWorkMeter outer, inner, other;
  outer.Reset(INT64_MAX, kNoBound, kNoBound);
  inner.Reset(INT64_MAX, kNoBound, kNoBound);
  other.Reset(INT64_MAX, kNoBound, kNoBound);
  TWorkMeterScope first(outer);
  {
    TWorkMeterScope nested(inner);
    EXPECT_EQ(TWorkMeterScope::Current(), &outer);
    auto part = Take(50'000);
    // Work that is not the reading's (the base ending a cut output) is not charged.
    TUnmeteredWork bookkeeping;
    EXPECT_EQ(TWorkMeterScope::Current(), nullptr);
    auto notice = Take(70'000);
    EXPECT_LT(outer.PeakBytes(), 70'000);
  }
  EXPECT_EQ(TWorkMeterScope::Current(), &outer);
  EXPECT_GE(outer.PeakBytes(), 50'000);
  EXPECT_EQ(inner.PeakBytes(), 0);
  // Another thread's allocations are its own meter's, whatever this thread's is.
  const int64_t peak = outer.PeakBytes();
  std::thread worker([&] {
    EXPECT_EQ(TWorkMeterScope::Current(), nullptr);
    TWorkMeterScope scope(other);
    auto bytes = Take(400'000);
    EXPECT_EQ(TWorkMeterScope::Current(), &other);
  });
  worker.join();
  EXPECT_EQ(outer.PeakBytes(), peak);
  EXPECT_GE(other.PeakBytes(), 400'000);
}

// Tree nodes, whose memory is kept for the next nodes once they are let go of, are charged and
// credited as every block is: a node is charged its block's usable size whether its block is new
// or kept, and letting the nodes go credits them all back; at its hard bound the meter refuses a
// node though kept memory is at hand. Another thread's nodes (let go of when the thread ends) are
// its own meter's.
TEST(WorkMeter, TreeNodesAreChargedAsTheyAreMadeAndCreditedAsTheyAreLetGoOf) {
  TWorkMeter meter;
  meter.Reset(64 << 10, kNoBound, kNoBound);
  std::vector<std::unique_ptr<THtNode>> nodes;
  nodes.reserve(300);
  TWorkMeterScope scope(meter);
  const int64_t base = meter.HeldBytes();
  // The first round's blocks are malloc's or kept by earlier work; the later rounds' are the
  // blocks the round before let go of.
  for (int round = 0; round < 3; ++round) {
    int64_t blocks = 0;
    for (int i = 0; i < 300; ++i) {
      const int64_t before = meter.HeldBytes();
      nodes.push_back(i % 2 == 0 ? THtNode::NewElement(u"p") : THtNode::NewText(u"x"));
      const auto usable = static_cast<int64_t>(malloc_usable_size(nodes.back().get()));
      EXPECT_GE(usable, static_cast<int64_t>(sizeof(THtNode)));
      EXPECT_EQ(meter.HeldBytes() - before, usable) << round << ' ' << i;
      blocks += usable;
    }
    EXPECT_EQ(meter.HeldBytes() - base, blocks) << round;
    nodes.clear();
    EXPECT_EQ(meter.HeldBytes(), base) << round;
  }
  const auto tree = [] {
    auto root = THtNode::NewElement(u"div");
    for (int i = 0; i < 200; ++i) root->AddElement(u"p")->AddText(u"x");
    return root;
  };
  tree().reset();
  EXPECT_EQ(meter.HeldBytes(), base);
  std::vector<std::unique_ptr<char[]>> filler;
  while (meter.MayAllocate(sizeof(THtNode))) filler.push_back(Take(64));
  EXPECT_THROW(THtNode::NewText(u"x"), EWorkSpent);
  EXPECT_TRUE(meter.Refused());
  filler.clear();
  TWorkMeter other;
  other.Reset(INT64_MAX, kNoBound, kNoBound);
  std::thread worker([&] {
    TWorkMeterScope own(other);
    auto root = tree();
    EXPECT_GT(other.HeldBytes(), 400 * static_cast<int64_t>(sizeof(THtNode)));
  });
  worker.join();
  EXPECT_EQ(other.HeldBytes(), 0);
}

}  // namespace work_meter_test
