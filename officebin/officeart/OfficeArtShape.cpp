// Reading OfficeArt shapes (OfficeArtShape.h); writing them as HTML is OfficeArtHTML.cpp.
//
// In this file, in order:
// - helpers: little-endian reads, rectangles, text atoms, the WordArt geometry text;
// - text atoms, list prefixes and run merging shared with the PowerPoint reader;
// - PowerPoint's paragraph and character formats (ReadParagraphFormat, ReadCharacterFormat);
// - a shape's records: anchors, property tables, client text box and client data, text runs;
// - shape trees: groups read as trees or flat lists, and the searches by shape id.
#include "officebin/officeart/OfficeArtShape.h"

#include <algorithm>
#include <cmath>

#include "docconv/base/OfficeDocument.h"
#include "docconv/base/OfficeHelpers.h"
#include "officebin/ppt/PowerPointRecords.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"

using namespace ppt_records;

namespace {

// Little-endian values from the stream; bytes the stream does not hold read as zero.
uint32_t ReadLE(TReadStream& stream, int bytes) {
  // The buffer starts zeroed, so a short read leaves its missing high bytes as zero; `bytes` must
  // be 1 to 4.
  uint8_t b[4] = {};
  stream.Read(b, static_cast<size_t>(bytes));
  // The top byte is widened before its shift so that a set high bit is not shifted into the sign
  // bit of an int.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
uint16_t ReadU16(TReadStream& stream) { return static_cast<uint16_t>(ReadLE(stream, 2)); }
int16_t ReadI16(TReadStream& stream) { return static_cast<int16_t>(ReadLE(stream, 2)); }
uint32_t ReadU32(TReadStream& stream) { return ReadLE(stream, 4); }
int32_t ReadI32(TReadStream& stream) { return static_cast<int32_t>(ReadLE(stream, 4)); }

// Left, top, right, bottom as i32.
TOfficeArtRect ReadRect(TReadStream& stream) {
  TOfficeArtRect r;
  r.Left = ReadI32(stream);
  r.Top = ReadI32(stream);
  r.Right = ReadI32(stream);
  r.Bottom = ReadI32(stream);
  return r;
}

// Master units (1/576 inch) as rounded pixels.
int64_t MasterToPixels(double value) { return RoundHalfEven(value / 576.0 * 96.0); }

// For example, 96 gives "96px".
UString Px(int64_t value) { return IntToStrU(value) + u"px"; }

// The prefix wrapped in a span of one CSS declaration; the declaration is attribute-encoded, as
// it may hold a font name from the file.
UString WrapPrefix(const UString& prefix, const UString& declaration) {
  // The prefix goes in as it is, since it is already markup: "li" or a character reference.
  return u"<span style=\"" + HtAttrEncode(declaration) + u"\">" + prefix + u"</span>";
}

// The characters of a text atom: UTF-16, or the low bytes of UTF-16 for a bytes atom.
UString ReadText(TReadStream& stream, const TOfficeArtRecord& r) {
  // The body runs from r.Body to the record's end, but never past the stream's end; a record whose
  // body begins beyond that end gives an empty text rather than a negative length.
  const int64_t length = std::max<int64_t>(0, std::min<int64_t>(r.End, stream.Size()) - r.Body);
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  // The buffer is shrunk to what the stream actually gave, so a short read adds no trailing zero
  // characters.
  bytes.resize(stream.Read(bytes.data(), bytes.size()));
  return TextAtomChars(bytes, r.RecType == RT_TextBytesAtom);
}

// The text of a WordArt shape: UTF-16LE up to its first 0 character, each line ending (CR, LF or
// both) a paragraph mark.
UString GeometryText(std::span<const uint8_t> data) {
  UString text;
  char16_t previous = 0;
  // The loop reads whole UTF-16 units, so an odd last byte is ignored.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    // CR is kept, a lone LF becomes CR, and an LF right after a CR is dropped. For example,
    // "a\r\nb" and "a\nb" both give "a\rb".
    if (c != u'\n') text += c;
    else if (previous != u'\r') text += u'\r';
    previous = c;
  }
  return text;
}

}  // namespace

