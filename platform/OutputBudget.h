// The output budget: how many characters a reader may write for one document. The layers that
// readers write their output through charge it as they write — the output buffer (TFastString),
// the HTML tree (THtNode), CSS text (TCSSStyleSet) — so a reader, the picture converters it calls
// and the documents nested in it are charged without asking. The budget charged is the one of the
// document whose reading runs on this thread (TOutputBudgetScope); with none, nothing is charged.
//
// A charge the budget cannot pay raises EOutputSpent before anything is written, and every charge
// after it raises again, so a reader stops writing even where a handler of damaged parts swallowed
// the first. The reader base catches it: the document keeps what was written and says that the
// rest was not read. The reader may then write what closes its output (collected paragraphs, the
// style sheet) within one more allowance of the same size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/WorkMeter.h"

// Raised by a charge the budget cannot pay. Deliberately no EHtException: the handlers that let a
// damaged record, operator or picture cost that part only must not take it for damage.
struct EOutputSpent {};

class TOutputBudget {
 public:
  explicit TOutputBudget(int64_t limit) : limit_(limit) {}
  TOutputBudget(const TOutputBudget&) = delete;
  TOutputBudget& operator=(const TOutputBudget&) = delete;

  // A fresh budget of `limit` characters (a document's new load).
  void Reset(int64_t limit);
  // Charges `count` characters about to be written; raises EOutputSpent when they do not fit.
  void Charge(size_t count) {
    used_ += static_cast<int64_t>(count);
    if (used_ > limit_) Overspent();
  }
  // Charges what fits of `count` characters and answers how many that is. When it is not all,
  // the caller writes those and then calls Overspent.
  size_t ChargeFitting(size_t count) {
    const int64_t room = limit_ - used_;
    if (room >= static_cast<int64_t>(count)) {
      used_ += static_cast<int64_t>(count);
      return count;
    }
    if (room <= 0) return 0;
    used_ = limit_;
    return static_cast<size_t>(room);
  }
  // The budget runs out: raises EOutputSpent.
  [[noreturn]] void Overspent();
  // The budget ran out: the output holds what was written before.
  bool Cut() const { return state_ != TState::Reading; }
  // Once, after the budget ran out: a further allowance of the limit for what closes the output.
  // False when it was given already (or the budget has not run out).
  bool BeginClosing();
  int64_t Limit() const { return limit_; }
  int64_t Used() const { return used_; }

 private:
  enum class TState : uint8_t { Reading, Cut, Closing, Spent };

  int64_t limit_;
  int64_t used_ = 0;
  TState state_ = TState::Reading;
};

// The budget charged on this thread while the scope lives. A document read inside another's
// output (an embedded object, a picture that is a document of its own) finds the outer budget in
// place and leaves it there: the whole output shares one budget.
class TOutputBudgetScope {
 public:
  explicit TOutputBudgetScope(TOutputBudget& budget);
  ~TOutputBudgetScope();
  TOutputBudgetScope(const TOutputBudgetScope&) = delete;
  TOutputBudgetScope& operator=(const TOutputBudgetScope&) = delete;

  // The budget charged on this thread; null when none is.
  static TOutputBudget* Current() { return current_; }

 protected:
  // Makes `budget` (null: none) the one charged, whatever was.
  explicit TOutputBudgetScope(TOutputBudget* budget);

 private:
  // One pointer per thread, set only by the scopes: two documents read on two threads charge
  // their own budgets.
  static constinit thread_local TOutputBudget* current_;
  TOutputBudget* previous_;
};

// Nothing written on this thread is charged while it lives: for moving output that was charged
// when it was written (handing a page over, putting a notice in front) and for work on the output
// that is not a reader's (a walk parsing a page handed over while the reader goes on).
class TUnchargedOutput : public TOutputBudgetScope {
 public:
  TUnchargedOutput() : TOutputBudgetScope(nullptr) {}
};

// Charges the budget of this thread, when there is one; a charge is a check of the work meter
// too (platform/WorkMeter.h).
inline void ChargeOutput(size_t count) {
  if (TOutputBudget* budget = TOutputBudgetScope::Current()) {
    CheckWork();
    budget->Charge(count);
  }
}

// How many of the `count` characters that begin `text` the budget of this thread lets be written,
// charged (all of them without a budget); a pair of surrogates is not split. Less than all: the
// caller writes those, then calls Overspent on the budget.
template <class TText>
size_t ChargeOutputFitting(const TText& text, size_t count) {
  TOutputBudget* budget = TOutputBudgetScope::Current();
  if (budget == nullptr) return count;
  CheckWork();
  size_t fits = budget->ChargeFitting(count);
  if constexpr (std::is_same_v<std::decay_t<decltype(text[0])>, char16_t>)
    if (fits < count && fits > 0 && text[fits - 1] >= 0xD800 && text[fits - 1] <= 0xDBFF) --fits;
  return fits;
}
