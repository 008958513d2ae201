// Reads bytes as a reader worker's answer to one request, frame by frame as the pool takes them,
// through the pool's own collectors:
// the first byte picks the request (a load, a workbook, a page, a site map, list metadata, or the
// font a worker waits for), the rest are frames (a 32-bit length, a kind, a payload), Started and
// Ended among them wherever they come, as a taken-over reading may send them. Each frame is
// weighed before it is read, as the pool weighs it: what the answer kept, the frame, and what its
// reading makes (MemoryMadeByReading), within the answer's bound. The target aborts when the heap
// its reads hold, or held at any moment while they read, passes twice what their frames were
// charged (and a few kilobytes for the reading's own: a raised EProtocol). The same bytes are
// also received through a socket as one frame under a small bound, which may make no more room
// than that bound. The frames of a fixed size (Ready, Fork, Started, Ended) are written from the
// bytes and read back: the target aborts when one is not read as it was written.
#include <sanitizer/allocator_interface.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "worker/AnswerCollectors.h"
#include "worker/ReaderProtocol.h"

using namespace reader_protocol;

namespace {

// The heap this thread holds, counted from the allocator's hooks: each block's size and 16 bytes
// of the allocator's own; and the most it held since Peak was last set.
thread_local int64_t heap = 0;
thread_local int64_t peak = 0;

void OnMalloc(const volatile void*, size_t size) {
  heap += static_cast<int64_t>(size) + 16;
  peak = std::max(peak, heap);
}

void OnFree(const volatile void* block) {
  heap -= static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(block))) + 16;
}

[[maybe_unused]] const bool kCounting =
    (__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree), true);

// What the reads may hold beyond twice their charges: an exception raised, a small string.
constexpr int64_t kReadingSlack = 4096;
// The answer's bound, as the pool's (smaller, so that a frame past it is met).
constexpr int64_t kAnswerBound = int64_t{16} << 20;

void Fail(const char* what, int64_t held, int64_t charged) {
  std::fprintf(stderr, "%s: %lld bytes held for %lld charged\n", what, static_cast<long long>(held),
               static_cast<long long>(charged));
  std::abort();
}

enum class TRequest { Load, Workbook, Page, Sitemap, Metadata, Font, Count };

// One request's answer as the pool collects it, through the pool's own collectors
// (worker/AnswerCollectors.h); the font a worker waits for, as the worker reads it.
struct TCollector {
  TRequest Request = TRequest::Load;
  TLoadCollector Load;
  TWorkbookCollector Workbook;
  TPageCollector Page;
  TSitemapCollector Sitemap;
  TMetadataCollector Metadata;
  std::optional<std::vector<uint8_t>> Font;

  bool Take(TFrame kind, TFrameReader& frame) {
    // The reading's first frame, and the template's word of how it ended, which ends the answer.
    if (kind == TFrame::Started) {
      ReadStarted(frame);
      return false;
    }
    if (kind == TFrame::Ended) {
      (void)ReadEnded(frame);
      return true;
    }
    // A worker asks for a font while it reads, whatever the request: the pool reads the family.
    if (kind == TFrame::FontRequest && Request != TRequest::Font) {
      (void)ReadFontRequest(frame);
      return false;
    }
    switch (Request) {
      case TRequest::Load: return Load.Take(kind, frame);
      case TRequest::Workbook: return Workbook.Take(kind, frame);
      case TRequest::Page: return Page.Take(kind, frame);
      case TRequest::Sitemap: return Sitemap.Take(kind, frame);
      case TRequest::Metadata: return Metadata.Take(kind, frame);
      case TRequest::Font:
        if (kind != TFrame::Font) break;
        Font = ReadFont(frame);
        return true;
      case TRequest::Count: break;
    }
    throw EProtocol("not this request's answer");
  }
};

