// The binary workbook: a compound file whose "Workbook" stream holds the BIFF8 records of the
// workbook globals (fonts, cell formats, palette, sheet list, shared strings) and then one
// substream per sheet (cells, comments as drawing objects with their text and note records,
// the window settings).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>

#include "platform/Exceptions.h"
#include "platform/ReplaceFile.h"
#include "platform/UString.h"
#include "worker/workbook/XlsRecords.h"
#include "workspace/workbook/CompoundFileWriter.h"
#include "workspace/workbook/WorkbookWriter.h"

namespace {

using namespace xls;

// Largest record body the stream writer puts in one record; a longer body carries on in CONTINUE
// records, each again at most this long.
constexpr size_t kMaxRecordData = 8224;
constexpr size_t kMaxXlsRows = 65536;
constexpr size_t kMaxXlsColumns = 256;
// Object numbers are written as 16-bit fields and start at 1, so a sheet can number at most this
// many comment objects.
constexpr size_t kMaxXlsComments = 65535;  // object numbers of one sheet

constexpr uint16_t kDefaultCellXf = 15;
// Colour formats are numbered from here in the order their palette entry is first used, right
// after the sixteen fixed formats written in the globals.
constexpr uint16_t kFirstColorXf = 16;
// The four default fonts are numbers 0 to 3, so the first coloured font is number 5.
constexpr uint16_t kFirstColorFont = 5;  // font number 4 does not exist
constexpr uint16_t kAutomaticColor = 0x7FFF;

// Byte builder for record bodies; every multi-byte value is appended low byte first
// (little-endian), and each call returns the builder so fields chain.
class TBytes {
 public:
  std::string Data;
  TBytes& U8(uint32_t v) {
    Data += static_cast<char>(v & 0xFF);
    return *this;
  }
  TBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  TBytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  // Copies the double's bit pattern as is and writes it as two 32-bit halves, low half first.
  TBytes& F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
  }
  TBytes& Zeros(size_t n) {
    Data.append(n, '\0');
    return *this;
  }
  TBytes& Raw(const std::string& bytes) {
    Data += bytes;
    return *this;
  }
  // Characters one byte each when every one fits, else two.
  TBytes& Chars(UStringView text, bool wide) {
    // With `wide` false each unit is cut to its low byte, so callers pass false only after
    // NeedsWide has found every unit at or below 0xFF.
    for (char16_t ch : text) wide ? U16(ch) : U8(ch);
    return *this;
  }
};

bool NeedsWide(UStringView text) {
  return std::any_of(text.begin(), text.end(), [](char16_t ch) { return ch > 0xFF; });
}

// A string with a one-byte length (font and sheet names).
std::string ShortString(UStringView text) {
  const bool wide = NeedsWide(text);
  TBytes b;
  // The length is the count of UTF-16 units and is cut to one byte; the flag byte tells the reader
  // whether one or two bytes follow per character.
  b.U8(static_cast<uint32_t>(text.size())).U8(wide ? 1 : 0).Chars(text, wide);
  return b.Data;
}

// A string with a two-byte length.
std::string LongString(UStringView text) {
  const bool wide = NeedsWide(text);
  TBytes b;
  b.U16(static_cast<uint32_t>(text.size())).U8(wide ? 1 : 0).Chars(text, wide);
  return b.Data;
}

// Collects whole records (two-byte id, two-byte body length, body) into one byte string.
class TStream {
 public:
  std::string Data;
  void Record(uint16_t id, const std::string& body) {
    TBytes b;
    b.U16(id).U16(static_cast<uint32_t>(body.size()));
    Data += b.Data;
    Data += body;
  }
  // A record whose body may run past one record: the rest goes in CONTINUE records.
  void Continued(uint16_t id, const std::string& body) {
    size_t at = 0;
    // A do-while, so an empty body still yields one record with the first id.
    do {
      // Example: a 20,000-byte body goes out as 8224 bytes under `id`, then CONTINUE records of
      // 8224 and 3552 bytes.
      const size_t n = std::min(kMaxRecordData, body.size() - at);
      Record(at == 0 ? id : uint16_t{rtContinue}, body.substr(at, n));
      at += n;
    } while (at < body.size());
  }
};

// Drawing record header: version and instance, type, length.
std::string ArtHeader(uint32_t version, uint32_t instance, uint32_t type, uint32_t length) {
  TBytes b;
  b.U16(version | instance << 4).U16(type).U32(length);
  return b.Data;
}

