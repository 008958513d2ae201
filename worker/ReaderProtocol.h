// The reader protocol: frames over stream sockets between the pool (ReaderPool.h) and
// the reader program (quorlin-reader). On the template's own socket the template says it is
// Ready and is given Fork orders; on a reading's socket the reading's process says it has
// Started, is sent one request frame and answers with frames of lines as it has them, then one
// frame that ends the request, and the template says how the process Ended. A frame is a 32-bit
// little-endian length, then a kind byte and the payload the length counts with it. Numbers are
// little-endian, a byte string or a text is its length (32 bits) and its bytes or UTF-16 units, so
// that lines arrive exactly as the reader made them (unpaired surrogates included).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus/ItemLoading.h"
#include "corpus/PageText.h"
#include "platform/UString.h"

struct TListMetadata;
struct TSheet;
struct TSitemapLocs;

namespace reader_protocol {

// A request that reads a file does not send it: the reading's process is given the document open,
// its descriptor going with the template's Fork order (SCM_RIGHTS), and opens no path. The
// request names the file (WriteGivenFile) for its name and type only.
enum class TFrame : uint8_t {
  // Requests.
  LoadItem = 1,       // given file, encoding, PDF options, through markup
  ListMetadata = 2,   // given file
  DownloadedPdf = 3,  // bytes, PDF walk options
  Workbook = 4,       // given file
  PageText = 5,       // markup, domain, blocked keys, character bound
  SitemapLocs = 6,    // bytes
  // Answers the reading's FontRequest, while a request is read: whether an installed font of the
  // family was found, and its program's bytes.
  Font = 7,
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
  Ready = 23,       // sent once by the template, when it has started and may be given orders
  // Ends SitemapLocs, whose addresses are the lines of the Lines frames before it: how many of
  // them are page addresses (the site-map addresses follow them), the error, how many addresses
  // were left out for their length.
  SitemapResult = 24,
  // Asks, while a request is read, for the program of the installed font of a family (a text):
  // a reading cannot open font files itself. The pool answers with a Font frame.
  FontRequest = 25,
  // The first frame of a reading's process, sent before it reads its request: the pool learns
  // from it which process reads (its id goes with the frame, SCM_CREDENTIALS).
  Started = 27,
  // Sent by the template on a reading's socket once the reading's process has ended: its wait
  // status (32 bits), and the errno of why no process could be made for it (32 bits, 0 when one
  // was).
  Ended = 28,
  // Asks the template, on its own socket, for a process for one reading: whether a document's
  // descriptor goes with the reading's socket and output pipe (SCM_RIGHTS: the socket, the pipe's
  // end the reading writes, then the document; SendWithDescriptors).
  Fork = 29,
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
  // The bytes not yet read: a count of values larger than they can hold is damage.
  size_t Left() const { return rest_.size(); }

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

// Each payload is written and read by a pair of functions standing side by side, here and in
// ReaderProtocol.cpp, and both sides of the socket call them: a change to one is seen to need
// the other. A read raises EProtocol on a payload that does not hold what its kind needs.

// The values that more than one kind of frame carries.
void WriteLoadOptions(TFrameWriter& frame, const TLoadOptions& options);
TLoadOptions ReadLoadOptions(TFrameReader& frame);
void WritePdfOptions(TFrameWriter& frame, const TPdfWalkOptions& options);
TPdfWalkOptions ReadPdfOptions(TFrameReader& frame);
// ListMetadata, Workbook: the file to read, which goes with the frame as its descriptor: its path
// (for its name and type only), and the error the pool's opening of it gave (0 when it was
// opened).
struct TGivenFileName {
  std::filesystem::path Path;
  int OpenError = 0;
};
void WriteGivenFile(TFrameWriter& frame, const TGivenFileName& file);
TGivenFileName ReadGivenFile(TFrameReader& frame);

// LoadItem: the file to read, then the load options.
struct TLoadRequest {
  TGivenFileName File;
  TLoadOptions Options;
};
void WriteLoadRequest(TFrameWriter& frame, const TGivenFileName& file, const TLoadOptions& options);
TLoadRequest ReadLoadRequest(TFrameReader& frame);

// DownloadedPdf: the file's bytes, then the PDF walk options.
struct TPdfRequest {
  std::span<const uint8_t> Bytes;  // within the frame read
  TPdfWalkOptions Options;
};
void WritePdfRequest(TFrameWriter& frame, std::span<const uint8_t> bytes,
                     const TPdfWalkOptions& options);
TPdfRequest ReadPdfRequest(TFrameReader& frame);

// PageText: the markup, the page's domain, the Web Skip keys it blocks, the character bound.
struct TPageRequest {
  UString Html;
  UString Domain;
  TWebSkipKeys Blocked;
  int64_t MaxChars = 0;
};
void WritePageRequest(TFrameWriter& frame, UStringView html, UStringView domain,
                      const TWebSkipKeys& blocked, int64_t maxChars);
TPageRequest ReadPageRequest(TFrameReader& frame);

// SitemapLocs: the site map's bytes, as they were fetched.
void WriteSitemapRequest(TFrameWriter& frame, std::span<const uint8_t> bytes);
std::string_view ReadSitemapRequest(TFrameReader& frame);  // within the frame read

// Lines: a count, then that many lines; read, they are appended to `lines`, whose room doubles
// (to exactly the lines it then holds when the frame brings more than it held). The reading writes
// them as a reader finishes them (TLineSender, worker/service/LineSender.h), the count last: a
// Lines frame is started, given its lines one by one, and ended with their count.
void StartLines(TFrameWriter& frame);
void AddLine(TFrameWriter& frame, UStringView line);
void EndLines(TFrameWriter& frame, uint32_t count);
void ReadLines(TFrameReader& frame, std::vector<UString>& lines);

// LoadResult: every field of the result but its lines, read into `result`, which holds the
// lines received before it.
void WriteLoadResult(TFrameWriter& frame, const TLoadResult& result);
void ReadLoadResult(TFrameReader& frame, TLoadResult& result);

// Metadata: the two cells.
void WriteMetadata(TFrameWriter& frame, const TListMetadata& cells);
TListMetadata ReadMetadata(TFrameReader& frame);

// PageResult: the text metadata, the producer metadata and the notice, read into `text`, which
// holds the lines received before it.
void WritePageResult(TFrameWriter& frame, const TPageText& text);
void ReadPageResult(TFrameReader& frame, TPageText& text);

// Sheet: a sheet's texts go once each, as the workbook holds them: the cells that share a string
// share it again when read. A sheet is read within the caps the workbook reader keeps
// (worker/workbook/WorkbookReader.h): rows and columns a sheet may have, and the cells and text
// of the whole workbook, over all the sheets of one answer, counted as the reader counts them
// (each row and each cell up to a row's last; the text of each table entry a text, error or
// empty cell names, and each cell's note, a number's or a boolean's short text not counted).
// Past one of them, or on a sheet that names more than its frame holds, it raises EProtocol
// before it makes room: an honest reading never sends it.
struct TWorkbookUse {
  size_t Cells = 0;
  size_t TextChars = 0;
};
void WriteSheet(TFrameWriter& frame, const TSheet& sheet);
// `used`: what the answer's sheets before this one used of the workbook's caps; this sheet's
// use is added.
TSheet ReadSheet(TFrameReader& frame, TWorkbookUse& used);

// Failure: the message of what the reading raised.
void WriteFailure(TFrameWriter& frame, UStringView message);
UString ReadFailure(TFrameReader& frame);

// SitemapLocs' answer: the page addresses and then the site-map addresses go as the answer's
// lines (so that a large answer goes in frames of kLinesFrameBytes and is charged a string per
// address), which WriteSitemapAnswer takes out of `locs`; SitemapResult ends it with the rest.
// ReadSitemapAnswer is given the lines received before it.
std::vector<UString> WriteSitemapAnswer(TFrameWriter& frame, TSitemapLocs&& locs);
TSitemapLocs ReadSitemapAnswer(TFrameReader& frame, std::vector<UString>&& lines);

// FontRequest: the family; Font: the font program found, or none.
void WriteFontRequest(TFrameWriter& frame, UStringView family);
UString ReadFontRequest(TFrameReader& frame);
void WriteFont(TFrameWriter& frame, const std::optional<std::vector<uint8_t>>& font);
std::optional<std::vector<uint8_t>> ReadFont(TFrameReader& frame);
// The longest family name a FontRequest may name; a longer one is answered "none".
inline constexpr size_t kMaxFontFamilyUnits = 256;

// What reading a frame of `kind` with its Read function makes in the process that reads it, at
// most, in bytes of heap: each block it allocates as the allocator gives it (rounded up to 16,
// and 16 of the allocator's own), a string held in place counted as nothing. Known before the
// frame is read, from its payload alone, without allocating; a payload that cannot be read
// answers what its readable part makes. While a frame is read, what is held may pass what the
// answer's frames were charged by as much again, for a moment (a vector's old room and its new).
// For the frames the pool reads, and Font:
// - Lines: the strings appended, and two slots each of the vector they are appended to (its room
//   grows by doubling): what a request's Lines frames make in all bounds its vector of lines, so
//   the charges are to be kept for the whole answer, not weighed one frame at a time;
// - Sheet: the sheet, its shared texts, and two slots of the answer's vector of sheets;
// - SitemapResult: its error; the lines it splits were charged with their Lines frames;
// - LoadResult, Metadata, PageResult, Failure, FontRequest, Font: their texts and bytes;
// - any other kind: nothing (SheetsEnd, Ready and Started carry nothing, Ended two numbers;
//   requests are not answers).
// The frame's own bytes are not counted: they are the caller's.
int64_t MemoryMadeByReading(TFrame kind, std::string_view payload);

// The frames of the template (Ready, Fork) and of a reading's start and end (Started, Ended)
// have a size of their own, and are written whole, their length first, into an array of that
// size: no room is made to write them (Ended is written in the template's SIGCHLD handler), and
// a side that waits for one alone reads exactly its bytes. Ready and Fork are read whole, as
// they are received; Started and Ended are read from their payload, among a reading's frames.
// Each read refuses a frame of another size.
template <uint32_t Length>
using TFixedFrame = std::array<char, 4 + Length>;

// Ready: sent once by the template, when it has started and may be given orders: its kind alone.
inline constexpr uint32_t kReadyFrameBytes = 1;
using TReadyFrame = TFixedFrame<kReadyFrameBytes>;
TReadyFrame WriteReady();
// Whether `frame` is Ready.
bool ReadReady(const TReadyFrame& frame);

// Fork: whether the document's descriptor goes with the order (a flag byte). The descriptors go
// with the frame: the reading's socket, the end of the pipe the reading writes its standard
// output and error to, then the document when there is one.
struct TForkOrder {
  bool WithDocument = false;
  size_t Descriptors() const { return WithDocument ? 3 : 2; }
  bool operator==(const TForkOrder&) const = default;
};
inline constexpr size_t kMaxForkDescriptors = 3;
using TForkFrame = TFixedFrame<2>;
TForkFrame WriteFork(const TForkOrder& order);
// The order `frame` gives; nothing when it is not an order.
std::optional<TForkOrder> ReadFork(const TForkFrame& frame);

// Started: nothing but its kind; its sender's id goes with it (SCM_CREDENTIALS).
using TStartedFrame = TFixedFrame<1>;
TStartedFrame WriteStarted();
// Raises EProtocol on a payload: Started carries nothing.
void ReadStarted(TFrameReader& frame);

// Ended: the reading's wait status, and the errno of why no process could be made for it (0
// when one was).
struct TEnded {
  int Status = 0;
  int Error = 0;
  bool operator==(const TEnded&) const = default;
};
using TEndedFrame = TFixedFrame<9>;
// Safe in a signal handler: it allocates nothing and takes no lock.
TEndedFrame WriteEnded(const TEnded& ended);
TEnded ReadEnded(TFrameReader& frame);

// Writes all of `bytes` to a blocking socket; false when the other side is gone. Never raises
// SIGPIPE.
bool SendAll(int fd, std::string_view bytes);

// The one sender and the one receiver of a frame with descriptors (SCM_RIGHTS).
// Sends all of `bytes` on a blocking socket, `descriptors` (at most kMaxPassedDescriptors) going
// with the first byte: 0, or the errno of why it could not (EPIPE when the other side is gone).
// Never raises SIGPIPE.
inline constexpr size_t kMaxPassedDescriptors = 16;
int SendWithDescriptors(int fd, std::string_view bytes, std::span<const int> descriptors);

// What came with the bytes of one ReceiveWithDescriptors.
struct TReceived {
  ssize_t Bytes = 0;       // as recvmsg: -1 with errno on an error, 0 at the end of the stream
  size_t Descriptors = 0;  // how many came, of which the first are kept
  pid_t From = 0;          // the sender's id (SCM_CREDENTIALS, on a socket that asks for it)
  bool Cut = false;        // what came with the bytes did not fit its room (MSG_CTRUNC)
};
// Receives up to `into`'s size from a socket (flags as for recvmsg, MSG_CMSG_CLOEXEC added; EINTR
// retried) with what came with the bytes: the first descriptors that came go to `kept`, in the
// order they were sent, the rest are closed; when what came was cut short, every descriptor
// that came is closed and none is counted. The credentials' process id goes to From.
TReceived ReceiveWithDescriptors(int fd, std::span<char> into, int flags, std::span<int> kept = {});

// Reads one frame from a blocking socket into `frame` (its kind first, then its payload); false
// at the end of the stream or on a frame that cannot be read. A descriptor that came with the
// frame is closed: no request or answer carries one. A frame longer than `maxBytes` (its kind
// and payload) is refused on its length, before any room is made for it; `frame` is given room
// for the frame's length exactly when it had less.
bool ReceiveFrame(int fd, std::string& frame, uint32_t maxBytes = kMaxFrameBytes);

}  // namespace reader_protocol
