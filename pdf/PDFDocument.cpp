// The PDF document and its pages. In this file: the document's budgets and the notice of what
// they cut; reading every page into a device (ReadPages) and the page markup made of it; loading;
// the cross-reference data (tables, streams, the /Prev chain); objects parsed on first use and
// object streams; rebuilding the object table by scanning the file; encryption, the information
// dictionary, the page tree and the outline; a page's size and matrix, its contents run into a
// device, and its text-only form.
#include "pdf/PDFDocument.h"

#include <algorithm>
#include <cstring>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "pdf/GlyphList.h"
#include "pdf/PDFFont.h"
#include "pdf/PDFHtmlOutput.h"
#include "pdf/PDFPageState.h"
#include "pdf/PDFProcessor.h"
#include "pdf/PDFSecurity.h"
#include "platform/Exceptions.h"
#include "platform/FastString.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"
#include "platform/WorkMeter.h"

namespace {

// Chains longer than these are taken as damage (or hostility) and end where they are.
constexpr int kMaxXRefSections = 4096;
// CollectKids stops descending at this depth, so a page tree nested deeper than 128 levels loses
// its deeper pages rather than the stack.
constexpr int kMaxPageTreeDepth = 128;
// Inherited follows at most this many /Parent links when it looks for an inherited page attribute.
constexpr int kMaxParentChain = 128;
// WalkOutline still records an entry at this level but reads none of its children.
constexpr int kMaxOutlineDepth = 64;
// GetObject refuses, returning null, once this many calls are nested, as happens when parsing one
// object resolves another, which resolves another.
constexpr int kMaxGetObjectDepth = 48;
// The largest object number accepted; it fits an int32, so negating it to mark an object-stream
// location in OffsetMap cannot overflow.
constexpr uint32_t kMaxObjectNumber = 0x7FFFFFFF;

// Decodes a PDF text string by its byte-order mark: FE FF selects UTF-16BE, EF BB BF selects
// UTF-8, and anything else is PDFDocEncoding.
UString DecodeTextBytes(const TPDFBytes& bytes) {
  UString text;
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    text.reserve((bytes.size() - 2) / 2);
    // The i + 1 < size test drops an odd trailing byte: FE FF 00 41 42 decodes to "A".
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(char16_t((bytes[i] << 8) | bytes[i + 1]));
  } else if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    // The three mark bytes are skipped and the rest is read as UTF-8.
    text = Utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3));
  } else {
    text = PDFDocEncodingMap().DecodeANSIBytes(bytes);
  }
  return text;
}

// A count as the notice names it: "20 million", or the digits when it is not whole millions.
UString CountText(int64_t count) {
  // 20'000'000 gives "20 million"; 1'500'000 gives "1500000", since it is not whole millions; 0
  // gives "0".
  if (count >= 1'000'000 && count % 1'000'000 == 0)
    return IntToStrU(count / 1'000'000) + u" million";
  return IntToStrU(count);
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// NUL counts as white space here, as it does in PDF syntax, so the rebuild scan accepts it around
// "obj" headers.
bool IsWhite(uint8_t c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0;
}

}  // namespace

// ---- Document

TPDFDocument::TPDFDocument() { Reset(); }

TPDFDocument::~TPDFDocument() = default;

// Returns every field to that of an empty document, so Load starts from nothing; the budget
// counters are per load, and Output keeps its object but loses its text.
void TPDFDocument::Reset() {
  FontCache.reset();
  Pages.clear();
  Encryption.reset();
  ObjectMap.clear();
  OffsetMap.clear();
  FreeSet.clear();
  Objects.clear();
  Tokenizer.reset();
  data_.clear();
  bytes_ = {};
  DocumentID.clear();
  Styles.Clear();
  StyleSheet.clear();
  EncryptTrailer = InfoTrailer = RootTrailer = nullptr;
  Dests = nullptr;
  destIndex_.clear();
  destKeyTexts_.clear();
  destsIndexed_ = false;
  destIndexError_ = nullptr;
  ClipCounter = 0;
  Catalog = PagesRoot = StructTreeRoot = nullptr;
  Rebuilt = false;
  encryptionReady_ = false;
  rebuiltObjectStreams_.clear();
  decoded_ = 0;
  operators_ = 0;
  textChars_ = 0;
  runs_ = 0;
  xrefStreamEntries_ = 0;
  budgetCut_ = TBudgetCut::None;
  // -1 means no budget cut has been tied to a page yet; BudgetNotice returns an empty text while
  // it stays so.
  FirstPageOverBudget = -1;
  getObjectDepth_ = 0;
  parsing_.clear();
  absent_.clear();
  expanding_.clear();
  pageIndex_.clear();
  PageMatrix = THtMatrixData::Identity();
  LastPageIndex = -1;
  TOC.clear();
  Title.clear();
  Author.clear();
  Keywords.clear();
  if (Output) Output->Clear();
}

// What one stream may still decode: the per-stream cap or what is left of the document's total,
// whichever is smaller. With a total of 100, 90 already decoded and a cap of 50, the allowance is
// 10.
size_t TPDFDocument::DecodeAllowance() const {
  // decoded_ can pass the total, because ChargeDecoded adds without a check, so the subtraction is
  // guarded to give 0 instead of wrapping.
  const size_t left = decoded_ < MaxDocumentDecodedBytes ? MaxDocumentDecodedBytes - decoded_ : 0;
  return std::min(MaxStreamBytes, left);
}

void TPDFDocument::ChargeDecoded(size_t bytes) { decoded_ += bytes; }

// True when the document's remainder, not the per-stream cap, is the tighter limit. A stream that
// reaches its allowance then means the document ran out.
bool TPDFDocument::BudgetBoundsDecoding() const {
  const size_t left = decoded_ < MaxDocumentDecodedBytes ? MaxDocumentDecodedBytes - decoded_ : 0;
  return left < MaxStreamBytes;
}

// All or nothing: a charge that would pass the limit adds none of its characters, pins the counter
// at the limit and notes the cut. With a limit of 100 and 95 used, charging 10 fails and leaves
// 100, so any later nonzero charge also fails.
bool TPDFDocument::ChargeText(size_t chars) {
  if (textChars_ + int64_t(chars) > MaxDocumentTextChars) {
    textChars_ = MaxDocumentTextChars;
    NoteBudgetCut(TBudgetCut::Text);
    return false;
  }
  textChars_ += int64_t(chars);
  return true;
}

// Each call stands for one run; at the limit the call fails without counting.
bool TPDFDocument::ChargeRun() {
  if (runs_ >= MaxDocumentRuns) {
    NoteBudgetCut(TBudgetCut::Runs);
    return false;
  }
  ++runs_;
  return true;
}

// Bytes of an already decoded stream, used again, count against the decoded budget as if decoded
// anew. A failure pins decoded_ at the total, so DecodeAllowance gives 0 from then on.
bool TPDFDocument::ChargeReuse(size_t bytes) {
  const size_t left = decoded_ < MaxDocumentDecodedBytes ? MaxDocumentDecodedBytes - decoded_ : 0;
  if (bytes > left) {
    decoded_ = MaxDocumentDecodedBytes;
    NoteBudgetCut(TBudgetCut::Decoded);
    return false;
  }
  decoded_ += bytes;
  return true;
}

const TPDFBytes* TPDFDocument::ReusedStreamBytes(TPDFStreamObject& stream) {
  // Read before DecodedBytes, so only a stream that was already decoded before this call is
  // charged here; returns null when the budget cannot cover it.
  const bool reused = stream.Decoded;
  const TPDFBytes& bytes = stream.DecodedBytes();
  if (reused && !ChargeReuse(bytes.size())) return nullptr;
  return &bytes;
}