// The comment boxes of one sheet as drawing shapes: shape numbers come in clusters of 1024, the
// group shape first.
struct TSheetDrawing {
  // Also written as the drawing's instance and into each comment's object data, so every sheet
  // with comments gets its own number.
  uint32_t Drawing = 0;       // 1-based among the sheets with comments
  uint32_t FirstCluster = 0;  // 1-based
  uint32_t Shapes = 0;        // group shape included
  // Example: with FirstCluster 1, index 0 is 1024 and index 1025 is (1 + 1) * 1024 + 1 = 2049.
  uint32_t ShapeId(uint32_t i) const { return (FirstCluster + i / 1024) * 1024 + i % 1024; }
  // Rounds up: 1025 shapes (1024 comments plus the group) take two clusters.
  uint32_t Clusters() const { return (Shapes + 1023) / 1024; }
};

struct TNoteCell {
  uint16_t Row, Column;
  // Points at the cell's own comment, or at a cut copy kept alive by the caller for as long as the
  // notes are used.
  const UString* Text;
};

constexpr uint32_t kCommentProperties[][2] = {
    {0x0080, 0},          {0x00BF, 0x00080008}, {0x0181, 0x08000050}, {0x0183, 0x08000050},
    {0x01BF, 0x00100010}, {0x023F, 0x00030003}, {0x03BF, 0x00020002}};
constexpr uint32_t kCommentPropertyCount = std::size(kCommentProperties);
// A comment's shape container: shape, properties, anchor, client data and text box.
constexpr uint32_t kCommentShapeLength = 16 + (8 + 6 * kCommentPropertyCount) + 26 + 8 + 8;
// Group shape container: its group coordinates record (8 + 16) and its shape record (16).
constexpr uint32_t kGroupShapeLength = (8 + 16) + 16;

std::string CommentShape(const TSheetDrawing& drawing, uint32_t index, const TNoteCell& note) {
  TBytes b;
  b.Raw(ArtHeader(0xF, 0, 0xF004, kCommentShapeLength));
  // The shape number comes from the sheet's clusters; `index` is the comment's object number, so
  // shape 0 stays with the group.
  b.Raw(ArtHeader(2, 202, 0xF00A, 8)).U32(drawing.ShapeId(index)).U32(0x0A00);
  b.Raw(ArtHeader(3, kCommentPropertyCount, 0xF00B, 6 * kCommentPropertyCount));
  for (const auto& p : kCommentProperties) b.U16(p[0]).U32(p[1]);
  // The box is anchored one column right of the cell and one row above it, spanning 2 columns and
  // 4 rows, clamped to the sheet. Example: cell B5 (column 1, row 4) gives columns 2 to 4 and rows
  // 3 to 7.
  const uint32_t left = std::min<uint32_t>(note.Column + 1u, 255u);
  const uint32_t top = note.Row > 0 ? note.Row - 1u : 0u;
  b.Raw(ArtHeader(0, 0, 0xF010, 18))
      .U16(3)
      .U16(left)
      .U16(0)
      .U16(top)
      .U16(0)
      .U16(std::min<uint32_t>(left + 2, 255u))
      .U16(0)
      .U16(std::min<uint32_t>(top + 4, 65535u))
      .U16(0);
  b.Raw(ArtHeader(0, 0, 0xF011, 0));
  return b.Data;
}

