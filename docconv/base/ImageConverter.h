// The image converter: the platform service that readers ask to make a colour of a picture
// transparent and to draw HTML into a PNG picture. One converter is registered for the process
// (THtDocumentConverter::RegisterImageConverter); the reader base refuses to load outside
// text-only mode without one. `TBasicImageConverter` is the converter this program registers: it
// leaves pictures as they are and cannot draw.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/UString.h"

class THtOfficeDocument;

// Gives the bytes of a picture an HTML `src` names.
using THtImageSource = std::function<std::vector<uint8_t>(const UString& name)>;

class IHtImageConverter {
 public:
  virtual ~IHtImageConverter() = default;

  // May change the picture's bytes and kind (its extension) so that `transparentColor` becomes
  // transparent.
  virtual void MakeTransparent(std::vector<uint8_t>& data, UString& ext,
                               uint32_t transparentColor) = 0;
  // Draws `html` into `png`, a picture of pngWidth x pngHeight pixels; `paged` with the part's
  // size, else 0 x 0. False when it cannot.
  virtual bool HTMLtoPNG(THtOfficeDocument& document, const UString& html, int32_t pngWidth,
                         int32_t pngHeight, int32_t partWidth, int32_t partHeight,
                         const THtImageSource& images, std::vector<uint8_t>& png, bool paged) = 0;
};

class TBasicImageConverter final : public IHtImageConverter {
 public:
  void MakeTransparent(std::vector<uint8_t>&, UString&, uint32_t) override {}
  bool HTMLtoPNG(THtOfficeDocument&, const UString&, int32_t, int32_t, int32_t, int32_t,
                 const THtImageSource&, std::vector<uint8_t>&, bool) override {
    return false;
  }
};
