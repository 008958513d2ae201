// Reading what comes from outside in worker processes: a pool of reader workers (the program
// quorlin-reader, or whatever command it is given), each started on first need, reused for one
// request after another, and replaced after any failure. Each request runs under limits the
// system keeps, set per request from the size of what is read, above the bounds the readers keep
// themselves (the output budget and the work meter), so that those still cut first with their
// partial text:
// - processor time and resident memory: the pool reads the worker's from /proc while it waits;
// - a wall-clock deadline, and a stall bound: a worker that owes an answer and uses no processor
//   time for it has stopped answering.
// Past a limit the worker is killed: a load keeps the lines received before it, with the notice of
// a document that needs more work than its size allows, or fails when none were received. A worker
// that stops by itself (a crash) costs its request only; the next request starts a fresh one.
//
// Every call may come from any thread and waits for an idle worker when all are busy. No Qt.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "corpus/ItemLoading.h"
#include "corpus/ListMetadata.h"
#include "corpus/PageText.h"
#include "corpus/ReaderWalks.h"
#include "corpus/SiteMapParse.h"
#include "platform/UString.h"

struct TSheet;

// The limits of one request, from the size of what it reads. A value other than 0 overrides the
// default (the tests lower them).
struct TWorkerLimits {
  // Processor time: twice the work meter's own time backstop for the size.
  int64_t CpuMillis = 0;
  // Resident memory above what the worker held before the request: three times the work meter's
  // memory bound for the size (the meter refuses allocations at twice it).
  int64_t MemoryBytes = 0;
  // Wall clock: twice the processor time, for a busy machine.
  int64_t DeadlineMillis = 0;
  // What one answer may take in this process (its frames, and a string for each line it brings):
  // no more than the worker itself was allowed to hold above what it held before.
  int64_t AnswerBytes = 0;
  // How often the pool looks at a busy worker's processor time and memory.
  int64_t WatchMillis = 20;
  // How long a worker that owes an answer may use no processor time at all before it is taken to
  // have stopped answering (a reading always uses the processor): 6 s unless set.
  int64_t StallMillis = 0;

  int64_t CpuMillisFor(int64_t inputSize) const;
  int64_t MemoryBytesFor(int64_t inputSize) const;
  int64_t DeadlineMillisFor(int64_t inputSize) const;
  int64_t AnswerBytesFor(int64_t inputSize) const;
  int64_t StallMillisOrDefault() const { return StallMillis > 0 ? StallMillis : 6000; }
};

// How a worker's request ended when it did not end by itself.
enum class TWorkerStop : uint8_t {
  None,      // the worker answered the request
  Limit,     // killed past a limit: processor time, memory or the answer's size
  Timeout,   // killed at the deadline, the answer not ended
  Stalled,   // killed after using no processor time for the stall bound, the answer not ended
  Stopped,   // ended by itself (a crash, an exit) or sent what cannot be read
  NoStart,   // could not be started
  ByCaller,  // killed because the caller stopped the reading (TReadingStop)
};

// Lets a caller end a reading in progress from another thread (the window's Next during a list
// run): the reading's worker is killed at once and replaced, and the reading ends as stopped by the
// user. One reading at a time; Stop before the reading begins ends it before it is sent.
class TReadingStop {
 public:
  TReadingStop();
  ~TReadingStop();
  TReadingStop(const TReadingStop&) = delete;
  TReadingStop& operator=(const TReadingStop&) = delete;

  void Stop();
  bool Stopped() const { return stopped_.load(); }
  // A descriptor that reads as ready once Stop was called.
  int Fd() const { return fd_; }

 private:
  std::atomic<bool> stopped_{false};
  int fd_ = -1;
};

class TReaderPool {
 public:
  // `command`: the worker's program and its arguments; `workers`: how many may run at once.
  TReaderPool(std::vector<std::string> command, size_t workers, TWorkerLimits limits = {});
  ~TReaderPool();
  TReaderPool(const TReaderPool&) = delete;
  TReaderPool& operator=(const TReaderPool&) = delete;