void WriteComments(TStream& s, const TSheetDrawing& drawing, const std::vector<TNoteCell>& notes) {
  // Byte length of the shape group: the group shape, one more header, and one container per
  // comment. Every length written here must match the bytes actually emitted across the MSODRAWING
  // records.
  const uint32_t spgrLength =
      kGroupShapeLength + 8 + static_cast<uint32_t>(notes.size()) * (8 + kCommentShapeLength);
  TBytes head;
  head.Raw(ArtHeader(0xF, 0, 0xF002, 16 + 8 + spgrLength));
  head.Raw(ArtHeader(0, drawing.Drawing, 0xF008, 8))
      .U32(drawing.Shapes)
      .U32(drawing.ShapeId(drawing.Shapes - 1));
  head.Raw(ArtHeader(0xF, 0, 0xF003, spgrLength));
  head.Raw(ArtHeader(0xF, 0, 0xF004, kGroupShapeLength));
  head.Raw(ArtHeader(1, 0, 0xF009, 16)).Zeros(16);
  head.Raw(ArtHeader(2, 0, 0xF00A, 8)).U32(drawing.ShapeId(0)).U32(0x0005);
  // Each comment goes out as a run of records: its shape, OBJ, client text box, TXO with its text
  // and format runs.
  for (size_t i = 0; i < notes.size(); ++i) {
    const uint32_t object = static_cast<uint32_t>(i + 1);
    std::string shape = CommentShape(drawing, object, notes[i]);
    // The drawing container and group headers ride in the first comment's record only.
    if (i == 0) shape = head.Data + shape;
    s.Record(rtMsoDrawing, shape);
    TBytes obj;
    // Object data; the object number here is the one the comment's NOTE record names later, so
    // both must come from the same i + 1.
    obj.U16(0x15).U16(0x12).U16(0x19).U16(object).U16(0x4011).Zeros(12);
    obj.U16(0x0D).U16(0x16).U32(object).U32(drawing.Drawing).Zeros(8).U16(0).U32(0);
    obj.U32(0);
    s.Record(rtObj, obj.Data);
    s.Record(rtMsoDrawing, ArtHeader(0, 0, 0xF00D, 0));
    const UString& text = *notes[i].Text;
    TBytes txo;
    // The TXO record gives the text length, here in UTF-16 units; the characters follow only in
    // CONTINUE records.
    txo.U16(0x0212).U16(0).Zeros(6).U16(static_cast<uint32_t>(text.size())).U16(16).U16(0).U16(0);
    s.Record(rtTxo, txo.Data);
    // The text, each CONTINUE record starting with its own width flag; then the format runs.
    const bool wide = NeedsWide(text);
    // One byte of each record goes to the width flag. Example: wide text takes (8224 - 1) / 2 =
    // 4111 units per record.
    const size_t perRecord = (kMaxRecordData - 1) / (wide ? 2 : 1);
    for (size_t at = 0; at < text.size(); at += perRecord) {
      TBytes part;
      part.U8(wide ? 1 : 0).Chars(UStringView(text).substr(at, perRecord), wide);
      s.Record(rtContinue, part.Data);
    }
    TBytes runs;
    runs.U16(0).U16(0).U32(0).U16(static_cast<uint32_t>(text.size())).U16(0).U32(0);
    s.Record(rtContinue, runs.Data);
  }
  // NOTE records come after every drawing object of the sheet, each tying a cell to its object
  // number.
  for (size_t i = 0; i < notes.size(); ++i) {
    TBytes note;
    note.U16(notes[i].Row).U16(notes[i].Column).U16(0).U16(static_cast<uint32_t>(i + 1));
    note.Raw(LongString(u"Quorlin")).U8(0);
    s.Record(rtNote, note.Data);
  }
}

// Shared strings in order of first use; EXTSST points at every bucket's first string.
class TSharedStrings {
 public:
  uint32_t Index(UStringView text) {
    ++total_;
    // Duplicate texts share one index. The vector keeps pointers to the map's keys, which stay
    // valid as the map grows because its nodes never move.
    auto [it, added] = index_.try_emplace(UString(text), static_cast<uint32_t>(strings_.size()));
    if (added) strings_.push_back(&it->first);
    return it->second;
  }

