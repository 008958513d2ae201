/*
 * Undoes the encodings PDF streams use: decoders for Flate, LZW, ASCII85, ASCIIHex and RunLength
 * data, each stopping at a byte cap and keeping what it produced, and a PNG/TIFF predictor pass.
 * TPDFStreamObject::Decode ties them together for one stream: it decrypts the raw bytes, runs each
 * named filter in order under the allowance the document gives, applies the predictor, and charges
 * the result to the document's decoding budget. Decoding happens once per stream, and object
 * streams are handed to the document to register their objects and then emptied.
 */
#include "pdf/PDFFilters.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "pdf/PDFDocument.h"
#include "pdf/PDFObjects.h"
#include "platform/WorkMeter.h"

namespace {

// One inflate pass, in steps of 1 MiB of output; keeps what it produced when the data is damaged
// or ends early. False when the data was rejected before anything was produced.
bool Inflate(std::span<const uint8_t> input, int windowBits, size_t maxOut, TPDFBytes& out) {
  // Zero-initialising leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
  z_stream z{};
  if (inflateInit2(&z, windowBits) != Z_OK) return false;
  out.clear();
  constexpr size_t kStep = size_t(1) << 20;
  size_t consumed = 0;
  int status = Z_OK;
  while (out.size() < maxOut) {
    CheckWork();
    // Input goes in chunks of at most UINT_MAX bytes because avail_in is a 32-bit uInt.
    if (z.avail_in == 0) {
      if (consumed >= input.size()) break;
      const size_t chunk = std::min<size_t>(input.size() - consumed, UINT_MAX);
      z.next_in = const_cast<Bytef*>(input.data() + consumed);
      z.avail_in = uInt(chunk);
      consumed += chunk;
    }
    // Room grows with the output, from a guess at the ratio up to the step size.
    const size_t before = out.size();
    // For a 1000-byte input the first room is 4096 (4000 raised to the floor); at 200000 bytes out
    // it is 200000; past 1 MiB out it stays 1 MiB. Capping at maxOut - before keeps the output
    // within maxOut.
    const size_t want = std::clamp<size_t>(std::max(before, input.size() * 4), 4096, kStep);
    const size_t room = std::min(want, maxOut - before);
    out.resize(before + room);
    z.next_out = out.data() + before;
    z.avail_out = uInt(room);
    status = inflate(&z, Z_NO_FLUSH);
    // Shrinks back to what inflate actually wrote.
    out.resize(before + (room - z.avail_out));
    // Stream end, a data error or no progress (Z_BUF_ERROR) all stop the pass with the output
    // kept.
    if (status != Z_OK) break;
  }
  inflateEnd(&z);
  // A damaged or truncated stream that produced something still counts as success.
  return !(out.empty() && status == Z_DATA_ERROR);
}

}  // namespace

TPDFBytes PDFFlateDecode(std::span<const uint8_t> input, size_t maxOut) {
  TPDFBytes out;
  if (input.empty() || maxOut == 0) return out;
  // windowBits 15 expects the zlib header; -15 reads raw deflate data.
  if (Inflate(input, 15, maxOut, out) && !out.empty()) return out;
  // Streams written without the two-byte zlib header.
  TPDFBytes raw;
  Inflate(input, -15, maxOut, raw);
  // Whichever pass produced more wins.
  return raw.size() > out.size() ? raw : out;
}

