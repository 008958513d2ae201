// Builds small metafile pictures record by record for the converter tests: enhanced metafiles
// (with EMF+ records inside comments) and placeable or plain WMF pictures.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// A growing little-endian byte buffer; every writer appends and returns *this, so calls chain.
class TMetafileBytes {
 public:
  TMetafileBytes& U8(uint32_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  // Writes the low byte first, and drops any bits above 16.
  TMetafileBytes& U16(uint32_t v) {
    U8(v);
    return U8(v >> 8);
  }
  TMetafileBytes& U32(uint32_t v) {
    U16(v);
    return U16(v >> 16);
  }
  TMetafileBytes& I16(int32_t v) { return U16(static_cast<uint32_t>(v)); }
  TMetafileBytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  // Writes the float's bit pattern as a U32.
  TMetafileBytes& F32(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  TMetafileBytes& Raw(const std::vector<uint8_t>& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  TMetafileBytes& Ascii(const std::string& s) {
    for (char c : s) U8(static_cast<uint8_t>(c));
    return *this;
  }
  TMetafileBytes& Utf16(const std::u16string& s) {
    for (char16_t c : s) U16(c);
    return *this;
  }
  TMetafileBytes& Zeros(size_t n) {
    bytes_.resize(bytes_.size() + n, 0);
    return *this;
  }
  // Appends zeros until the size is a multiple, and nothing when it already is; size 5 with
  // multiple 4 becomes 8.
  TMetafileBytes& PadTo(size_t multiple) {
    while (bytes_.size() % multiple != 0) U8(0);
    return *this;
  }
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Data() const { return bytes_; }
  // Mutable access lets tests patch bytes after building.
  std::vector<uint8_t>& Data() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// An enhanced metafile: a 108-byte header with the bounds and handle count, the records added,
// the end-of-file record, and the total size patched in.
class TEMFBuilder {
 public:
  explicit TEMFBuilder(int32_t left = 0, int32_t top = 0, int32_t right = 100, int32_t bottom = 100,
                       uint16_t handles = 16) {
    // These fields fill the first 48 bytes, so the total-size field comes next, at offset 48.
    out_.U32(1)
        .U32(108)
        .I32(left)
        .I32(top)
        .I32(right)
        .I32(bottom)
        .Zeros(16)
        .U32(0x464D4520)
        .U32(0x10000);
    // Offset 48 (the total size, patched by Build), then 52, then the handle count at 56 and two
    // zero bytes bring the header to 60; zeros fill it to 108.
    out_.U32(0).U32(0).U16(handles).U16(0).Zeros(108 - 60);
  }
  // A record of `type` whose parameters are `params` (padded to four bytes).
  TEMFBuilder& Record(uint32_t type, const TMetafileBytes& params) {
    TMetafileBytes p = params;
    p.PadTo(4);
    // The size counts the 8-byte type-and-size header plus the padded params; 5 bytes of params
    // pad to 8 and give a size of 16.
    out_.U32(type).U32(static_cast<uint32_t>(8 + p.Size())).Raw(p.Data());
    return *this;
  }
  TEMFBuilder& Record(uint32_t type, std::initializer_list<uint32_t> values) {
    TMetafileBytes p;
    for (uint32_t v : values) p.U32(v);
    return Record(type, p);
  }
  // A record whose size field says `size` whatever follows.
  TEMFBuilder& RawRecord(uint32_t type, uint32_t size) {
    // Only the eight header bytes are written, so whatever the caller adds next is read as this
    // record's body.
    out_.U32(type).U32(size);
    return *this;
  }
  TEMFBuilder& Font(uint32_t index, int32_t height, const std::u16string& face,
                    int32_t weight = 400, int32_t orientation = 0, uint8_t italic = 0) {
    TMetafileBytes p;
    // The index and five 32-bit fields, then eight single bytes, make 32 bytes before the face.
    p.U32(index)
        .I32(height)
        .I32(0)
        .I32(0)
        .I32(orientation)
        .I32(weight)
        .U8(italic)
        .U8(0)
        .U8(0)
        .U8(0);
    p.U8(0).U8(0).U8(0).U8(0);
    std::u16string name = face.substr(0, 32);
    // The face takes 64 bytes, cut to 32 code units and zero-filled. 228 more zeros make 324 bytes
    // of params, a record of 332.
    p.Utf16(name).Zeros((32 - name.size()) * 2).Zeros(320 - 92);
    return Record(82, p);
  }
  // EXTTEXTOUTW (or A with `ansi`) at (x, y), with a spacing array when `dx` is not empty.
  TEMFBuilder& Text(int32_t x, int32_t y, const std::u16string& text, std::vector<int32_t> dx = {},
                    bool ansi = false) {
    TMetafileBytes p;
    const uint32_t chars = static_cast<uint32_t>(text.size());
    const uint32_t stringOffset = 8 + 68 + (dx.empty() ? 0 : 0);
    const uint32_t stringBytes = ansi ? chars : chars * 2;
    const uint32_t padded = (stringBytes + 3) / 4 * 4;
    // Sixty-eight bytes of params precede the string, so offsets counted from the record start put
    // the string at 8 + 68 = 76.
    p.Zeros(16).U32(1).F32(1).F32(1).I32(x).I32(y).U32(chars).U32(stringOffset).U32(0).Zeros(16);
    // The spacing array starts after the padded string, and 0 means there is none; "Hi" in UTF-16
    // is 4 bytes, which puts the array at 80.
    p.U32(dx.empty() ? 0 : stringOffset + padded);
    if (ansi) {
      // ANSI keeps only the low byte of each code unit.
      for (char16_t c : text) p.U8(c);
    } else {
      p.Utf16(text);
    }
    p.PadTo(4);
    for (int32_t v : dx) p.I32(v);
    return Record(ansi ? 83 : 84, p);
  }
  // An EMF+ comment holding `plus` (whole EMF+ records).
  TEMFBuilder& Plus(const TMetafileBytes& plus) {
    TMetafileBytes p;
    // The leading size counts the 4-byte identifier and the EMF+ records after it.
    p.U32(static_cast<uint32_t>(plus.Size() + 4)).U32(0x2B464D45).Raw(plus.Data());
    return Record(70, p);
  }
  std::vector<uint8_t> Build() const {
    TMetafileBytes out = out_;
    // The closing record: type 14 and size 20, then 0, 16 and 20, five words in all.
    out.U32(14).U32(20).U32(0).U32(16).U32(20);
    std::vector<uint8_t> data = out.Data();
    const uint32_t size = static_cast<uint32_t>(data.size());
    // The size goes into the offset-48 field the constructor left zero. Working on a copy keeps
    // Build const and lets it be called again.
    std::memcpy(data.data() + 48, &size, 4);
    return data;
  }

 private:
  TMetafileBytes out_;
};

// An EMF+ record: type, flags, size and data size around `data`.
inline TMetafileBytes PlusRecord(uint16_t type, uint16_t flags, const TMetafileBytes& data) {
  TMetafileBytes r;
  // A 12-byte header: two 16-bit fields, then the size including the header, then the size of the
  // data alone.
  r.U16(type)
      .U16(flags)
      .U32(static_cast<uint32_t>(12 + data.Size()))
      .U32(static_cast<uint32_t>(data.Size()));
  r.Raw(data.Data());
  return r;
}

inline TMetafileBytes Concat(std::initializer_list<TMetafileBytes> parts) {
  TMetafileBytes out;
  for (const TMetafileBytes& p : parts) out.Raw(p.Data());
  return out;
}

// A WMF: placeable (with `inch` and the frame) or plain, the records added and the end record.
class TWMFBuilder {
 public:
  TWMFBuilder() = default;
  TWMFBuilder& Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t inch) {
    placeable_ = true;
    // The frame is kept in the order left, top, right, bottom, and is written only when the
    // picture is placeable.
    frame_[0] = left, frame_[1] = top, frame_[2] = right, frame_[3] = bottom;
    inch_ = inch;
    return *this;
  }
  TWMFBuilder& Record(uint16_t function, const TMetafileBytes& params) {
    TMetafileBytes p = params;
    p.PadTo(2);
    // Sizes count 16-bit words: three for the size and function, plus the params padded to an even
    // length; 5 bytes pad to 6, giving 6 words.
    records_.U32(static_cast<uint32_t>(3 + p.Size() / 2)).U16(function).Raw(p.Data());
    return *this;
  }
  TWMFBuilder& Record(uint16_t function, std::initializer_list<int32_t> words) {
    TMetafileBytes p;
    // Each value is written as 16 bits, and higher bits are dropped.
    for (int32_t w : words) p.I16(w);
    return Record(function, p);
  }
  TWMFBuilder& RawRecord(uint32_t words, uint16_t function) {
    // Only the header is written, so the word count may claim any size.
    records_.U32(words).U16(function);
    return *this;
  }
  TWMFBuilder& Font(int16_t height, const std::string& face, uint8_t charset = 0,
                    int16_t orientation = 0) {
    TMetafileBytes p;
    // Eighteen bytes precede the face: five 16-bit values, then eight single bytes with the
    // charset fourth.
    p.I16(height).I16(0).I16(0).I16(orientation).U16(400).U8(0).U8(0).U8(0).U8(charset);
    // The face fills a 32-byte field, zero-padded after its ASCII bytes, giving 50 bytes of params
    // and a record of 28 words.
    p.U8(0).U8(0).U8(0).U8(0).Ascii(face).Zeros(32 - face.size());
    return Record(0x02FB, p);
  }
  TWMFBuilder& TextOut(int16_t x, int16_t y, const std::string& bytes) {
    TMetafileBytes p;
    // The count, then the string padded to an even length, then y before x.
    p.U16(static_cast<uint32_t>(bytes.size())).Ascii(bytes).PadTo(2).I16(y).I16(x);
    return Record(0x0521, p);
  }
  TWMFBuilder& ExtTextOut(int16_t x, int16_t y, const std::string& bytes, uint16_t options = 0,
                          std::vector<int16_t> dx = {}) {
    TMetafileBytes p;
    p.I16(y).I16(x).U16(static_cast<uint32_t>(bytes.size())).U16(options);
    // Options with either bit of mask 6 set add eight zero bytes before the string.
    if ((options & 6) != 0) p.Zeros(8);
    p.Ascii(bytes).PadTo(2);
    for (int16_t v : dx) p.I16(v);
    return Record(0x0A32, p);
  }
  std::vector<uint8_t> Build() const {
    TMetafileBytes out;
    if (placeable_) {
      // The placeable header is 22 bytes and sits before the standard header, outside its word
      // count.
      out.U32(0x9AC6CDD7)
          .U16(0)
          .I16(frame_[0])
          .I16(frame_[1])
          .I16(frame_[2])
          .I16(frame_[3])
          .U16(inch_);
      out.U32(0).U16(0);
    }
    // The word count covers the 9-word header, the records and the 3-word end record; one TextOut
    // of "Hi" (7 words) gives 19.
    const uint32_t words = static_cast<uint32_t>(9 + records_.Size() / 2 + 3);
    out.U16(1).U16(9).U16(0x0300).U32(words).U16(0).U32(0).U16(0);
    out.Raw(records_.Data());
    // The end record: three words, with function 0.
    out.U32(3).U16(0);
    return out.Data();
  }

 private:
  bool placeable_ = false;
  int16_t frame_[4] = {};
  uint16_t inch_ = 0;
  TMetafileBytes records_;
};
