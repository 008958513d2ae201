#include "officebin/word/WordDocument.h"

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <utility>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "officebin/word/WordSprms.h"
#include "platform/BinaryReader.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/HtmlEncode.h"
#include "platform/Numbers.h"
#include "platform/WorkMeter.h"

namespace {

constexpr uint16_t kWord2Ident = 0xA5DB;
constexpr uint16_t kEncrypted = 0x0100;
constexpr uint16_t kWhichTableStream = 0x0200;
constexpr uint16_t kFarEast = 0x4000;
// The FIB of Word 97 and later: FibBase, then the counted blocks.
constexpr size_t kFibBaseSize = 32;
constexpr size_t kWord6FibSize = 392;

int CodePageOfLid(uint16_t lid) {
  switch (lid) {
    case 1025:
    case 1056:
    case 1065:
    case 2049:
    case 3073:
    case 4097:
    case 5121:
    case 6145:
    case 7169:
    case 8193:
    case 9217:
    case 10241:
    case 11265:
    case 12289:
    case 12361:
    case 13313:
    case 14337:
    case 16385: return 1256;
    case 1026:
    case 1049:
    case 1058:
    case 1059:
    case 1071:
    case 1087:
    case 1088:
    case 1092:
    case 1104:
    case 2092:
    case 2115:
    case 3098: return 1251;
    case 1029:
    case 1038:
    case 1045:
    case 1048:
    case 1050:
    case 1051:
    case 1052:
    case 1060:
    case 2074: return 1250;
    case 1032: return 1253;
    case 1037: return 1255;
    case 1055:
    case 1068:
    case 1091: return 1254;
    case 1061:
    case 1062:
    case 1063: return 1257;
    case 1066: return 1258;
    // Far-East Word 6/95 text is double-byte in the language's own code page.
    case 1041: return 932;
    case 2052: return 936;
    case 1042: return 949;
    case 1028: return 950;
    default: return 1252;
  }
}

// Where the FIB's fc/lcb pairs start: after FibBase, csw and fibRgW, cslw and fibRgLw, and
// cbRgFcLcb. A count the FIB does not hold reads as zero.
size_t FibPairsAt(const TBinaryReader& fib) {
  const size_t lw = 34 + 2 * std::min<size_t>(fib.U16LE(32), 14);
  return lw + 2 + 4 * std::min<size_t>(fib.U16LE(static_cast<int64_t>(lw)), 22) + 2;
}

std::span<const uint8_t> StreamBytes(const TMemoryStream* stream) {
  return stream != nullptr ? stream->Bytes() : std::span<const uint8_t>();
}

UString Decode(std::span<const uint8_t> bytes, int codePage) {
  UString text;
  if (!TryDecodeCodePage(bytes, codePage, text)) TryDecodeCodePage(bytes, 1252, text);
  return text;
}

}  // namespace

// ---- Pieces

void TWordText::AddPiece(TWordTextBlock piece) {
  piece.Cp = length_;
  piece.End = piece.Start + (piece.Count << piece.Shift) - 1;
  length_ += piece.Count;
  const int index = static_cast<int>(Pieces.size());
  Pieces.push_back(std::move(piece));
  const int64_t start = Pieces.back().Start;
  auto at = std::upper_bound(byFc_.begin(), byFc_.end(), start, [this](int64_t s, int i) {
    return s < Pieces[static_cast<size_t>(i)].Start;
  });
  byFc_.insert(at, index);
}

int TWordText::PieceAt(int64_t fc) const {
  // The last piece starting at or before fc.
  auto at = std::upper_bound(byFc_.begin(), byFc_.end(), fc, [this](int64_t f, int i) {
    return f < Pieces[static_cast<size_t>(i)].Start;
  });
  if (at == byFc_.begin()) return -1;
  const int index = *(at - 1);
  return fc <= Pieces[static_cast<size_t>(index)].End ? index : -1;
}

int64_t TWordText::PositionOf(int64_t fc) const {
  auto at = std::upper_bound(byFc_.begin(), byFc_.end(), fc, [this](int64_t f, int i) {
    return f < Pieces[static_cast<size_t>(i)].Start;
  });
  if (at == byFc_.begin()) return 0;
  const TWordTextBlock& piece = Pieces[static_cast<size_t>(*(at - 1))];
  if (fc > piece.End) return piece.Cp + piece.Count;
  return piece.Cp + ((fc - piece.Start) >> piece.Shift) + 1;
}

int TWordText::PieceAtCp(int64_t cp) const {
  auto at = std::upper_bound(Pieces.begin(), Pieces.end(), cp,
                             [](int64_t c, const TWordTextBlock& p) { return c < p.Cp; });
  if (at == Pieces.begin()) return -1;
  const auto index = static_cast<int>(at - Pieces.begin()) - 1;
  const TWordTextBlock& piece = Pieces[static_cast<size_t>(index)];
  return cp < piece.Cp + piece.Count ? index : -1;
}

