// Small stateless helpers the document readers share: byte strings in code pages, twips, EMU and
// millimetres to CSS pixels at 96 per inch, page-size names, the Symbol font's character map,
// Word/RTF list number formats as CSS list styles, and the colour arithmetic of DrawingML colour
// modifiers. Rounding to integers takes halves to the even neighbour throughout.
#pragma once

#include <cstdint>
#include <span>

#include "drawing/fonts/FontText.h"
#include "platform/CSSColor.h"
#include "platform/UString.h"

class TReadStream;

// ---- Text decoding

// `count` bytes from the stream's position decoded in Windows code page `codePage` (0: the
// assumed system code page, 1252); a short read leaves zero bytes at the end. `count` is first cut
// to what the stream still holds, so a damaged count costs no more than the stream's own size.
// An unknown code page raises EHtException.
UString ReadCodePageString(TReadStream& stream, int32_t count, int codePage);

// `count` bytes from `index` as ASCII; bytes above 0x7F become U+FFFD. A range outside the bytes
// raises EHtOfficeException.
UString BytesToASCIIString(std::span<const uint8_t> bytes, size_t index, size_t count);

// ---- Units (CSS pixels, 96 per inch)

int32_t TwipsToPixels(int32_t twips);
double TwipsToPixelsF(int32_t twips);
int32_t EMUToPixels(int32_t emu);
float EMUToPixelsF(float emu);
int32_t MillimetersToPixels(int32_t millimetres);

struct TPaperSize {
  const char16_t* Name;
  int32_t Width;   // millimetres
  int32_t Height;  // millimetres
};

// The named paper sizes, in the order PageSizeName tries them.
inline constexpr TPaperSize PaperSizes[13] = {
    {u"A5", 148, 210},        {u"A4", 210, 297},   {u"A3", 297, 420},     {u"A2", 420, 594},
    {u"B5", 176, 250},        {u"B4", 250, 353},   {u"letter", 216, 279}, {u"legal", 216, 356},
    {u"ledger", 279, 432},    {u"9x11", 229, 279}, {u"10x11", 254, 279},  {u"folio", 216, 330},
    {u"executive", 184, 267},
};

// "A4 portrait", "letter landscape", ... for a page within 2 pixels of a named size; otherwise
// the rounded size as "<w>px <h>px", the CSS page size.
UString PageSizeName(float width, float height);

// ---- Characters and lists

// The Unicode character a Wingdings font shows for a character code, in its 0x20..0xFF form or
// its private-use copy 0xF020..0xF0FF; 0 for a code the font leaves empty or any other code.
char32_t WingdingsCharToUnicode(uint32_t code);

// Whether `c` lies in the private-use range U+F020..U+F0FF, where symbol fonts (Symbol, Wingdings
// and their kin) keep their 0x20..0xFF codes.
constexpr char16_t kSymbolPrivateUseFirst = 0xF020, kSymbolPrivateUseLast = 0xF0FF;
constexpr bool IsSymbolPrivateUse(char32_t c) {
  return c >= kSymbolPrivateUseFirst && c <= kSymbolPrivateUseLast;
}

// What a symbol font shows for its code `code` (0x20..0xFF or the private-use copy): Wingdings'
// character where `wingdings`, Symbol's otherwise; empty where that map holds none, so that no
// private-use character and no letter the code happens to share stands for it.
UString SymbolFontCodeText(uint32_t code, bool wingdings);
// The same character as a code point; 0 where the map holds none.
char32_t SymbolFontCodePoint(uint32_t code, bool wingdings);

// `text` with each character of the private-use range U+F020..U+F0FF read as a code of a symbol
// font of unknown name, through Symbol's map (the font nearly every such character comes from:
// list bullets above all), or left out where the map holds none.
UString WithoutSymbolPrivateUse(UStringView text);

// CSS list-style-type for a Word or RTF number format code ("none" for unknown codes).
UString ListNumberFormatToCSS(int32_t format);

// ---- Colours (0xAARRGGBB; hue 0..239, saturation and luminance 0..240)

TColor32 PackRGB(int32_t red, int32_t green, int32_t blue);
void RGBToHSL(TColor32 color, double& hue, double& saturation, double& luminance);
// Hue, saturation and luminance as fractions 0..1; the result is 0x00RRGGBB with each channel
// held to 0..255.
TColor32 HSLToRGB(double hue, double saturation, double luminance);

// DrawingML colour modifiers on CSS colour text; `factor` is the modifier's value / 100,000.
UString TintColor(UStringView cssColor, double factor);
UString ShadeColor(UStringView cssColor, double factor);
UString SaturateColor(UStringView cssColor, double factor);

// ---- Package paths

// The part of `path` after its last "/" (all of it without one).
UString PackageFileName(UStringView path);