TPDFBytes PDFLZWDecode(std::span<const uint8_t> input, size_t maxOut, bool earlyChange) {
  TPDFBytes out;
  // A code's string is stored as its prefix code plus last byte; length lets the string be written
  // back to front in one walk.
  struct Entry {
    uint32_t prefix;  // previous code, or UINT32_MAX for a single byte
    uint8_t last;
    uint8_t first;
    uint32_t length;
  };
  std::vector<Entry> table(4096);
  for (uint32_t i = 0; i < 256; ++i) table[i] = {UINT32_MAX, uint8_t(i), uint8_t(i), 1};
  // Codes 256 (clear) and 257 (end of data) are reserved, so new entries start at 258.
  uint32_t next = 258;
  int codeLength = 9;
  uint32_t previous = UINT32_MAX;
  size_t bitPos = 0;
  const size_t totalBits = input.size() * 8;
  std::vector<uint8_t> scratch;
  const int early = earlyChange ? 1 : 0;
  // Codes are read most significant bit first; fewer bits left than a code needs end the data.
  while (bitPos + size_t(codeLength) <= totalBits) {
    uint32_t code = 0;
    for (int i = 0; i < codeLength; ++i, ++bitPos)
      code = (code << 1) | ((input[bitPos >> 3] >> (7 - (bitPos & 7))) & 1);
    if (code == 257) break;
    if (code == 256) {
      next = 258;
      codeLength = 9;
      previous = UINT32_MAX;
      continue;
    }
    uint32_t entry;
    bool kwkwk = false;
    if (code < next && code != 256 && code != 257) {
      entry = code;
    } else if (code == next && previous != UINT32_MAX) {
      entry = previous;
      kwkwk = true;
    } else {
      break;  // a code that cannot be decoded
    }
    // Write the string of `entry` (plus its first byte for the KwKwK case).
    const uint32_t length = table[entry].length;
    scratch.resize(length);
    uint32_t c = entry;
    for (uint32_t i = length; i-- > 0;) {
      scratch[i] = table[c].last;
      c = table[c].prefix;
    }
    if (kwkwk) scratch.push_back(scratch[0]);
    const size_t room = maxOut - out.size();
    out.insert(out.end(), scratch.begin(), scratch.begin() + std::min(room, scratch.size()));
    if (out.size() >= maxOut) break;
    // Each new entry is the previous string plus the first byte of the current one; at 4096
    // entries the table stops growing.
    if (previous != UINT32_MAX && next < 4096) {
      table[next] = {previous, scratch[0], table[previous].first, table[previous].length + 1};
      ++next;
    }
    previous = kwkwk ? next - 1 : entry;
    // With EarlyChange the width grows one code earlier: 9 bits become 10 when next reaches 511
    // rather than 512. The width never exceeds 12.
    if (next + early >= (1u << codeLength) && codeLength < 12) ++codeLength;
  }
  return out;
}

TPDFBytes PDFASCII85Decode(std::span<const uint8_t> input, size_t maxOut) {
  TPDFBytes out;
  uint32_t group = 0;
  int count = 0;
  for (size_t i = 0; i < input.size() && out.size() < maxOut; ++i) {
    const uint8_t c = input[i];
    // Whitespace and NUL are skipped anywhere in the data.
    if (c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') continue;
    // 'z' means four zero bytes only at the start of a group.
    if (c == 'z' && count == 0) {
      out.insert(out.end(), 4, 0);
      continue;
    }
    // '~' lies beyond 'u', so the "~>" end marker stops here like any other stray character.
    if (c < '!' || c > 'u') break;  // "~>" or garbage ends the data
    group = group * 85 + uint32_t(c - '!');
    if (++count == 5) {
      for (int k = 3; k >= 0; --k) out.push_back(uint8_t(group >> (8 * k)));
      group = 0;
      count = 0;
    }
  }
  // A partial group of n characters is padded with 'u' and gives n - 1 bytes: three characters
  // give two bytes, and a single one gives none.
  if (count > 1) {
    for (int k = count; k < 5; ++k) group = group * 85 + 84;
    for (int k = 0; k < count - 1; ++k) out.push_back(uint8_t(group >> (8 * (3 - k))));
  }
  // Full groups and 'z' add four bytes at once, so the output can pass maxOut by up to three
  // bytes.
  if (out.size() > maxOut) out.resize(maxOut);
  return out;
}

TPDFBytes PDFASCIIHexDecode(std::span<const uint8_t> input, size_t maxOut) {
  TPDFBytes out;
  int high = -1;
  for (size_t i = 0; i < input.size() && out.size() < maxOut; ++i) {
    const uint8_t c = input[i];
    // Characters that are not hex digits, such as whitespace, are skipped; '>' ends the data.
    if (c == '>') break;
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(uint8_t(high * 16 + v));
      high = -1;
    }
  }
  // An odd final digit counts as followed by 0: a lone "7" gives 0x70.
  if (high >= 0 && out.size() < maxOut) out.push_back(uint8_t(high * 16));
  return out;
}

TPDFBytes PDFRunLengthDecode(std::span<const uint8_t> input, size_t maxOut) {
  TPDFBytes out;
  size_t i = 0;
  while (i < input.size() && out.size() < maxOut) {
    // 0 to 127 copies the next length + 1 bytes; 129 to 255 repeats the next byte 257 - length
    // times (254 gives 3 copies); 128 ends the data.
    const uint8_t length = input[i++];
    if (length == 128) break;
    if (length < 128) {
      const size_t n =
          std::min<size_t>({size_t(length) + 1, input.size() - i, maxOut - out.size()});
      out.insert(out.end(), input.begin() + i, input.begin() + i + n);
      // Advancing by the full count even when fewer bytes were copied ends the loop on a short
      // literal.
      i += size_t(length) + 1;
    } else {
      if (i >= input.size()) break;
      const size_t n = std::min<size_t>(257 - length, maxOut - out.size());
      out.insert(out.end(), n, input[i++]);
    }
  }
  return out;
}