UString TWordText::TextOfPositions(int64_t first, int64_t last) const {
  UString text;
  if (first < 1) first = 1;
  last = std::min(last, length_);
  if (last < first) return text;
  for (int i = PieceAtCp(first - 1); i >= 0 && static_cast<size_t>(i) < Pieces.size(); ++i) {
    CheckWork();
    const TWordTextBlock& piece = Pieces[static_cast<size_t>(i)];
    if (piece.Cp >= last) break;
    const int64_t from = std::max<int64_t>(first - 1, piece.Cp) - piece.Cp;
    const int64_t to = std::min<int64_t>(last, piece.Cp + piece.Count) - piece.Cp;
    const UStringView own = piece.Text();
    const auto available = static_cast<int64_t>(own.size());
    if (from < to && from < available)
      text.append(own.substr(static_cast<size_t>(from),
                             static_cast<size_t>(std::min(to, available) - from)));
  }
  return text;
}

int TWordText::LastOfRange(int64_t firstFc, int64_t lastFc) const {
  int last = -1;
  ForEachOfRange(firstFc, lastFc, [&last](UStringView part) { last = part.back(); });
  return last;
}

// ---- The document

TWordDocument::TWordDocument() = default;
TWordDocument::~TWordDocument() = default;

int32_t TWordDocument::FibLong(int index) const {
  // FibBase, csw and fibRgW, then cslw.
  const TBinaryReader fib(Fib, TPastEnd::ZeroWhole);
  const size_t at =
      34 + 2 * std::min<size_t>(fib.U16LE(32), 14) + 2 + 4 * static_cast<size_t>(index);
  return fib.I32LE(static_cast<int64_t>(at));
}

uint32_t TWordDocument::FibFc(int pair) const {
  const TBinaryReader fib(Fib, TPastEnd::ZeroWhole);
  return fib.U32LE(static_cast<int64_t>(FibPairsAt(fib) + 8 * static_cast<size_t>(pair)));
}

uint32_t TWordDocument::FibLcb(int pair) const {
  const TBinaryReader fib(Fib, TPastEnd::ZeroWhole);
  return fib.U32LE(static_cast<int64_t>(FibPairsAt(fib) + 8 * static_cast<size_t>(pair) + 4));
}

std::span<const uint8_t> TWordDocument::GetDataStream() {
  if (!dataRead_) {
    dataRead_ = true;
    if (Container != nullptr && Container->IndexOf(u"Data") >= 0)
      DataStream = Container->StreamByName(u"Data");
  }
  return StreamBytes(DataStream.get());
}

UString TWordDocument::GetFontName(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Fonts.size()) return {};
  return Fonts[static_cast<size_t>(index)].Name;
}

void TWordDocument::Load() {
  uint8_t head[2] = {};
  const int64_t start = Stream->Position();
  const size_t got = Stream->Read(head, 2);
  Stream->Seek(start);
  if (got == 2 && (head[0] | (head[1] << 8)) == kWord2Ident) {
    // A Word 2 file is no compound file and keeps no properties the list reads.
    if (!PropertiesOnly) LoadWord2();
    return;
  }
  THtOfficeBinaryDocument::Load();
  if (PropertiesOnly) return;
  // Its UTF-16 text pieces are read where they lie.
  MainStream = RequiredStream(u"WordDocument",
                              "Not a Word document, or damaged: its text stream is missing", true);
  ReadFib();
  if ((FibFlags & kEncrypted) != 0) throw EHtOfficeFileEncrypted();
  constexpr const char* kNoTable = "The Word document is damaged: its table stream is missing";
  if (IsWord6()) TableStream = MainStream.get();
  else if ((FibFlags & kWhichTableStream) != 0 || Container->IndexOf(u"0Table") < 0)
    TableStream = (tableStream_ = RequiredStream(u"1Table", kNoTable)).get();
  else TableStream = (tableStream_ = RequiredStream(u"0Table", kNoTable)).get();
  ReadPieceTable();
  if (TextOnly) return;

  StyleIndexer = std::make_unique<TStyleIndexer>();
  StyleWorkLeft = 64 * (static_cast<int64_t>(StreamBytes(MainStream.get()).size()) +
                        static_cast<int64_t>(StreamBytes(TableStream).size())) +
                  65536;
  if (!IsWord6()) {
    ReadFonts();
    ReadFootnotes();
    ReadLists();
    ReadTextBoxes();
    ReadDrawings();
    IndexDrawings();
    ReadStyleSheet(FibFc(1), FibLcb(1));
    ReadParagraphRuns(FibFc(13), FibLcb(13));
    ReadSections(FibFc(6), FibLcb(6));
    ReadCharacterRuns();
    BuildParagraphs();
    ReadHeadersFooters();
  } else {
    const TBinaryReader fib(Fib6, TPastEnd::Zero);
    ReadStyleSheet(fib.U32LE(0x60), fib.U32LE(0x64));
    ReadSections(fib.U32LE(0x88), fib.U32LE(0x8C));
  }

  DocumentCSS = u".docbody, .part, div {";
  const int32_t defaultFont = (FibFlags & kFarEast) != 0 ? DefaultFontFarEast : DefaultFontAscii;
  if (defaultFont >= 0 && static_cast<size_t>(defaultFont) < Fonts.size())
    DocumentCSS +=
        u"font-family:'" + Fonts[static_cast<size_t>(defaultFont)].Name + u"';font-size: 14px;";
  DocumentCSS +=
      u" } p {margin: 0px} table {border-collapse: collapse} a:link {text-decoration: none; color: inherit} td "
      u"{padding: 3px 3px}ol, ul {padding-left:0; margin:0} li {margin-left: 40px} h1,h2,h3,h4,h5 "
      u"{font-size:initial;}";

  Root = THtNode::NewElement(u"div");
  Root->SetAttribute(u"class", reader_markup::kWordBodyClass);
  Current = Root.get();
  bodyPending_ = true;
}

