/*
 * Turns installed fonts into Font frames for readings and keeps them, so each is read once per
 * pool. Lend bounds the family's length, maps the spelling to an installed font through Find
 * (cached per spelling, looked up outside the lock), then takes or makes that font's TLent under
 * the lender's lock and reads the font under the TLent's own mutex; Keep then counts the frame's
 * bytes or drops the entry past kBytes.
 */
#include "worker/FontLender.h"

#include <utility>
#include <vector>

#include "worker/ReaderProtocol.h"

using namespace reader_protocol;

namespace {

// What a pool keeps: past the fonts or their bytes, a font is read again each time it is asked
// for; past the spellings, a spelling is looked up again each time (a look-up reads no font).
constexpr size_t kFonts = 4096;
constexpr size_t kBytes = size_t{256} << 20;
constexpr size_t kSpellings = 16384;

std::shared_ptr<const std::string> FontFrame(const std::optional<std::vector<uint8_t>>& font) {
  TFrameWriter frame(TFrame::Font);
  WriteFont(frame, font);
  return std::make_shared<const std::string>(frame.Take());
}

}  // namespace

std::shared_ptr<const std::string> TFontLender::None() {
  static const auto none = FontFrame(std::nullopt);
  return none;
}

std::optional<TInstalledFont> TFontLender::Find(const UString& family) {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = spellings_.find(family); found != spellings_.end()) return found->second;
  }
  std::optional<TInstalledFont> font = FindInstalledFont(family);
  std::lock_guard lock(mutex_);
  if (spellings_.size() < kSpellings) spellings_.emplace(family, font);
  return font;
}

void TFontLender::Keep(const TInstalledFont& font, const std::shared_ptr<TLent>& lent) {
  std::lock_guard lock(mutex_);
  // A frame that would push the total past kBytes is not counted; its entry is erased, so the next
  // Lend reads the font again, while callers already holding the TLent keep its frame.
  if (lentBytes_ + lent->Frame->size() <= kBytes) {
    lentBytes_ += lent->Frame->size();
    return;
  }
  if (const auto found = lent_.find(font); found != lent_.end() && found->second == lent)
    lent_.erase(found);
}

std::shared_ptr<const std::string> TFontLender::Lend(const UString& family) {
  if (family.size() > kMaxFontFamilyUnits) return None();
  const std::optional<TInstalledFont> font = Find(family);
  if (!font) return None();
  std::shared_ptr<TLent> lent;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = lent_.find(*font); found != lent_.end()) lent = found->second;
    else if (lent_.size() < kFonts)
      lent = lent_.emplace(*font, std::make_shared<TLent>()).first->second;
  }
  if (!lent) return FontFrame(ReadInstalledFont(*font));
  std::lock_guard reading(lent->Reading);
  if (!lent->Frame) {
    lent->Frame = FontFrame(ReadInstalledFont(*font));
    Keep(*font, lent);
  }
  return lent->Frame;
}