// Each byte becomes one character for a bytes atom; otherwise each pair of bytes is read as a
// little-endian UTF-16 unit.
UString TextAtomChars(std::span<const uint8_t> body, bool lowBytes) {
  UString text;
  if (lowBytes) {
    text.reserve(body.size());
    for (uint8_t c : body) text += static_cast<char16_t>(c);
  } else {
    text.reserve(body.size() / 2);
    // An odd last byte has no pair and is dropped.
    for (size_t i = 0; i + 1 < body.size(); i += 2)
      text += static_cast<char16_t>(body[i] | (body[i + 1] << 8));
  }
  return text;
}

bool IsListPrefix(UStringView prefix) {
  // A wrapped "li" ends its innermost span with ">li</span>", so finding that text is enough to
  // recognise a bullet list item.
  return prefix == u"li" || prefix.find(u">li</span>") != UStringView::npos;
}

// The prefix is checked in full before anything is written, so every false return leaves `input`
// untouched. For example, `<span style="color: #ff0000">&#8226; </span>` peels one span, leaves
// "&#8226; ", and writes one span around the character and a blank.
bool WritePrefixAsRead(UStringView prefix, TWalkInput& input) {
  // WrapPrefix's spans: the declaration is attribute-encoded, so its value ends at the first
  // quote.
  constexpr UStringView kOpen = u"<span style=\"", kClose = u"</span>";
  size_t spans = 0;
  UStringView rest = prefix;
  while (rest.starts_with(kOpen)) {
    const size_t quote = rest.find(u'"', kOpen.size());
    // A span opening is accepted only when its closing quote is followed at once by '>'.
    if (quote == UStringView::npos || quote + 1 >= rest.size() || rest[quote + 1] != u'>')
      return false;
    rest.remove_prefix(quote + 2);
    ++spans;
  }
  // Each opening peeled at the front must be matched by one "</span>" at the very end.
  for (size_t i = 0; i < spans; ++i) {
    if (!rest.ends_with(kClose)) return false;
    rest.remove_suffix(kClose.size());
  }
  UString text;
  if (rest == u"li") {
    text = rest;
  } else if (!rest.empty()) {
    // "&#" + the decimal code + "; ".
    constexpr UStringView kRef = u"&#", kEnd = u"; ";
    if (!rest.starts_with(kRef) || !rest.ends_with(kEnd)) return false;
    const UStringView digits = rest.substr(kRef.size(), rest.size() - kRef.size() - kEnd.size());
    // Seven digits at most keep the decimal value well inside char32_t, so the loop below cannot
    // overflow.
    if (digits.empty() || digits.size() > 7) return false;
    char32_t code = 0;
    for (const char16_t d : digits) {
      if (d < u'0' || d > u'9') return false;
      code = code * 10 + (d - u'0');
    }
    text.clear();
    // The code point is appended in the form the markup parser gives for the reference "&#code;",
    // followed by the blank that ReadParagraphFormat writes after it.
    HtAppendReferenceAsRead(text, code);
    text += u' ';
  }
  // The spans are opened and closed as empty elements around the text, mirroring the nesting that
  // was peeled off.
  for (size_t i = 0; i < spans; ++i) input.Open(u"span");
  input.Text(text);
  for (size_t i = 0; i < spans; ++i) input.Close();
  return true;
}

void MergeRunStyle(TOfficeTextRun& run, const TOfficeTextRun& source) {
  run.Style.AddMissing(source.Style);
  // A colour of 0 means the run has none; a read colour of 0 was already stored as -1 and so is
  // kept.
  if (run.Color == 0) run.Color = source.Color;
  if (run.Prefix.empty()) run.Prefix = source.Prefix;
}