TPDFBytes PDFApplyPredictor(std::span<const uint8_t> input, int predictor, int colors,
                            int bitsPerComponent, int columns) {
  TPDFBytes in(input.begin(), input.end());
  if (predictor <= 1) return in;
  // Parameters out of these ranges leave the data undecoded, which also keeps the row arithmetic
  // small.
  if (colors < 1 || colors > 32 || columns < 1 || columns > (1 << 24)) return in;
  if (bitsPerComponent != 1 && bitsPerComponent != 2 && bitsPerComponent != 4 &&
      bitsPerComponent != 8 && bitsPerComponent != 16)
    return in;
  // Three 8-bit colours over 100 columns give rows of 300 bytes and 3-byte pixels; sub-byte
  // samples still count one byte as a pixel.
  const size_t rowLength = (size_t(colors) * size_t(columns) * size_t(bitsPerComponent) + 7) / 8;
  const size_t pixelBytes = std::max<size_t>(1, size_t(colors) * size_t(bitsPerComponent) / 8);
  // The TIFF predictor adds to each byte the byte one pixel to its left; rows carry no type byte,
  // and a trailing partial row is left as it is.
  if (predictor == 2) {
    // Only 8-bit samples are predicted; other depths only occur in pictures.
    if (bitsPerComponent != 8) return in;
    const size_t rows = in.size() / rowLength;
    for (size_t r = 0; r < rows; ++r) {
      uint8_t* row = in.data() + r * rowLength;
      for (size_t i = pixelBytes; i < rowLength; ++i)
        row[i] = uint8_t(row[i] + row[i - pixelBytes]);
    }
    return in;
  }
  if (bitsPerComponent == 16) return in;
  // PNG rows are one type byte plus rowLength bytes, and a short last row counts: 605 bytes with
  // rows of 300 give 3 rows.
  const size_t rows = (in.size() + rowLength) / (rowLength + 1);
  // Every output byte takes one input byte, so the output never needs to be longer than the
  // input, however long the parameters make a row.
  const size_t outSize = std::min(rows * rowLength, in.size());
  TPDFBytes out(outSize, 0);
  size_t pos = 0;
  size_t row = 0;
  while (pos < in.size() && row < rows) {
    const uint8_t type = in[pos++];
    // An unknown type byte is skipped without using a row, so the next byte is read as a type.
    if (type > 4) continue;
    if (pos >= in.size()) break;
    const size_t rowStart = row * rowLength;
    if (rowStart >= outSize) break;
    uint8_t* cur = out.data() + rowStart;
    const uint8_t* up = row > 0 ? out.data() + rowStart - rowLength : nullptr;
    const size_t n = std::min({rowLength, in.size() - pos, outSize - rowStart});
    for (size_t i = 0; i < n; ++i) {
      const uint8_t x = in[pos + i];
      // a is left, b is above and c is above-left; outside the image they are 0.
      const int a = i >= pixelBytes ? cur[i - pixelBytes] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= pixelBytes ? up[i - pixelBytes] : 0;
      int value;
      switch (type) {
        case 0: value = x; break;
        case 1: value = x + a; break;
        case 2: value = x + b; break;
        case 3: value = x + (a + b) / 2; break;
        default: {
          // Paeth: the neighbour closest to a + b - c, ties going to a, then b.
          const int p = a + b - c;
          const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          value = x + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
          break;
        }
      }
      cur[i] = uint8_t(value);
    }
    pos += n;
    ++row;
  }
  return out;
}

// ---- Stream decoding

namespace {

bool ContainsIdentity(const std::string& filters) {
  return filters.find("Identity") != std::string::npos;
}

// Picture filters whose data the picture converter reads as it stands, and the crypt filter.
bool IsPassThroughFilter(const std::string& name) {
  static const char* const kNames[] = {"DCTDecode", "DCT",         "JPXDecode", "CCITTFaxDecode",
                                       "CCF",       "JBIG2Decode", "Crypt",     ""};
  for (const char* known : kNames)
    if (name == known) return true;
  return false;
}

}  // namespace