// Builds the user's sentence from the kind of cut and the pages it affects. An operator cut at the
// document's own limit reads "more than N operators"; a smaller, per-page limit adds " on a page".
UString TPDFDocument::BudgetNotice() const {
  if (FirstPageOverBudget < 0) return {};
  UString why;
  switch (budgetCut_) {
    case TBudgetCut::Operators:
      why = u"its content runs more than " + CountText(cutLimit_) + u" operators" +
            (cutLimit_ < MaxDocumentOperators ? u" on a page" : u"");
      break;
    case TBudgetCut::Text:
      why = u"its text runs to more than " + CountText(MaxDocumentTextChars) + u" characters";
      break;
    case TBudgetCut::Runs:
      why = u"its text is split into more than " + CountText(MaxDocumentRuns) + u" runs";
      break;
    case TBudgetCut::Operands:
      why = u"its content holds an array of more than " +
            CountText(TPDFProcessor::kMaxArrayOperands) + u" elements";
      break;
    // Every other cut, the decoded-bytes one included, is worded by the document's decoded total.
    default:
      why = u"its content decodes to more than " +
            AsciiToUtf16(WholeUnitSize(MaxDocumentDecodedBytes));
      break;
  }
  // Page numbers in the notice are one-based.
  const int32_t first = FirstPageOverBudget + 1;
  // A page that ran out of its own operators loses its own text only.
  const bool onePage = budgetCut_ == TBudgetCut::Operands ||
                       (budgetCut_ == TBudgetCut::Operators && cutLimit_ < MaxDocumentOperators);
  // A document-wide cut first met on index 4 of 12 pages names "pages 5 to 12"; a per-page cut
  // names only "page 5". The max keeps last from falling below first.
  const int32_t last = onePage ? first : std::max(first, PageCount());
  // A document that lost its text before any page was found has no page to name.
  const UString pages = PageCount() == 0 ? UString(u"its text")
                        : first == last
                            ? u"the text of page " + IntToStrU(first)
                            : u"the text of pages " + IntToStrU(first) + u" to " + IntToStrU(last);
  return u"Only part of this PDF was read: " + why + u", so " + pages +
         u" is missing or incomplete.";
}

// Runs every page through the device in order. Each page is interpreted inside WriteWithinBudget;
// a page for which that returns false still gets pageDone, and then the loop ends.
void TPDFDocument::ReadPages(TPDFDevice& device, const std::function<void()>& pageDone) {
  LastPageIndex = PageCount() - 1;
  for (auto& page : Pages) {
    CheckWork();
    const bool read = WriteWithinBudget([&] { page->Interpret(device); });
    // The first page during whose reading any cut was noted is the one the notice starts from.
    if (budgetCut_ != TBudgetCut::None && FirstPageOverBudget < 0)
      FirstPageOverBudget = page->Index;
    if (pageDone) pageDone();
    if (!read) break;
  }
  // A cut noted outside any page's reading is tied to the last page, or to 0 when there are none.
  if (budgetCut_ != TBudgetCut::None && FirstPageOverBudget < 0)
    FirstPageOverBudget = std::max(0, PageCount() - 1);
  AddNotice(BudgetNotice());
  // Without notices the device gets no Notice call at all.
  if (Notices().empty()) return;
  // The notices were charged to nothing that was read: they tell what was not.
  TUnchargedOutput uncharged;
  UString text;
  // Notices are joined by single blanks: "A" and "B" give "A B".
  for (const UString& notice : Notices()) text += (text.empty() ? u"" : u" ") + notice;
  device.Notice(text);
}

// Writes the page markup into Output, then builds the style sheet from the document as the pages
// left it, still within the output budget.
void TPDFDocument::WritePages() {
  TPDFHtmlOutput html(*this, *Output);
  ReadPages(html);
  WriteWithinBudget([this] { StyleSheet = TPDFHtmlOutput::StyleSheet(*this); });
}

// Does nothing for a document without an encryption handler.
void TPDFDocument::DecryptBytes(TPDFBytes& bytes, uint32_t number, uint32_t generation) {
  if (Encryption) Encryption->DecryptData(bytes, number, generation);
}

// Loading order matters. Read the bytes, then the cross-reference chain, or rebuild the table by
// scanning when that fails. Set up encryption before any rebuilt object stream is expanded, then
// find the catalog and the pages, rebuilding once more if either is missing.
void TPDFDocument::Load() {
  Reset();
  // Only a memory stream still at its start is used in place; otherwise the rest of the stream is
  // copied into data_ and bytes_ refers to that copy.
  if (auto* memory = dynamic_cast<TMemoryViewStream*>(Stream); memory && memory->Position() == 0) {
    // Bytes already in memory are read where they are.
    bytes_ = memory->Bytes();
  } else if (Stream) {
    data_ = Stream->ReadRemaining();
    bytes_ = data_;
  }
  if (bytes_.empty()) throw EHtOfficeException("Incorrect PDF: the file is empty");
  Tokenizer = std::make_unique<TPDFTokenizer>(bytes_);
  Tokenizer->EncryptedStrings = true;
  Tokenizer->FindHeader();

  bool chain = false;
  // Without a startxref the chain is never tried and the table is rebuilt.
  if (Tokenizer->FindStartXRef()) chain = ReadXRefChain();
  if (!chain || !RootTrailer) Rebuild();

  SetUpEncryption();
  encryptionReady_ = true;
  // Rebuild defers expanding the object streams it finds until the handler exists; they are
  // expanded here.
  if (Rebuilt) ExpandRebuiltObjectStreams();
  if (RootTrailer) Catalog = RootTrailer->GetDictionary("Root");
  // Rebuild runs at most once, because it returns at once when Rebuilt is set, so each retry here
  // is guarded by !Rebuilt.
  if (!Catalog && !Rebuilt) {
    Rebuild();
    if (RootTrailer) Catalog = RootTrailer->GetDictionary("Root");
  }
  // After a rebuild, a catalog the trailers do not name is sought among the parsed objects.
  if (!Catalog && Rebuilt) FindRootAfterRebuild();
  ReadInfo();
  CollectPages();
  // A chain that looked valid but led to no pages gets one rebuild and a second try at the tree.
  if (Pages.empty() && !Rebuilt) {
    Rebuild();
    if (RootTrailer) Catalog = RootTrailer->GetDictionary("Root");
    if (!Catalog) FindRootAfterRebuild();
    CollectPages();
  }
  // As a last resort, page dictionaries are collected without their tree.
  if (Pages.empty() && Rebuilt) CollectLoosePages();
  if (Pages.empty()) throw EHtOfficeException("Incorrect PDF: no pages found");
  // Reading properties only, the outline and the structure are not wanted.
  if (Catalog && !PropertiesOnly) {
    if (TPDFDictionary* tree = Catalog->GetDictionary("StructTreeRoot")) StructTreeRoot = tree;
    ReadOutline();
  }
  // Reset to -1 after loading; ReadPages and the text-only GetText set it to the last page's index
  // before they read.
  LastPageIndex = -1;
}

// ---- Cross-reference data

void TPDFDocument::NoteTrailer(TPDFDictionary& trailer) {
  // The first trailer that holds each key wins. The chain is read from startxref back through
  // /Prev, so that is the newest trailer with the key.
  if (!EncryptTrailer && trailer.HasKey("Encrypt")) EncryptTrailer = &trailer;
  if (!InfoTrailer && trailer.HasKey("Info")) InfoTrailer = &trailer;
  if (!RootTrailer && trailer.HasKey("Root")) RootTrailer = &trailer;
  ReadTrailerID(trailer);
}