void ReadParagraphFormat(TReadStream& stream, TOfficeObject* owner, UString& prefix,
                         TCSSStyleSet& style) {
  // Each field follows only when its mask bit is set, and the fields come in a fixed order, so
  // every read below must stay in this order for the stream to remain aligned with the format.
  const uint32_t mask = ReadU32(stream);
  uint16_t bulletFlags = 0;
  bool flagsRead = false;
  // Any of the four low mask bits means the bullet flags word is present; flag 0x1 marks the
  // paragraph as a bullet item.
  if (mask & 0xF) {
    bulletFlags = ReadU16(stream);
    flagsRead = true;
    if (bulletFlags & 0x1) prefix = u"li";
  }
  // A paragraph whose own flags say it has no bullet shows none, whatever character is named.
  const bool bullet = (mask & 0x80) != 0;
  const uint16_t bulletChar = bullet ? ReadU16(stream) : 0;
  // When no flags were read, a named bullet character is shown whatever its value.
  const bool showChar = bullet && (!flagsRead || (bulletFlags & 0x1));
  const bool fontRead = (mask & 0x10) != 0;
  const uint16_t bulletFont = fontRead ? ReadU16(stream) : 0;
  const bool sizeRead = (mask & 0x40) != 0;
  const int16_t bulletSize = sizeRead ? ReadI16(stream) : 0;
  uint8_t rgb[4] = {};
  const bool colorRead = (mask & 0x20) != 0;
  if (colorRead) stream.Read(rgb, 4);

  const UString fontName =
      fontRead && (bulletFlags & 0x2) && owner ? owner->GetFontName(bulletFont) : UString();
  if (showChar) {
    // Symbol-font bullets as the characters they show; a blank keeps the bullet off the first word.
    // A private-use code shows the symbol font's character (Symbol's where the font is none
    // known), or no bullet where the font has none.
    const char32_t c = IsSymbolPrivateUse(bulletChar)
                           ? SymbolFontCodePoint(bulletChar, SameTextAscii(fontName, u"Wingdings"))
                           : bulletChar;
    // A character that maps to 0 leaves the prefix as it was, either "li" or empty. For example,
    // 0x2022 gives "&#8226; ".
    if (c != 0) prefix = u"&#" + IntToStrU(static_cast<int64_t>(c)) + u"; ";
  }
  // The spans nest as font innermost, then size, then colour outermost. Each span is applied only
  // when both its field and its flag bit are present.
  if (fontRead && (bulletFlags & 0x2))
    prefix = WrapPrefix(prefix, u"font-family: '" + fontName + u"'");
  if (sizeRead && (bulletFlags & 0x8))
    prefix =
        WrapPrefix(prefix, bulletSize < 0 ? u"font-size: " + IntToStrU(-int32_t{bulletSize}) + u"pt"
                                          : u"font-size: " + IntToStrU(bulletSize) + u"%");
  if (colorRead && (bulletFlags & 0x4)) {
    // Only the first three colour bytes are used, written as hex; for example {0xFF, 0x80, 0x00}
    // gives "#ff8000".
    static const char kHex[] = "0123456789abcdef";
    UString color = u"color: #";
    for (int i = 0; i < 3; ++i) {
      color += static_cast<char16_t>(kHex[rgb[i] >> 4]);
      color += static_cast<char16_t>(kHex[rgb[i] & 0xF]);
    }
    prefix = WrapPrefix(prefix, color);
  }
  if (mask & 0x800) {
    const uint16_t align = ReadU16(stream);
    // Any alignment value above 2 falls through to "justify".
    style.SetValue(u"text-align", align == 0   ? u"left"
                                  : align == 1 ? u"center"
                                  : align == 2 ? u"right"
                                               : u"justify");
  }
  if (mask & 0x1000) {
    const int16_t v = ReadI16(stream);
    // A negative value is taken as master units and becomes pixels; for example, -576 gives
    // "96px". A positive value becomes a number with two decimals; for example, 100 gives "1.20".
    style.SetValue(u"line-height", v < 0 ? Px(MasterToPixels(-static_cast<double>(v)))
                                         : FormatFloatU((v + 20) / 100.0, 2));
  }
  // A value of 0 removes the property. A negative value is master units; a positive one scales by
  // 16/100, so 100 gives "16px".
  auto spacing = [&](const char16_t* name) {
    const int16_t v = ReadI16(stream);
    if (v == 0) style.Remove(name);
    else
      style.SetValue(name, Px(v < 0 ? MasterToPixels(-static_cast<double>(v))
                                    : RoundHalfEven(v * 16 / 100.0)));
  };
  if (mask & 0x2000) spacing(u"margin-top");
  if (mask & 0x4000) spacing(u"margin-bottom");
  // These are unsigned master units; 576 gives "96px", and 0 removes the property.
  auto margin = [&](const char16_t* name) {
    const uint16_t v = ReadU16(stream);
    if (v == 0) style.Remove(name);
    else style.SetValue(name, Px(MasterToPixels(v)));
  };
  if (mask & 0x100) margin(u"margin-left");
  if (mask & 0x400) margin(u"text-indent");
  // This field is read and dropped only to keep the stream aligned.
  if (mask & 0x8000) ReadU16(stream);
  if (mask & 0x100000) {
    const uint16_t count = ReadU16(stream);
    UString stops;
    // Each tab stop takes four bytes, of which only the position is used. The loop also stops at
    // the stream's end, so a large count cannot run on past the data. For example, stops at 576
    // and 1152 give "96px 192px ".
    for (uint16_t i = 0; i < count && stream.Position() < stream.Size(); ++i) {
      const uint16_t position = ReadU16(stream);
      ReadU16(stream);
      stops += Px(MasterToPixels(position)) + u" ";
    }
    // A count of 0 leaves any inherited tab-stops in place.
    if (count != 0) style.SetValue(u"tab-stops", stops);
  }
  if (mask & 0x10000) ReadU16(stream);
  // One word holds all three wrap fields. Only when bit 0x40000 is set and the word's 0x2 bit is
  // clear is "word-break" set.
  if (mask & 0xE0000) {
    const uint16_t wrap = ReadU16(stream);
    if ((mask & 0x40000) && !(wrap & 0x2)) style.SetValue(u"word-break", u"break-word");
  }
  if (mask & 0x200000) {
    // Only the value 1 sets right-to-left; any other value leaves "direction" as it was.
    if (ReadU16(stream) == 1) style.SetValue(u"direction", u"rtl");
  }
}

