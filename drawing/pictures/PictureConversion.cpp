/*
 * Passes metafile and PICT conversions straight to their converter classes and implements the SVG
 * cache. Key joins the picture name, bounds, skipDrawing flag and style into one string. Find
 * looks that string up. Add keeps a new SVG and first drops the oldest keys in insertion order
 * until the character total fits kMaxChars. Find never moves an entry in order_, so the cache
 * drops pictures first-in-first-out, not by last use.
 */
#include "drawing/pictures/PictureConversion.h"

#include "drawing/pictures/EMFImage.h"
#include "drawing/pictures/PictPicture.h"
#include "platform/Numbers.h"

UString MetafileToSVG(std::span<const uint8_t> data, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, const UString& style, bool skipDrawing) {
  return THtEMFImage::MetafileToSVG(data, TIntRect{left, top, right, bottom}, style, skipDrawing);
}

UString PictToSVG(std::span<const uint8_t> data, float left, float top, float right, float bottom,
                  const UString& style, bool skipDrawing) {
  return TPictPicture::PictToSVG(data, left, top, right, bottom, style, skipDrawing);
}

UString TMetafileSVGCache::Key(UStringView name, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, const UString& style, bool skipDrawing) {
  UString key(name);
  // Each bound follows a newline, so bounds 0, 0, 10, 10 with skipDrawing false and style "a" give
  // name + "\n0\n0\n10\n10\n0\na".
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
  // An SVG larger than the whole budget, or one whose key is already kept, is handed out without
  // being stored, and the kept entry is not replaced.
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