void TPDFDocument::ReadTrailerID(TPDFDictionary& trailer) {
  // The ID is taken once; all of its elements are joined: two 16-byte strings give 32 bytes.
  if (!DocumentID.empty()) return;
  if (TPDFArray* ids = trailer.GetArray("ID")) {
    for (size_t i = 0; i < ids->Count(); ++i)
      if (TPDFObject* id = ids->GetItem(i)) {
        const TPDFBytes& bytes = id->GetBytes();
        DocumentID.insert(DocumentID.end(), bytes.begin(), bytes.end());
      }
  }
}

// Follows the cross-reference sections from startxref through /Prev and returns whether any
// section was read. A section that fails ends the chain but keeps what earlier sections
// registered; visited stops /Prev loops.
bool TPDFDocument::ReadXRefChain() {
  TPDFTokenizer& t = *Tokenizer;
  // Offsets in the file count from the header, so only the bytes after it are addressable.
  const size_t available = bytes_.size() - std::min(t.HeaderPos, bytes_.size());
  std::unordered_set<int64_t> visited;
  int64_t offset = t.StartXRef;
  bool any = false;
  for (int section = 0; section < kMaxXRefSections; ++section) {
    // A negative offset, one past the end, or one already visited ends the chain.
    if (offset < 0 || uint64_t(offset) >= available || !visited.insert(offset).second) break;
    t.Position = t.HeaderPos + size_t(offset);
    t.EndOfData = false;
    // The tokenizer is reset so that it reads fresh at the section's offset.
    t.TokenCount = 0;
    t.ObjectNumber = t.ObjectGeneration = 0;
    if (!t.NextToken()) break;
    TPDFDictionary* trailer = nullptr;
    std::vector<uint32_t> freed;
    if (t.Current().IsKeyword("xref")) {
      if (!ReadXRefTable(freed)) break;
      if (t.Current().Key != PDFKey("trai")) break;
      t.NextToken();
      auto object = ParsePDFObject(t, this);
      if (!object || !object->AsDictionary()) break;
      trailer = object->AsDictionary();
      Objects.push_back(std::move(object));
      // A hybrid file lists the objects of its object streams in a cross-reference stream.
      const int64_t xrefStm = trailer->GetInteger("XRefStm", -1);
      if (xrefStm > 0 && uint64_t(xrefStm) < available && visited.insert(xrefStm).second) {
        t.Position = t.HeaderPos + size_t(xrefStm);
        t.EndOfData = false;
        t.TokenCount = 0;
        auto stm = ParsePDFObject(t, this);
        TPDFIndirectObject* indirect = stm ? stm->AsIndirect() : nullptr;
        if (indirect && indirect->Value && indirect->Value->AsStream()) {
          TPDFStreamObject* stream = indirect->Value->AsStream();
          Objects.push_back(std::move(stm));
          ReadXRefStream(*stream);
        }
      }
    } else {
      // Not a table: it must be an indirect stream object of /Type /XRef, whose dictionary serves
      // as the trailer.
      auto object = ParsePDFObject(t, this);
      TPDFIndirectObject* indirect = object ? object->AsIndirect() : nullptr;
      if (!indirect || !indirect->Value || !indirect->Value->AsStream()) break;
      TPDFStreamObject* stream = indirect->Value->AsStream();
      if (stream->Dictionary->GetString("Type") != "XRef") break;
      // Registered so that a later GetObject of this number does not parse it again.
      ObjectMap.emplace(indirect->Number, indirect);
      Objects.push_back(std::move(object));
      ReadXRefStream(*stream);
      trailer = stream->Dictionary.get();
    }
    // Free entries are applied after the section's own: a number freed here keeps an offset that a
    // newer section already gave it, and loses any offset from older sections.
    for (uint32_t number : freed)
      if (!OffsetMap.count(number)) FreeSet.insert(number);
    NoteTrailer(*trailer);
    any = true;
    TPDFObject* prev = trailer->GetItem("Prev");
    if (!prev || !prev->IsNumber()) break;
    // /Prev is rounded half-even; a missing or non-numeric /Prev ends the chain.
    offset = RoundHalfEven(prev->GetNumber());
  }
  return any;
}

// Reads subsections, each a "first count" header followed by count entries: "0 3" covers objects
// 0, 1 and 2. It returns false on any malformed header or entry.
bool TPDFDocument::ReadXRefTable(std::vector<uint32_t>& freed) {
  TPDFTokenizer& t = *Tokenizer;
  if (!t.NextToken()) return false;
  while (t.Current().Kind == ptNumber) {
    const int64_t first = t.Current().IntValue;
    if (!t.NextToken() || t.Current().Kind != ptNumber) return false;
    const int64_t count = t.Current().IntValue;
    // Written so that first + count cannot pass kMaxObjectNumber without the sum itself
    // overflowing.
    if (first < 0 || count < 0 || first > kMaxObjectNumber || count > kMaxObjectNumber - first)
      return false;
    if (!t.NextToken()) return false;
    for (int64_t i = 0; i < count; ++i) {
      CheckWork();
      // "oooooooooo ggggg n": offset, generation and flag as three tokens, which accepts the
      // line ends and spacing of careless writers.
      if (t.Current().Kind != ptNumber) break;
      const int64_t offset = t.Current().IntValue;
      t.KeepCurrentOnly();
      if (!t.NextToken() || t.Current().Kind != ptNumber) return false;
      if (!t.NextToken()) return false;
      const TPDFToken& flag = t.Current();
      const uint32_t number = uint32_t(first + i);
      if (flag.IsKeyword("n")) {
        // An offset of 0 means nothing, a number freed by a newer section stays free, and the
        // first offset seen, from the newest section, is kept.
        if (offset > 0 && !FreeSet.count(number) && !OffsetMap.count(number))
          OffsetMap[number] = offset;
      } else if (flag.IsKeyword("f")) {
        // Frees are collected, not applied; the chain applies them after the section.
        freed.push_back(number);
      } else {
        // A flag other than n or f makes the whole section unreadable.
        return false;
      }
      t.TokenCount = 0;
      if (!t.NextToken()) return false;
    }
    t.KeepCurrentOnly();
  }
  return true;
}