  void Write(TStream& s) const {
    // Strings per bucket, at least 8. Example: 2000 strings give 2000 / 128 + 1 = 16.
    const size_t perBucket = std::max<size_t>(8, strings_.size() / 128 + 1);
    TBytes extsst;
    extsst.U16(static_cast<uint32_t>(perBucket));
    TBytes rec;
    // The SST header counts every lookup (`total_`) and then the distinct strings.
    rec.U32(total_).U32(static_cast<uint32_t>(strings_.size()));
    uint16_t id = rtSst;
    // Writes the pending record, then switches to CONTINUE for whatever follows.
    auto flush = [&] {
      s.Record(id, rec.Data);
      rec.Data.clear();
      id = rtContinue;
    };
    for (size_t i = 0; i < strings_.size(); ++i) {
      const UString& text = *strings_[i];
      const bool wide = NeedsWide(text);
      const size_t unit = wide ? 2 : 1;
      // The length and flags stay with the string's first character.
      if (rec.Data.size() + 3 + unit > kMaxRecordData) flush();
      // Each bucket's entry gives the string's absolute stream offset (past the pending record's
      // 4-byte header) and its offset within that record. This holds only while `s` is the start
      // of the final stream.
      if (i % perBucket == 0)
        extsst.U32(static_cast<uint32_t>(s.Data.size() + 4 + rec.Data.size()))
            .U16(static_cast<uint32_t>(4 + rec.Data.size()))
            .U16(0);
      rec.U16(static_cast<uint32_t>(text.size())).U8(wide ? 1 : 0);
      size_t at = 0;
      for (;;) {
        // The text fills what room is left, whole characters only, so a wide character never
        // splits across records.
        const size_t room = (kMaxRecordData - rec.Data.size()) / unit;
        const size_t n = std::min(room, text.size() - at);
        rec.Chars(UStringView(text).substr(at, n), wide);
        at += n;
        if (at == text.size()) break;
        flush();
        // A string carried into a CONTINUE record starts it with a fresh width flag, without the
        // length.
        rec.U8(wide ? 1 : 0);
      }
    }
    // The last flush also writes the SST record when there are no strings, with counts of zero.
    flush();
    s.Record(rtExtSst, extsst.Data);
  }

 private:
  // Text to its index, in first-use order.
  std::unordered_map<UString, uint32_t> index_;
  std::vector<const UString*> strings_;
  // Number of cell references to shared strings, duplicates included.
  uint32_t total_ = 0;
};

// Font colours map to palette entries: an entry of the same colour, else one given over to it
// (from the end of the palette), else the nearest once every entry is taken.
class TPalette {
 public:
  TPalette() { std::copy(std::begin(kDefaultPalette), std::end(kDefaultPalette), colors_); }

  // Returns the palette index (entry + 8), and the same index for any later request of that RGB,
  // whatever the alpha byte.
  uint16_t EntryFor(uint32_t argb) {
    const uint32_t rgb = argb & 0xFFFFFF;
    if (auto found = chosen_.find(rgb); found != chosen_.end()) return found->second;
    int entry = -1;
    // An entry that was given over keeps its new colour only for the colour it was chosen for, so
    // default entries are matched only while not replaced.
    for (int i = 0; i < 56 && entry < 0; ++i)
      if (colors_[i] == rgb && !Replaced(i)) entry = i;
    if (entry < 0 && replaced_ < 56) {
      // Entries are taken from 55 down: the first new colour gets entry 55, index 63.
      entry = 55 - replaced_++;
      colors_[entry] = rgb;
    }
    // Once all 56 entries are given over, the colour shares the closest one already in the
    // palette.
    if (entry < 0) entry = Nearest(rgb);
    const uint16_t index = static_cast<uint16_t>(entry + 8);
    chosen_.emplace(rgb, index);
    return index;
  }

  std::string Record() const {
    TBytes b;
    b.U16(56);
    for (uint32_t c : colors_) b.U8(c >> 16).U8(c >> 8).U8(c).U8(0);
    return b.Data;
  }

 private:
  // Example: after 2 replacements, entries 54 and 55 count as replaced.
  bool Replaced(int i) const { return i >= 56 - replaced_; }
  // Closest entry by the sum of squared differences of red, green and blue; on a tie the lower
  // entry wins.
  int Nearest(uint32_t rgb) const {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 56; ++i) {
      long d = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const long delta = long((rgb >> shift) & 0xFF) - long((colors_[i] >> shift) & 0xFF);
        d += delta * delta;
      }
      // The comma operator sets both values when a closer entry is found.
      if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = i;
    }
    return best;
  }
  uint32_t colors_[56];
  int replaced_ = 0;
  // RGB to the palette index it was given.
  std::map<uint32_t, uint16_t> chosen_;
};

std::string FontRecord(uint16_t color) {
  TBytes b;
  b.U16(200).U16(0).U16(color).U16(400).U16(0).U8(0).U8(0).U8(0).U8(0).Raw(ShortString(u"Arial"));
  return b.Data;
}

std::string XfRecord(uint16_t font, bool style) {
  TBytes b;
  b.U16(font).U16(0);
  // Style records have no parent; cell records take the Normal style's.
  b.U16(style ? 0xFFF5 : 0x0001);
  // Cell formats with a font other than 0 set one attribute flag more than those using font 0.
  b.U8(0x20).U8(0).U8(0).U8(style ? 0 : (font ? 0x08 : 0));
  b.U32(0).U32(0).U16(0x20C0);
  return b.Data;
}