  // Item loading (LoadItemFile) of one file: the same result, field for field. A worker killed
  // past a limit or stopped keeps the lines it sent, with a notice; without lines the load fails
  // with "The document could not be read: …" as its reason, and ReaderStopped set. A load that
  // the worker answers as failed keeps none of the lines it sent before (one of no text keeps its
  // blank lines, as in process). A reading `stop` ended fails with "The document could not be
  // read: stopped by the user", keeping nothing.
  TLoadResult LoadItem(const std::filesystem::path& path, const TLoadOptions& options,
                       TReadingStop* stop = nullptr);
  // The list's metadata of one file (ReadListMetadata); empty cells when the worker could not
  // read it. A file of a type whose properties the list does not show is answered here, unread.
  TListMetadata ListMetadata(const std::filesystem::path& path);
  // A downloaded PDF (ConvertDownloadedPdf). Raises EHtException as it does, and when the worker
  // ended without lines; with lines, the text is kept with its notice.
  TPageText DownloadedPdf(std::span<const uint8_t> bytes, const TPdfWalkOptions& options);
  // A list workbook's sheets (ReadWorkbookFile). Raises EHtException as it does, and when the
  // worker did not finish.
  std::vector<TSheet> Workbook(const std::filesystem::path& path);
  // A captured page's text (ExtractPageText). Raises EHtException as it does; a worker that ended
  // part way keeps the lines it sent, with a notice, or raises when none were sent.
  TPageText PageText(UStringView html, UStringView domain, const TWebSkipKeys& blocked,
                     int64_t maxChars = 0);
  // The addresses of a site map's bytes (ReadSitemapLocs): the same result, field for field. A
  // worker that ended before it answered gives no addresses, the cause (WorkerStopCause) as the
  // Error, and ReaderStopped set (but for a worker that could not start).
  TSitemapLocs SitemapLocs(std::span<const uint8_t> bytes);

  // Starts a worker now, without waiting for it, when none runs: its start then overlaps what the
  // caller does before its first request.
  void StartOne();
  // How many requests, of how many bytes in all, the caller is about to make (a batch's files
  // read through the pool): more workers are started only while what is left would keep them
  // busy for longer than starting them takes.
  void Expect(int64_t requests, int64_t bytes);
  // `call` is called (under the pool's lock: it must not call the pool) each time a request
  // starts a worker beside those already taken, so that a caller can make ready to use it.
  void WhenStarting(std::function<void()> call);

  // The process id of each worker running now (for tests and measuring).
  std::vector<pid_t> RunningWorkers();

  class TWorker;

 private:
  // A worker for one request, given back when the lease ends.
  class TLease;
  std::unique_ptr<TWorker> Take();
  void Give(std::unique_ptr<TWorker> worker);
  // Whether a request waiting since `waitingSince` starts a worker of its own (see Take);
  // `runningIdle`: whether a worker that runs waits (for the request first in line).
  bool WorthStarting(std::chrono::steady_clock::time_point now,
                     std::chrono::steady_clock::time_point waitingSince, bool runningIdle) const;
  // A request's answer begins, on a worker that took `startTook` to start for it (nothing when it
  // ran already): the request is no longer what is left to read.
  void Answering(std::chrono::steady_clock::time_point since, int64_t bytes,
                 std::chrono::steady_clock::duration startTook);

  const std::vector<std::string> command_;
  const TWorkerLimits limits_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<std::unique_ptr<TWorker>> idleWorkers_;
  std::function<void()> whenStarting_;
  size_t leased_ = 0;  // workers taken for a request
  // The requests waiting for a worker, by the order they came in.
  std::set<uint64_t> waiting_;
  uint64_t nextTicket_ = 0;
  // What the caller said is still to be read; -1: not said.
  struct TExpected {
    int64_t Requests = -1;
    int64_t Bytes = -1;
  } expected_;
  // How long a worker takes to start: the last start measured, a guess before the first.
  std::chrono::steady_clock::duration startCost_ = std::chrono::milliseconds(10);
  // The requests answered by workers that had answered before: how many, their time and bytes.
  struct TAnswered {
    int64_t Answers = 0;
    std::chrono::steady_clock::duration Time{};
    int64_t Bytes = 0;
  } warm_;
  // When the first request began to be answered.
  std::optional<std::chrono::steady_clock::time_point> firstAnswering_;
  std::vector<TWorker*> all_;
  // Whether workers load libzip and libcrypto at their start: once a reading has needed them.
  std::atomic<bool> loadLibraries_{false};
};

// Whether item loading reads `path` through the pool: a file of a reader's format (any but plain
// text).
bool LoadsThroughPool(const std::filesystem::path& path);
// Item loading as the window and the tools do it: a plain-text file (one no reader reads) is
// decoded in process, any other file is loaded through the pool (`stop`: see TReadingStop).
TLoadResult LoadItemThroughPool(TReaderPool& pool, const std::filesystem::path& path,
                                const TLoadOptions& options, TReadingStop* stop = nullptr);

// The worker program beside the running executable: <its folder>/quorlin-reader.
std::vector<std::string> DefaultReaderCommand();

// Why a worker ended before answering, as a clause: "its reader stopped (SIGSEGV)".
UString WorkerStopCause(TWorkerStop stop, UStringView detail);
// The reason a load or a reading gives when its worker ended before answering: "The document
// could not be read: " and the cause.
UString WorkerStopReason(TWorkerStop stop, UStringView detail);