// Reads a cross-reference stream. Each row is three big-endian fields whose byte widths /W gives:
// with /W [1 2 1], the row 01 00 0F 00 is type 1 at offset 15.
void TPDFDocument::ReadXRefStream(TPDFStreamObject& stream) {
  TPDFDictionary& dictionary = *stream.Dictionary;
  TPDFArray* w = dictionary.GetArray("W");
  if (!w || w->Count() < 3) return;
  int widths[3];
  for (int i = 0; i < 3; ++i) {
    const double v = w->GetNumberAt(size_t(i));
    // The negated test also rejects NaN.
    if (!(v >= 0 && v <= 8)) return;
    widths[i] = int(RoundHalfEven(v));
  }
  const size_t rowLength = size_t(widths[0] + widths[1] + widths[2]);
  if (rowLength == 0) return;
  std::vector<std::pair<int64_t, int64_t>> ranges;
  if (TPDFArray* index = dictionary.GetArray("Index")) {
    for (size_t i = 0; i + 1 < index->Count(); i += 2) {
      const double first = index->GetNumberAt(i), count = index->GetNumberAt(i + 1);
      if (first >= 0 && count >= 0 && first <= kMaxObjectNumber && count <= kMaxObjectNumber)
        ranges.emplace_back(int64_t(first), int64_t(count));
    }
  }
  // Without /Index the rows number objects from 0 on, with no range end short of the largest
  // number.
  if (ranges.empty()) ranges.emplace_back(0, int64_t(kMaxObjectNumber));
  const TPDFBytes& data = stream.DecodedBytes();
  size_t pos = 0;
  size_t range = 0;
  int64_t number = ranges[0].first;
  int64_t left = ranges[0].second;
  // Reads `width` bytes as a big-endian number and advances past them.
  auto field = [&](int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | data[pos + size_t(i)];
    pos += size_t(width);
    return value;
  };
  // Each object the entries name takes some bytes of the file (or of an object stream, which
  // deflate packs at best a few objects to a byte of the file), so entries beyond a few per byte
  // of the file name nothing real: inflated cross-reference data of a small file registers no
  // more than that, however many rows it decodes to.
  const size_t maxEntries = size_t(4096) + bytes_.size() * 4;
  while (pos + rowLength <= data.size() && xrefStreamEntries_ < maxEntries) {
    CheckWork();
    // Moves to the next /Index range when the current one is used up, skipping ranges whose count
    // is 0.
    while (left == 0 && range + 1 < ranges.size()) {
      ++range;
      number = ranges[range].first;
      left = ranges[range].second;
    }
    if (number > kMaxObjectNumber) break;
    // Without a type field every entry is of type 1.
    const uint64_t type = widths[0] ? field(widths[0]) : 1;
    const uint64_t second = widths[1] ? field(widths[1]) : 0;
    field(widths[2]);
    const uint32_t n = uint32_t(number);
    if (type == 0) {
      // Type 0: the number is free; only a newly freed number counts as an entry.
      if (FreeSet.insert(n).second) ++xrefStreamEntries_;
    } else if (type == 1) {
      // Type 1: a file offset; emplace keeps the first offset, so rows read earlier, from newer
      // sections, win.
      if (second > 0 && second < uint64_t(INT64_MAX) && !FreeSet.count(n) &&
          OffsetMap.emplace(n, int64_t(second)).second)
        ++xrefStreamEntries_;
    } else if (type == 2) {
      // Type 2: the object lies in object stream `second`, stored as the negative -second so that
      // GetObject knows to load that stream; a row pointing into its own number is refused.
      if (second > 0 && second <= kMaxObjectNumber && second != n && !FreeSet.count(n) &&
          OffsetMap.emplace(n, -int64_t(second)).second)
        ++xrefStreamEntries_;
    }
    ++number;
    if (left > 0) --left;
  }
}

// ---- Objects

TPDFObject* TPDFDocument::ParseAt(uint32_t number, int64_t offset) {
  // Parses the object at a file offset with the shared tokenizer. Its state is saved and restored
  // around the parse because this can run in the middle of another parse; an object whose number
  // differs from the one asked for is dropped.
  if (!Tokenizer || offset <= 0) return nullptr;
  TPDFTokenizer& t = *Tokenizer;
  if (uint64_t(offset) >= bytes_.size() - std::min(t.HeaderPos, bytes_.size())) return nullptr;
  const size_t savedPosition = t.Position;
  const int savedCount = t.TokenCount;
  const bool savedEnd = t.EndOfData;
  const uint32_t savedNumber = t.ObjectNumber, savedGeneration = t.ObjectGeneration;
  TPDFToken savedCurrent = t.Current();
  auto restore = [&] {
    t.Position = savedPosition;
    t.EndOfData = savedEnd;
    t.ObjectNumber = savedNumber;
    t.ObjectGeneration = savedGeneration;
    t.TokenCount = savedCount;
    if (savedCount > 0) t.Current() = std::move(savedCurrent);
  };
  std::unique_ptr<TPDFObject> object;
  try {
    t.TokenCount = 0;
    t.Position = t.HeaderPos + size_t(offset);
    t.EndOfData = false;
    t.ObjectNumber = t.ObjectGeneration = 0;
    object = ParsePDFObject(t, this);
  } catch (const EHtOfficeFileEncrypted&) {
    restore();
    throw;
  } catch (const EHtException& error) {
    restore();
    if (OnError && OnError(*this, error)) return nullptr;
    throw;
  }
  restore();
  TPDFIndirectObject* indirect = object ? object->AsIndirect() : nullptr;
  if (!indirect || indirect->Number != number) return nullptr;
  ObjectMap.emplace(number, indirect);
  Objects.push_back(std::move(object));
  return indirect;
}

// Returns the object of a number, parsing it on first use and caching it in ObjectMap. parsing_
// makes an object that refers to itself during its own parse come back null, and absent_ remembers
// objects already known to be missing.
TPDFObject* TPDFDocument::GetObject(uint32_t number) {
  if (auto it = ObjectMap.find(number); it != ObjectMap.end()) return it->second;
  if (!Tokenizer || parsing_.count(number) || absent_.count(number) ||
      getObjectDepth_ >= kMaxGetObjectDepth)
    return nullptr;
  auto found = OffsetMap.find(number);
  // An offset of 0 means the number has no location.
  if (found == OffsetMap.end() || found->second == 0) return nullptr;
  const int64_t offset = found->second;
  parsing_.insert(number);
  ++getObjectDepth_;
  TPDFObject* result = nullptr;
  try {
    // A negative offset names the object stream that holds the object; loading that stream is
    // expected to place the object in ObjectMap.
    if (offset < 0) {
      LoadObjectStream(uint32_t(-offset));
      if (auto it = ObjectMap.find(number); it != ObjectMap.end()) result = it->second;
    } else {
      result = ParseAt(number, offset);
      if (!result && !Rebuilt) {
        // The offset does not hold the object asked for: the table is damaged.
        Rebuild();
        auto again = OffsetMap.find(number);
        // The rebuild may itself have parsed the object; otherwise its new location is tried, in
        // the file or in an object stream.
        if (auto it = ObjectMap.find(number); it != ObjectMap.end()) result = it->second;
        else if (again != OffsetMap.end() && again->second > 0)
          result = ParseAt(number, again->second);
        else if (again != OffsetMap.end() && again->second < 0) {
          LoadObjectStream(uint32_t(-again->second));
          if (auto it2 = ObjectMap.find(number); it2 != ObjectMap.end()) result = it2->second;
        }
      }
      // Once the table has been rebuilt nothing else can be tried: an object that is not where
      // it should be is remembered as absent, so each further reference does not parse again.
      if (!result && Rebuilt) absent_.insert(number);
    }
  } catch (...) {
    // The markers are released before rethrowing, so a later call may try the number again.
    parsing_.erase(number);
    --getObjectDepth_;
    throw;
  }
  parsing_.erase(number);
  --getObjectDepth_;
  return result;
}

// Decodes an object stream once; GetObject looks its object up in ObjectMap right after this
// returns. expanding_ stops a stream whose decoding leads back to itself.
void TPDFDocument::LoadObjectStream(uint32_t number) {
  if (expanding_.count(number)) return;
  TPDFObject* object = ResolvePDFObject(GetObject(number));
  TPDFStreamObject* stream = object ? object->AsStream() : nullptr;
  if (!stream || stream->Decoded) return;
  expanding_.insert(number);
  try {
    stream->Decode();
  } catch (...) {
    expanding_.erase(number);
    throw;
  }
  expanding_.erase(number);
}