UString TWordDocument::GetHTML() {
  RenderBody();
  return THtOfficeBinaryDocument::GetHTML();
}

UString TWordDocument::TakeHTMLWithStyle() {
  RenderBody();
  UString html = Output->Take();
  return WithStyleInFront(std::move(html), GetCSS());
}

void TWordDocument::WriteHTMLParts(const THtPartEvent& part) {
  if (!bodyPending_) {
    part(HTMLWithStyle());
    return;
  }
  WithOwnExceptions([&] { WriteBody(&part, nullptr); });
}

void TWordDocument::WriteWalkInput(TWalkInput& input) {
  if (!bodyPending_) {
    THtOfficeBinaryDocument::WriteWalkInput(input);
    return;
  }
  WithOwnExceptions([&] { WriteBody(nullptr, &input); });
}

void TWordDocument::RenderBody() {
  if (bodyPending_) WithOwnExceptions([this] { WriteBody(nullptr, nullptr); });
}

void TWordDocument::WriteBody(const THtPartEvent* part, TWalkInput* walk) {
  bodyPending_ = false;
  // The paragraphs of the main text end at or before its last character.
  size_t count = 0;
  if (!IsWord6()) {
    const int64_t ccpText = FibLong(3);
    while (count < Paragraphs.size() && Paragraphs[count].LastCp < ccpText) ++count;
    if (count == 0 && !Paragraphs.empty()) count = 1;
    count = std::min<size_t>(count, static_cast<size_t>(std::max(MaxElements, 0)) + 1);
  }
  UString front;
  WriteWithinBudget([&] {
    for (auto& header : Headers) front += header->GetHTML();
    for (auto& footer : Footers) front += footer->GetHTML();
  });
  cuttingBody_ = IsWord6() || BodyCanBeCut(count);
  bodyParts_ = part;
  walkInput_ = walk;
  if (walk != nullptr && !front.empty())
    WriteHeadersFootersForWalk(std::exchange(front, UString()));
  if (cuttingBody_) {
    if (part != nullptr) {
      if (!front.empty()) HandOver(*part, std::move(front));
    } else if (walk == nullptr) {
      WriteWithinBudget([&] { Output->Append(front); });
    }
    // The body element does not change once its blocks are cut: its opening tag is written once,
    // or in front of every part.
    bodyOpenTag_ = Root->OuterHTML();
    bodyOpenTag_.resize(bodyOpenTag_.size() - Root->FTag.size() - 3);
    if (walk == nullptr) bodyMarkup_ = bodyOpenTag_;
  }
  // Past the output budget the paragraphs rendered so far are still written.
  if (!WriteWithinBudget([&] {
        if (IsWord6()) WriteWord6Text();
        else if (count > 0) RenderStory(1, Paragraphs[count - 1].FirstCp + 1, Root.get());
      }))
    EndWalkPart();
  // The markup written out is charged as well: it is more than the text the tree was charged.
  WriteWithinBudget([&] {
    if (cuttingBody_) {
      FlushBody(true);
    } else if (walk != nullptr) {
      // The body element may have changed: it is read as it stands, or as its markup parses.
      WriteWholeBodyForWalk();
    } else {
      Root->AppendOuterHTML(front);
      if (part == nullptr) Output->Append(front);
      else HandOver(*part, std::move(front));
    }
  });
  EndWalkPart();
  cuttingBody_ = false;
  bodyParts_ = nullptr;
  walkInput_ = nullptr;
  removed_.clear();
  // What was not read is said in front of the whole output, or in a part after the body's.
  if (walk != nullptr) {
    WriteNoticesAsWalkInput(*walk);
    walk->EndPart();
  } else if (part == nullptr) {
    PutNoticesInFront();
  } else if (UString notices = NoticeHTML(); !notices.empty()) {
    HandOver(*part, std::move(notices));
  }
}

