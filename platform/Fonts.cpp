#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace {

// An installed font file larger than this is not a font the PDF reader can use.
constexpr size_t kMaxFontFile = size_t{128} << 20;

struct TPatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct TObjectSetFree {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct TFontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

bool HasFamily(FcPattern* font, UStringView family) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i)
    if (SameTextAscii(Utf8ToUtf16(reinterpret_cast<const char*>(value)), family)) return true;
  return false;
}

bool IsSfnt(FcPattern* font) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  std::string f = reinterpret_cast<const char*>(format);
  return f == "TrueType" || f == "CFF";
}

// Lower is better: distance from the regular weight, an upright slant, a single-font file.
int Distance(FcPattern* font) {
  int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, index = 0;
  FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(font, FC_SLANT, 0, &slant);
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0) +
         (index != 0 ? 10000 : 0);
}

}  // namespace

std::optional<std::vector<uint8_t>> InstalledFontData(UStringView family) {
  if (family.empty()) return std::nullopt;
  if (!FcInit()) return std::nullopt;
  std::string utf8 = Utf16ToUtf8(family);
  std::unique_ptr<FcPattern, TPatternFree> pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  std::unique_ptr<FcObjectSet, TObjectSetFree> objects(FcObjectSetBuild(
      FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, nullptr));
  if (!objects) return std::nullopt;
  // A list query filters by the pattern without substituting; fontconfig's own comparison is
  // looser than ours (it ignores blanks), so each family is checked again below.
  std::unique_ptr<FcFontSet, TFontSetFree> fonts(
      FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return std::nullopt;

  FcPattern* best = nullptr;
  int bestDistance = 0;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    if (!HasFamily(font, family) || !IsSfnt(font)) continue;
    int distance = Distance(font);
    if (best == nullptr || distance < bestDistance) {
      best = font;
      bestDistance = distance;
    }
  }
  FcChar8* file = nullptr;
  if (best == nullptr || FcPatternGetString(best, FC_FILE, 0, &file) != FcResultMatch)
    return std::nullopt;
  try {
    TFileStream stream(reinterpret_cast<const char*>(file));
    return stream.ReadRemaining(kMaxFontFile);
  } catch (const EHtException&) {
    return std::nullopt;
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define QUORLIN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLIN_LEAK_CHECKED 1
#endif
#endif
#ifdef QUORLIN_LEAK_CHECKED
// fontconfig keeps its process-wide configuration until exit; the leak checker of sanitizer
// builds would report it in every program that looks a font up.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
