/*
 * Encodes and decodes each payload of the reader protocol: every Write appends values to a
 * TFrameWriter, and its paired Read takes them back from a TFrameReader in the same order. Reads
 * check any count against the bytes left before they reserve room, and ReadSheet also charges the
 * workbook's caps through TWorkbookUse. MemoryMadeByReading walks a payload with a scanner that
 * never raises, following the same steps as ReadLines, ReadSheet and the others, to predict the
 * heap a read will allocate. The fixed frames are built in arrays without allocating. The socket
 * helpers send and receive bytes with descriptors and credentials, and ReceiveFrame reads a length
 * and then that many bytes.
 */
#include "worker/ReaderProtocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

#include "corpus/ItemLoading.h"
#include "corpus/ListMetadata.h"
#include "corpus/PageText.h"
#include "corpus/ReaderWalks.h"
#include "corpus/SiteMapParse.h"
#include "worker/workbook/WorkbookReader.h"

namespace reader_protocol {

void WriteLoadOptions(TFrameWriter& frame, const TLoadOptions& options) {
  frame.U8(static_cast<uint8_t>(options.Encoding))
      .Bool(options.RemovePdfHeadersFooters)
      .Bool(options.LimitPdfPages)
      .Text(options.PdfPageRange)
      .Bool(options.ThroughMarkup);
}

TLoadOptions ReadLoadOptions(TFrameReader& frame) {
  TLoadOptions options;
  const uint8_t encoding = frame.U8();
  // Any encoding byte past Ansi's is refused, so only values up to Ansi's are cast to the enum.
  if (encoding > static_cast<uint8_t>(TInputEncoding::Ansi)) throw EProtocol("unknown encoding");
  options.Encoding = static_cast<TInputEncoding>(encoding);
  options.RemovePdfHeadersFooters = frame.Bool();
  options.LimitPdfPages = frame.Bool();
  options.PdfPageRange = frame.Text();
  options.ThroughMarkup = frame.Bool();
  return options;
}

void WritePdfOptions(TFrameWriter& frame, const TPdfWalkOptions& options) {
  frame.Bool(options.RemoveHeadersFooters)
      .Bool(options.LimitPages)
      .I64(options.Pages.First)
      .I64(options.Pages.Last)
      .U8(static_cast<uint8_t>(options.Joining));
}

TPdfWalkOptions ReadPdfOptions(TFrameReader& frame) {
  TPdfWalkOptions options;
  options.RemoveHeadersFooters = frame.Bool();
  options.LimitPages = frame.Bool();
  // The page bounds go as two signed 64-bit numbers, in the order WritePdfOptions writes them.
  options.Pages.First = frame.I64();
  options.Pages.Last = frame.I64();
  options.Joining = static_cast<TPdfRunJoining>(frame.U8());
  return options;
}

void WriteGivenFile(TFrameWriter& frame, const TGivenFileName& file) {
  // The path goes as its native byte string and the open error as 32 bits; ReadGivenFile casts the
  // error back to int.
  frame.Bytes(file.Path.native()).U32(static_cast<uint32_t>(file.OpenError));
}

TGivenFileName ReadGivenFile(TFrameReader& frame) {
  TGivenFileName file;
  // The bytes are copied out of the frame, so the path outlives the frame's buffer.
  file.Path = std::string(frame.Bytes());
  file.OpenError = static_cast<int>(frame.U32());
  return file;
}

void WriteLoadRequest(TFrameWriter& frame, const TGivenFileName& file,
                      const TLoadOptions& options) {
  // The given file comes first and the options after it, the order ReadLoadRequest reads them in.
  WriteGivenFile(frame, file);
  WriteLoadOptions(frame, options);
}

TLoadRequest ReadLoadRequest(TFrameReader& frame) {
  TLoadRequest request;
  request.File = ReadGivenFile(frame);
  request.Options = ReadLoadOptions(frame);
  return request;
}

namespace {

// Both helpers reinterpret the same bytes as the other view type; nothing is copied.
std::string_view BytesOf(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const uint8_t> SpanOf(std::string_view bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

void WritePdfRequest(TFrameWriter& frame, std::span<const uint8_t> bytes,
                     const TPdfWalkOptions& options) {
  frame.Bytes(BytesOf(bytes));
  WritePdfOptions(frame, options);
}

TPdfRequest ReadPdfRequest(TFrameReader& frame) {
  TPdfRequest request;
  // The span points into the payload TFrameReader was given, so it is valid only while that
  // frame's string lives and is unchanged.
  request.Bytes = SpanOf(frame.Bytes());
  request.Options = ReadPdfOptions(frame);
  return request;
}

void WritePageRequest(TFrameWriter& frame, UStringView html, UStringView domain,
                      const TWebSkipKeys& blocked, int64_t maxChars) {
  // The count of blocked keys goes before the keys, so the reader knows how many texts to take.
  frame.Text(html).Text(domain).U32(static_cast<uint32_t>(blocked.size()));
  for (const UString& key : blocked) frame.Text(key);
  frame.I64(maxChars);
}

TPageRequest ReadPageRequest(TFrameReader& frame) {
  TPageRequest request;
  request.Html = frame.Text();
  request.Domain = frame.Text();
  // The count is not checked against the bytes left, but no room is reserved from it: a count too
  // large makes Text raise once the payload runs out.
  for (uint32_t count = frame.U32(); count > 0; --count) request.Blocked.insert(frame.Text());
  request.MaxChars = frame.I64();
  return request;
}

void WriteSitemapRequest(TFrameWriter& frame, std::span<const uint8_t> bytes) {
  frame.Bytes(BytesOf(bytes));
}

std::string_view ReadSitemapRequest(TFrameReader& frame) { return frame.Bytes(); }

// A zero count is written as the first value, at offset 0 of the values, so it must be written
// before any line; EndLines overwrites it once the lines are counted.
void StartLines(TFrameWriter& frame) { frame.U32(0); }

void AddLine(TFrameWriter& frame, UStringView line) { frame.Text(line); }

// U32At(0) writes at byte 5 of the frame, past the 4-byte length and the kind byte, which is where
// StartLines put the count.
void EndLines(TFrameWriter& frame, uint32_t count) { frame.U32At(0, count); }

void ReadLines(TFrameReader& frame, std::vector<UString>& lines) {
  const uint32_t count = frame.U32();
  // Every line takes at least its length's four bytes.
  if (count > frame.Left() / 4) throw EProtocol("a frame names more lines than it holds");
  // Room is reserved only when the lines will not fit. It is the larger of the total needed and
  // twice the current size, so the vector grows by doubling: 100 held plus 30 gives 200, while 100
  // held plus 300 gives exactly 400.
  const size_t needed = lines.size() + count;
  if (needed > lines.capacity()) lines.reserve(std::max(needed, 2 * lines.size()));
  for (uint32_t i = 0; i < count; ++i) lines.push_back(frame.Text());
}

void WriteLoadResult(TFrameWriter& frame, const TLoadResult& result) {
  // The field order must match ReadLoadResult's.
  frame.Bool(result.Ok)
      .Bool(result.LinesTaken)
      .Text(result.BaseName)
      .Text(result.Message)
      .Text(result.Notice)
      .Text(result.Reason)
      .Bool(result.NoText);
}

// The result is filled in place rather than returned, so that the lines appended to it from
// earlier Lines frames are kept.
void ReadLoadResult(TFrameReader& frame, TLoadResult& result) {
  result.Ok = frame.Bool();
  result.LinesTaken = frame.Bool();
  result.BaseName = frame.Text();
  result.Message = frame.Text();
  result.Notice = frame.Text();
  result.Reason = frame.Text();
  result.NoText = frame.Bool();
}

void WriteMetadata(TFrameWriter& frame, const TListMetadata& cells) {
  frame.Text(cells.Text).Text(cells.Producer);
}

TListMetadata ReadMetadata(TFrameReader& frame) {
  TListMetadata cells;
  cells.Text = frame.Text();
  cells.Producer = frame.Text();
  return cells;
}

void WritePageResult(TFrameWriter& frame, const TPageText& text) {
  frame.Text(text.TextMetadata).Text(text.ProducerMetadata).Text(text.Notice);
}

void ReadPageResult(TFrameReader& frame, TPageText& text) {
  text.TextMetadata = frame.Text();
  text.ProducerMetadata = frame.Text();
  text.Notice = frame.Text();
}

void WriteSheet(TFrameWriter& frame, const TSheet& sheet) {
  // The sheet's distinct strings first (index 0 stands for an empty text), then the cells.
  std::unordered_map<const UString*, uint32_t> index;
  std::vector<const UString*> texts;
  // Entries are keyed by the string's address, not its contents. Cells that share one string write
  // a single entry, while equal texts held in separate strings each get their own. With cells A
  // and B sharing s and C holding an equal t, texts is [s, t], A and B write 1 and C writes 2.
  for (const auto& row : sheet.Rows)
    for (const TSheetCell& cell : row)
      if (!cell.Text.Str().empty() && index.emplace(&cell.Text.Str(), texts.size() + 1).second)
        texts.push_back(&cell.Text.Str());
  frame.Text(sheet.Name).U32(static_cast<uint32_t>(texts.size()));
  for (const UString* text : texts) frame.Text(*text);
  frame.U32(static_cast<uint32_t>(sheet.Rows.size()));
  for (const auto& row : sheet.Rows) {
    frame.U32(static_cast<uint32_t>(row.size()));
    for (const TSheetCell& cell : row) {
      int64_t number;
      // The number's 8 bytes go as they are and ReadSheet copies them back the same way, so no
      // value is converted.
      std::memcpy(&number, &cell.Number, sizeof number);
      // Each cell takes a kind byte, a 4-byte text index, 8 number bytes, the note (4 bytes plus
      // its units) and a 4-byte colour, which is the least kCellBytes assumes.
      frame.U8(static_cast<uint8_t>(cell.Kind))
          .U32(cell.Text.Str().empty() ? 0 : index.at(&cell.Text.Str()))
          .I64(number)
          .Text(cell.Comment)
          .U32(cell.FontColor);
    }
  }
}

namespace {

// The least a cell takes of a Sheet frame: its kind, text, number, note's length and colour.
constexpr size_t kCellBytes = 1 + 4 + 8 + 4 + 4;
// The longest text a number or boolean cell has (a number in its shortest exact form is at most
// 24 characters): the workbook reader does not count these texts against its text cap.
constexpr size_t kMaxValueUnits = 32;

// A sheet's table of texts, as ReadSheet holds it while it reads the cells.
struct TTableText {
  // The shared pointer lets every cell naming this entry share one string, as they did when
  // written.
  std::shared_ptr<const UString> Text;
  bool Counted = false;  // against the workbook's text cap
};

// Comparing `more` against `cap - used` cannot overflow while used stays at most cap, which Use
// keeps. With used 90 and cap 100, more 20 raises and leaves used unchanged.
void Use(size_t& used, size_t more, size_t cap, const char* past) {
  if (more > cap - used) throw EProtocol(past);
  used += more;
}

}  // namespace

TSheet ReadSheet(TFrameReader& frame, TWorkbookUse& used) {
  constexpr char kTooManyCells[] = "a workbook of more cells than a workbook may have";
  constexpr char kTooMuchText[] = "a workbook of more text than a workbook may have";
  TSheet sheet;
  sheet.Name = frame.Text();
  // The table holds the texts the cells name, none empty (index 0 stands for an empty text).
  const uint32_t count = frame.U32();
  // Each table text takes at least its 4-byte length and one 2-byte unit, since empty ones are
  // refused, so 60 bytes left allow at most 10 texts before anything is reserved.
  if (count > frame.Left() / (4 + sizeof(char16_t)))
    throw EProtocol("a sheet names more texts than its frame holds");
  std::vector<TTableText> texts;
  texts.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    UString text = frame.Text();
    // An empty entry is refused because index 0 already stands for an empty text.
    if (text.empty()) throw EProtocol("an empty text in a sheet's table");
    texts.push_back({std::make_shared<const UString>(std::move(text))});
  }
  const uint32_t rows = frame.U32();
  if (rows > static_cast<uint32_t>(kMaxSheetRows)) throw EProtocol("a sheet of too many rows");
  if (rows > frame.Left() / 4) throw EProtocol("a sheet names more rows than its frame holds");
  // Each row is charged as a cell against the workbook cap, as the workbook reader counts it.
  Use(used.Cells, rows, kMaxWorkbookCells, kTooManyCells);
  sheet.Rows.reserve(rows);
  for (uint32_t r = 0; r < rows; ++r) {
    auto& row = sheet.Rows.emplace_back();
    const uint32_t cells = frame.U32();
    if (cells > static_cast<uint32_t>(kMaxSheetColumns))
      throw EProtocol("a row of too many columns");
    // A cell takes at least kCellBytes (21) of the frame, so this bounds `cells` before the row
    // reserves room.
    if (cells > frame.Left() / kCellBytes)
      throw EProtocol("a row names more cells than its frame holds");
    Use(used.Cells, cells, kMaxWorkbookCells, kTooManyCells);
    row.reserve(cells);
    for (uint32_t c = 0; c < cells; ++c) {
      TSheetCell cell;
      const uint8_t kind = frame.U8();
      if (kind > static_cast<uint8_t>(TSheetCellKind::Error)) throw EProtocol("unknown cell kind");
      cell.Kind = static_cast<TSheetCellKind>(kind);
      const uint32_t text = frame.U32();
      // Indexes run from 0, meaning empty, to the table's size, meaning its last entry.
      if (text > texts.size()) throw EProtocol("a cell names no text of its sheet");
      if (text > 0) {
        TTableText& named = texts[text - 1];
        // The text of a number or boolean cell is not charged, but it must be short. Any other
        // kind charges an entry's length once, on its first use, so a text shared by many cells
        // counts once.
        if (cell.Kind == TSheetCellKind::Number || cell.Kind == TSheetCellKind::Boolean) {
          if (named.Text->size() > kMaxValueUnits) throw EProtocol("a value of a long text");
        } else if (!named.Counted) {
          Use(used.TextChars, named.Text->size(), kMaxWorkbookTextChars, kTooMuchText);
          named.Counted = true;
        }
        cell.Text = TCellText(named.Text);
      }
      const int64_t number = frame.I64();
      std::memcpy(&cell.Number, &number, sizeof number);
      cell.Comment = frame.Text();
      // Unlike table texts, each cell's note is charged in full every time.
      Use(used.TextChars, cell.Comment.size(), kMaxWorkbookTextChars, kTooMuchText);
      cell.FontColor = frame.U32();
      row.push_back(std::move(cell));
    }
  }
  return sheet;
}

void WriteFailure(TFrameWriter& frame, UStringView message) { frame.Text(message); }

UString ReadFailure(TFrameReader& frame) { return frame.Text(); }

std::vector<UString> WriteSitemapAnswer(TFrameWriter& frame, TSitemapLocs&& locs) {
  // The page addresses become the lines, and their count is written first so the reader can split
  // them. The site-map addresses are appended after them, and the caller sends the returned lines
  // in Lines frames before this frame.
  std::vector<UString> lines = std::move(locs.Urls);
  frame.U32(static_cast<uint32_t>(lines.size()))
      .Bytes(locs.Error)
      .I64(static_cast<int64_t>(locs.LongAddresses));
  lines.insert(lines.end(), std::make_move_iterator(locs.Sitemaps.begin()),
               std::make_move_iterator(locs.Sitemaps.end()));
  return lines;
}

TSitemapLocs ReadSitemapAnswer(TFrameReader& frame, std::vector<UString>&& lines) {
  const uint32_t urls = frame.U32();
  // There cannot be more page addresses than lines received, or the split below would run past the
  // end.
  if (urls > lines.size()) throw EProtocol("more page addresses than lines");
  TSitemapLocs locs;
  locs.Error = std::string(frame.Bytes());
  const int64_t longAddresses = frame.I64();
  // A negative count is refused before it is converted to size_t.
  if (longAddresses < 0) throw EProtocol("a negative count");
  locs.LongAddresses = static_cast<size_t>(longAddresses);
  // The lines after the first `urls` are moved to Sitemaps, and the resize then keeps only the
  // page addresses.
  locs.Sitemaps.assign(std::make_move_iterator(lines.begin() + urls),
                       std::make_move_iterator(lines.end()));
  lines.resize(urls);
  // The page addresses give back the room the site-map addresses took, and what the lines'
  // growth left unused: the two vectors hold no more than the lines did.
  lines.shrink_to_fit();
  locs.Urls = std::move(lines);
  return locs;
}

void WriteFontRequest(TFrameWriter& frame, UStringView family) { frame.Text(family); }

UString ReadFontRequest(TFrameReader& frame) { return frame.Text(); }

void WriteFont(TFrameWriter& frame, const std::optional<std::vector<uint8_t>>& font) {
  // The presence flag goes first, and the bytes only when there is a font; ReadFont reads the
  // bytes only when the flag is set.
  frame.Bool(font.has_value());
  if (font) frame.Bytes({reinterpret_cast<const char*>(font->data()), font->size()});
}

std::optional<std::vector<uint8_t>> ReadFont(TFrameReader& frame) {
  if (!frame.Bool()) return std::nullopt;
  const std::string_view bytes = frame.Bytes();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

namespace {

// What the allocator gives a block of `size` bytes: its size rounded up to 16, and 16 bytes of
// its own.
int64_t BlockBytes(size_t size) { return static_cast<int64_t>((size + 15) / 16 * 16 + 16); }

// What a text of `units` read from a frame allocates: none when it is held in place.
int64_t TextBytes(size_t units) {
  // The capacity of an empty UString is the room it holds in place. It is measured once, and texts
  // no longer than it allocate nothing.
  static const size_t inPlace = UString().capacity();
  // A 100-unit text allocates 101 units with its terminator, which is 202 bytes: rounded up to
  // 208, plus 16, gives 224.
  return units <= inPlace ? 0 : BlockBytes((units + 1) * sizeof(char16_t));
}

int64_t StringBytes(size_t size) {
  static const size_t inPlace = std::string().capacity();
  // The extra byte is the terminator a std::string keeps.
  return size <= inPlace ? 0 : BlockBytes(size + 1);
}

// A vector's slot in a vector that grows by doubling: up to twice the slot, and the block.
int64_t GrownSlots(size_t slot, size_t count) {
  // For 10 slots of 32 bytes this gives 2 × 320 + BlockBytes(0) = 656, BlockBytes(0) being 16.
  return count == 0 ? 0 : 2 * static_cast<int64_t>(slot * count) + BlockBytes(0);
}

// What a shared string takes besides its text: the string and the counts beside it.
constexpr size_t kSharedTextBytes = sizeof(UString) + 2 * sizeof(void*);

// The values of a payload in order, as TFrameReader reads them, but never raising: a value past
// the end answers false. Reading the length of a text or byte string takes its content too.
class TPayloadScan {
 public:
  explicit TPayloadScan(std::string_view payload) : rest_(payload) {}
  size_t Left() const { return rest_.size(); }
  bool Skip(size_t size) {
    if (size > rest_.size()) return false;
    rest_.remove_prefix(size);
    return true;
  }
  bool U8(uint8_t& value) {
    if (rest_.empty()) return false;
    value = static_cast<uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return true;
  }
  bool U32(uint32_t& value) {
    if (rest_.size() < sizeof value) return false;
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_.remove_prefix(sizeof value);
    return true;
  }
  bool Text(uint32_t& units) {
    // Units are checked against the bytes left before they are multiplied, so the product cannot
    // run past the payload or wrap.
    return U32(units) && units <= rest_.size() / sizeof(char16_t) &&
           Skip(size_t{units} * sizeof(char16_t));
  }
  bool Bytes(uint32_t& size) { return U32(size) && Skip(size); }

 private:
  std::string_view rest_;
};

// The texts of a payload of `count` texts in a row, from `scan`.
int64_t TextsBytes(TPayloadScan& scan, int count) {
  int64_t made = 0;
  uint32_t units;
  // The walk stops at the first text that cannot be read and reports what came before it.
  for (int i = 0; i < count && scan.Text(units); ++i) made += TextBytes(units);
  return made;
}

int64_t LinesBytes(TPayloadScan& scan) {
  uint32_t count;
  // This is the bound ReadLines applies; past it ReadLines raises before it reserves anything, so
  // nothing is counted.
  if (!scan.U32(count) || count > scan.Left() / 4) return 0;
  int64_t made = GrownSlots(sizeof(UString), count);
  uint32_t units;
  for (uint32_t i = 0; i < count && scan.Text(units); ++i) made += TextBytes(units);
  return made;
}

// As ReadSheet reads it, each vector given room for the count it reads when the frame can hold
// that many.
int64_t SheetBytes(TPayloadScan& scan) {
  // The sheet's own slot is charged in the answer's vector of sheets, which grows by doubling.
  int64_t made = GrownSlots(sizeof(TSheet), 1);
  uint32_t units, count;
  if (!scan.Text(units)) return made;
  made += TextBytes(units);
  // This is the bound ReadSheet applies before it reserves the table.
  if (!scan.U32(count) || count > scan.Left() / (4 + sizeof(char16_t))) return made;
  made += BlockBytes(count * sizeof(TTableText));
  for (uint32_t i = 0; i < count; ++i) {
    if (!scan.Text(units)) return made;
    // Each make_shared takes one block for the string and its counts, plus the text's own block
    // when it is not held in place.
    made += BlockBytes(kSharedTextBytes) + TextBytes(units);
  }
  uint32_t rows;
  if (!scan.U32(rows) || rows > scan.Left() / 4) return made;
  made += BlockBytes(rows * sizeof(std::vector<TSheetCell>));
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t cells;
    if (!scan.U32(cells) || cells > scan.Left() / kCellBytes) return made;
    // A row of no cells reserves nothing, so no block is charged for it.
    if (cells > 0) made += BlockBytes(cells * sizeof(TSheetCell));
    for (uint32_t c = 0; c < cells; ++c) {
      // The kind, text index and number are skipped, then the note is read, then the colour is
      // skipped, following the cell layout WriteSheet writes.
      if (!scan.Skip(1 + 4 + 8) || !scan.Text(units) || !scan.Skip(4)) return made;
      made += TextBytes(units);
    }
  }
  return made;
}

}  // namespace

int64_t MemoryMadeByReading(TFrame kind, std::string_view payload) {
  TPayloadScan scan(payload);
  switch (kind) {
    case TFrame::Lines: return LinesBytes(scan);
    // A LoadResult payload is two flag bytes and then four texts.
    case TFrame::LoadResult: return scan.Skip(2) ? TextsBytes(scan, 4) : 0;
    case TFrame::Metadata: return TextsBytes(scan, 2);
    case TFrame::PageResult: return TextsBytes(scan, 3);
    case TFrame::Sheet: return SheetBytes(scan);
    case TFrame::Failure:
    case TFrame::FontRequest: return TextsBytes(scan, 1);
    case TFrame::SitemapResult: {
      // The lines split in two vectors, each a block of its own.
      const int64_t split = 2 * BlockBytes(0);
      uint32_t size;
      // The 4-byte count of page addresses is skipped, and only the error becomes a std::string.
      return split + (scan.Skip(4) && scan.Bytes(size) ? StringBytes(size) : 0);
    }
    case TFrame::Font: {
      uint8_t found;
      uint32_t size;
      // A vector is allocated only when the font was found and its bytes are not empty.
      return scan.U8(found) && found != 0 && scan.Bytes(size) && size > 0 ? BlockBytes(size) : 0;
    }
    // Any other kind reports nothing, however long its payload.
    default: return 0;
  }
}

namespace {

// A frame of `Length` bytes of `kind`, its payload zero.
template <uint32_t Length>
TFixedFrame<Length> FixedFrame(TFrame kind) {
  TFixedFrame<Length> frame{};
  const uint32_t length = Length;
  // The length goes first, the kind at byte 4, and the remaining bytes stay zero from the value
  // initialisation.
  std::memcpy(frame.data(), &length, 4);
  frame[4] = static_cast<char>(kind);
  return frame;
}

// Whether `frame` is one of `kind` whose length is its size.
template <size_t Size>
bool IsFixedFrame(const std::array<char, Size>& frame, TFrame kind) {
  uint32_t length;
  std::memcpy(&length, frame.data(), 4);
  // A frame whose length does not equal its size less the 4 length bytes is refused, as is one of
  // another kind.
  return length == Size - 4 && static_cast<TFrame>(frame[4]) == kind;
}

}  // namespace

TReadyFrame WriteReady() { return FixedFrame<kReadyFrameBytes>(TFrame::Ready); }

bool ReadReady(const TReadyFrame& frame) { return IsFixedFrame(frame, TFrame::Ready); }

TForkFrame WriteFork(const TForkOrder& order) {
  TForkFrame frame = FixedFrame<2>(TFrame::Fork);
  // The flag is the only payload byte, right after the kind.
  frame[5] = order.WithDocument ? 1 : 0;
  return frame;
}

std::optional<TForkOrder> ReadFork(const TForkFrame& frame) {
  if (!IsFixedFrame(frame, TFrame::Fork)) return std::nullopt;
  // Any nonzero flag byte reads as true.
  return TForkOrder{frame[5] != 0};
}

TStartedFrame WriteStarted() { return FixedFrame<1>(TFrame::Started); }

void ReadStarted(TFrameReader& frame) {
  // Anything left after the kind makes the frame a different size, so it is refused.
  if (frame.Left() != 0) throw EProtocol("a Started frame that carries something");
}

TEndedFrame WriteEnded(const TEnded& ended) {
  // Status goes at bytes 5 to 8 and the error at 9 to 12 of the 13-byte array, copied raw, so
  // nothing is allocated.
  TEndedFrame frame = FixedFrame<9>(TFrame::Ended);
  std::memcpy(frame.data() + 5, &ended.Status, 4);
  std::memcpy(frame.data() + 9, &ended.Error, 4);
  return frame;
}

TEnded ReadEnded(TFrameReader& frame) {
  TEnded ended;
  ended.Status = static_cast<int>(frame.U32());
  ended.Error = static_cast<int>(frame.U32());
  // Any bytes after the two numbers make the frame a different size, so it is refused.
  if (frame.Left() != 0) throw EProtocol("an Ended frame longer than its numbers");
  return ended;
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. EINTR is retried, and an error or a
    // zero-byte send answers false.
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

int SendWithDescriptors(int fd, std::string_view bytes, std::span<const int> descriptors) {
  // More descriptors than the control room holds are refused, and so are empty bytes, since
  // descriptors travel with the first byte sent.
  if (descriptors.size() > kMaxPassedDescriptors || bytes.empty()) return EINVAL;
  iovec data{const_cast<char*>(bytes.data()), bytes.size()};
  // The control buffer is sized for the most descriptors allowed, but only the room for those
  // actually sent is used.
  alignas(cmsghdr) char control[CMSG_SPACE(kMaxPassedDescriptors * sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (!descriptors.empty()) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(descriptors.size() * sizeof(int));
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(descriptors.size() * sizeof(int));
    std::memcpy(CMSG_DATA(header), descriptors.data(), descriptors.size() * sizeof(int));
  }
  ssize_t sent;
  // Interrupted calls are retried; any other error's errno is returned.
  while ((sent = sendmsg(fd, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (sent < 0) return errno;
  // The descriptors went with the first byte; the rest of the bytes follow them.
  if (sent == 0 || !SendAll(fd, bytes.substr(static_cast<size_t>(sent)))) return EPIPE;
  return 0;
}

TReceived ReceiveWithDescriptors(int fd, std::span<char> into, int flags, std::span<int> kept) {
  iovec data{into.data(), into.size()};
  // Room for the credentials and for more descriptors than any frame carries, so that those
  // not expected are received, and closed, rather than cut.
  alignas(cmsghdr) char
      control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(kMaxPassedDescriptors * sizeof(int))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  TReceived received;
  // MSG_CMSG_CLOEXEC makes each received descriptor close-on-exec as soon as it arrives.
  while ((received.Bytes = recvmsg(fd, &message, flags | MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (received.Bytes < 0) return received;
  received.Cut = (message.msg_flags & MSG_CTRUNC) != 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET) continue;
    if (header->cmsg_type == SCM_CREDENTIALS && header->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred credentials;
      std::memcpy(&credentials, CMSG_DATA(header), sizeof credentials);
      received.From = credentials.pid;
    } else if (header->cmsg_type == SCM_RIGHTS) {
      // The number of descriptors is worked out from the header's length past its empty size.
      const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int descriptor;
        std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof descriptor);
        // When the control data was cut, every descriptor is closed and none is counted. Otherwise
        // those past `kept` are closed but still counted: with room for 2 and 3 arriving, two are
        // kept, one is closed and Descriptors is 3.
        if (received.Cut || received.Descriptors >= kept.size()) close(descriptor);
        else kept[received.Descriptors] = descriptor;
        if (!received.Cut) ++received.Descriptors;
      }
    }
  }
  return received;
}

namespace {

// Reads exactly `size` bytes; a descriptor that comes with them is closed.
bool ReceiveAll(int fd, char* data, size_t size) {
  while (size > 0) {
    // No room for descriptors is given, so any that arrive with these bytes are closed.
    const TReceived got = ReceiveWithDescriptors(fd, {data, size}, 0);
    // The end of the stream or an error stops the read before all bytes arrive.
    if (got.Bytes <= 0) return false;
    data += got.Bytes;
    size -= static_cast<size_t>(got.Bytes);
  }
  return true;
}

}  // namespace

bool ReceiveFrame(int fd, std::string& frame, uint32_t maxBytes) {
  uint32_t length;
  // A zero length is refused because a frame holds at least its kind byte. A length past either
  // bound is refused before any room is made.
  if (!ReceiveAll(fd, reinterpret_cast<char*>(&length), sizeof length) || length == 0 ||
      length > std::min(maxBytes, kMaxFrameBytes))
    return false;
  // A string grown in place takes twice its room when that is more than it is asked for.
  if (length > frame.capacity()) {
    // The old buffer is released first, so the old and new rooms are never held at the same time,
    // and reserve asks for exactly the frame's length.
    std::string().swap(frame);
    frame.reserve(length);
  }
  // The resize fits within the capacity already reserved, so it allocates nothing more.
  frame.resize(length);
  return ReceiveAll(fd, frame.data(), length);
}

}  // namespace reader_protocol