void TWordDocument::HandOver(const THtPartEvent& part, UString markup) {
  // What takes a part over is no output of this document.
  TUnchargedOutput uncharged;
  part(std::move(markup));
}

bool TWordDocument::BodyCanBeCut(size_t count) const {
  for (size_t i = 0; i < count && i < Paragraphs.size(); ++i) {
    CheckWork();
    const TWordParagraph& paragraph = Paragraphs[i];
    const TWordPropertyList& list = ParagraphList(paragraph);
    if (ParagraphTableDepth(paragraph) > 0) continue;
    if (list.IsOn(WordSprm::sprmPFInnerTableCell)) return false;
    // The paragraph's last character, as the paragraph loop reads it.
    for (size_t s = paragraph.SegmentCount; s > 0; --s) {
      const TWordSegment& segment = Segments[paragraph.FirstSegment + s - 1];
      const int last = Text.LastOfRange(segment.FirstFc, segment.LastFc);
      if (last < 0) continue;
      if (last == 0x0007) return false;
      break;
    }
  }
  return true;
}

void TWordDocument::FlushBody(bool last) {
  // No table is open here: the widths kept for tables never finished (a damaged document's) go
  // before their cells are let go of, so that no cell made later at the same address takes one.
  walkCellWidths_.clear();
  if (walkInput_ != nullptr) {
    WriteBodyBlocksForWalk(last);
    return;
  }
  // Serialised while still in the tree: a text's markup depends on its parent.
  for (size_t i = 0; i < Root->ChildCount(); ++i) Root->Child(i)->AppendOuterHTML(bodyMarkup_);
  while (Root->ChildCount() > 0) Root->RemoveChild(Root->ChildCount() - 1);
  if (!last && bodyMarkup_.size() < kBodyPartChars) return;
  if (bodyParts_ == nullptr) {
    if (last) bodyMarkup_.append(u"</").append(Root->FTag).push_back(u'>');
    // Taken out first: an append the output budget cuts short must not leave it to come again.
    Output->Append(std::exchange(bodyMarkup_, UString()));
    return;
  }
  // A part's markup is output as the whole output's is: charged before it is handed over.
  ChargeOutput(bodyMarkup_.size() + Root->FTag.size() + 3);
  bodyMarkup_.append(u"</").append(Root->FTag).push_back(u'>');
  HandOver(*bodyParts_, std::exchange(bodyMarkup_, bodyOpenTag_));
}

void TWordDocument::LoadWord2() {
  WIdent = kWord2Ident;
  std::vector<uint8_t> header(32);
  Stream->Read(header.data(), header.size());
  const TBinaryReader fields(header);
  const uint32_t fcMin = fields.U32LE(24), fcMac = fields.U32LE(28);
  const int64_t size = Stream->Size();
  const int64_t end = std::min<int64_t>(fcMac, size);
  TWordTextBlock piece;
  if (end > static_cast<int64_t>(fcMin)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(end - fcMin));
    Stream->Seek(fcMin);
    bytes.resize(Stream->Read(bytes.data(), bytes.size()));
    piece.Own = Decode(bytes, kSystemAnsiCodePage);
    piece.Count = static_cast<int64_t>(bytes.size());
  }
  const UString text = piece.Own;
  Text.AddPiece(std::move(piece));
  if (TextOnly) return;
  // One paragraph a carriage return; for a walk, its text as the parse of its markup reads.
  size_t from = 0;
  while (from <= text.size()) {
    size_t cr = text.find(u'\r', from);
    if (cr == UString::npos) cr = text.size();
    const UStringView paragraph = UStringView(text).substr(from, cr - from);
    if (WalkInput != nullptr) {
      WalkInput->Open(u"p");
      if (UString read = HtEncodedTextAsRead(paragraph); !read.empty()) WalkInput->Text(read);
      WalkInput->Close();
    } else {
      Output->Append(u"<p>").AppendHTMLEncoded(paragraph).Append(u"</p>");
    }
    from = cr + 1;
    if (cr == text.size()) break;
  }
}