// A sheet without a name is written as "Sheet" with its 1-based position.
std::string SheetName(const TSheet& sheet, size_t index) {
  return sheet.Name.empty() ? "Sheet" + std::to_string(index + 1) : Utf16ToUtf8(sheet.Name);
}

// Throws EHtOfficeException before any byte is built, naming `target` in its message.
void CheckXlsLimits(const std::string& target, const std::vector<TSheet>& sheets) {
  auto fail = [&](const std::string& what) {
    throw EHtOfficeException("Cannot write workbook \"" + target + "\": " + what);
  };
  std::vector<UString> names;
  for (size_t s = 0; s < sheets.size(); ++s) {
    const TSheet& sheet = sheets[s];
    const std::string name = SheetName(sheet, s);
    // Only an explicit name is tested for length and forbidden characters; a default name always
    // passes.
    if (sheet.Name.size() > 31 || sheet.Name.find_first_of(u"[]:*?/\\") != UString::npos)
      fail("\"" + name + "\" is not a sheet name an .xls workbook can hold");
    UString folded = Utf8ToUtf16(name);
    // Duplicates are found by folding ASCII letters to upper case only. Example: "Data" and "DATA"
    // clash, as do an unnamed second sheet and one named "sheet2".
    for (char16_t& ch : folded)
      if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - 32);
    if (std::find(names.begin(), names.end(), folded) != names.end())
      fail("two sheets are named \"" + name + "\"");
    names.push_back(folded);
    if (sheet.Rows.size() > kMaxXlsRows)
      fail("the sheet \"" + name + "\" has " + std::to_string(sheet.Rows.size()) +
           " rows, and an .xls workbook holds at most " + std::to_string(kMaxXlsRows) +
           " rows a sheet; save it as .xlsx instead");
    size_t comments = 0;
    for (size_t r = 0; r < sheet.Rows.size(); ++r) {
      // Cells past the 256th column are refused only when they hold a value, a comment or a
      // colour; empty ones are dropped when writing.
      if (sheet.Rows[r].size() > kMaxXlsColumns &&
          std::any_of(
              sheet.Rows[r].begin() + kMaxXlsColumns, sheet.Rows[r].end(), [](const TSheetCell& c) {
                return c.Kind != TSheetCellKind::Empty || !c.Comment.empty() || c.FontColor != 0;
              }))
        fail("the sheet \"" + name + "\" has more than " + std::to_string(kMaxXlsColumns) +
             " columns, the most an .xls workbook holds; save it as .xlsx instead");
      // Counts comments in every column, including ones past the column limit.
      for (const TSheetCell& cell : sheet.Rows[r]) comments += !cell.Comment.empty();
    }
    if (comments > kMaxXlsComments)
      fail("the sheet \"" + name + "\" has more than " + std::to_string(kMaxXlsComments) +
           " comments, the most an .xls sheet holds");
  }
}

}  // namespace