void ReadCharacterFormat(TReadStream& stream, TCSSStyleSet& style, int32_t& color,
                         int32_t& fontIndex) {
  const uint32_t mask = ReadU32(stream);
  // The flags word is present when any of the bits in 0x3EB7 is set, even when none of them is one
  // of the four styles handled below.
  if (mask & 0x3EB7) {
    const uint16_t flags = ReadU16(stream);
    // A mask bit means the field is defined. When it is defined but its flag is clear, the
    // property is removed, which undoes an inherited style.
    auto flag = [&](uint32_t bit, const char16_t* name, const char16_t* value) {
      if (!(mask & bit)) return;
      if (flags & bit) style.SetValue(name, value);
      else style.Remove(name);
    };
    flag(0x1, u"font-weight", u"bold");
    flag(0x2, u"font-style", u"italic");
    flag(0x4, u"text-decoration", u"underline");
    // The shadow is only ever added, never removed.
    if ((mask & 0x10) && (flags & 0x10)) style.SetValue(u"text-shadow", u"2px 2px 2px #555");
  }
  if (mask & 0x10000) fontIndex = ReadU16(stream);
  // These three fields lie between the font index and the size, and are read only to stay aligned.
  for (uint32_t bit : {0x200000u, 0x400000u, 0x800000u})
    if (mask & bit) ReadU16(stream);
  if (mask & 0x20000) style.SetValue(u"font-size", IntToStrU(ReadU16(stream)) + u"pt");
  if (mask & 0x40000) {
    const uint32_t value = ReadU32(stream);
    // A read 0 becomes -1, so that it is not mistaken for the run's 0 meaning "no colour".
    color = value == 0 ? -1 : static_cast<int32_t>(value);
  }
  if (mask & 0x80000) {
    const int16_t position = ReadI16(stream);
    if (position != 0) {
      style.SetValue(u"vertical-align", position < 0 ? u"sub" : u"super");
      // For a raised or lowered run, this 0.8em replaces any point size set above.
      style.SetValue(u"font-size", u"0.8em");
    }
  }
  // The extensions after the position, by their published widths, so that the next run starts
  // where this one ends.
  if (mask & 0x100000) ReadU32(stream);
  if (mask & 0x1000000) ReadU16(stream);
  if (mask & 0x2000000) ReadU16(stream);
  if (mask & 0x4000000) ReadU32(stream);
}