void TPDFStreamObject::Decode() {
  // Marking the stream decoded before the work means it is never decoded again, even from the
  // object-stream expansion below.
  if (Decoded || Data.empty()) return;
  Decoded = true;
  TPDFDictionary& dictionary = *Dictionary;
  // The filter names arrive as one comma-separated string, split in the loop below.
  std::string filters = dictionary.GetString("Filter");
  const std::string type = dictionary.GetString("Type");
  // Stream number 0, streams with an Identity filter and cross-reference streams are not
  // decrypted.
  if (Document && Document->IsEncrypted() && Number != 0 && !ContainsIdentity(filters) &&
      type != "XRef")
    Document->DecryptBytes(Data, Number, Generation);

  // A stream without a document gets a fixed 64 MiB cap.
  size_t allowance = Document ? Document->DecodeAllowance() : size_t(64) << 20;
  // Under the document's budget the decoders may give one byte more, which tells a stream the
  // budget stopped from one that just fits.
  const bool budgetBound = Document && Document->BudgetBoundsDecoding();
  // With 1000 bytes left in the budget a stage may give 1001: such a stream is cut to 1000 and the
  // cut noted, while exactly 1000 is not a cut.
  const size_t limit = budgetBound ? allowance + 1 : allowance;
  bool filtered = false;
  // /DecodeParms: the first dictionary, whatever filter it belongs to.
  TPDFDictionary* parms = nullptr;
  if (TPDFObject* value = dictionary.GetItem("DecodeParms")) {
    if (auto* array = value->AsArray()) {
      for (size_t i = 0; i < array->Count() && !parms; ++i)
        if (TPDFObject* item = array->GetItem(i)) parms = item->AsDictionary();
    } else {
      parms = value->AsDictionary();
    }
  }
  bool cut = false;
  size_t start = 0;
  while (start < filters.size() && !Data.empty()) {
    size_t comma = filters.find(',', start);
    if (comma == std::string::npos) comma = filters.size();
    const std::string name = filters.substr(start, comma - start);
    start = comma + 1;
    // Only a stage that really decodes can count as cut; pass-through names leave the bytes as
    // they stand.
    filtered = filtered || !IsPassThroughFilter(name);
    if (name == "FlateDecode" || name == "Fl") {
      Data = PDFFlateDecode(Data, limit);
    } else if (name == "LZWDecode" || name == "LZW") {
      // EarlyChange defaults to 1, on.
      const bool early = !parms || parms->GetInteger("EarlyChange", 1) != 0;
      Data = PDFLZWDecode(Data, limit, early);
    } else if (name == "ASCII85Decode" || name == "A85") {
      Data = PDFASCII85Decode(Data, limit);
    } else if (name == "ASCIIHexDecode" || name == "AHx") {
      Data = PDFASCIIHexDecode(Data, limit);
    } else if (name == "RunLengthDecode" || name == "RL") {
      Data = PDFRunLengthDecode(Data, limit);
    } else if (!IsPassThroughFilter(name)) {
      // Bytes still encoded by a filter that cannot be undone would be read as content.
      Data.clear();
      break;
    }
    // A stage the budget stopped is a cut even when a later stage gives less than the budget.
    if (budgetBound && filtered && Data.size() > allowance) {
      Data.resize(allowance);
      cut = true;
    }
  }
  if (cut) Document->NoteBudgetCut();
  if (parms) {
    const int64_t predictor = parms->GetInteger("Predictor", 1);
    // The predictor runs once, after every filter, with whichever dictionary was found.
    if (predictor > 1 && predictor < 100) {
      // Negative values become -1 and huge ones INT32_MAX, both of which PDFApplyPredictor's range
      // checks reject.
      auto clampInt = [](int64_t v) { return int(std::clamp<int64_t>(v, -1, INT32_MAX)); };
      Data = PDFApplyPredictor(Data, int(predictor), clampInt(parms->GetInteger("Colors", 1)),
                               clampInt(parms->GetInteger("BitsPerComponent", 8)),
                               clampInt(parms->GetInteger("Columns", 1)));
    }
  }
  // The charge is the final size, after the predictor.
  if (Document) Document->ChargeDecoded(Data.size());
  if (type == "ObjStm" && Document) {
    Document->ExpandObjectStream(*this);
    // Swapping with an empty buffer frees the decoded bytes once the objects are registered.
    TPDFBytes().swap(Data);
  }
}