void TWordDocument::ReadFib() {
  const std::span<const uint8_t> word = StreamBytes(MainStream.get());
  if (word.size() < kFibBaseSize) throw EHtOfficeException("The Word document header is damaged");
  const TBinaryReader base(word, TPastEnd::Zero);
  WIdent = base.U16LE(0);
  FibFlags = base.U16LE(10);
  CodePage = CodePageOfLid(base.U16LE(6));
  if (IsWord6()) {
    Fib6.assign(word.begin(),
                word.begin() + static_cast<std::ptrdiff_t>(std::min(word.size(), kWord6FibSize)));
    Fib6.resize(kWord6FibSize);
    return;
  }
  // FibBase, csw and min(csw, 14) words, cslw and min(cslw, 22) longs, cbRgFcLcb and at most 93
  // pairs; what a longer block holds beyond that is skipped.
  Fib.assign(word.begin(), word.begin() + kFibBaseSize);
  int64_t at = kFibBaseSize;
  // Copies `count` bytes from `at`, then moves `at` past `skip` bytes.
  auto take = [&](int64_t count, int64_t skip) {
    const auto bytes = base.Bytes(at, count);
    Fib.insert(Fib.end(), bytes.begin(), bytes.end());
    Fib.resize(Fib.size() + static_cast<size_t>(count) - bytes.size());
    at += skip;
  };
  const uint16_t csw = base.U16LE(at);
  take(2, 2);
  take(2 * std::min<int64_t>(csw, 14), 2 * static_cast<int64_t>(csw));
  const uint16_t cslw = base.U16LE(at);
  take(2, 2);
  take(4 * std::min<int64_t>(cslw, 22), 4 * static_cast<int64_t>(cslw));
  const uint16_t pairs = base.U16LE(at);
  take(2, 2);
  take(8 * std::min<int64_t>(pairs, 93), 0);
}