// ---- Shapes

TOfficeArtShape::TOfficeArtShape(TOfficeObject* owner, bool wordDefaults)
    : Owner(owner), WordDefaults(wordDefaults) {}

TOfficeArtShape::~TOfficeArtShape() = default;

// Each record is handled and then skipped to its end by the seek below, so a handler that reads
// less than the body, or nothing at all, never misaligns the next record. The length checks keep
// short bodies from being read.
void TOfficeArtShape::ReadRecords(TReadStream& stream, int64_t end) {
  TOfficeArtRecord r;
  while (stream.Position() < end && ReadOfficeArtRecord(stream, end, r)) {
    const int64_t length = r.End - r.Body;
    switch (r.RecType) {
      case OfficeArtRecord::FSPGR:
        if (length >= 16) GroupRect = ReadRect(stream);
        break;
      case OfficeArtRecord::FSP:
        if (length >= 8) {
          ShapeId = ReadU32(stream);
          Flags = ReadU32(stream);
          ShapeType = r.Instance();
        }
        break;
      case OfficeArtRecord::FOPT:
      case OfficeArtRecord::SecondaryFOPT:
      // All three property tables are read into the one Properties list.
      case OfficeArtRecord::TertiaryFOPT: ReadOfficeArtProperties(Properties, stream, r); break;
      case OfficeArtRecord::ClientTextbox:
        if (length >= 8) ReadClientTextbox(stream, r.End);
        break;
      case OfficeArtRecord::ChildAnchor:
        if (length >= 16) ChildAnchor = ReadRect(stream);
        break;
      case OfficeArtRecord::ClientAnchor:
        // PowerPoint's master units (1/576 inch) to pixels; top, left, right, bottom.
        if (length == 8 || length == 16) {
          int32_t v[4];
          for (int32_t& value : v) value = length == 8 ? ReadI16(stream) : ReadI32(stream);
          // 576 master units per inch over 96 pixels per inch is 6. For example, top 576 and left
          // 1152 give Top 96 and Left 192. The integer division truncates toward zero.
          ClientAnchor = {v[1] / 6, v[0] / 6, v[2] / 6, v[3] / 6};
        }
        break;
      case OfficeArtRecord::ClientData:
        if (length >= 8) ReadClientData(stream, r.End);
        break;
      default: break;
    }
    // This seek is the only step that advances past a record whose type is ignored.
    stream.Seek(r.End);
  }
  // Word names its text-box story by lTxid; PowerPoint's shapes carry their text themselves.
  if (Text.empty() && WordDefaults)
    if (const TOfficeArtProperty* txid = Property(OfficeArtProp::lTxid); txid && txid->Value >= 0)
      LoadTextBoxText(txid->Value);
  // A WordArt shape keeps its text in its geometry, not in a text box; a shape that has a text of
  // its own shows that one.
  if (Text.empty())
    if (const TOfficeArtProperty* gtext = Property(OfficeArtProp::gtextUNICODE))
      Text = GeometryText(gtext->ComplexData);
}

// An empty or missing text-box text leaves the shape as it is. Runs already read for the shape are
// kept in place of the story's runs.
void TOfficeArtShape::LoadTextBoxText(int32_t id) {
  if (!Owner) return;
  const std::shared_ptr<const TOfficeText> text = Owner->GetTextBoxText(id);
  if (!text || text->Text.empty()) return;
  Text = text->Text;
  if (ParagraphRuns.empty()) ParagraphRuns = text->ParagraphRuns;
  if (CharacterRuns.empty()) CharacterRuns = text->CharacterRuns;
}

