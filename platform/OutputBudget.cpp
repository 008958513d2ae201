/*
 * Keeps the budget pointer for each thread and the budget's state changes. Reset starts over in
 * Reading. Overspent moves Reading to Cut and Closing to Spent, then throws. BeginClosing grants
 * its one allowance only from Cut. Each scope puts back the pointer it found.
 */
#include "platform/OutputBudget.h"

constinit thread_local TOutputBudget* TOutputBudgetScope::current_ = nullptr;

void TOutputBudget::Reset(int64_t limit) {
  limit_ = limit;
  used_ = 0;
  state_ = TState::Reading;
}

void TOutputBudget::Overspent() {
  // Whatever was charged stays above the limit, so every later charge raises too.
  used_ = limit_ + 1;
  if (state_ == TState::Reading) state_ = TState::Cut;
  // A second overspend, during the closing allowance, ends in Spent, from which BeginClosing
  // always refuses.
  if (state_ == TState::Closing) state_ = TState::Spent;
  throw EOutputSpent{};
}

bool TOutputBudget::BeginClosing() {
  if (state_ != TState::Cut) return false;
  state_ = TState::Closing;
  used_ = 0;
  return true;
}

TOutputBudgetScope::TOutputBudgetScope(TOutputBudget& budget) : previous_(current_) {
  if (current_ == nullptr) current_ = &budget;
}

TOutputBudgetScope::TOutputBudgetScope(TOutputBudget* budget) : previous_(current_) {
  current_ = budget;
}

TOutputBudgetScope::~TOutputBudgetScope() { current_ = previous_; }
