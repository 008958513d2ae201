// The tables of a Word document's table stream: styles, paragraph and character runs with their
// FKP pages, fonts, footnotes, lists, text boxes and floating shapes, headers and footers. Each
// reads through a zero-filling reader over the table's own bytes, so an entry that points outside
// its table reads zeros or is skipped; counts are bounded by the bytes the table holds.
#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "docconv/base/OfficeHelpers.h"
#include "docconv/base/ReaderMarkup.h"
#include "officebin/word/WordDocument.h"
#include "officebin/word/WordSprms.h"
#include "platform/BinaryReader.h"
#include "platform/CodePages.h"
#include "platform/Numbers.h"

using namespace WordSprm;

namespace {

constexpr int64_t kFkpSize = 512;

std::span<const uint8_t> StreamBytes(const TMemoryStream* stream) {
  return stream != nullptr ? stream->Bytes() : std::span<const uint8_t>();
}

// The bytes of a table of the table stream; empty when absent.
std::span<const uint8_t> TableBytes(const TMemoryStream* stream, uint32_t fc, uint32_t length) {
  if (length == 0) return {};
  return TBinaryReader(StreamBytes(stream), TPastEnd::Zero).Bytes(fc, length);
}

// A zero-terminated UTF-16 string at `at`, stopping at the end of the data and keeping its first
// `maxLength` characters; `at` moves past the terminator.
UString ReadZString(const TBinaryReader& reader, int64_t& at, size_t maxLength) {
  UString text;
  while (at + 1 < reader.Size()) {
    const char16_t c = reader.U16LE(at);
    at += 2;
    if (c == 0) break;
    if (text.size() < maxLength) text += c;
  }
  return text;
}

// Font names are far shorter in any file Word writes; a longer one is cut here, since every run
// of the font repeats its name.
constexpr size_t kMaxFontNameLength = 255;

bool HasIdeograph(UStringView text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
  });
}

// One list level at `at`: the LVLF, its paragraph and character properties, the number text.
bool ReadLevel(const TBinaryReader& reader, int64_t& at, TLVLF& level) {
  if (at + 28 > reader.Size()) return false;
  const auto lvlf = reader.Bytes(at, 28);
  std::copy(lvlf.begin(), lvlf.end(), level.Lvlf);
  const uint8_t chpx = level.Lvlf[24], papx = level.Lvlf[25];
  at += 28;
  level.Table = reader.Data();
  level.PropertiesAt = at;
  at += papx + chpx;
  const uint16_t length = reader.U16LE(at);
  at += 2;
  for (uint16_t i = 0; i < length && at + 1 < reader.Size(); ++i, at += 2)
    level.NumberText += reader.U16LE(at);
  return at <= reader.Size();
}

}  // namespace

const TWordPropertyList& TLVLF::Properties() const {
  if (!properties_) {
    TWordPropertyList& list = properties_.emplace();
    const uint8_t chpx = Lvlf[24], papx = Lvlf[25];
    int64_t position = PropertiesAt;
    list.Parse(Table, position, papx, false);
    position = PropertiesAt + papx;
    list.Parse(Table, position, chpx, false);
  }
  return *properties_;
}