void TOfficeArtShape::ReadClientTextbox(TReadStream& stream, int64_t end) {
  TOfficeArtRecord r;
  while (stream.Position() < end && ReadOfficeArtRecord(stream, end, r)) {
    switch (r.RecType) {
      case RT_OutlineTextRefAtom:
        if (r.End - r.Body >= 4) {
          // The reference both loads the owner's text and is kept in TextRefIndex.
          TextRefIndex = ReadI32(stream);
          LoadTextBoxText(TextRefIndex);
        }
        break;
      case RT_TextHeaderAtom:
        // Only the low byte of the text type is kept.
        if (r.End - r.Body >= 4) TextType = static_cast<uint8_t>(ReadU32(stream));
        break;
      case RT_TextCharsAtom:
      case RT_CString:
      // A text atom replaces any text loaded through a reference above it.
      case RT_TextBytesAtom: Text = ReadText(stream, r); break;
      case RT_StyleTextPropAtom: {
        // The style atom's runs are counted against the text read before it, so it must follow its
        // text atom. The clamp keeps the textLength + 1 used by the readers from overflowing. Both
        // halves share this record's body, paragraph runs first.
        const auto length = static_cast<int32_t>(std::min<size_t>(Text.size(), INT32_MAX - 1));
        ParagraphRuns.clear();
        CharacterRuns.clear();
        ReadParagraphRuns(stream, r.End, length);
        ReadCharacterRuns(stream, r.End, length);
        break;
      }
      case RT_MasterTextPropAtom:
        // Each master run takes six bytes, a 32-bit count then a 16-bit level. Runs from every
        // atom are appended rather than replaced.
        while (r.End - stream.Position() >= 6) {
          TMasterTextRun run;
          run.Count = ReadI32(stream);
          run.Level = ReadI16(stream);
          MasterTextRuns.push_back(run);
        }
        break;
      default: break;
    }
    stream.Seek(r.End);
  }
}

void TOfficeArtShape::ReadClientData(TReadStream& stream, int64_t end) {
  TOfficeArtRecord r;
  while (stream.Position() < end && ReadOfficeArtRecord(stream, end, r)) {
    if (r.RecType == RT_ExternalObjectRefAtom && r.End - r.Body >= 4) {
      ExObjRefId = ReadI32(stream);
    } else if (r.RecType == RT_PlaceholderAtom && r.End - r.Body >= 5) {
      // The four bytes before the placement id are skipped.
      ReadU32(stream);
      uint8_t id = 0;
      stream.Read(&id, 1);
      PlaceholderType = id;
    }
    stream.Seek(r.End);
  }
}

void TOfficeArtShape::ReadParagraphRuns(TReadStream& stream, int64_t end, int32_t textLength) {
  int64_t remaining = textLength;
  int64_t start = 1;
  // A run needs its count, level and format mask. Each run covers a character at least (the last
  // one the closing mark past the text), so a text has no more runs than characters and one: runs
  // of no characters past those would be copied with every copy of the text.
  for (int64_t runs = 0; runs <= textLength && end - stream.Position() >= 10; ++runs) {
    // A count is never larger than the text plus its closing mark. For a 10-character text with
    // counts 4 and 7, the runs start at 1 and 5, remaining falls to -1, and reading stops.
    const int64_t count = std::min<int64_t>(ReadU32(stream), int64_t{textLength} + 1);
    remaining -= count;
    const int32_t level = ReadU16(stream);
    UString prefix;
    TCSSStyleSet style;
    ReadParagraphFormat(stream, Owner, prefix, style);
    AddParagraphRun(static_cast<int32_t>(start), static_cast<int32_t>(count), style, prefix, level);
    start += count;
    // The remainder is checked only after the run is added, so even an empty text still gets its
    // one run.
    if (remaining <= 0) break;
  }
}

