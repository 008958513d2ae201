// The picture converters the readers call for pictures and the previews of embedded objects:
// Windows and enhanced metafiles, and Mac PICT pictures, each to one SVG element that draws the
// picture into a rectangle. With `skipDrawing` the drawing records are left out and the text
// records still run, so the SVG carries the picture's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <unordered_map>

#include "platform/UString.h"

// Neither raises: a picture that cannot be read gives "" or what was converted before the fault.
UString MetafileToSVG(std::span<const uint8_t> data, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, const UString& style, bool skipDrawing);
UString PictToSVG(std::span<const uint8_t> data, float left, float top, float right, float bottom,
                  const UString& style, bool skipDrawing);

// Metafile pictures of one document converted to SVG, by the reader's name for the picture and
// the drawing asked for (bounds, style, choice): a picture drawn the same way many times is
// converted once. The cache holds at most kMaxChars characters, dropping the pictures kept
// longest; an SVG handed out stays valid while its holder keeps it. A picture handed out again is
// written again and charged to the output budget where it is written, not here.
class TMetafileSVGCache {
 public:
  static constexpr size_t kMaxChars = size_t{16} << 20;

  static UString Key(UStringView name, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const UString& style, bool skipDrawing);
  // The SVG kept under `key`; null when there is none.
  std::shared_ptr<const UString> Find(const UString& key) const;
  // Keeps `svg` under `key` when it fits, and hands it out.
  std::shared_ptr<const UString> Add(UString key, UString svg);
  void Clear();
  size_t Chars() const { return chars_; }
  // How many pictures it keeps.
  size_t Count() const { return svgs_.size(); }

 private:
  std::unordered_map<UString, std::shared_ptr<const UString>> svgs_;
  std::deque<UString> order_;  // the keys, the one kept longest first
  size_t chars_ = 0;
};