namespace {

// Where the FKP pages a bin table names lie (its PLC at fc/length of the table stream), each page
// once: a page named again holds the same runs. Pages outside "WordDocument" are left out.
std::vector<int64_t> FkpPages(std::span<const uint8_t> plcBytes, const TBinaryReader& word) {
  const TBinaryReader plc(plcBytes, TPastEnd::Zero);
  const int64_t n = std::max<int64_t>(0, (plc.Size() - 4) / 8);
  std::vector<int64_t> pages;
  pages.reserve(static_cast<size_t>(n));
  // A page named again is read once; every page read lies in the stream.
  std::vector<bool> read(static_cast<size_t>(word.Size() / kFkpSize) + 1, false);
  for (int64_t i = 0; i < n; ++i) {
    const int64_t at = (plc.U32LE(4 * (n + 1) + 4 * i) & 0x3FFFFF) * kFkpSize;
    if (!word.InRange(at, kFkpSize)) continue;
    const auto page = static_cast<size_t>(at / kFkpSize);
    if (read[page]) continue;
    read[page] = true;
    pages.push_back(at);
  }
  return pages;
}

// The runs of the FKP pages a bin table names, added to `runs`: each entry follows the FCs in
// `entrySize` bytes and points at the property bytes `entryBytes` finds, parsed into a list (with
// `withIstd`, the first two bytes are the style index). Runs whose properties are the same bytes
// share one set, kept in `styles`: a document repeats a few sets on every page.
template <class EntryBytes>
void ReadFkpRuns(std::span<const uint8_t> plcBytes, const TBinaryReader& word, int64_t entrySize,
                 bool withIstd, std::vector<TWordPara>& runs,
                 std::vector<std::unique_ptr<TWordParaStyle>>& styles, EntryBytes entryBytes) {
  const std::vector<int64_t> pages = FkpPages(plcBytes, word);
  // Counted first: the runs take one block of memory, not the many of a growing one.
  size_t count = 0;
  for (const int64_t at : pages) count += word.U8(at + kFkpSize - 1);
  runs.reserve(runs.size() + count);
  // By the property bytes, which stay in the stream while the document is read.
  std::unordered_map<std::string_view, TWordParaStyle*> shared;
  for (const int64_t at : pages) {
    const TBinaryReader fkp(word.Bytes(at, kFkpSize), TPastEnd::Zero);
    const int crun = fkp.U8(kFkpSize - 1);
    // The runs of a page that point at one place share its bytes: they are looked up once.
    TWordParaStyle* atOffset[256] = {};
    // A run ends where the next one starts: each FC is read once.
    uint32_t fc = fkp.U32LE(0);
    for (int r = 0; r < crun; ++r) {
      const int64_t entry = 4 * (crun + 1) + entrySize * r;
      if (entry >= kFkpSize - 1) break;
      const uint32_t start = fc;
      fc = fkp.U32LE(4 * (r + 1));
      const uint8_t place = fkp.U8(entry);
      const int offset = place * 2;
      if (offset == 0) continue;
      TWordPara run;
      run.Start = start;
      run.End = static_cast<int64_t>(fc) - 1;
      if (run.End < run.Start) continue;
      if (atOffset[place] != nullptr) {
        run.Style = atOffset[place];
        runs.push_back(run);
        continue;
      }
      const std::span<const uint8_t> bytes = entryBytes(fkp, offset);
      auto [known, added] = shared.try_emplace(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      if (added) {
        auto style = std::make_unique<TWordParaStyle>();
        int64_t position = 0;
        if (!bytes.empty())
          style->Own.Parse(bytes, position, static_cast<int64_t>(bytes.size()), withIstd);
        known->second = style.get();
        styles.push_back(std::move(style));
      }
      run.Style = atOffset[place] = known->second;
      runs.push_back(run);
    }
  }
}

// The text of positions first..last while `charsLeft` lasts, which it is charged with; "" past
// it. The notes or boxes of one table are parts of their story, so that together they copy no
// more than the document holds; a damaged table may name one long range again and again.
UString TakeStoryText(const TWordText& text, int64_t first, int64_t last, int64_t& charsLeft) {
  const int64_t length = std::min(last, text.Length()) - std::max<int64_t>(first, 1) + 1;
  if (length <= 0 || length > charsLeft) return {};
  charsLeft -= length;
  return text.TextOfPositions(first, last);
}

}  // namespace

void TWordDocument::ReadStyleSheet(uint32_t fc, uint32_t length) {
  const TBinaryReader stsh(TableBytes(TableStream, fc, length), TPastEnd::Zero);
  if (stsh.Size() < 2) return;
  const uint16_t cbStshi = stsh.U16LE(0);
  const auto stshi = stsh.Bytes(2, 18);
  std::copy(stshi.begin(), stshi.end(), StyleSheet.Stshi);
  const uint16_t cbBase = stsh.U16LE(4);
  DefaultFontAscii = stsh.U16LE(2 + 12);
  DefaultFontFarEast = stsh.U16LE(2 + 14);
  const bool word6 = IsWord6();
  int64_t at = 2 + static_cast<int64_t>(cbStshi);
  while (at + 2 <= stsh.Size()) {
    const uint16_t cbStd = stsh.U16LE(at);
    const int64_t std = at + 2;
    at = std + cbStd + (cbStd & 1);
    TWordStyleItem& item = StyleSheet.Styles.emplace_back();
    if (cbStd == 0) continue;
    item.Empty = false;
    const TBinaryReader entry(stsh.Bytes(std, cbStd), TPastEnd::Zero);
    const auto base = entry.Bytes(0, 10);
    std::copy(base.begin(), base.end(), item.Base);
    const int cupx = item.Base[4] & 0xF;
    int64_t upx = 0;
    if (word6) {
      const uint8_t nameLength = entry.U8(8);
      item.Name = CodePageBytesToString(entry.Bytes(9, nameLength), CodePage, 0, -1);
      upx = 9 + nameLength + 1;
    } else {
      int64_t nameAt = 10 + (cbBase == 18 ? 8 : 0);
      const uint16_t chars = entry.U16LE(nameAt);
      nameAt += 2;
      for (uint16_t i = 0; i < chars && nameAt + 1 < entry.Size(); ++i, nameAt += 2)
        item.Name += entry.U16LE(nameAt);
      upx = nameAt + 2;
    }
    upx += upx & 1;
    const int kind = item.Kind();
    if (kind == 3 || kind == 4) continue;
    for (int u = 0; u < cupx && upx + 2 <= entry.Size(); ++u) {
      const uint16_t cb = entry.U16LE(upx);
      int64_t position = upx + 2;
      const auto bytes =
          entry.Data().first(static_cast<size_t>(std::min<int64_t>(position + cb, entry.Size())));
      const bool withIstd = kind != 2 && u == 0;
      if (word6) item.Properties.Parse6(bytes, position, cb, withIstd);
      else item.Properties.Parse(bytes, position, cb, withIstd);
      upx += 2 + cb + (cb & 1);
    }
  }
}

void TWordDocument::ReadParagraphRuns(uint32_t fc, uint32_t length) {
  // A PAPX: cb counts words, 2·cb − 1 bytes follow it; a zero cb is followed by cb′ and 2·cb′
  // bytes. Its properties begin with the style index.
  const TBinaryReader word(StreamBytes(MainStream.get()), TPastEnd::Zero);
  ReadFkpRuns(TableBytes(TableStream, fc, length), word, 13, true, ParagraphRuns, ParaStyles,
              [](const TBinaryReader& fkp, int64_t at) -> std::span<const uint8_t> {
                int64_t size = 0;
                const uint8_t cb = fkp.U8(at++);
                if (cb != 0) {
                  size = 2 * cb - 1;
                } else {
                  size = 2 * fkp.U8(at++);
                }
                size = std::min(size, kFkpSize - 1 - at);
                if (size < 2) return {};
                return fkp.Data().subspan(static_cast<size_t>(at), static_cast<size_t>(size));
              });
  for (const auto& style : ParaStyles) ResolveParagraphStyle(*style);
}

void TWordDocument::ReadCharacterRuns() {
  // A CHPX: a length byte and that many bytes of properties.
  const TBinaryReader word(StreamBytes(MainStream.get()), TPastEnd::Zero);
  ReadFkpRuns(TableBytes(TableStream, FibFc(12), FibLcb(12)), word, 1, false, CharacterRuns,
              ParaStyles, [](const TBinaryReader& fkp, int64_t at) -> std::span<const uint8_t> {
                const int64_t size = std::min<int64_t>(fkp.U8(at), kFkpSize - 1 - (at + 1));
                if (size <= 0) return {};
                return fkp.Data().subspan(static_cast<size_t>(at + 1), static_cast<size_t>(size));
              });
  // Sorted already in a sound file: the sort's buffer is not taken then.
  if (!std::is_sorted(CharacterRuns.begin(), CharacterRuns.end(), StartsBefore))
    std::stable_sort(CharacterRuns.begin(), CharacterRuns.end(), StartsBefore);
  for (size_t i = 0; i + 1 < CharacterRuns.size(); ++i)
    CharacterRuns[i].End = std::min(CharacterRuns[i].End, CharacterRuns[i + 1].Start - 1);
}

void TWordDocument::ResolveParagraphStyle(TWordParaStyle& style) {
  TWordPropertyList& resolved = style.Resolved;
  resolved.Clear();
  resolved.Istd = style.Own.Istd;
  // A paragraph's own list is read only through the resolved one: its entries move there.
  resolved.Entries = std::move(style.Own.Entries);
  style.Own.Entries.clear();
  resolved.Base = StyleChain(style.Own.Istd);
  if (const TWordProperty* huge = resolved.Find(sprmPHugePapx)) {
    const uint32_t offset = huge->U32();
    resolved.Entries.clear();
    resolved.Base = HugePropertyList(offset);
  }
  style.TableDepth = resolved.TableDepth();
  style.NamesList = resolved.Find(sprmPIlfo) != nullptr;
  TWordParaStyle::TMarks& marks = style.Marks;
  marks.InnerCellEnd = resolved.IsOn(sprmPFInnerTableCell);
  marks.InnerRowEnd = resolved.IsOn(sprmPFInnerTtp);
  marks.RowEnd = resolved.IsOn(sprmPFTtp);
  marks.Width = resolved.Find(sprmPDxaWidth);
  marks.Position = resolved.Find(sprmPDyaAbs);
  marks.Outline = resolved.Find(sprmPOutLvl);
}

const TWordSharedProperties* TWordDocument::StyleChain(uint16_t istd) {
  if (istd == 0) return nullptr;
  auto [chain, added] = styleChains_.try_emplace(istd);
  if (!added) return chain->second.get();
  TWordPropertyList merged;
  std::vector<int> walked;
  for (int current = istd; walked.size() < static_cast<size_t>(kMaxStyleChain);) {
    if (static_cast<size_t>(current) >= StyleSheet.Styles.size() ||
        std::find(walked.begin(), walked.end(), current) != walked.end())
      break;
    walked.push_back(current);
    const TWordStyleItem& item = StyleSheet.Styles[static_cast<size_t>(current)];
    merged.Merge(item.Properties);
    const int base = item.BaseIndex();
    if (base <= 0) break;
    current = base;
  }
  if (!merged.Entries.empty())
    chain->second = std::make_unique<TWordSharedProperties>(std::move(merged.Entries));
  return chain->second.get();
}

const TWordSharedProperties* TWordDocument::HugePropertyList(uint32_t offset) {
  auto [list, added] = hugeLists_.try_emplace(offset);
  if (!added) return list->second.get();
  const std::span<const uint8_t> data = GetDataStream();
  // Lists of a sound file lie apart in the stream; lists that overlap (or one named at many
  // offsets) are taken only while together they hold no more than the stream twice over.
  if (hugeBytesLeft_ < 0) hugeBytesLeft_ = 2 * static_cast<int64_t>(data.size()) + 65536;
  const TBinaryReader reader(data, TPastEnd::Zero);
  const int64_t length = reader.U16LE(offset);
  if (length > hugeBytesLeft_) return nullptr;
  hugeBytesLeft_ -= length;
  TWordPropertyList parsed;
  parsed.ReadAt(data, offset);
  list->second = std::make_unique<TWordSharedProperties>(std::move(parsed.Entries));
  return list->second.get();
}

void TWordDocument::ReadFonts() {
  const TBinaryReader table(TableBytes(TableStream, FibFc(15), FibLcb(15)), TPastEnd::Zero);
  if (table.Size() < 4) return;
  const uint16_t count = table.U16LE(0);
  int64_t at = 4;
  for (uint16_t i = 0; i < count && at + 40 <= table.Size(); ++i) {
    TWordFont font;
    const auto ffn = table.Bytes(at, 39);
    std::copy(ffn.begin(), ffn.end(), font.Ffn);
    int64_t name = at + 40;
    font.Name = ReadZString(table, name, kMaxFontNameLength);
    if (font.Ffn[5] != 0) font.AltName = ReadZString(table, name, kMaxFontNameLength);
    at = name;
    if (font.Name.starts_with(u"\u6977\u4F53") || font.Name.starts_with(u"KaiTi"))
      font.Name = u"KaiTi";
    if (HasIdeograph(font.Name) && !font.AltName.empty() && !HasIdeograph(font.AltName))
      font.Name = font.AltName;
    Fonts.push_back(std::move(font));
  }
}

void TWordDocument::ReadFootnotes() {
  const TBinaryReader txt(TableBytes(TableStream, FibFc(3), FibLcb(3)), TPastEnd::Zero);
  if (txt.Size() == 0) return;
  const TBinaryReader ref(TableBytes(TableStream, FibFc(2), FibLcb(2)), TPastEnd::Zero);
  if (ref.Size() == 0) return;
  const int64_t texts = txt.Size() / 4;
  const int64_t n = std::max<int64_t>(0, (ref.Size() - 4) / 6);
  const int64_t ccpText = FibLong(3);
  int64_t charsLeft = Text.Length();
  for (int64_t i = 0; i < n && i + 1 < texts; ++i) {
    TWordFootnote note;
    note.RefCp = ref.I32LE(4 * i);
    note.Text = TakeStoryText(Text, ccpText + txt.I32LE(4 * i) + 1,
                              ccpText + txt.I32LE(4 * (i + 1)), charsLeft);
    Footnotes.push_back(std::move(note));
  }
  std::stable_sort(
      Footnotes.begin(), Footnotes.end(),
      [](const TWordFootnote& a, const TWordFootnote& b) { return a.RefCp < b.RefCp; });
}

void TWordDocument::ReadLists() {
  const std::span<const uint8_t> tableBytes = StreamBytes(TableStream);
  const TBinaryReader table(tableBytes, TPastEnd::Zero);
  if (const uint32_t fc = FibFc(73); FibLcb(73) != 0 && table.InRange(fc, 2)) {
    const uint16_t count = table.U16LE(fc);
    int64_t at = fc + 2;
    size_t firstLevel = 0;
    ListFormats.reserve(std::min<size_t>(count, static_cast<size_t>((table.Size() - at) / 28)));
    for (uint16_t i = 0; i < count && at + 28 <= table.Size(); ++i, at += 28) {
      TWordListFormat& list = ListFormats.emplace_back();
      const auto lstf = table.Bytes(at, 28);
      std::copy(lstf.begin(), lstf.end(), list.Lstf);
      list.FirstLevel = firstLevel;
      firstLevel += list.Simple() ? 1 : 9;
    }
    // A level takes 30 bytes at least.
    ListLevels.reserve(std::min<size_t>(firstLevel, static_cast<size_t>((table.Size() - at) / 30)));
    for (const TWordListFormat& list : ListFormats) {
      const int levels = list.Simple() ? 1 : 9;
      for (int l = 0; l < levels; ++l) {
        TLVLF level;
        if (!ReadLevel(table, at, level)) break;
        ListLevels.push_back(std::move(level));
      }
    }
  }
  if (const uint32_t fc = FibFc(74); FibLcb(74) != 0 && table.InRange(fc, 4)) {
    const int64_t count = std::min<int64_t>(table.U32LE(fc), (table.Size() - fc) / 16);
    // An override names its list by lsid; the first list of an lsid is the one.
    std::unordered_map<uint32_t, int> listOfLsid;
    listOfLsid.reserve(ListFormats.size());
    for (size_t k = 0; k < ListFormats.size(); ++k)
      listOfLsid.emplace(ListFormats[k].Lsid(), static_cast<int>(k));
    ListOverrides.reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
    for (int64_t i = 0; i < count; ++i) {
      const int64_t lfo = fc + 4 + 16 * i;
      TWordListOverrideData& data = ListOverrides.emplace_back();
      data.Lsid = table.U32LE(lfo);
      data.Levels.resize(table.U8(lfo + 12));
      data.IbstFltAutoNum = table.U8(lfo + 13);
      if (const auto found = listOfLsid.find(data.Lsid); found != listOfLsid.end())
        data.ListIndex = found->second;
    }
    int64_t at = fc + 4 + 16 * count;
    for (TWordListOverrideData& data : ListOverrides) {
      if (data.Levels.empty()) continue;
      at += 4;  // the CP, not kept
      for (TWordListOverrideLevel& level : data.Levels) {
        level.StartAt = table.I32LE(at);
        level.Flags = table.U32LE(at + 4);
        level.Level = static_cast<int>(level.Flags & 0xF);
        level.Formatting = (level.Flags & 0x20) != 0;
        at += 8;
        if (level.Formatting && !ReadLevel(table, at, level.Definition)) break;
      }
      if (at > table.Size()) break;
    }
  }
}

void TWordDocument::ReadTextBoxes() {
  const int64_t base =
      static_cast<int64_t>(FibLong(3)) + FibLong(4) + FibLong(5) + FibLong(7) + FibLong(8);
  int64_t charsLeft = Text.Length();
  auto readBoxes = [&](int pair, int64_t storyBase) {
    const TBinaryReader plc(TableBytes(TableStream, FibFc(pair), FibLcb(pair)), TPastEnd::Zero);
    if (plc.Size() <= 4) return;
    const int64_t n = (plc.Size() - 4) / 26;
    // The last entry is kept for reuse by the writer and names no text box.
    for (int64_t i = 0; i + 1 < n; ++i) {
      TWordTextBox box;
      box.FirstPosition = storyBase + plc.I32LE(4 * i) + 1;
      box.LastPosition = storyBase + plc.I32LE(4 * (i + 1));
      box.ShapeId = plc.U32LE(4 * (n + 1) + 22 * i + 14);
      box.Text = TakeStoryText(Text, box.FirstPosition, box.LastPosition, charsLeft);
      textBoxCharsLeft_ += static_cast<int64_t>(box.Text.size());
      TextBoxes.push_back(std::move(box));
    }
  };
  readBoxes(56, base);
  mainTextBoxCount_ = TextBoxes.size();
  readBoxes(58, base + FibLong(9));
  // Shapes take the boxes' texts: each story about once, with room for a box shown twice.
  textBoxCharsLeft_ = 2 * textBoxCharsLeft_ + 65536;
  std::multimap<uint32_t, size_t> byShape;
  for (size_t i = 0; i < TextBoxes.size(); ++i) byShape.emplace(TextBoxes[i].ShapeId, i);
  auto readShapes = [&](int pair, int64_t cpBase) {
    const TBinaryReader plc(TableBytes(TableStream, FibFc(pair), FibLcb(pair)), TPastEnd::Zero);
    if (plc.Size() <= 4) return;
    const int64_t n = (plc.Size() - 4) / 30;
    for (int64_t i = 0; i < n; ++i) {
      const int64_t fspa = 4 * (n + 1) + 26 * i;
      TWordFloatPic pic;
      pic.Cp = cpBase + plc.I32LE(4 * i);
      pic.ShapeId = plc.U32LE(fspa);
      pic.Left = plc.I32LE(fspa + 4);
      pic.Top = plc.I32LE(fspa + 8);
      pic.Right = plc.I32LE(fspa + 12);
      pic.Bottom = plc.I32LE(fspa + 16);
      const uint16_t flags = plc.U16LE(fspa + 20);
      const int wr = (flags >> 5) & 0xF, wrk = (flags >> 9) & 0xF;
      pic.WrapKind = wr >= 1 && wr <= 3 ? wr : 0;
      pic.WrapSide = wrk == 0 ? 0 : wrk == 1 ? 2 : wrk == 2 ? 1 : 3;
      const auto [first, last] = byShape.equal_range(pic.ShapeId);
      for (auto it = first; it != last; ++it) {
        TWordTextBox& box = TextBoxes[it->second];
        box.AnchorCp = pic.Cp;
        box.Left = pic.Left;
        box.Top = pic.Top;
        box.Right = pic.Right;
        box.Bottom = pic.Bottom;
      }
      FloatingPictures.push_back(pic);
    }
  };
  readShapes(40, 0);
  readShapes(41, static_cast<int64_t>(FibLong(3)) + FibLong(4));
  boxRendered_.assign(TextBoxes.size(), false);
  boxWorkLeft_ = 4 * Text.Length() + 64;
  for (size_t i = 0; i < TextBoxes.size(); ++i)
    boxAnchors_.emplace_back(TextBoxes[i].AnchorCp, static_cast<int>(i));
  std::sort(boxAnchors_.begin(), boxAnchors_.end());
}

void TWordDocument::ReadHeadersFooters() {
  const int64_t ccpHdd = FibLong(5);
  const TBinaryReader plc(TableBytes(TableStream, FibFc(11), FibLcb(11)), TPastEnd::Zero);
  if (ccpHdd == 0 || plc.Size() == 0) return;
  const int64_t count = (plc.Size() - 4) / 4 + 1;
  const int64_t base = static_cast<int64_t>(FibLong(3)) + FibLong(4);
  auto cp = [&](int64_t k) -> int64_t { return plc.I32LE(4 * k); };
  const TWordSection* first = FirstSection();
  // The stories of a sound table are distinct parts of the header text, each read once. A damaged
  // one may name one range from every slot of every section, or ranges that overlap: each range
  // is checked once and rendered once as a header and once as a footer at the most, what the
  // checks and renders read in all is bounded by a few times the document's length, and repeats
  // copy the rendered story only while kMaxRepeatedStoryChars lasts (an empty frame after that).
  struct TStory {
    bool Checked = false, Empty = true;
    bool Rendered[2] = {};
    UString Inner[2];              // header, footer
    const THtNode* Frame[2] = {};  // the frames rendered, kept in removed_
  };
  std::map<std::pair<int64_t, int64_t>, TStory> stories;
  int64_t workLeft = 4 * Text.Length() + 64;
  int64_t repeatLeft = kMaxRepeatedStoryChars;
  for (int64_t s = 0, k = 6; k < count - 6 && static_cast<size_t>(s) < Sections.size();
       ++s, k += 6) {
    const TWordSection& section = Sections[static_cast<size_t>(s)];
    for (int j = 0; j < 6; ++j) {
      const bool firstPage = j == 4 || j == 5;
      if (firstPage && !section.TitlePage) continue;
      const int64_t firstPos = base + cp(k + j) + 1, lastPos = base + cp(k + j + 1);
      TStory& story = stories[{firstPos, lastPos}];
      if (!story.Checked) {
        workLeft -= std::max<int64_t>(
            0, std::min(lastPos, Text.Length()) - std::max<int64_t>(firstPos, 1) + 1);
        if (workLeft < 0) break;
        story.Checked = true;
        story.Empty =
            Trim(ReplaceAll(Text.TextOfPositions(firstPos, lastPos), u"\r", u" ")).empty();
      }
      if (story.Empty) continue;
      auto item = std::make_unique<TWordPageHeaderFooter>(*this);
      item->IsHeader = j == 0 || j == 1 || j == 4;
      using T = THtHeaderFooterPageType;
      switch (j) {
        case 0:
        case 2: item->PageType = T::Even; break;
        case 1: item->PageType = cp(k) < cp(k + 1) ? T::Odd : T::Default; break;
        case 3: item->PageType = cp(k + 2) < cp(k + 3) ? T::Odd : T::Default; break;
        default: item->PageType = T::First; break;
      }
      UString rule;
      if (s == 0) {
        switch (item->PageType) {
          case T::First: rule = u" page:1;"; break;
          case T::Even: rule = u" page:even;"; break;
          case T::Odd: rule = u" page:odd;"; break;
          default:
            if ((item->IsHeader && cp(k + 4) < cp(k + 5)) ||
                (!item->IsHeader && cp(k + 5) < cp(k + 6)))
              rule = u" page:2+;";
            break;
        }
      } else if (firstPage) {
        rule = u" page:" + IntToStrU(s + 1) + u";";
      } else if (item->PageType == T::Default || item->PageType == T::First ||
                 (item->PageType == T::Odd && s % 2 == 0) ||
                 (item->PageType == T::Even && s % 2 == 1)) {
        rule = u" page:" + IntToStrU(s + 1) + u"+;";
      } else {
        rule = u"page:0;";
      }
      auto holder = THtNode::NewElement(u"div");
      holder->SetAttribute(u"class", item->IsHeader ? reader_markup::kPageHeaderClass
                                                    : reader_markup::kPageFooterClass);
      UString style = rule;
      if (item->IsHeader) style += u"margin-top:" + IntToStrU(section.HeaderDistance) + u"px;";
      else
        style += u"margin-bottom:" + IntToStrU(section.FooterDistance) + u"px;min-height:" +
                 IntToStrU(section.BottomMargin) + u"px;";
      style += u"padding-left:" + IntToStrU(first->LeftMargin) + u"px;padding-right:" +
               IntToStrU(first->RightMargin) + u"px;";
      holder->SetAttribute(u"style", style);
      const int kind = item->IsHeader ? 0 : 1;
      if (!story.Rendered[kind]) {
        const auto [from, to] = StoryParagraphs(firstPos, lastPos);
        if (from < to) workLeft -= Paragraphs[to - 1].LastCp - Paragraphs[from].FirstCp + 1;
        if (workLeft < 0) break;
        story.Rendered[kind] = true;
        InFooter = !item->IsHeader;
        RenderStory(firstPos, lastPos, holder.get());
        story.Inner[kind] = holder->InnerHTML();
        story.Frame[kind] = holder.get();
        item->HTML = holder->OuterHTML();
        item->Rendered = holder.get();
        removed_.push_back(std::move(holder));
      } else {
        // The frame's closing tag ends its markup.
        item->HTML = holder->OuterHTML();
        if (repeatLeft > 0) {
          item->HTML.insert(item->HTML.size() - 6, story.Inner[kind]);
          item->Rendered = story.Frame[kind];
          repeatLeft -= static_cast<int64_t>(story.Inner[kind].size());
        }
      }
      (item->IsHeader ? Headers : Footers).push_back(std::move(item));
    }
    if (workLeft < 0) break;
  }
  InFooter = false;
}

std::pair<size_t, size_t> TWordDocument::StoryParagraphs(int64_t first, int64_t last) const {
  // Paragraphs whose first character lies at positions first..last.
  auto begin = std::lower_bound(Paragraphs.begin(), Paragraphs.end(), first - 1,
                                [](const TWordParagraph& p, int64_t cp) { return p.FirstCp < cp; });
  auto end = std::upper_bound(Paragraphs.begin(), Paragraphs.end(), last - 1,
                              [](int64_t cp, const TWordParagraph& p) { return cp < p.FirstCp; });
  if (begin >= end) return {0, 0};
  return {static_cast<size_t>(begin - Paragraphs.begin()),
          static_cast<size_t>(end - Paragraphs.begin())};
}

void TWordDocument::RenderStoryRange(int64_t first, int64_t last) {
  const auto [from, to] = StoryParagraphs(first, last);
  if (from < to) RenderParagraphs(from, to - 1);
}
