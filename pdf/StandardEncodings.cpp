#include "pdf/StandardEncodings.h"

#include <vector>
#include "platform/WorkMeter.h"

namespace {

struct TStandardMaps {
  THtCMap Standard, WinAnsi, MacRoman, PDFDoc, Symbol;
};

// The codes a name has besides its own code in an encoding: a no-break space and a soft hyphen
// in WinAnsi, a no-break space in MacRoman. They decode to those characters, not to the space and
// hyphen their glyphs look like.
struct TSecondCode {
  THtCMap TStandardMaps::*Map;
  uint8_t Code;
  uint16_t Unicode;
  const char16_t* Name;
};
constexpr TSecondCode kSecondCodes[] = {
    {&TStandardMaps::WinAnsi, 0xA0, 0x00A0, u"space"},
    {&TStandardMaps::WinAnsi, 0xAD, 0x00AD, u"hyphen"},
    {&TStandardMaps::MacRoman, 0xCA, 0x00A0, u"space"},
};

const TStandardMaps& Maps() {
  static const TStandardMaps* maps = [] {
    TUnmeteredWork unmetered;  // shared by every document: charged to none
    auto* m = new TStandardMaps();
    for (const TStandardEncodingRow& row : StandardEncodingTable) {
      const UString name = AsciiToUtf16(row.Name);
      if (row.Std) m->Standard.AddRec(row.Std, row.Std, row.Unicode, {}, name);
      if (row.Win) m->WinAnsi.AddRec(row.Win, row.Win, row.Unicode, {}, name);
      if (row.Mac) m->MacRoman.AddRec(row.Mac, row.Mac, row.Unicode, {}, name);
      if (row.Pdf) m->PDFDoc.AddRec(row.Pdf, row.Pdf, row.Unicode, {}, name);
    }
    for (const TSecondCode& s : kSecondCodes)
      (m->*s.Map).AddRec(s.Code, s.Code, s.Unicode, {}, s.Name);
    m->Standard.Sort();
    m->MacRoman.Sort();
    m->PDFDoc.Sort();
    m->WinAnsi.Sort();
    // WinAnsi codes without a glyph show a bullet, as Windows fonts draw them.
    std::vector<uint32_t> unused;
    for (uint32_t c = 127; c <= 160; ++c)
      if (!m->WinAnsi.Find(c)) unused.push_back(c);
    for (uint32_t c : unused) m->WinAnsi.AddRec(c, c, 0x2022, {}, u"bullet");
    m->WinAnsi.Sort();
    // Where the Symbol table gives one code twice, the first row answers.
    for (const TSymbolEncodingRow& row : SymbolEncodingTable)
      m->Symbol.AddRec(row.Code, row.Code, row.Unicode, {}, AsciiToUtf16(row.Name));
    m->Symbol.Sort();
    return m;
  }();
  return *maps;
}

}  // namespace

const THtCMap& TPDFEncoding::Standard() { return Maps().Standard; }
const THtCMap& TPDFEncoding::WinAnsi() { return Maps().WinAnsi; }
const THtCMap& TPDFEncoding::MacRoman() { return Maps().MacRoman; }
const THtCMap& TPDFEncoding::PDFDoc() { return Maps().PDFDoc; }
const THtCMap& TPDFEncoding::Symbol() { return Maps().Symbol; }
