// Builds small Word binary files for tests: a FIB of the Word 97 layout (or the Word 6/95 one),
// text pieces at chosen places of "WordDocument", tables in the table stream, all wrapped in a
// compound file by the tests' compound-file writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/docconv/cdf_writer.h"

struct WordBuilder {
  static constexpr size_t kPairs = 154;  // FIB offset of the first FC/length pair
  std::vector<uint8_t> word = std::vector<uint8_t>(1024, 0);
  std::vector<uint8_t> table;
  std::vector<uint8_t> data;  // the "Data" stream, left out when empty
  std::u16string tableName = u"1Table";
  bool withTable = true;

  struct Piece {
    uint32_t fc;
    uint32_t chars;
    bool compressed;
  };
  std::vector<Piece> pieces;

  WordBuilder(uint16_t ident = 0xA5EC, uint16_t lid = 1033, uint16_t flags = 0x0200) {
    Put16(word, 0, ident);
    Put16(word, 6, lid);
    Put16(word, 10, flags);
    if (ident > 0xA5EB) {
      Put16(word, 32, 14);
      Put16(word, 62, 22);
      Put16(word, 152, 93);
    }
  }
  static void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    std::memcpy(&b[at], &v, 2);
  }
  static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    std::memcpy(&b[at], &v, 4);
  }
  void SetPair(int pair, uint32_t fc, uint32_t lcb) {
    Put32(word, kPairs + 8 * pair, fc);
    Put32(word, kPairs + 8 * pair + 4, lcb);
  }
  void SetLong(int index, int32_t value) {
    Put32(word, 64 + 4 * index, static_cast<uint32_t>(value));
  }
  // Appends bytes to "WordDocument" and returns their offset.
  uint32_t AddWord(const std::vector<uint8_t>& bytes) {
    const auto at = static_cast<uint32_t>(word.size());
    word.insert(word.end(), bytes.begin(), bytes.end());
    return at;
  }
  uint32_t AddTable(const std::vector<uint8_t>& bytes) {
    const auto at = static_cast<uint32_t>(table.size());
    table.insert(table.end(), bytes.begin(), bytes.end());
    return at;
  }
  // A piece of 8-bit text (stored at its offset, the FC doubled with bit 30 set) or UTF-16 text.
  void AddPiece8(const std::string& text) {
    const uint32_t at = AddWord(std::vector<uint8_t>(text.begin(), text.end()));
    pieces.push_back({at, static_cast<uint32_t>(text.size()), true});
  }
  void AddPiece16(const std::u16string& text) {
    std::vector<uint8_t> bytes(text.size() * 2);
    std::memcpy(bytes.data(), text.data(), bytes.size());
    const uint32_t at = AddWord(bytes);
    pieces.push_back({at, static_cast<uint32_t>(text.size()), false});
  }
  // The piece table (a Clx with one Pcdt) in the table stream, and ccpText = all characters.
  void WritePieceTable() {
    std::vector<uint8_t> plc;
    uint32_t cp = 0;
    for (const Piece& p : pieces) {
      Put32(plc, plc.size(), cp);
      cp += p.chars;
    }
    Put32(plc, plc.size(), cp);
    for (const Piece& p : pieces) {
      const size_t at = plc.size();
      Put16(plc, at, 0);
      Put32(plc, at + 2, p.compressed ? (p.fc * 2) | 0x40000000u : p.fc);
      Put16(plc, at + 6, 0);
    }
    std::vector<uint8_t> clx{2};
    Put32(clx, 1, static_cast<uint32_t>(plc.size()));
    clx.insert(clx.end(), plc.begin(), plc.end());
    SetPair(33, AddTable(clx), static_cast<uint32_t>(clx.size()));
    SetLong(3, static_cast<int32_t>(cp));
  }
  // Character runs on one FKP page: each covers bytes [first, limit) of "WordDocument" with
  // its property list; the runs follow one another without gaps.
  struct CharacterRun {
    uint32_t first, limit;
    std::vector<uint8_t> properties;
  };
  void WriteCharacterRuns(const std::vector<CharacterRun>& runs) {
    // A CHPX: its size in a byte, then the list; a run without properties names none.
    WriteFkpRuns(runs, 1, 12, [](const std::vector<uint8_t>& chpx) {
      std::vector<uint8_t> bytes;
      if (chpx.empty()) return bytes;
      bytes.push_back(static_cast<uint8_t>(chpx.size()));
      bytes.insert(bytes.end(), chpx.begin(), chpx.end());
      return bytes;
    });
  }
  // Paragraph runs on one FKP page: each covers bytes [first, limit) of "WordDocument" with its
  // style index (two bytes) and properties, stored as a PAPX of either length form.
  using ParagraphRun = CharacterRun;
  void WriteParagraphRuns(const std::vector<ParagraphRun>& runs) {
    WriteFkpRuns(runs, 13, 13, [](const std::vector<uint8_t>& papx) {
      // An odd size as cb words less a byte; an even one after a zero cb, as cb' words.
      std::vector<uint8_t> bytes;
      if (papx.size() % 2 == 1) {
        bytes.push_back(static_cast<uint8_t>((papx.size() + 1) / 2));
      } else {
        bytes = {0, static_cast<uint8_t>(papx.size() / 2)};
      }
      bytes.insert(bytes.end(), papx.begin(), papx.end());
      return bytes;
    });
  }
  // An FKP page of the runs, placed on a page boundary of "WordDocument" and named by a bin
  // table of one page in FIB pair `pair`. Each run's properties, as `encode` gives their bytes,
  // are stored from the page's end down on even offsets, named by the first byte of the run's
  // entry of `entrySize` bytes; a run `encode` gives no bytes names none.
  template <class Encode>
  void WriteFkpRuns(const std::vector<CharacterRun>& runs, size_t entrySize, int pair,
                    Encode encode) {
    std::vector<uint8_t> fkp(512, 0);
    const size_t crun = runs.size();
    size_t top = 511;
    for (size_t i = 0; i < crun; ++i) {
      Put32(fkp, 4 * i, runs[i].first);
      const std::vector<uint8_t> bytes = encode(runs[i].properties);
      if (bytes.empty()) continue;
      top = (top - bytes.size()) & ~size_t{1};
      std::memcpy(&fkp[top], bytes.data(), bytes.size());
      fkp[4 * (crun + 1) + entrySize * i] = static_cast<uint8_t>(top / 2);
    }
    const uint32_t first = runs.front().first, limit = runs.back().limit;
    Put32(fkp, 4 * crun, limit);
    fkp[511] = static_cast<uint8_t>(crun);
    word.resize((word.size() + 511) / 512 * 512);
    const auto page = static_cast<uint32_t>(word.size() / 512);
    AddWord(fkp);
    std::vector<uint8_t> plc;
    Put32(plc, 0, first);
    Put32(plc, 4, limit);
    Put32(plc, 8, page);
    SetPair(pair, AddTable(plc), static_cast<uint32_t>(plc.size()));
  }
  std::vector<uint8_t> File() const {
    std::vector<CdfTestEntry> entries{{u"Root Entry", 5, {}}, {u"WordDocument", 2, word}};
    if (!data.empty()) entries.push_back({u"Data", 2, data});
    if (withTable)
      entries.push_back({tableName, 2, table.empty() ? std::vector<uint8_t>(8, 0) : table});
    return WriteCdf(entries).bytes;
  }
};
// A body paragraph in `sections` sections and a header story of `lines` paragraphs "Head line".
// The header table names a range of the story from every other slot of every section (an even
// header and an even footer): the whole story each time, or, with `overlapping`, a range that
// starts one paragraph later in each slot.
inline std::vector<uint8_t> SharedHeaderFile(int sections, int lines, bool overlapping) {
  const std::string body = "Body\r", line = "Head line\r";
  std::string header;
  for (int i = 0; i < lines; ++i) header += line;
  WordBuilder b;
  b.AddPiece8(body + header);
  b.WritePieceTable();
  b.SetLong(3, static_cast<int32_t>(body.size()));
  b.SetLong(5, static_cast<int32_t>(header.size()));
  std::vector<uint8_t> sed;
  for (int i = 0; i < sections; ++i) WordBuilder::Put32(sed, sed.size(), 0);
  WordBuilder::Put32(sed, sed.size(), static_cast<uint32_t>(body.size()));
  for (int i = 0; i < sections; ++i) {
    const size_t at = sed.size();
    sed.resize(at + 12, 0);
    WordBuilder::Put32(sed, at + 2, 0xFFFFFFFF);
  }
  b.SetPair(6, b.AddTable(sed), static_cast<uint32_t>(sed.size()));
  std::vector<uint8_t> hdd(4 * 6, 0);
  const auto end = static_cast<uint32_t>(header.size());
  for (int i = 0; i < 6 * sections + 1; ++i) {
    const uint32_t start = overlapping ? static_cast<uint32_t>((i / 2) % lines * line.size()) : 0;
    WordBuilder::Put32(hdd, hdd.size(), i % 2 == 0 ? start : end);
  }
  b.SetPair(11, b.AddTable(hdd), static_cast<uint32_t>(hdd.size()));
  return b.File();
}