void ReadAnswer(TRequest request, std::string_view frames) {
  const int64_t start = heap;
  TCollector collector;
  collector.Request = request;
  // The charges of the frames read. As the pool weighs a frame: what the answer keeps, with the
  // frame itself while it is read and then what reading it makes.
  int64_t kept = 0;
  while (frames.size() >= 4) {
    uint32_t length;
    std::memcpy(&length, frames.data(), 4);
    if (length == 0 || length > kMaxFrameBytes) return;  // unreadable
    if (kept + 4 + int64_t{length} > kAnswerBound) return;
    if (frames.size() - 4 < length) return;  // the worker ended part way
    const std::string_view frame = frames.substr(4, length);
    frames.remove_prefix(4 + length);
    const TFrame kind = static_cast<TFrame>(frame[0]);
    const int64_t charge = MemoryMadeByReading(kind, frame.substr(1));
    if (charge < 0) Fail("a negative charge", 0, charge);
    if (kept + 4 + int64_t{length} + charge > kAnswerBound) return;  // killed for its answer
    peak = heap;
    bool ended;
    try {
      TFrameReader payload(frame.substr(1));
      ended = collector.Take(kind, payload);
    } catch (const EProtocol&) {
      ended = true;
    }
    if (peak - start > 2 * (kept + charge) + kReadingSlack)
      Fail("reading a frame", peak - start, kept + charge);
    kept += charge;
    if (heap - start > 2 * kept + kReadingSlack) Fail("an answer", heap - start, kept);
    if (ended) return;
  }
}

// The bytes as one frame received from a socket under a bound of `bound` bytes: it makes no more
// room than that.
void ReceiveBounded(const uint8_t* data, size_t size) {
  constexpr uint32_t kBound = 4096;
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return;
  const size_t sent = std::min<size_t>(size, 4 + kBound);
  (void)SendAll(sockets[1], std::string_view(reinterpret_cast<const char*>(data), sent));
  shutdown(sockets[1], SHUT_WR);
  std::string frame;
  const int64_t start = heap;
  peak = heap;
  (void)ReceiveFrame(sockets[0], frame, kBound);
  if (peak - start > kBound + kReadingSlack) Fail("receiving a frame", peak - start, kBound);
  close(sockets[0]);
  close(sockets[1]);
}

// The fixed frames written from the bytes' first values and read back, and the bytes read as
// each of them.
void CheckFixedFrames(const uint8_t* data, size_t size) {
  uint8_t values[9] = {};
  std::memcpy(values, data, std::min(size, sizeof values));
  TEnded ended;
  std::memcpy(&ended.Status, values, 4);
  std::memcpy(&ended.Error, values + 4, 4);
  const TEndedFrame endedFrame = WriteEnded(ended);
  TFrameReader endedPayload(std::string_view(endedFrame.data(), endedFrame.size()).substr(5));
  if (!(ReadEnded(endedPayload) == ended)) Fail("Ended not read as written", 0, 0);
  const TForkOrder order{values[8] % 2 != 0};
  if (ReadFork(WriteFork(order)) != order) Fail("Fork not read as written", 0, 0);
  if (!ReadReady(WriteReady())) Fail("Ready not read as written", 0, 0);
  const TStartedFrame startedFrame = WriteStarted();
  TFrameReader startedPayload(std::string_view(startedFrame.data(), startedFrame.size()).substr(5));
  ReadStarted(startedPayload);

  TForkFrame fork{};
  std::memcpy(fork.data(), data, std::min(size, fork.size()));
  // An order exactly when the length and kind are a Fork's, whatever its flag byte.
  const std::optional<TForkOrder> read = ReadFork(fork);
  const bool forkHead = std::memcmp(fork.data(), WriteFork({}).data(), 5) == 0;
  if (read.has_value() != forkHead || (read && read->WithDocument != (fork[5] != 0)))
    Fail("Fork read otherwise", 0, 0);
  TReadyFrame ready{};
  std::memcpy(ready.data(), data, std::min(size, ready.size()));
  if (ReadReady(ready) != (ready == WriteReady())) Fail("Ready read otherwise", 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckFixedFrames(data, size);
  if (size < 1) return 0;
  const auto request = static_cast<TRequest>(data[0] % static_cast<int>(TRequest::Count));
  ReadAnswer(request, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  ReceiveBounded(data + 1, size - 1);
  return 0;
}
