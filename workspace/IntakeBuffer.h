// The intake buffer: the text loaded, pasted or captured last, as lines, waiting for the cleaning.
// Its lines are never changed in place: new lines replace them whole, so a cleaning run takes the
// lines as they stand (Shared) and joins them into its text on its own thread, while the window
// goes on and may give the buffer new lines.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/UString.h"

class TIntakeBuffer {
 public:
  // Splits as TTextLines splits: at CR LF, a lone CR and a lone LF.
  void SetText(UStringView text);
  void SetLines(std::vector<UString> lines);
  void Clear() { lines_.reset(); }
  // The lines joined with CR LF, no line break after the last.
  UString Text() const;

  bool Empty() const { return !lines_ || lines_->empty(); }
  size_t Count() const { return lines_ ? lines_->size() : 0; }
  const std::vector<UString>& Lines() const;
  // The lines as they stand now; later changes of the buffer do not reach them.
  std::shared_ptr<const std::vector<UString>> Shared() const;

 private:
  std::shared_ptr<const std::vector<UString>> lines_;
};
