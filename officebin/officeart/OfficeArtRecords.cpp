// The OfficeArt record layer (OfficeArtRecords.h).
//
// In this file, in order: little-endian reads that give zero past the data; the record header;
// property tables with their complex data; zlib inflation under a cap; and the pictures of a
// BLIP store entry (metafiles inflated, JPEG and PNG as they are, DIB to PNG when asked).
#include "officebin/officeart/OfficeArtRecords.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "drawing/pictures/DIBImage.h"
#include "platform/BinaryReader.h"
#include "platform/Stream.h"
#include "platform/WorkMeter.h"

namespace {

// Little-endian values from the stream; bytes the stream does not hold read as zero.
uint32_t ReadLE(TReadStream& stream, int bytes) {
  uint8_t b[4] = {};
  stream.Read(b, static_cast<size_t>(bytes));
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Up to `count` bytes from the stream, no more than it holds.
std::vector<uint8_t> ReadUpTo(TReadStream& stream, int64_t count) {
  const int64_t available = std::max<int64_t>(0, stream.Size() - stream.Position());
  std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp<int64_t>(count, 0, available)));
  bytes.resize(stream.Read(bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace

bool ReadOfficeArtRecord(TReadStream& stream, int64_t limit, TOfficeArtRecord& record) {
  const int64_t at = stream.Position();
  limit = std::min(limit, stream.Size());
  if (at < 0 || limit - at < 8) return false;
  uint8_t h[8];
  if (stream.Read(h, 8) != 8) {
    stream.Seek(at);
    return false;
  }
  record.VerInstance = static_cast<uint16_t>(h[0] | (h[1] << 8));
  record.RecType = static_cast<uint16_t>(h[2] | (h[3] << 8));
  record.RecLen = h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<uint32_t>(h[7]) << 24);
  record.Body = at + 8;
  record.End = record.Body + std::min<int64_t>(record.RecLen, limit - record.Body);
  return true;
}

void ReadOfficeArtProperties(TOfficeArtProperties& properties, TReadStream& stream,
                             const TOfficeArtRecord& record) {
  const int64_t start = stream.Position();
  const int64_t end = record.End;
  // Only as many fixed parts as the record holds.
  const size_t count = std::min<size_t>(record.Instance(),
                                        static_cast<size_t>(std::max<int64_t>(0, end - start) / 6));
  const size_t first = properties.size();
  properties.reserve(first + count);
  std::vector<uint16_t> rawIds(count);
  for (size_t i = 0; i < count; ++i) {
    TOfficeArtProperty p;
    rawIds[i] = static_cast<uint16_t>(ReadLE(stream, 2));
    p.Id = rawIds[i] & 0x3FFF;
    p.Value = static_cast<int32_t>(ReadLE(stream, 4));
    properties.push_back(std::move(p));
  }
  for (size_t i = 0; i < count; ++i) {
    TOfficeArtProperty& p = properties[first + i];
    if ((rawIds[i] & 0x8000) == 0) continue;
    const int64_t at = stream.Position();
    if (at >= end) break;
    int64_t length = static_cast<uint32_t>(p.Value);
    if (p.Id == OfficeArtProp::pVertices || p.Id == OfficeArtProp::pSegmentInfo) {
      // Arrays carry their own length; the property's value is not used for these.
      const uint32_t nElems = ReadLE(stream, 2);
      ReadLE(stream, 2);
      const uint32_t cbElem = ReadLE(stream, 2);
      stream.Seek(at);
      length = (cbElem == 0xFFF0 ? int64_t{nElems} * 4 : int64_t{nElems} * cbElem) + 6;
    }
    p.ComplexData = ReadUpTo(stream, std::min(length, end - at));
  }
  stream.Seek(record.End);
}

const TOfficeArtProperty* FindOfficeArtProperty(const TOfficeArtProperties& properties,
                                                uint16_t id) {
  for (auto it = properties.rbegin(); it != properties.rend(); ++it)
    if (it->Id == id) return &*it;
  return nullptr;
}

double FixedToFloat(int32_t value) { return static_cast<double>(value) / 65536.0; }

// One zlib stream inflated step by step into a growing buffer; TInflatingStream keeps one open
// between reads.
class TZlibInflater {
 public:
  explicit TZlibInflater(std::span<const uint8_t> input) : remainingIn_(input.size()) {
    if (inflateInit(&z_) != Z_OK) {
      done_ = true;
      return;
    }
    open_ = true;
    // The checksum after the data is neither computed nor compared: it cost a seventh of a deck's
    // work and guards nothing the cap and the deflate format do not.
    inflateValidate(&z_, 0);
    z_.next_in = const_cast<Bytef*>(input.data());
  }
  ~TZlibInflater() {
    if (open_) inflateEnd(&z_);
  }
  TZlibInflater(const TZlibInflater&) = delete;
  TZlibInflater& operator=(const TZlibInflater&) = delete;

  // Inflates into `out` until it holds `target` bytes or the stream ends or fails.
  template <class Buffer>
  void Grow(Buffer& out, size_t target) {
    constexpr size_t kStep = 64 * 1024;
    while (!done_ && out.size() < target) {
      CheckWork();
      if (z_.avail_in == 0 && remainingIn_ > 0) {
        z_.avail_in = static_cast<uInt>(std::min<size_t>(remainingIn_, 1u << 30));
        remainingIn_ -= z_.avail_in;
      }
      const size_t before = out.size();
      const size_t room = std::min(kStep, target - before);
      out.resize(before + room);
      z_.next_out = out.data() + before;
      z_.avail_out = static_cast<uInt>(room);
      status_ = inflate(&z_, Z_NO_FLUSH);
      out.resize(before + (room - z_.avail_out));
      // With room to write, no progress means the input ran out.
      done_ = status_ == Z_STREAM_END || (status_ != Z_OK && status_ != Z_BUF_ERROR) ||
              (status_ == Z_BUF_ERROR && z_.avail_in == 0 && remainingIn_ == 0);
    }
  }
  bool Ended() const { return status_ == Z_STREAM_END; }

 private:
  z_stream z_{};
  size_t remainingIn_;
  int status_ = Z_OK;
  bool open_ = false;
  bool done_ = false;
};

namespace {

// The room a stream of `input` bytes inflating to at most `maxSize` is given at once. The cap is
// the size the file claims, which a sound stream fills: room for it is made at once, so the
// output is not moved as it grows. A deflate stream gives at most 1032 bytes for each of its own,
// so a claim the input cannot fill reserves no more than the input can.
size_t InflateRoom(std::span<const uint8_t> input, size_t maxSize) {
  constexpr size_t kMaxDeflateRatio = 1032;
  return std::min(maxSize, input.size() > SIZE_MAX / kMaxDeflateRatio
                               ? maxSize
                               : input.size() * kMaxDeflateRatio + 64);
}

template <class Buffer>
bool InflateInto(std::span<const uint8_t> input, size_t maxSize, Buffer& out) {
  out.clear();
  out.reserve(InflateRoom(input, maxSize));
  TZlibInflater inflater(input);
  inflater.Grow(out, maxSize);
  return inflater.Ended();
}

}  // namespace

bool InflateZlibCapped(std::span<const uint8_t> input, size_t maxSize, std::vector<uint8_t>& out) {
  return InflateInto(input, maxSize, out);
}

bool InflateZlibCapped(std::span<const uint8_t> input, size_t maxSize, TInflateBuffer& out) {
  return InflateInto(input, maxSize, out);
}

TInflatingStream::TInflatingStream(std::span<const uint8_t> input, size_t size,
                                   TInflateBuffer& buffer)
    : inflater_(std::make_unique<TZlibInflater>(input)),
      out_(buffer),
      size_(static_cast<int64_t>(std::min<size_t>(size, INT64_MAX))) {
  out_.clear();
  out_.reserve(InflateRoom(input, static_cast<size_t>(size_)));
}

TInflatingStream::~TInflatingStream() = default;

size_t TInflatingStream::Read(void* buffer, size_t count) {
  if (position_ >= size_ || count == 0) return 0;
  const auto from = static_cast<size_t>(position_);
  const size_t end = from + std::min<size_t>(count, static_cast<size_t>(size_ - position_));
  // Whole steps at a time, so that reading sector by sector does not call into zlib for each.
  constexpr size_t kAhead = 64 * 1024;
  inflater_->Grow(
      out_, std::min<size_t>(static_cast<size_t>(size_), (end + kAhead - 1) / kAhead * kAhead));
  if (out_.size() <= from) return 0;
  const size_t n = std::min(end, out_.size()) - from;
  std::memcpy(buffer, out_.data() + from, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

int64_t TInflatingStream::Seek(int64_t offset, TSeekOrigin origin) {
  position_ = SeekTarget(offset, origin, position_, size_);
  return position_;
}

void ReadBlip(std::span<const uint8_t> fbse, TReadStream& stream, TOfficeArtPicture& picture,
              bool decodeBitmaps, size_t maxInflated) {
  picture = TOfficeArtPicture();
  const uint32_t foDelay = TBinaryReader(fbse, TPastEnd::ZeroWhole).U32LE(28);
  const uint8_t cbName = fbse.size() > 33 ? fbse[33] : 0;
  if (cbName != 0 && foDelay == 0xFFFFFFFF) stream.Seek(stream.Position() + cbName);
  TOfficeArtRecord r;
  if (!ReadOfficeArtRecord(stream, stream.Size(), r)) return;
  const uint16_t instance = r.Instance();
  switch (r.RecType) {
    case OfficeArtRecord::BlipEMF:
    case OfficeArtRecord::BlipWMF:
    case OfficeArtRecord::BlipPICT: {
      const bool twoUids = (r.RecType == OfficeArtRecord::BlipEMF && r.VerInstance == 0x3D50) ||
                           (r.RecType == OfficeArtRecord::BlipWMF && instance == 0x217) ||
                           (r.RecType == OfficeArtRecord::BlipPICT && r.VerInstance == 0x5430);
      stream.Seek(r.Body + (twoUids ? 32 : 16));
      uint8_t h[34];
      if (r.End - stream.Position() < 34 || stream.Read(h, 34) != 34) return;
      const TBinaryReader header(h, sizeof h);
      const uint32_t cbSize = header.U32LE(0);
      const auto width = header.I32LE(20);
      const auto height = header.I32LE(24);
      const uint32_t cbSave = header.U32LE(28);
      const uint8_t compression = h[32];
      std::vector<uint8_t> saved =
          ReadUpTo(stream, std::min<int64_t>(cbSave, r.End - stream.Position()));
      if (compression == 0) {
        // The size the header claims only bounds the result; the cap holds whatever it says.
        std::vector<uint8_t> inflated;
        InflateZlibCapped(saved, std::min<size_t>({cbSize, kMaxOfficeArtInflatedSize, maxInflated}),
                          inflated);
        picture.Data = std::move(inflated);
      } else {
        picture.Data = std::move(saved);
      }
      picture.Kind = r.RecType == OfficeArtRecord::BlipEMF   ? u"EMF"
                     : r.RecType == OfficeArtRecord::BlipWMF ? u"WMF"
                                                             : u"PICT";
      picture.Width = width;
      picture.Height = height;
      break;
    }
    case OfficeArtRecord::BlipJPEG:
    case OfficeArtRecord::BlipJPEGCMYK:
    case OfficeArtRecord::BlipPNG: {
      const bool png = r.RecType == OfficeArtRecord::BlipPNG;
      const bool twoUids =
          png ? r.VerInstance == 0x6E10 : (r.VerInstance == 0x46B0 || r.VerInstance == 0x6E30);
      const int64_t skip = twoUids ? 33 : 17;
      if (r.End - r.Body < skip) return;
      stream.Seek(r.Body + skip);
      picture.Data = ReadUpTo(stream, r.End - r.Body - skip);
      picture.Kind = png ? u"PNG" : u"JPEG";
      break;
    }
    case OfficeArtRecord::BlipDIB: {
      const int64_t skip = instance == 0x7A9 ? 33 : 17;
      if (r.End - r.Body < skip + 40) break;
      stream.Seek(r.Body + skip);
      const std::vector<uint8_t> dib = ReadUpTo(stream, r.End - r.Body - skip);
      const std::span<const uint8_t> d(dib);
      const TBinaryReader info(d, TPastEnd::ZeroWhole);
      picture.Width = info.I32LE(4);
      picture.Height = info.I32LE(8);
      const uint32_t compression = info.U32LE(16);
      if (compression == 4 || compression == 5) {
        picture.Data.assign(dib.begin() + 40, dib.end());
        picture.Kind = compression == 4 ? u"JPEG" : u"PNG";
      } else if (!decodeBitmaps) {
        picture.Data = dib;
        picture.Kind = u"DIB";
      } else {
        // The pixels follow the header and its colour table.
        const uint32_t headerSize = info.U32LE(0);
        const uint16_t bitCount = info.U16LE(14);
        uint32_t colors = info.U32LE(32);
        if (bitCount <= 8 && (colors == 0 || colors > (1u << bitCount))) colors = 1u << bitCount;
        const uint64_t bits =
            uint64_t{headerSize} + uint64_t{colors} * 4 + (compression == 3 ? 12 : 0);
        TRGBABitmap bitmap;
        const TBinaryReader reader(d, TPastEnd::Zero);
        if (bits < dib.size() && DecodeDIB(reader, 0, static_cast<int64_t>(bits),
                                           static_cast<int64_t>(dib.size() - bits), bitmap)) {
          picture.Data = EncodePNG(bitmap);
          picture.Kind = u"PNG";
        }
      }
      break;
    }
    default: return;
  }
  stream.Seek(r.End);
}
