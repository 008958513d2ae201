// The reader worker's protocol: frames over one stream socket between the pool (ReaderPool.h) and
// the worker program (quorlin-reader). A frame is a 32-bit little-endian length, then a kind byte
// and the payload the length counts with it. The parent sends one request frame; the worker
// answers with frames of lines as it has them, then one frame that ends the request. Numbers are
// little-endian, a byte string or a text is its length (32 bits) and its bytes or UTF-16 units, so
// that lines arrive exactly as the reader made them (unpaired surrogates included).
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/UString.h"

struct TLoadOptions;
struct TPdfWalkOptions;
struct TSheet;

namespace reader_protocol {

enum class TFrame : uint8_t {
  // Requests.
  LoadItem = 1,       // path, encoding, PDF options, through markup
  ListMetadata = 2,   // path
  DownloadedPdf = 3,  // bytes, PDF walk options
  Workbook = 4,       // path
  PageText = 5,       // markup, domain, blocked keys, character bound
  // Answers.
  Lines = 16,  // a count and that many lines, appended to the request's lines
  // Ends LoadItem: every field of the load's result but its lines. The load's lines are those of
  // the Lines frames before it, sent as the reader finished them, except a failure's (Ok false,
  // NoText false): a load that fails has no lines, whatever was sent before it failed.
  LoadResult = 17,
  Metadata = 18,    // ends ListMetadata: the two cells
  PageResult = 19,  // ends DownloadedPdf and PageText: the metadata and the notice
  Sheet = 20,       // one sheet of a workbook
  SheetsEnd = 21,   // ends Workbook
  Failure = 22,     // ends any request whose reading raised: the message
  Ready = 23,       // sent once, when the worker has started and may be given requests
};

// The largest frame either side accepts: a longer one is taken for damage.
inline constexpr uint32_t kMaxFrameBytes = uint32_t{1} << 30;
// Lines go in frames of about this many bytes, so that a long text is never held twice whole.
inline constexpr size_t kLinesFrameBytes = size_t{256} << 10;

// Raised on a frame that does not hold what its kind needs.
struct EProtocol : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Builds one frame: its kind, then the values in order; Bytes() gives the frame with its length.
class TFrameWriter {
 public:
  explicit TFrameWriter(TFrame kind) : bytes_(4, '\0') { bytes_ += static_cast<char>(kind); }
  TFrameWriter& U8(uint8_t value) {
    bytes_ += static_cast<char>(value);
    return *this;
  }
  TFrameWriter& Bool(bool value) { return U8(value ? 1 : 0); }
  TFrameWriter& U32(uint32_t value) { return Raw(&value, sizeof value); }
  TFrameWriter& I64(int64_t value) { return Raw(&value, sizeof value); }
  TFrameWriter& Bytes(std::string_view value) {
    U32(static_cast<uint32_t>(value.size()));
    bytes_.append(value);
    return *this;
  }
  TFrameWriter& Text(UStringView value) {
    U32(static_cast<uint32_t>(value.size()));
    return Raw(value.data(), value.size() * sizeof(char16_t));
  }
  size_t Size() const { return bytes_.size(); }
  // Writes a number in place of one written at `at` bytes into the values (a count known last).
  TFrameWriter& U32At(size_t at, uint32_t value) {
    std::memcpy(bytes_.data() + 5 + at, &value, sizeof value);
    return *this;
  }
  // The whole frame, its length filled in.
  const std::string& Bytes() {
    const uint32_t length = static_cast<uint32_t>(bytes_.size() - 4);
    std::memcpy(bytes_.data(), &length, 4);
    return bytes_;
  }
  // The whole frame, taken.
  std::string Take() {
    Bytes();
    return std::move(bytes_);
  }

 private:
  // Every platform the program builds for is little-endian.
  TFrameWriter& Raw(const void* data, size_t size) {
    bytes_.append(static_cast<const char*>(data), size);
    return *this;
  }
  std::string bytes_;
};

// Reads the values of one frame's payload in order; raises EProtocol past its end.
class TFrameReader {
 public:
  explicit TFrameReader(std::string_view payload) : rest_(payload) {}
  uint8_t U8() { return static_cast<uint8_t>(Take(1)[0]); }
  bool Bool() { return U8() != 0; }
  uint32_t U32() { return Fixed<uint32_t>(); }
  int64_t I64() { return Fixed<int64_t>(); }
  std::string_view Bytes() { return Take(U32()); }
  UString Text() {
    const uint32_t units = U32();
    if (units > rest_.size() / sizeof(char16_t)) throw EProtocol("a text runs past its frame");
    UString text(units, u'\0');
    std::memcpy(text.data(), Take(units * sizeof(char16_t)).data(), units * sizeof(char16_t));
    return text;
  }
  bool AtEnd() const { return rest_.empty(); }

 private:
  template <class T>
  T Fixed() {
    T value;
    std::memcpy(&value, Take(sizeof value).data(), sizeof value);
    return value;
  }
  std::string_view Take(size_t size) {
    if (size > rest_.size()) throw EProtocol("a value runs past its frame");
    const std::string_view taken = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return taken;
  }
  std::string_view rest_;
};

// The values of a request or an answer that more than one kind of frame carries.
void WriteLoadOptions(TFrameWriter& frame, const TLoadOptions& options);
TLoadOptions ReadLoadOptions(TFrameReader& frame);
void WritePdfOptions(TFrameWriter& frame, const TPdfWalkOptions& options);
TPdfWalkOptions ReadPdfOptions(TFrameReader& frame);
// A sheet's texts go once each, as the workbook holds them: the cells that share a string share
// it again when read.
void WriteSheet(TFrameWriter& frame, const TSheet& sheet);
TSheet ReadSheet(TFrameReader& frame);

// Writes all of `bytes` to a blocking socket; false when the other side is gone. Never raises
// SIGPIPE.
bool SendAll(int fd, std::string_view bytes);

// Reads one frame from a blocking socket into `frame` (its kind first, then its payload); false
// at the end of the stream or on a frame that cannot be read.
bool ReceiveFrame(int fd, std::string& frame);

}  // namespace reader_protocol
