/*
 * Looks up an installed font of a family through fontconfig and reads it as one standalone sfnt
 * face. FindInstalledFont keeps listed fonts whose family truly matches and whose format is
 * TrueType or CFF, and picks the one nearest a regular upright single-face file. ReadInstalledFont
 * reads that file and, for a collection, cuts out the chosen face with SfntFace. Each failing step
 * gives no value, not an exception.
 */
#include "platform/Fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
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

// A font may list several family names at indices 0, 1, …; the loop ends at the first index
// without a match, and any name equal by SameTextAscii accepts the font.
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
  // Slant adds 1000 and a face other than the first in its file adds 10000, so a bold italic
  // single file with weight gap 120 scores 1120 and still beats a regular face at index 1 at
  // 10000.
  return std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0) +
         (index != 0 ? 10000 : 0);
}

// Big-endian, as sfnt stores integers; callers check the four bytes are in range first.
uint32_t Read32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}

void Write32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
}

}  // namespace

std::optional<std::vector<uint8_t>> SfntFace(const std::vector<uint8_t>& bytes, uint32_t index) {
  // Data shorter than a collection header or without the "ttcf" tag is taken as a single face and
  // returned whole.
  if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "ttcf") return bytes;
  const uint32_t faces = Read32(bytes, 8);
  // An index past the face count, or an offset list running past the end, gives no face.
  if (index >= faces || 12 + uint64_t(faces) * 4 > bytes.size()) return std::nullopt;
  const size_t face = Read32(bytes, 12 + size_t(index) * 4);
  if (uint64_t(face) + 12 > bytes.size()) return std::nullopt;
  // The table count is the 16-bit value at bytes 4–5 of the face's offset table; records are 16
  // bytes after that 12-byte table, e.g. 10 tables give a 172-byte directory.
  const size_t tables = (size_t(bytes[face + 4]) << 8) | bytes[face + 5];
  const size_t directory = 12 + tables * 16;
  if (uint64_t(face) + directory > bytes.size()) return std::nullopt;
  std::vector<uint8_t> out(bytes.begin() + ptrdiff_t(face),
                           bytes.begin() + ptrdiff_t(face + directory));
  for (size_t t = 0; t < tables; ++t) {
    const size_t record = 12 + t * 16;
    const uint64_t offset = Read32(out, record + 8), length = Read32(out, record + 12);
    if (offset + length > bytes.size()) return std::nullopt;
    while (out.size() % 4) out.push_back(0);
    Write32(out, record + 8, uint32_t(out.size()));
    out.insert(out.end(), bytes.begin() + ptrdiff_t(offset),
               bytes.begin() + ptrdiff_t(offset + length));
  }
  return out;
}

std::optional<TInstalledFont> FindInstalledFont(UStringView family) {
  if (family.empty()) return std::nullopt;
  if (!FcInit()) return std::nullopt;
  std::string utf8 = Utf16ToUtf8(family);
  std::unique_ptr<FcPattern, TPatternFree> pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  std::unique_ptr<FcObjectSet, TObjectSetFree> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, nullptr));
  if (!objects) return std::nullopt;
  // A list query filters by the pattern without substituting; fontconfig's own comparison is
  // looser than ours (it ignores blanks), so each family is checked again below.
  std::unique_ptr<FcFontSet, TFontSetFree> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return std::nullopt;

  FcPattern* best = nullptr;
  int bestDistance = 0;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    if (!HasFamily(font, family) || !IsSfnt(font)) continue;
    int distance = Distance(font);
    // Strict comparison keeps the first of equally distant fonts in list order.
    if (best == nullptr || distance < bestDistance) {
      best = font;
      bestDistance = distance;
    }
  }
  FcChar8* file = nullptr;
  if (best == nullptr || FcPatternGetString(best, FC_FILE, 0, &file) != FcResultMatch)
    return std::nullopt;
  int index = 0;
  FcPatternGetInteger(best, FC_INDEX, 0, &index);
  // A negative index counts as 0, and only its low 16 bits are kept as the face number.
  return TInstalledFont{reinterpret_cast<const char*>(file), uint32_t(std::max(index, 0)) & 0xFFFF};
}

// An EHtException while opening or reading the file becomes no value.
std::optional<std::vector<uint8_t>> ReadInstalledFont(const TInstalledFont& font) {
  try {
    TFileStream stream(font.File);
    // A collection holds several faces; the one of this family is read on its own.
    return SfntFace(stream.ReadRemaining(kMaxFontFile), font.Face);
  } catch (const EHtException&) {
    return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> InstalledFontData(UStringView family) {
  const std::optional<TInstalledFont> font = FindInstalledFont(family);
  if (!font) return std::nullopt;
  return ReadInstalledFont(*font);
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
