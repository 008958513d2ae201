/*
 * Turns metafile and PICT bytes into SVG through converter functions installed at run time, and
 * keeps a bounded cache of converted SVG text. SetPictureConverters stores both pointers in
 * atomics that MetafileToSVG and PictToSVG load on each call. TMetafileSVGCache keys a result by
 * name, bounds, skip flag and style, and drops entries in the order they were added once its
 * characters would pass kMaxChars.
 */
#include "docconv/base/PictureConversion.h"

#include <atomic>

#include "platform/Numbers.h"

namespace {

std::atomic<TMetafileToSVG> gMetafileToSVG{nullptr};
std::atomic<TPictToSVG> gPictToSVG{nullptr};

}  // namespace

void SetPictureConverters(TMetafileToSVG metafile, TPictToSVG pict) {
  gMetafileToSVG.store(metafile);
  gPictToSVG.store(pict);
}

// Without an installed converter the callers see "" and treat it as "no picture".
UString MetafileToSVG(std::span<const uint8_t> data, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, const UString& style, bool skipDrawing) {
  const TMetafileToSVG convert = gMetafileToSVG.load();
  return convert != nullptr ? convert(data, left, top, right, bottom, style, skipDrawing)
                            : UString();
}

UString PictToSVG(std::span<const uint8_t> data, float left, float top, float right, float bottom,
                  const UString& style, bool skipDrawing) {
  const TPictToSVG convert = gPictToSVG.load();
  return convert != nullptr ? convert(data, left, top, right, bottom, style, skipDrawing)
                            : UString();
}

// Fields are joined by newlines with style last, e.g. "a", 0, 0, 10, 20, no skip gives
// "a\n0\n0\n10\n20\n0\n" and then the style.
UString TMetafileSVGCache::Key(UStringView name, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, const UString& style, bool skipDrawing) {
  UString key(name);
  for (const int32_t n : {left, top, right, bottom}) {
    key += u'\n';
    key += IntToStrU(n);
  }
  key += skipDrawing ? u"\n1\n" : u"\n0\n";
  key += style;
  return key;
}

std::shared_ptr<const UString> TMetafileSVGCache::Find(const UString& key) const {
  const auto svg = svgs_.find(key);
  if (svg == svgs_.end()) return nullptr;
  return svg->second;
}

std::shared_ptr<const UString> TMetafileSVGCache::Add(UString key, UString svg) {
  auto kept = std::make_shared<const UString>(std::move(svg));
  // A text longer than the whole cache, or a key already held, is handed back without being
  // stored.
  if (kept->size() > kMaxChars || svgs_.count(key) != 0) return kept;
  while (chars_ + kept->size() > kMaxChars && !order_.empty()) {
    const auto oldest = svgs_.find(order_.front());
    chars_ -= oldest->second->size();
    svgs_.erase(oldest);
    order_.pop_front();
  }
  chars_ += kept->size();
  svgs_.emplace(key, kept);
  order_.push_back(std::move(key));
  return kept;
}

void TMetafileSVGCache::Clear() {
  svgs_.clear();
  order_.clear();
  chars_ = 0;
}