void TOfficeArtShape::ReadCharacterRuns(TReadStream& stream, int64_t end, int32_t textLength) {
  int64_t remaining = textLength;
  int64_t start = 1;
  // As many runs as the text has characters and one at the most, as for paragraphs.
  for (int64_t runs = 0; runs <= textLength && remaining > 0 && end - stream.Position() >= 8;
       ++runs) {
    // Ten bytes are needed for a paragraph run but only eight here: the count and the mask.
    const int64_t count = std::min<int64_t>(ReadU32(stream), int64_t{textLength} + 1);
    remaining -= count;
    TCSSStyleSet style;
    // A run with no colour field keeps 0, meaning "none". A run with no font field gets index 0,
    // not the struct's -1.
    int32_t color = 0, fontIndex = 0;
    ReadCharacterFormat(stream, style, color, fontIndex);
    AddCharacterRun(static_cast<int32_t>(start), static_cast<int32_t>(count), &style, color,
                    fontIndex);
    start += count;
  }
}

void TOfficeArtShape::AddParagraphRun(int32_t start, int32_t count, const TCSSStyleSet& style,
                                      const UString& prefix, int32_t level) {
  TOfficeTextRun run;
  run.Start = start;
  run.Count = count;
  run.Style = style;
  run.Prefix = prefix;
  run.Level = level;
  ParagraphRuns.push_back(std::move(run));
}

void TOfficeArtShape::AddCharacterRun(int32_t start, int32_t count, const TCSSStyleSet* style,
                                      int32_t color, int32_t fontIndex) {
  TOfficeTextRun run;
  run.Start = start;
  run.Count = count;
  // A null style leaves the run's style empty.
  if (style) run.Style = *style;
  run.Color = color;
  run.FontIndex = fontIndex;
  CharacterRuns.push_back(std::move(run));
}

TShapeVPositionAnchor TOfficeArtShape::VerticalAnchor() const {
  const TOfficeArtProperty* rel = Property(OfficeArtProp::posRelV);
  const TOfficeArtProperty* pos = Property(OfficeArtProp::posV);
  // A missing posV counts as 0.
  const int32_t posV = pos ? pos->Value : 0;
  // With posRelV missing, or any value other than 1, 2 or 4, the anchor is the paragraph. Relation
  // 1 maps posV 3 to the bottom margin, 0 to the page and anything else to the top margin.
  // Relation 2 maps posV 3 to the bottom margin and anything else to the page.
  switch (rel ? rel->Value : -1) {
    case 1:
      return posV == 3   ? TShapeVPositionAnchor::vaBottomMargin
             : posV == 0 ? TShapeVPositionAnchor::vaPage
                         : TShapeVPositionAnchor::vaTopMargin;
    case 2:
      return posV == 3 ? TShapeVPositionAnchor::vaBottomMargin : TShapeVPositionAnchor::vaPage;
    case 4: return TShapeVPositionAnchor::vaLine;
    default: return TShapeVPositionAnchor::vaParagraph;
  }
}

bool TOfficeArtShape::IsHidden() const {
  const TOfficeArtProperty* p = Property(OfficeArtProp::GroupShapeBooleans);
  // In the OfficeArt boolean property, each value bit counts only together with its use bit 16
  // places higher, so both must be set.
  return p && (p->Value & 0x2) && (p->Value & 0x20000);
}

bool TOfficeArtShape::IsUserDrawn() const {
  const TOfficeArtProperty* p = Property(OfficeArtProp::GroupShapeBooleans);
  // This is the same pairing of value bit and use bit, here 0x400 with 0x4000000.
  return p && (p->Value & 0x400) && (p->Value & 0x4000000);
}

uint32_t TOfficeArtShape::MasterShapeId() const {
  // The table is scanned in order, so the first hspMaster wins.
  for (const TOfficeArtProperty& p : Properties)
    if (p.Id == OfficeArtProp::hspMaster) return static_cast<uint32_t>(p.Value);
  return 0;
}

// ---- Shape trees

