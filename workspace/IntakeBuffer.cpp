/*
 * Keeps the lines behind a shared pointer to a const vector, which each SetLines replaces whole.
 * Readers get an empty result while no lines are set, and Shared hands out the current vector
 * itself.
 */
#include "workspace/IntakeBuffer.h"

#include <utility>

#include "platform/TextLines.h"

void TIntakeBuffer::SetText(UStringView text) { SetLines(std::move(TTextLines(text).Lines())); }

void TIntakeBuffer::SetLines(std::vector<UString> lines) {
  lines_ = std::make_shared<const std::vector<UString>>(std::move(lines));
}

UString TIntakeBuffer::Text() const { return lines_ ? JoinLinesCrLf(*lines_) : UString(); }

const std::vector<UString>& TIntakeBuffer::Lines() const {
  static const std::vector<UString> none;
  return lines_ ? *lines_ : none;
}

std::shared_ptr<const std::vector<UString>> TIntakeBuffer::Shared() const {
  return lines_ ? lines_ : std::make_shared<const std::vector<UString>>();
}