// An object stream begins with N pairs of "number offset", and offsets count from /First. With
// /First 20 and pairs "7 0 8 15", object 7 starts at 20 and object 8 at 35.
void TPDFDocument::ExpandObjectStream(TPDFStreamObject& stream) {
  const TPDFBytes& data = stream.Data;
  const int64_t count = stream.Dictionary->GetInteger("N", 0);
  const int64_t first = stream.Dictionary->GetInteger("First", 0);
  if (count <= 0 || first < 0 || uint64_t(first) > data.size()) return;
  TPDFTokenizer t(data);
  std::vector<std::pair<uint32_t, size_t>> entries;
  for (int64_t i = 0; i < count; ++i) {
    CheckWork();
    t.TokenCount = 0;
    if (!t.NextToken() || t.Current().Kind != ptNumber) break;
    const int64_t number = t.Current().IntValue;
    if (!t.NextToken() || t.Current().Kind != ptNumber) break;
    const int64_t offset = t.Current().IntValue;
    // A pair that runs past /First has reached the object data, so the header ends there.
    if (t.Position > size_t(first) + 1) break;
    if (number <= 0 || number > kMaxObjectNumber || offset < 0 ||
        uint64_t(offset) >= data.size() - size_t(first))
      continue;
    entries.emplace_back(uint32_t(number), size_t(first) + size_t(offset));
  }
  const int64_t streamKey = -int64_t(stream.Number);
  for (const auto& [number, position] : entries) {
    if (ObjectMap.count(number)) continue;
    // The cross-reference data decides which object stream holds the current version.
    auto listed = OffsetMap.find(number);
    // If the cross-reference data places this number elsewhere, in a file offset or in another
    // stream, this copy is not the current version. streamKey has the negative form ReadXRefStream
    // stores.
    if (listed != OffsetMap.end() && listed->second != 0 && listed->second != streamKey) continue;
    t.TokenCount = 0;
    t.Position = position;
    t.EndOfData = false;
    t.ObjectNumber = number;
    t.ObjectGeneration = 0;
    if (!t.NextToken() || t.Current().Kind == ptNull) continue;
    auto value = ParsePDFObject(t, this);
    // Streams and indirect objects cannot stand inside an object stream and are skipped.
    if (!value || value->AsStream() || value->AsIndirect()) continue;
    // Objects in object streams always have generation 0.
    value->Number = number;
    value->Generation = 0;
    auto indirect = std::make_unique<TPDFIndirectObject>(this);
    indirect->Number = number;
    indirect->Value = std::move(value);
    ObjectMap.emplace(number, indirect.get());
    Objects.push_back(std::move(indirect));
  }
}

// ---- Rebuilding the object table

void TPDFDocument::Rebuild() {
  // Builds the object table by scanning the whole file for "N G obj" headers, then finds a trailer
  // and parses every object found. It runs at most once per load.
  if (Rebuilt || !Tokenizer) return;
  Rebuilt = true;
  TPDFTokenizer& t = *Tokenizer;
  const uint8_t* data = bytes_.data();
  const size_t size = bytes_.size();
  const size_t header = std::min(t.HeaderPos, size);
  std::vector<uint32_t> found;
  // The next occurrence of a keyword at or after a position, remembered: positions only grow, so
  // the file is scanned once for each keyword.
  struct TNext {
    const uint8_t* data;
    size_t size;
    std::string_view text;
    size_t at = 0;
    bool valid = false;
    size_t From(size_t pos) {
      if (!valid || (at < pos && at < size)) {
        const void* hit =
            pos < size ? memmem(data + pos, size - pos, text.data(), text.size()) : nullptr;
        at = hit ? size_t(static_cast<const uint8_t*>(hit) - data) : size;
        valid = true;
      }
      return at;
    }
  };
  TNext nextStream{data, size, "stream"};
  TNext nextEndObj{data, size, "endobj"};
  size_t pos = header;
  // Each "obj" must be followed by white space or a delimiter, which rejects "objx"; "endobj"
  // passes that test but fails below, since "d" precedes it.
  while (pos + 3 <= size) {
    const void* hit = memmem(data + pos, size - pos, "obj", 3);
    if (!hit) break;
    const size_t at = size_t(static_cast<const uint8_t*>(hit) - data);
    pos = at + 3;
    if (at + 3 < size && !IsWhite(data[at + 3]) && data[at + 3] != '<' && data[at + 3] != '[' &&
        data[at + 3] != '/' && data[at + 3] != '(' && data[at + 3] != '%')
      continue;
    // Back over "<number> <generation> ".
    size_t i = at;
    size_t spaces = 0;
    while (i > header && IsWhite(data[i - 1]) && spaces < 16) --i, ++spaces;
    if (spaces == 0) continue;
    size_t digits = 0;
    while (i > header && IsDigit(data[i - 1]) && digits < 6) --i, ++digits;
    if (digits == 0) continue;
    spaces = 0;
    while (i > header && IsWhite(data[i - 1]) && spaces < 16) --i, ++spaces;
    if (spaces == 0) continue;
    size_t start = i;
    digits = 0;
    while (start > header && IsDigit(data[start - 1]) && digits < 11) --start, ++digits;
    // The number must follow white space or a closing delimiter, so "x12 0 obj" is not a header.
    if (digits == 0 || (start > header && !IsWhite(data[start - 1]) && data[start - 1] != '>' &&
                        data[start - 1] != ']' && data[start - 1] != ')' && data[start - 1] != '}'))
      continue;
    int64_t number = 0;
    for (size_t k = start; k < i && IsDigit(data[k]); ++k) number = number * 10 + (data[k] - '0');
    // A header at the very start of the data would get offset 0, which GetObject treats as no
    // location, so it is skipped.
    if (number <= 0 || number > kMaxObjectNumber || start == header) continue;
    const uint32_t n = uint32_t(number);
    // Later objects of the same number belong to later updates and win.
    if (!ObjectMap.count(n)) OffsetMap[n] = int64_t(start - header);
    // An object found in the file is no longer free, whatever the tables said.
    FreeSet.erase(n);
    found.push_back(n);
    // Step over stream data, which may hold anything.
    const size_t streamAt = nextStream.From(pos);
    if (streamAt < size && streamAt < nextEndObj.From(pos)) {
      const size_t end = t.FindEndStream(streamAt + 6);
      if (end < size) pos = end + 9;
    }
  }
  // The last trailer that names a catalog.
  t.Position = size;
  while (t.SearchBackward("trailer")) {
    const size_t at = t.Position;
    t.Position = at + 7;
    t.TokenCount = 0;
    t.EndOfData = false;
    t.ObjectNumber = t.ObjectGeneration = 0;
    std::unique_ptr<TPDFObject> object;
    try {
      if (t.NextToken()) object = ParsePDFObject(t, this);
    } catch (const EHtOfficeFileEncrypted&) {
      throw;
    } catch (const EHtException&) {
    }
    if (object && object->AsDictionary()) {
      TPDFDictionary* trailer = object->AsDictionary();
      Objects.push_back(std::move(object));
      if (trailer->HasKey("Root") || trailer->HasKey("Encrypt")) {
        NoteTrailer(*trailer);
        if (RootTrailer) break;
      }
    }
    if (at == 0) break;
    // One byte before the keyword just found, so the backward search moves on to earlier trailers.
    t.Position = at - 1;
  }
  // Parse what the scan found: this also finds the cross-reference streams (the trailers of
  // newer files, whose entries locate objects inside object streams) and the object streams.
  for (uint32_t n : found) {
    TPDFObject* object = nullptr;
    try {
      object = ResolvePDFObject(GetObject(n));
    } catch (const EHtOfficeFileEncrypted&) {
      throw;
    } catch (const EHtException&) {
    }
    TPDFStreamObject* stream = object ? object->AsStream() : nullptr;
    if (!stream) continue;
    const std::string type = stream->Dictionary->GetString("Type");
    if (type == "XRef") {
      NoteTrailer(*stream->Dictionary);
      ReadXRefStream(*stream);
    } else if (type == "ObjStm") {
      rebuiltObjectStreams_.push_back(n);
    }
  }
  // Object streams are decrypted before they are expanded, so this waits for the handler.
  if (encryptionReady_) ExpandRebuiltObjectStreams();
}