void ReadOfficeArtGroup(TReadStream& stream, int64_t end, TOfficeObject* owner, bool wordDefaults,
                        TOfficeArtShapes& shapes, TOfficeArtShape* parent, bool flat, int depth) {
  // The depth is checked before anything is read, so a too-deep nest throws before any of its
  // shapes are added.
  if (depth > kMaxOfficeArtGroupDepth)
    throw EHtOfficeException("The drawing is damaged: its shape groups nest too deep");
  TOfficeArtShape* group = nullptr;
  // Where the group's members go: its Children in a tree, the one list when flat.
  TOfficeArtShapes* members = &shapes;
  TOfficeArtRecord r;
  while (stream.Position() < end && ReadOfficeArtRecord(stream, end, r)) {
    if (r.RecType == OfficeArtRecord::SpContainer) {
      auto shape = std::make_unique<TOfficeArtShape>(owner, wordDefaults);
      shape->ReadRecords(stream, r.End);
      // Only the first shape that carries the group flag becomes the group; later group-flagged
      // shapes are ordinary members. Shapes read before it are added to `shapes` with the outer
      // parent.
      if (group == nullptr && shape->IsGroup()) {
        group = shape.get();
        group->Parent = parent;
        // GroupEnd records the end of this group container.
        group->GroupEnd = end;
        // The group shape itself goes into the caller's list, which is the outer group's Children
        // or the flat list, and only its members go into its own Children.
        shapes.push_back(std::move(shape));
        if (!flat) {
          group->Children = std::make_unique<TOfficeArtShapes>();
          members = group->Children.get();
        }
      } else {
        shape->Parent = group ? group : parent;
        members->push_back(std::move(shape));
      }
    } else if (r.RecType == OfficeArtRecord::SpgrContainer) {
      // A nested group's shapes go where this group's members go, with this group as their parent,
      // or the outer parent if no group shape has been seen yet.
      ReadOfficeArtGroup(stream, r.End, owner, wordDefaults, *members, group ? group : parent, flat,
                         depth + 1);
    }
    stream.Seek(r.End);
  }
}

void ReadOfficeArtDrawing(TReadStream& stream, int64_t end, TOfficeObject* owner, bool wordDefaults,
                          TOfficeArtShapes& shapes, bool flat) {
  TOfficeArtRecord r;
  while (stream.Position() < end && ReadOfficeArtRecord(stream, end, r)) {
    if (r.RecType == OfficeArtRecord::SpgrContainer) {
      // Top-level groups have no parent and start at depth 0.
      ReadOfficeArtGroup(stream, r.End, owner, wordDefaults, shapes, nullptr, flat);
    } else if (r.RecType == OfficeArtRecord::SpContainer) {
      auto shape = std::make_unique<TOfficeArtShape>(owner, wordDefaults);
      shape->ReadRecords(stream, r.End);
      // A shape outside any group, such as the background, joins the top-level list directly.
      shapes.push_back(std::move(shape));
    }
    stream.Seek(r.End);
  }
}

// The search is depth-first: each shape is checked before its Children.
TOfficeArtShape* FindShapeById(const TOfficeArtShapes& shapes, uint32_t shapeId) {
  for (const auto& shape : shapes) {
    if (shape->ShapeId == shapeId) return shape.get();
    if (shape->Children)
      if (TOfficeArtShape* found = FindShapeById(*shape->Children, shapeId)) return found;
  }
  return nullptr;
}

TOfficeArtShape* FindShapeInGroups(const TOfficeArtShapes& shapes, uint32_t shapeId) {
  // This searches only two levels deep: every top-level shape first, then the direct children of
  // each group in order.
  for (const auto& shape : shapes)
    if (shape->ShapeId == shapeId) return shape.get();
  for (const auto& shape : shapes)
    if (shape->Children)
      for (const auto& child : *shape->Children)
        if (child->ShapeId == shapeId) return child.get();
  return nullptr;
}

std::unordered_map<uint32_t, TOfficeArtShape*> IndexShapesInGroups(const TOfficeArtShapes& shapes) {
  std::unordered_map<uint32_t, TOfficeArtShape*> index;
  // emplace keeps the first entry for an id. Top-level shapes go in before any children, so
  // duplicate ids resolve just as FindShapeInGroups resolves them.
  for (const auto& shape : shapes) index.emplace(shape->ShapeId, shape.get());
  for (const auto& shape : shapes)
    if (shape->Children)
      for (const auto& child : *shape->Children) index.emplace(child->ShapeId, child.get());
  return index;
}