void TWordDocument::AddPieceBytes(int64_t start, int64_t count, bool eightBit, int codePage,
                                  uint16_t prm) {
  const std::span<const uint8_t> word = StreamBytes(MainStream.get());
  TWordTextBlock piece;
  piece.Start = start;
  piece.EightBit = eightBit;
  piece.Shift = eightBit ? 0 : 1;
  piece.Prm = prm;
  const TBinaryReader reader(word, TPastEnd::Zero);
  const auto bytes = reader.Bytes(start, eightBit ? count : 2 * count);
  if (eightBit) {
    piece.Own = Decode(bytes, codePage);
    piece.Count = static_cast<int64_t>(bytes.size());
  } else {
    piece.Count = static_cast<int64_t>(bytes.size() / 2);
    const char16_t* units = MainStream != nullptr ? MainStream->Units() : nullptr;
    if (std::endian::native == std::endian::little && units != nullptr && start % 2 == 0 &&
        piece.Count > 0) {
      // Read where it lies: the stream keeps its bytes as units, and the piece starts on one.
      piece.InPlace = units + start / 2;
    } else {
      // A piece at an odd byte is copied.
      piece.Own.resize(static_cast<size_t>(piece.Count));
      for (size_t i = 0; i < piece.Own.size(); ++i)
        piece.Own[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
  }
  Text.AddPiece(std::move(piece));
}

void TWordDocument::ReadPieceTable() {
  const std::span<const uint8_t> word = StreamBytes(MainStream.get());
  const std::span<const uint8_t> table = StreamBytes(TableStream);
  const TBinaryReader fib6(Fib6, TPastEnd::Zero);
  uint32_t fcClx = IsWord6() ? fib6.U32LE(0x160) : FibFc(33);
  uint32_t lcbClx = IsWord6() ? fib6.U32LE(0x164) : FibLcb(33);
  std::span<const uint8_t> source = table;
  if (IsWord6() && lcbClx == 0) {
    fcClx = fib6.U32LE(0x18);
    lcbClx = fib6.U32LE(0x34);
    source = word;
  }
  const TBinaryReader clx(TBinaryReader(source, TPastEnd::Zero).Bytes(fcClx, lcbClx),
                          TPastEnd::Zero);
  // Word 6/95 text is in the language's code page; Word 97 compressed text is always 1252.
  const int eightBitPage = IsWord6() ? CodePage : 1252;
  const auto fibBase = TBinaryReader(word, TPastEnd::Zero);
  int64_t at = 0;
  // Pieces may not claim more text than the stream holds: overlapping pieces would otherwise
  // multiply it.
  int64_t budget = static_cast<int64_t>(word.size());
  while (at < clx.Size()) {
    const uint8_t kind = clx.U8(at);
    if (kind == 1) {
      at += 3 + clx.U16LE(at + 1);
      continue;
    }
    if (kind == 2) {
      const int64_t length = clx.U32LE(at + 1);
      const int64_t plc = at + 5;
      const int64_t n = std::max<int64_t>(0, (std::min(length, clx.Size() - plc) - 4) / 12);
      for (int64_t i = 0; i < n && budget > 0; ++i) {
        const int64_t cpStart = clx.I32LE(plc + 4 * i), cpEnd = clx.I32LE(plc + 4 * (i + 1));
        const int64_t pcd = plc + 4 * (n + 1) + 8 * i;
        const uint32_t rawFc = clx.U32LE(pcd + 2);
        const uint16_t prm = clx.U16LE(pcd + 6);
        int64_t count = cpEnd - cpStart;
        if (count <= 0) continue;
        const int64_t fc = rawFc & 0x3FFFFFFF;
        const bool compressed = IsWord6() || (rawFc & 0x40000000) != 0;
        count = std::min(count, budget);
        budget -= count;
        if (IsWord6()) AddPieceBytes(fc, count, true, eightBitPage, prm);
        else if (compressed) AddPieceBytes(fc / 2, count, true, eightBitPage, prm);
        else AddPieceBytes(fc, count, false, 0, prm);
      }
      return;
    }
    // No piece table: the text lies between fcMin and fcMac (exclusive).
    const int64_t fcMin = fibBase.U32LE(24), fcMac = fibBase.U32LE(28);
    if (fcMac > fcMin)
      AddPieceBytes(fcMin, std::min<int64_t>(fcMac - fcMin, budget), true, eightBitPage, 0);
    return;
  }
}

void TWordDocument::ReadSections(uint32_t fc, uint32_t length) {
  const std::span<const uint8_t> table = StreamBytes(TableStream);
  const std::span<const uint8_t> word = StreamBytes(MainStream.get());
  // The section properties read, by their opcodes in the two layouts: Word 6/95 numbers them in
  // one byte.
  struct TSectionOpcodes {
    uint16_t XaPage, YaPage, DxaLeft, DxaRight, DyaTop, DyaBottom, DyaHdrTop, DyaHdrBottom,
        TitlePage, Bkc;
  };
  static constexpr TSectionOpcodes kWord97{WordSprm::sprmSXaPage,     WordSprm::sprmSYaPage,
                                           WordSprm::sprmSDxaLeft,    WordSprm::sprmSDxaRight,
                                           WordSprm::sprmSDyaTop,     WordSprm::sprmSDyaBottom,
                                           WordSprm::sprmSDyaHdrTop,  WordSprm::sprmSDyaHdrBottom,
                                           WordSprm::sprmSFTitlePage, WordSprm::sprmSBkc};
  static constexpr TSectionOpcodes kWord6{Word6Sprm::sprmSXaPage,     Word6Sprm::sprmSYaPage,
                                          Word6Sprm::sprmSDxaLeft,    Word6Sprm::sprmSDxaRight,
                                          Word6Sprm::sprmSDyaTop,     Word6Sprm::sprmSDyaBottom,
                                          Word6Sprm::sprmSDyaHdrTop,  Word6Sprm::sprmSDyaHdrBottom,
                                          Word6Sprm::sprmSFTitlePage, Word6Sprm::sprmSBkc};
  const bool word6 = IsWord6();
  const TSectionOpcodes& op = word6 ? kWord6 : kWord97;
  if (length != 0) {
    const TBinaryReader plc(TBinaryReader(table, TPastEnd::Zero).Bytes(fc, length), TPastEnd::Zero);
    const int64_t n = std::max<int64_t>(0, (plc.Size() - 4) / 16);
    // Sections often share one property block: each distinct block is read once.
    std::unordered_map<uint32_t, TWordSection> byBlock;
    for (int64_t i = 0; i < n; ++i) {
      const uint32_t fcSepx = plc.U32LE(4 * (n + 1) + 12 * i + 2);
      auto [at, added] = byBlock.try_emplace(fcSepx);
      TWordSection& s = at->second;
      if (added) {
        TWordPropertyList list;
        if (fcSepx != 0xFFFFFFFF) list.ReadAt(word, fcSepx, word6);
        auto u16 = [&](uint16_t opcode, uint16_t def) {
          return TwipsToPixels(list.Value16(opcode, def));
        };
        s.PageWidth = u16(op.XaPage, 11910);
        s.PageHeight = u16(op.YaPage, 16845);
        s.LeftMargin = u16(op.DxaLeft, 0);
        s.RightMargin = u16(op.DxaRight, 0);
        s.TopMargin = std::abs(TwipsToPixels(static_cast<int16_t>(list.Value16(op.DyaTop, 0))));
        s.BottomMargin =
            std::abs(TwipsToPixels(static_cast<int16_t>(list.Value16(op.DyaBottom, 0))));
        s.HeaderDistance = u16(op.DyaHdrTop, 720);
        s.FooterDistance = u16(op.DyaHdrBottom, 720);
        const TWordProperty* title = list.Find(op.TitlePage);
        s.TitlePage = title != nullptr && title->Byte(0) == 1;
        const TWordProperty* bkc = list.Find(op.Bkc);
        s.BreakCode = bkc != nullptr ? bkc->Byte(0) : 2;
      }
      Sections.push_back(s);
      Sections.back().StartCp = plc.I32LE(4 * i);
      Sections.back().EndCp = plc.I32LE(4 * (i + 1));
    }
  }
  if (!Sections.empty()) {
    const TWordSection& first = Sections[0];
    Width = static_cast<float>(first.PageWidth);
    Height = static_cast<float>(first.PageHeight);
    PageMargins[0] = first.LeftMargin;
    PageMargins[1] = first.TopMargin;
    PageMargins[2] = first.RightMargin;
    PageMargins[3] = first.BottomMargin;
  } else {
    Width = 794;
    Height = 1123;
  }
}

void TWordDocument::BuildParagraphs() {
  // Paragraph runs ordered by their first byte, each cut short of the next, so a byte finds its
  // run by binary search even in a damaged bin table.
  // Sorted already in a sound file: the sort's buffer is not taken then.
  if (!std::is_sorted(ParagraphRuns.begin(), ParagraphRuns.end(), StartsBefore))
    std::stable_sort(ParagraphRuns.begin(), ParagraphRuns.end(), StartsBefore);
  for (size_t i = 0; i + 1 < ParagraphRuns.size(); ++i)
    ParagraphRuns[i].End = std::min(ParagraphRuns[i].End, ParagraphRuns[i + 1].Start - 1);
  auto runAt = [this](int64_t fc) -> int {
    auto at = std::upper_bound(ParagraphRuns.begin(), ParagraphRuns.end(), fc,
                               [](int64_t f, const TWordPara& r) { return f < r.Start; });
    if (at == ParagraphRuns.begin()) return -1;
    const auto index = static_cast<int>(at - ParagraphRuns.begin()) - 1;
    return fc <= ParagraphRuns[static_cast<size_t>(index)].End ? index : -1;
  };
  auto nextRunStart = [this](int64_t fc) -> int64_t {
    auto at = std::upper_bound(ParagraphRuns.begin(), ParagraphRuns.end(), fc,
                               [](int64_t f, const TWordPara& r) { return f < r.Start; });
    return at == ParagraphRuns.end() ? INT64_MAX : at->Start;
  };
  // A paragraph and a segment for each run, and more where pieces cut runs or no run covers the
  // text; a paragraph holds a character at least.
  const size_t expected =
      std::min(ParagraphRuns.size() + Text.Pieces.size(), static_cast<size_t>(Text.Length()) + 1);
  Paragraphs.reserve(expected);
  Segments.reserve(expected);
  bool open = false;
  for (size_t p = 0; p < Text.Pieces.size(); ++p) {
    const TWordTextBlock& piece = Text.Pieces[p];
    int64_t fc = piece.Start;
    while (fc <= piece.End) {
      const int run = runAt(fc);
      int64_t end = run >= 0 ? std::min(piece.End, ParagraphRuns[static_cast<size_t>(run)].End)
                             : std::min(piece.End, nextRunStart(fc) - 1);
      // Keep whole characters.
      if (piece.Shift == 1 && ((end - piece.Start) & 1) == 0) end = std::min(piece.End, end + 1);
      // Text no run covers is split into paragraphs at its carriage returns.
      bool mark = false;
      if (run < 0) {
        const auto from = static_cast<size_t>((fc - piece.Start) >> piece.Shift);
        const auto to = static_cast<size_t>((end - piece.Start) >> piece.Shift);
        const size_t cr = piece.Text().find(u'\r', from);
        if (cr != UString::npos && cr <= to) {
          end = piece.Start + ((static_cast<int64_t>(cr) + 1) << piece.Shift) - 1;
          mark = true;
        }
      }
      if (!open) {
        Paragraphs.push_back(
            {Segments.size(), 0, run, piece.Cp + ((fc - piece.Start) >> piece.Shift), 0});
        open = true;
      }
      TWordParagraph& paragraph = Paragraphs.back();
      const int64_t cp = piece.Cp + ((fc - piece.Start) >> piece.Shift);
      Segments.push_back({fc, end, cp, static_cast<int>(p)});
      ++paragraph.SegmentCount;
      paragraph.Run = run;
      paragraph.LastCp = piece.Cp + ((end - piece.Start) >> piece.Shift);
      // The paragraph mark ends the run.
      if (mark || (run >= 0 && end == ParagraphRuns[static_cast<size_t>(run)].End)) open = false;
      fc = end + 1;
    }
  }
}

UString TWordDocument::GetCSS() {
  // The body's runs name the classes of the style sheet.
  RenderBody();
  UString css = u"@page {size: " +
                PageSizeName(static_cast<float>(RoundHalfEven(Width)),
                             static_cast<float>(RoundHalfEven(Height))) +
                u"; margin: " + IntToStrU(PageMargins[1]) + u" " + IntToStrU(PageMargins[2]) +
                u" " + IntToStrU(PageMargins[3]) + u" " + IntToStrU(PageMargins[0]) + u"}";
  css +=
      u".pageheader {position: running(heading); font-size: 10px; left: 0%; width: 100%; box-sizing:border-box }\r\n"
      u".pagefooter {position: running(footer); font-size: 10px; left: 0%; width: 100%; box-sizing:border-box}\r\n"
      u"@media print {.docheader, .docfooter {display: none}}@media screen {.pageheader, .pagefooter {display: "
      u"none}}  div {tab-interval: 48px} span {white-space: pre-wrap} h1,h2,h3,h4,h5 {margin:0} }";
  if (StyleIndexer == nullptr) return css;
  css += u"\r\n" + DocumentCSS + StyleIndexer->CSS();
  // A level's marker is written once for every override that uses it: made once per level, and
  // markers stop once they have taken their share of the style sheet.
  std::unordered_map<const TLVLF*, UString> markers;
  size_t markerChars = 0;
  // The rules are output like any other: they end where the document's output budget does.
  WriteWithinBudget([&] {
    for (size_t i = 0; i < ListOverrides.size() && markerChars < kMaxListMarkerCSSChars; ++i) {
      const TWordListOverrideData& override = ListOverrides[i];
      for (int j = 0; j < 9; ++j) {
        const TLVLF* level = nullptr;
        bool own = false;
        for (const TWordListOverrideLevel& l : override.Levels)
          if (l.Level == j) {
            own = true;
            if (l.Formatting) level = &l.Definition;
          }
        if (!own && override.ListIndex >= 0) {
          const TWordListFormat& list = ListFormats[static_cast<size_t>(override.ListIndex)];
          const size_t index = list.FirstLevel + static_cast<size_t>(j);
          const bool inList = list.Simple() ? j == 0 : j < 9;
          if (inList && index < ListLevels.size()) level = &ListLevels[index];
        }
        if (level == nullptr || level->NumberText.size() <= 2) continue;
        auto [marker, added] = markers.try_emplace(level);
        if (added) {
          UString content = u"\"";
          for (char16_t c : level->NumberText) {
            if (content.size() > kMaxListMarkerCSSChars) break;
            if (c > 5) content += c == u'"' ? UString(u"\\\"") : UString(1, c);
            else content += u"\"counter(list-item, " + ListNumberFormatToCSS(level->Nfc()) + u")\"";
          }
          content += u"\"";
          // Left empty when too long to give: no rule for it.
          if (content.size() <= kMaxListMarkerCSSChars)
            marker->second = ReplaceAll(ReplaceAll(content, u"\"\"", u""), u"<", u"\\3c ");
        }
        if (marker->second.empty()) continue;
        const UString rule = u".lfm" + IntToStrU(static_cast<int64_t>(i) + 1) + u"_" +
                             IntToStrU(j) + u" li::marker {content:" + marker->second + u"}";
        markerChars += rule.size();
        if (markerChars > kMaxListMarkerCSSChars) break;
        ChargeOutput(rule.size());
        css += rule;
      }
    }
  });
  return css;
}

UString TWordDocument::GetText(const THtTextCallback& onText) {
  TFastString text(4096);
  for (const TWordTextBlock& piece : Text.Pieces) {
    text.Append(piece.Text()).Append(u' ');
    if (onText && !onText(*this, text)) break;
  }
  return text.Take();
}

void TWordDocument::WriteWord6Text() {
  THtNode* p = Current->AddElement(u"p");
  p->SetAttribute(u"style", u"white-space: pre-wrap");
  Current = p;
  for (const TWordTextBlock& piece : Text.Pieces) {
    // One paragraph a carriage return, so the text reads as paragraphs.
    size_t from = 0;
    const UStringView text = piece.Text();
    while (from < text.size()) {
      size_t cr = text.find(u'\r', from);
      if (cr == UString::npos) cr = text.size();
      WriteText(UStringView(text).substr(from, cr - from));
      from = cr + 1;
      if (cr < text.size()) {
        if (cuttingBody_) FlushBody(false);
        p = Root->AddElement(u"p");
        p->SetAttribute(u"style", u"white-space: pre-wrap");
        Current = p;
      }
    }
  }
  Current = Root.get();
}