// A damaged object stream is skipped; only an encrypted-file error stops the expansion.
void TPDFDocument::ExpandRebuiltObjectStreams() {
  for (uint32_t n : rebuiltObjectStreams_) {
    try {
      LoadObjectStream(n);
    } catch (const EHtOfficeFileEncrypted&) {
      throw;
    } catch (const EHtException&) {
    }
  }
}

// Takes the first parsed dictionary of /Type /Catalog that has a /Pages dictionary.
void TPDFDocument::FindRootAfterRebuild() {
  if (Catalog) return;
  // By index: resolving /Pages may parse objects found only now (an object stream that only a
  // cross-reference stream lists), which adds them to Objects and may move its storage.
  for (size_t i = 0; i < Objects.size(); ++i) {
    CheckWork();
    TPDFIndirectObject* indirect = Objects[i]->AsIndirect();
    TPDFDictionary* dictionary =
        indirect && indirect->Value ? indirect->Value->AsDictionary() : nullptr;
    if (dictionary && dictionary->GetString("Type") == "Catalog" &&
        dictionary->GetDictionary("Pages")) {
      Catalog = dictionary;
      return;
    }
  }
}

// ---- Encryption, information, pages, outline

void TPDFDocument::SetUpEncryption() {
  TPDFDictionary* trailer = EncryptTrailer ? EncryptTrailer : nullptr;
  if (!trailer) return;
  TPDFDictionary* encrypt = trailer->GetDictionary("Encrypt");
  if (!encrypt) return;
  // The handler keys with the first element of /ID.
  TPDFBytes firstID;
  if (TPDFArray* ids = trailer->GetArray("ID")) {
    if (TPDFObject* id = ids->GetItem(0)) firstID = id->GetBytes();
  }
  // Without an /ID in the /Encrypt trailer, the ID read from any trailer is used.
  if (firstID.empty()) firstID = DocumentID;
  // The password is handed to the handler as UTF-8.
  Encryption = std::make_unique<TPDFEncryption>(*encrypt, firstID, Utf16ToUtf8(Password));
}

// Decodes a text string by its byte-order mark; a hex string's NUL characters become spaces, and a
// non-string value such as a name gives its text form.
UString TPDFDocument::DecodeTextString(TPDFObject* value) {
  if (!value) return {};
  if (value->IsString()) {
    UString text = DecodeTextBytes(value->GetBytes());
    if (value->Kind == TPDFObjectKind::HexString)
      std::replace(text.begin(), text.end(), char16_t(0), char16_t(' '));
    return text;
  }
  return AsciiToUtf16(value->GetText());
}

void TPDFDocument::ReadInfo() {
  TPDFDictionary* info = InfoTrailer ? InfoTrailer->GetDictionary("Info") : nullptr;
  // From here on InfoTrailer holds the information dictionary itself, not the trailer, or null.
  InfoTrailer = info;
  if (!info) return;
  // A damaged entry costs that entry, not the document.
  auto read = [&](const char* key) {
    try {
      return DecodeTextString(info->GetItem(key));
    } catch (const EHtException&) {
      return UString();
    }
  };
  Title = read("Title");
  Author = read("Author");
  Keywords = read("Keywords");
}

// Rebuilds the page list from the catalog's /Pages tree. Pages are numbered in tree order, and
// seen, shared by the whole walk, reads a node reachable twice only once.
void TPDFDocument::CollectPages() {
  Pages.clear();
  pageIndex_.clear();
  PagesRoot = Catalog ? Catalog->GetDictionary("Pages") : nullptr;
  if (!PagesRoot) return;
  std::unordered_set<const TPDFObject*> seen;
  seen.insert(PagesRoot);
  CollectKids(*PagesRoot, 0, seen);
}

void TPDFDocument::CollectKids(TPDFDictionary& node, int depth,
                               std::unordered_set<const TPDFObject*>& seen) {
  if (depth >= kMaxPageTreeDepth) return;
  TPDFArray* kids = node.GetArray("Kids");
  if (!kids) return;
  for (size_t i = 0; i < kids->Count(); ++i) {
    // Reading properties only, one page is enough to tell that the document has pages, as its
    // load requires.
    if (PropertiesOnly && !Pages.empty()) return;
    CheckWork();
    TPDFObject* kid = kids->GetItem(i);
    TPDFDictionary* dictionary = kid ? kid->AsDictionary() : nullptr;
    if (!dictionary || !seen.insert(dictionary).second) continue;
    const std::string type = dictionary->GetString("Type");
    // A leaf without /Type is a page; a node with /Kids is an inner node.
    const bool isPage = type == "Page" || (type.empty() && !dictionary->HasKey("Kids"));
    if (!isPage) {
      CollectKids(*dictionary, depth + 1, seen);
      continue;
    }
    const int32_t index = int32_t(Pages.size());
    // pageIndex_ maps the page dictionary to its index, for PageIndexOf, which link and outline
    // targets use.
    pageIndex_.emplace(dictionary, index);
    auto page = std::make_unique<TPDFPage>(*this, *dictionary);
    page->Index = index;
    Pages.push_back(std::move(page));
  }
}

// Adds pages from the parsed /Type /Page dictionaries not yet listed, sorted by their OffsetMap
// value. Objects from object streams, with negative values, come first; those with no entry come
// last; stable sorting keeps ties in Objects order.
void TPDFDocument::CollectLoosePages() {
  // The page tree is lost: the page objects the scan found, in file order.
  std::vector<std::pair<int64_t, TPDFDictionary*>> found;
  // By index, as in FindRootAfterRebuild: reading /Type may parse further objects.
  for (size_t i = 0; i < Objects.size(); ++i) {
    TPDFIndirectObject* indirect = Objects[i]->AsIndirect();
    TPDFDictionary* dictionary =
        indirect && indirect->Value ? indirect->Value->AsDictionary() : nullptr;
    if (!dictionary || dictionary->GetString("Type") != "Page" || pageIndex_.count(dictionary))
      continue;
    auto offset = OffsetMap.find(indirect->Number);
    found.emplace_back(offset == OffsetMap.end() ? INT64_MAX : offset->second, dictionary);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [offset, dictionary] : found) {
    const int32_t index = int32_t(Pages.size());
    pageIndex_.emplace(dictionary, index);
    auto page = std::make_unique<TPDFPage>(*this, *dictionary);
    page->Index = index;
    Pages.push_back(std::move(page));
  }
}

// Returns -1 for a dictionary that is not a collected page.
int32_t TPDFDocument::PageIndexOf(const TPDFObject* dictionary) const {
  auto it = pageIndex_.find(dictionary);
  return it == pageIndex_.end() ? -1 : it->second;
}

TPDFPage* TPDFDocument::GetPage(int32_t index) {
  if (index < 0 || index >= PageCount()) return nullptr;
  return Pages[size_t(index)].get();
}

// Throws for an index outside the pages instead of returning null.
TOfficeObject& TPDFDocument::GetPart(int32_t index) {
  TPDFPage* page = GetPage(index);
  if (!page) throw EHtOfficeException("PDF page index out of range");
  return *page;
}

void TPDFDocument::ReadOutline() {
  TPDFDictionary* outlines = Catalog->GetDictionary("Outlines");
  if (!outlines) return;
  // Named destinations come from the catalog's /Dests or, failing that, from the /Dests name tree
  // under /Names.
  Dests = Catalog->GetItem("Dests");
  if (!Dests) {
    if (TPDFDictionary* names = Catalog->GetDictionary("Names")) Dests = names->GetItem("Dests");
  }
  std::unordered_set<const TPDFObject*> seen;
  seen.insert(outlines);
  try {
    WalkOutline(*outlines, 0, seen);
  } catch (const EHtOfficeFileEncrypted&) {
    throw;
  } catch (const EHtException&) {
    // A damaged outline keeps the entries read so far.
  }
}