std::string XlsWorkbookStream(const std::vector<TSheet>& sheets) {
  // Called with an empty target, so a failure here names no file.
  CheckXlsLimits("", sheets);
  TPalette palette;
  // An ordered map, so fonts can be written in palette order while the format numbers stay in
  // first-use order.
  std::map<uint16_t, uint16_t> colorXf;  // palette entry -> cell format
  TSharedStrings strings;
  std::vector<TStream> substreams(sheets.size());
  std::vector<TSheetDrawing> drawings;
  // Drawing clusters are numbered across the whole workbook, so each sheet's shape numbers follow
  // the previous sheet's.
  uint32_t nextCluster = 1, totalShapes = 0;

  for (size_t s = 0; s < sheets.size(); ++s) {
    const TSheet& sheet = sheets[s];
    TStream& out = substreams[s];
    TBytes bof;
    bof.U16(0x0600).U16(0x0010).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x06);
    out.Record(rtBof, bof.Data);
    size_t columns = 0;
    // DIMENSIONS takes the widest row, capped at the column limit, and the row count as the first
    // row past the data.
    for (const auto& row : sheet.Rows) columns = std::max(columns, row.size());
    columns = std::min(columns, kMaxXlsColumns);
    TBytes dims;
    dims.U32(0).U32(static_cast<uint32_t>(sheet.Rows.size())).U16(0);
    dims.U16(static_cast<uint32_t>(columns)).U16(0);
    out.Record(rtDimensions, dims.Data);
    std::vector<TNoteCell> notes;
    // A deque, so adding a cut text never moves the ones that `notes` already points at.
    std::deque<UString> cutComments;  // the texts of comments cut to fit, for `notes`
    for (size_t r = 0; r < sheet.Rows.size(); ++r)
      for (size_t c = 0; c < std::min(sheet.Rows[r].size(), kMaxXlsColumns); ++c) {
        const TSheetCell& cell = sheet.Rows[r][c];
        uint16_t xf = kDefaultCellXf;
        if (cell.FontColor != 0) {
          const uint16_t entry = palette.EntryFor(cell.FontColor);
          // The first cell of a new colour takes the next format number; later cells of that entry
          // reuse it.
          xf = colorXf.emplace(entry, static_cast<uint16_t>(kFirstColorXf + colorXf.size()))
                   .first->second;
        }
        TBytes body;
        body.U16(static_cast<uint32_t>(r)).U16(static_cast<uint32_t>(c)).U16(xf);
        switch (cell.Kind) {
          case TSheetCellKind::Number: out.Record(rtNumber, body.F64(cell.Number).Data); break;
          case TSheetCellKind::Boolean:
            // A boolean is true only when its text is exactly "1".
            out.Record(rtBoolErr, body.U8(cell.Text == u"1" ? 1 : 0).U8(0).Data);
            break;
          default:
            // Empty text is not put in the shared strings; the cell may then be written blank
            // below.
            if (cell.Kind != TSheetCellKind::Empty && !cell.Text.empty()) {
              UString cut;
              const uint32_t index =
                  strings.Index(FitCellText(cell.Text, cut, TCellTextCount::Units));
              out.Record(rtLabelSst, body.U32(index).Data);
            } else if (xf != kDefaultCellXf || !cell.Comment.empty()) {
              // A blank record keeps a coloured cell's format or gives a comment its cell; a plain
              // empty cell writes nothing.
              out.Record(rtBlank, body.Data);
            }
        }
        // FitCellText's result is shorter than the comment only when it was cut, and then it lives
        // in `cut`, which is moved into `cutComments`.
        if (!cell.Comment.empty()) {
          const UString* comment = &cell.Comment;
          UString cut;
          if (FitCellText(*comment, cut, TCellTextCount::Units).size() < comment->size())
            comment = &cutComments.emplace_back(std::move(cut));
          notes.push_back({static_cast<uint16_t>(r), static_cast<uint16_t>(c), comment});
        }
      }
    if (!notes.empty()) {
      TSheetDrawing drawing;
      // Sheets with comments are numbered 1, 2, … in order; sheets without comments take no
      // number.
      drawing.Drawing = static_cast<uint32_t>(drawings.size() + 1);
      drawing.FirstCluster = nextCluster;
      drawing.Shapes = static_cast<uint32_t>(notes.size() + 1);
      nextCluster += drawing.Clusters();
      totalShapes += drawing.Shapes;
      WriteComments(out, drawing, notes);
      drawings.push_back(drawing);
    }
    TBytes window;
    // The first sheet alone gets the flags that make it selected and active.
    window.U16(s == 0 ? 0x06B6 : 0x00B6).U16(0).U16(0).U16(0x40).U16(0).U16(0).U16(0).U32(0);
    out.Record(rtWindow2, window.Data);
    out.Record(rtEof, {});
  }

  TStream globals;
  TBytes bof;
  bof.U16(0x0600).U16(0x0005).U16(0x0DBB).U16(0x07CC).U32(0).U32(0x06);
  globals.Record(rtBof, bof.Data);
  globals.Record(rtCodepage, TBytes().U16(1200).Data);
  TBytes window1;
  window1.U16(0).U16(0).U16(0x4000).U16(0x2000).U16(0x0038).U16(0).U16(0).U16(1).U16(0x0258);
  globals.Record(rtWindow1, window1.Data);
  // The four default fonts use the automatic colour; the next font then becomes number 5.
  for (int i = 0; i < 4; ++i) globals.Record(rtFont, FontRecord(kAutomaticColor));
  for (const auto& [entry, xf] : colorXf) {
    (void)xf;
    globals.Record(rtFont, FontRecord(entry));
  }
  // Formats 0 to 14 are style formats, then format 15, the default for cells.
  for (int i = 0; i < 15; ++i) globals.Record(rtXf, XfRecord(0, true));
  globals.Record(rtXf, XfRecord(0, false));
  // Fonts were written in palette order, as the formats were numbered in first-use order.
  std::vector<std::pair<uint16_t, uint16_t>> byXf;
  uint16_t font = kFirstColorFont;
  for (const auto& [entry, xf] : colorXf) byXf.emplace_back(xf, font++), (void)entry;
  std::sort(byXf.begin(), byXf.end());
  // The XF records are sorted by format number, so each one finds its font. Example: entry 63 used
  // first (format 16) and entry 10 later (format 17) give fonts 10→5 and 63→6, so format 16 uses
  // font 6.
  for (const auto& [xf, f] : byXf) globals.Record(rtXf, XfRecord(f, false)), (void)xf;
  globals.Record(rtStyle, TBytes().U16(0x8000).U8(0).U8(0xFF).Data);
  globals.Record(rtPalette, palette.Record());
  std::vector<size_t> sheetOffsetAt;
  for (size_t s = 0; s < sheets.size(); ++s) {
    // Records where each BOUNDSHEET's 4-byte substream offset lies (past its record header); the
    // zero written here is patched once the globals' length is known.
    sheetOffsetAt.push_back(globals.Data.size() + 4);
    TBytes sheet;
    sheet.U32(0).U8(0).U8(0).Raw(ShortString(Utf8ToUtf16(SheetName(sheets[s], s))));
    globals.Record(rtBoundSheet, sheet.Data);
  }
  if (!drawings.empty()) {
    TBytes dgg;
    // The drawing group lists every cluster of every sheet with the drawing number and how many of
    // the cluster's shape numbers it used.
    const uint32_t clusters = nextCluster - 1;
    dgg.Raw(ArtHeader(0, 0, 0xF006, 16 + 8 * clusters))
        .U32(nextCluster * 1024)
        .U32(clusters + 1)
        .U32(totalShapes)
        .U32(static_cast<uint32_t>(drawings.size()));
    for (const TSheetDrawing& d : drawings)
      for (uint32_t k = 0; k < d.Clusters(); ++k)
        dgg.U32(d.Drawing).U32(std::min<uint32_t>(1024, d.Shapes - k * 1024));
    TBytes container;
    container.Raw(ArtHeader(0xF, 0, 0xF000, static_cast<uint32_t>(dgg.Data.size()))).Raw(dgg.Data);
    // The drawing group may outgrow one record, so its tail goes into CONTINUE records.
    globals.Continued(rtMsoDrawingGroup, container.Data);
  }
  strings.Write(globals);
  globals.Record(rtEof, {});

  // The globals come first, so offsets recorded into them are also absolute offsets in the whole
  // stream.
  std::string stream = globals.Data;
  for (size_t s = 0; s < sheets.size(); ++s) {
    const uint32_t offset = static_cast<uint32_t>(stream.size());
    // Writes the sheet's offset low byte first into the matching BOUNDSHEET record.
    for (int i = 0; i < 4; ++i)
      stream[sheetOffsetAt[s] + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    stream += substreams[s].Data;
  }
  return stream;
}

void WriteXlsWorkbook(const std::filesystem::path& path, const std::vector<TSheet>& sheets) {
  const std::string target = path.string();
  std::string file;
  try {
    // Checked here with the path so that the limit messages name the file; the stream builder
    // checks again without it.
    CheckXlsLimits(target, sheets);
    file = CompoundFileBytes({{u"Workbook", XlsWorkbookStream(sheets)}});
  } catch (const EHtOfficeException&) {
    throw;
  } catch (const std::exception& e) {
    throw EHtOfficeException("Cannot write workbook \"" + target + "\": " + e.what());
  }
  try {
    // Nothing has touched the disk until every byte is built, so a failure above leaves an
    // existing file alone.
    WriteFileBeside(path, file);
  } catch (const EFileWrite& e) {
    // The message tells whether the temporary file could not be made or could not take the
    // target's place.
    throw EHtOfficeException("Cannot write workbook \"" + target + "\": " +
                             (e.Step == EFileWrite::TStep::Create
                                  ? "cannot create a file in its folder"
                                  : "the finished file cannot replace it"));
  }
}