// Appends the outline's entries to TOC depth first. The root, at level 0, is not an entry itself,
// and each item's link names the page its /Dest or its action's /D leads to.
void TPDFDocument::WalkOutline(TPDFDictionary& item, int level,
                               std::unordered_set<const TPDFObject*>& seen) {
  if (level > 0) {
    THtTOCRec entry;
    entry.Text = HtHTMLEncode(DecodeTextString(item.GetItem("Title")));
    entry.Level = level;
    TPDFObject* dest = item.GetItem("Dest");
    // -2 stands for no destination found at all, and only it leaves the entry without a link.
    int32_t page = -2;  // no link
    if (!dest) {
      if (TPDFDictionary* action = item.GetDictionary("A"))
        if (TPDFObject* d = action->GetItem("D")) {
          TPDFObject* target = LookUpNamedDest(d);
          if (target) page = PageOfDest(target, 0);
        }
    } else if (dest->AsArray()) {
      page = PageOfDest(dest, 0);
    } else {
      TPDFObject* target = LookUpNamedDest(dest);
      if (target) page = PageOfDest(target, 0);
    }
    if (page != -2) entry.Link = UString(reader_markup::kPdfPageId) + IntToStrU(page);
    TOC.push_back(std::move(entry));
  }
  if (level >= kMaxOutlineDepth) return;
  TPDFDictionary* child = item.GetDictionary("First");
  // seen is shared by the whole outline, so a /Next chain that loops, or an item reached twice, is
  // read only once.
  while (child && seen.insert(child).second) {
    WalkOutline(*child, level + 1, seen);
    child = child->GetDictionary("Next");
  }
}

// A non-string destination is returned as it stands for PageOfDest to read. A string is looked up
// first as a key of the /Dests dictionary, then in the name-tree index, which is built on the
// first such miss.
TPDFObject* TPDFDocument::LookUpNamedDest(TPDFObject* name) {
  if (!name->IsString()) return name;
  if (!Dests) return nullptr;
  TPDFDictionary* dests = Dests->AsDictionary();
  if (!dests) return nullptr;
  const std::string key = name->GetText();
  if (TPDFObject* direct = dests->GetItem(key)) return direct;
  if (!destsIndexed_) {
    destsIndexed_ = true;
    std::unordered_set<const TPDFObject*> seen;
    try {
      IndexNameTree(*dests, 0, seen);
    } catch (const EHtOfficeFileEncrypted&) {
      throw;
    } catch (const EHtException&) {
      destIndexError_ = std::current_exception();
    }
  }
  if (auto it = destIndex_.find(key); it != destIndex_.end())
    return it->second.first->GetItem(it->second.second);
  // An error met while indexing is kept and rethrown on each miss, so keys indexed before the
  // error still resolve.
  if (destIndexError_) std::rethrow_exception(destIndexError_);
  return nullptr;
}

// Indexes a name tree's leaves: each key of /Names maps to its array and the position of the value
// that follows it, and the value is fetched at lookup time. try_emplace keeps the first occurrence
// of a duplicate key.
void TPDFDocument::IndexNameTree(TPDFDictionary& node, int depth,
                                 std::unordered_set<const TPDFObject*>& seen) {
  // Trees deeper than 32 levels, or nodes already visited, are not read.
  if (depth > 32 || !seen.insert(&node).second) return;
  if (TPDFArray* names = node.GetArray("Names")) {
    for (size_t i = 0; i + 1 < names->Count(); i += 2) {
      CheckWork();
      TPDFObject* k = names->GetItem(i);
      if (!k) continue;
      std::string_view text;
      if (k->IsString()) {
        const TPDFBytes& bytes = k->GetBytes();
        text = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      } else {
        text = destKeyTexts_.emplace_back(k->GetText());
      }
      destIndex_.try_emplace(text, names, i + 1);
    }
    return;
  }
  if (TPDFArray* kids = node.GetArray("Kids")) {
    for (size_t i = 0; i < kids->Count(); ++i) {
      TPDFObject* kid = kids->GetItem(i);
      if (TPDFDictionary* dictionary = kid ? kid->AsDictionary() : nullptr)
        IndexNameTree(*dictionary, depth + 1, seen);
    }
  }
}

// Unwraps {/D [...]} dictionaries, up to 4 levels, down to an array whose first element is a page
// dictionary. Anything else, a page given by number for one, yields -1.
int32_t TPDFDocument::PageOfDest(TPDFObject* value, int depth) {
  if (!value || depth > 4) return -1;
  if (TPDFDictionary* dictionary = value->AsDictionary())
    return PageOfDest(dictionary->GetItem("D"), depth + 1);
  if (TPDFArray* array = value->AsArray()) {
    if (array->Count() == 0) return -1;
    TPDFObject* target = array->GetItem(0);
    if (target && target->AsDictionary()) return PageIndexOf(target);
  }
  return -1;
}

// ---- Output

UString TPDFDocument::GetHTML() {
  if (Output->Empty()) WritePages();
  return Output->Take();
}

UString TPDFDocument::HTMLWithStyle() {
  if (Output->Empty()) WritePages();
  // The style sheet is placed in front of the markup.
  return WithStyleInFront(Output->Take(), StyleSheet);
}

// ---- Pages

namespace {

// The first value of `key` on the page or up its /Parent chain.
TPDFObject* Inherited(TPDFDictionary& page, std::string_view key) {
  // The walk stops at a repeated node or after kMaxParentChain levels.
  TPDFDictionary* node = &page;
  std::unordered_set<const TPDFDictionary*> seen;
  for (int depth = 0; node && depth < kMaxParentChain && seen.insert(node).second; ++depth) {
    if (TPDFObject* value = node->GetItem(key)) return value;
    node = node->GetDictionary("Parent");
  }
  return nullptr;
}

}  // namespace

// Works out the page's pixel size and the matrix from PDF points, y up, to page pixels, y down, at
// 96/72; a page without a usable /MediaBox keeps the default size.
TPDFPage::TPDFPage(TPDFDocument& document, TPDFDictionary& dictionary)
    : Document(document), Dictionary(dictionary) {
  Contents = dictionary.GetItem("Contents");
  Width = 793.7f;
  Height = 1122.5f;
  if (TPDFObject* box = Inherited(dictionary, "MediaBox")) MediaBox = box->AsArray();
  if (TPDFObject* box = Inherited(dictionary, "CropBox")) CropBox = box->AsArray();
  if (TPDFObject* resources = Inherited(dictionary, "Resources"))
    Resources = resources->AsDictionary();
  if (MediaBox && MediaBox->Count() < 4) MediaBox = nullptr;
  constexpr double kScale = 1.333333;
  double e = 0, f = 0;
  if (MediaBox) {
    const double x1 = MediaBox->GetNumberAt(0), y1 = MediaBox->GetNumberAt(1);
    const double x2 = MediaBox->GetNumberAt(2), y2 = MediaBox->GetNumberAt(3);
    // /MediaBox [0 0 612 792] gives 816 by 1056 pixels, e = 0 and f = 1056, so point (0, 0) lands
    // at pixel (0, 1056).
    Width = float(std::abs((x2 - x1) * 96 / 72));
    Height = float(std::abs((y1 - y2) * 96 / 72));
    e = x1 * -kScale;
    // A box given top edge first, with y2 below y1, takes its baseline offset from y1 alone.
    f = y2 > y1 ? y1 * kScale + Height : y1 * kScale;
  } else {
    f = Height;
  }
  double rotate = 0;
  if (TPDFObject* value = Inherited(dictionary, "Rotate"); value && value->IsNumber())
    rotate = value->GetNumber();
  // /Rotate is rounded and clamped to ±3600 degrees before it becomes an integer.
  Rotate = int32_t(std::clamp<int64_t>(RoundHalfEven(rotate), -3600, 3600));
  Matrix = THtMatrixData::Make(kScale, 0, 0, -kScale, e, f);
  int32_t angle = Rotate;
  while (angle > 359) angle -= 360;
  if (angle != 0) {
    const double oldWidth = Width, oldHeight = Height;
    if (angle == 90 || angle == 270 || angle == -90) std::swap(Width, Height);
    // Rotates about the page's centre. For 90 degrees on an 816 by 1056 page, the centre moves by
    // (-408, -528) to the origin, the page turns, and it moves by (528, 408) to the centre of the
    // swapped size.
    Matrix = THtMatrixData::Make(1, 0, 0, 1, -oldWidth / 2, -oldHeight / 2).Multiply(Matrix);
    Matrix.Rotation(angle);
    Matrix = THtMatrixData::Make(1, 0, 0, 1, Width / 2.0, Height / 2.0).Multiply(Matrix);
  }
}

THtOfficeDocument& TPDFPage::GetDocument() { return Document; }

// Gathers the content into ContentBytes, with a space before each stream of an array so tokens at
// a seam do not merge, and records each stream's range in ContentParts. For [A B A], with A 10
// bytes and B 5, the parts are {0,17}, since adjacent ranges merge, and then {0,11} again.
void TPDFPage::LoadContents() {
  ContentBytes.clear();
  ContentParts.clear();
  TPDFObject* contents = Contents;
  if (!contents) return;
  const auto addPart = [this](TContentPart part) {
    if (part.Size == 0) return;
    if (!ContentParts.empty() && ContentParts.back().Start + ContentParts.back().Size == part.Start)
      ContentParts.back().Size += part.Size;
    else ContentParts.push_back(part);
  };
  if (TPDFStreamObject* stream = contents->AsStream()) {
    ContentBytes = stream->DecodedCopy();
    addPart({0, ContentBytes.size()});
  } else if (TPDFArray* array = contents->AsArray()) {
    std::unordered_map<const TPDFStreamObject*, TContentPart> read;
    for (size_t i = 0; i < array->Count(); ++i) {
      TPDFObject* item = array->GetItem(i);
      TPDFStreamObject* part = item ? item->AsStream() : nullptr;
      if (!part) continue;
      if (auto it = read.find(part); it != read.end()) {
        // A repeated stream that decoded to nothing adds nothing.
        if (it->second.Size == 0) continue;
        // A repeat is charged as reuse; when the budget cannot cover it, the page runs with the
        // parts gathered so far.
        if (!Document.ChargeReuse(it->second.Size)) break;
        addPart(it->second);
        continue;
      }
      const TPDFBytes bytes = part->DecodedCopy();
      TContentPart range{ContentBytes.size(), 0};
      if (!bytes.empty()) {
        ContentBytes.push_back(' ');
        ContentBytes.insert(ContentBytes.end(), bytes.begin(), bytes.end());
        range.Size = ContentBytes.size() - range.Start;
      }
      read.emplace(part, range);
      addPart(range);
    }
  }
}

// Runs the content under the smaller of the page's operator budget and what the document has left.
// The state's budget falls as operators run, and a negative budget at the end means the limit was
// passed.
void TPDFPage::RunContents(TPDFPageState& state, const THtMatrixData& matrix) {
  // The page runs within its own budget and what is left of the document's.
  const int64_t left = Document.OperatorsLeft();
  const bool documentBound = left < state.Budget;
  if (documentBound) state.Budget = left;
  const int64_t budget = state.Budget;
  {
    const std::span<const uint8_t> bytes(ContentBytes);
    const auto part = [&](size_t i) {
      return bytes.subspan(ContentParts[i].Start, ContentParts[i].Size);
    };
    TPDFProcessor processor(ContentParts.empty() ? bytes.first(0) : part(0), this, GetResources(),
                            state);
    // Past the output budget the page keeps what its content wrote, and is written out.
    for (size_t i = 1; i < ContentParts.size(); ++i) processor.AddContentPart(part(i));
    Document.WriteWithinBudget([&] { processor.Run(matrix); });
  }
  // Charges what was used: with a budget of 500 that ends at -1, 500 is charged, plus 1 more when
  // the document's remainder was the limit.
  Document.ChargeOperators(budget - std::max<int64_t>(0, state.Budget));
  if (state.Budget < 0) {
    if (documentBound) Document.ChargeOperators(1);
    // A cut at the document's limit reads as document-wide in the notice; a cut at the page's own
    // budget reads as one page's.
    Document.NoteOperatorCut(documentBound ? Document.MaxDocumentOperators : budget);
  }
  // The content is freed after each run, so only the current page's content is held.
  ContentBytes.clear();
  ContentBytes.shrink_to_fit();
  ContentParts.clear();
}

bool TPDFPage::HasAnnotations() {
  // A damaged entry counts as annotations: the page's output reads them (and skips them) itself.
  try {
    TPDFObject* annots = Dictionary.GetItem("Annots");
    return annots && annots->AsArray();
  } catch (const EHtException&) {
    return true;
  }
}

// The order the device relies on: the page matrix and its content are ready before BeginPage, and
// FinishPage runs before EndPage.
void TPDFPage::Interpret(TPDFDevice& device) {
  Document.PageMatrix = Matrix;
  LoadContents();
  device.BeginPage(*this);
  TPDFPageState state(Document, this, device);
  RunContents(state, Matrix);
  state.FinishPage();
  device.EndPage(*this);
}

void TPDFPage::WriteHTML(TFastString& output) {
  TPDFHtmlOutput html(Document, output);
  Interpret(html);
}

// Text-only reading runs the content through a device that takes nothing, with the identity
// matrix, and returns the text the page state gathered.
UString TPDFPage::GetText(const THtTextCallback& onText) {
  if (!Document.TextOnly) return TOfficeObject::GetText(onText);
  TPDFDevice none;
  TPDFPageState state(Document, this, none);
  LoadContents();
  Document.WriteWithinBudget([&] {
    RunContents(state, THtMatrixData::Identity());
    state.FlushTextOnly();
  });
  return state.TextBuffer.Take();
}

// Text-only reading joins the pages' text, each followed by a carriage return charged as one unit
// of output. It stops when the output budget runs out or when onText returns false.
UString TPDFDocument::GetText(const THtTextCallback& onText) {
  if (!TextOnly) return THtOfficeDocument::GetText(onText);
  LastPageIndex = PageCount() - 1;
  TFastString text;
  for (auto& page : Pages) {
    const bool whole = WriteWithinBudget([&] {
      // The page's text was charged as the page wrote it.
      const UString pageText = page->GetText({});
      ChargeOutput(1);
      TUnchargedOutput uncharged;
      text << pageText << u'\r';
    });
    if (!whole) break;
    if (budgetCut_ != TBudgetCut::None && FirstPageOverBudget < 0)
      FirstPageOverBudget = page->Index;
    if (onText && !onText(*this, text)) break;
  }
  return text.Take();
}

UString TPDFPage::GetHTML() {
  // The buffer starts with room for 1 << 14, that is 16384, characters.
  TFastString out(1 << 14);
  Document.WriteWithinBudget([&] { WriteHTML(out); });
  return out.Take();
}
