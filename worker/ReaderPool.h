// Reading what comes from outside in processes of their own: a pool of readings, each in a process
// of its own that reads that one request and ends. The processes are made by the pool's template
// (worker/WorkerTemplate.h: the program quorlin-reader, or whatever command it is given, started
// and confined once, on first need); up to `readingsAtOnce` read at once, each in a place of the
// pool (TReadingPlace, worker/Worker.h), which runs in the caller's process. Each reading runs
// under limits the system keeps, set per request from the size of what is read, above the bounds
// the readers keep themselves (the output budget and the work meter), so that those still cut first
// with their partial text (worker/Worker.h):
// - processor time and resident memory: the pool reads the reading's from /proc while it waits;
// - a wall-clock deadline, and a stall bound: a reading that uses no processor time and sends
//   nothing for it has stopped answering;
// - the answer's bound: what the answer may take in this process.
// Past a limit the reading's process is killed: a load keeps the lines received before it, with
// the notice of a document that needs more work than its size allows, or fails when none were
// received. A reading that stops by itself (a crash) costs its request only.
//
// Every call may come from any thread and waits for a free place when `readingsAtOnce` read
// already. No Qt.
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
#include "worker/Worker.h"
#include "worker/WorkerTemplate.h"

struct TSheet;

// The limits of one request, from the size of what it reads. A value other than 0 overrides the
// default (the tests lower them). The defaults follow the readers' own bounds
// (docconv/base/ReaderLimits.h), and so stop at their ceilings: memory and the answer at half the
// machine's physical memory, processor time at ten minutes and the deadline at twenty, whatever
// size a file says it has.
struct TReadingLimits {
  // Processor time: twice the work meter's own time backstop for the size.
  int64_t CpuMillis = 0;
  // Resident memory above what the reading's process held when it started: three times the work
  // meter's memory bound for the size (the meter refuses allocations at twice it).
  int64_t MemoryBytes = 0;
  // Wall clock: twice the processor time, for a busy machine.
  int64_t DeadlineMillis = 0;
  // What one answer may take in this process (its frames, and a string for each line it brings):
  // no more than the reading's process itself was allowed to hold above what it held at its start.
  int64_t AnswerBytes = 0;
  // How often the pool looks at a reading's processor time and memory.
  int64_t WatchMillis = 20;
  // How long a reading may use no processor time at all and send nothing before it is taken to
  // have stopped answering (a reading always uses the processor): 6 s unless set.
  int64_t StallMillis = 0;

  int64_t CpuMillisFor(int64_t inputSize) const;
  int64_t MemoryBytesFor(int64_t inputSize) const;
  int64_t DeadlineMillisFor(int64_t inputSize) const;
  int64_t AnswerBytesFor(int64_t inputSize) const;
  int64_t StallMillisOrDefault() const { return StallMillis > 0 ? StallMillis : 6000; }
};

// Lets a caller end a reading in progress from another thread (the window's Next during a list
// run): the reading's process is killed at once, and the reading ends as stopped by the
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
  // `command`: the reader program (the template's) and its arguments; `readingsAtOnce`: how many
  // may read at once;
  // `cannotWatch`: told once, besides standard error, when the readings cannot be watched here
  // (TWatchNotice).
  TReaderPool(std::vector<std::string> command, size_t readingsAtOnce, TReadingLimits limits = {},
              TWatchNotice::TTell cannotWatch = {});
  ~TReaderPool();
  TReaderPool(const TReaderPool&) = delete;
  TReaderPool& operator=(const TReaderPool&) = delete;

  // Item loading (LoadItemFile) of one file: the same result, field for field. A reading killed
  // past a limit or stopped keeps the lines it sent, with a notice; without lines the load fails
  // with "The document could not be read: …" as its reason, and ReaderStopped set. A load that
  // the reading answers as failed keeps none of the lines it sent before (one of no text keeps its
  // blank lines, as in process). A reading `stop` ended fails with "The document could not be
  // read: stopped by the user", keeping nothing.
  TLoadResult LoadItem(const std::filesystem::path& path, const TLoadOptions& options,
                       TReadingStop* stop = nullptr);
  // The list's metadata of one file (ReadListMetadata); empty cells when it could not be read or
  // was stopped (`stop`: see TReadingStop). A file of a type whose properties the list does not
  // show is answered here, unread.
  TListMetadata ListMetadata(const std::filesystem::path& path, TReadingStop* stop = nullptr);
  // A downloaded PDF (ConvertDownloadedPdf). Raises EHtException as it does, and when the reading
  // ended without lines; with lines, the text is kept with its notice.
  TPageText DownloadedPdf(std::span<const uint8_t> bytes, const TPdfWalkOptions& options);
  // A list workbook's sheets (ReadWorkbookFile). Raises EHtException as it does, and when the
  // reading did not finish.
  std::vector<TSheet> Workbook(const std::filesystem::path& path);
  // A captured page's text (ExtractPageText). Raises EHtException as it does; a reading that
  // ended part way keeps the lines it sent, with a notice, or raises when none were sent.
  TPageText PageText(UStringView html, UStringView domain, const TWebSkipKeys& blocked,
                     int64_t maxChars = 0);
  // The addresses of a site map's bytes (ReadSitemapLocs): the same result, field for field. A
  // reading that ended before it answered gives no addresses, the cause (ReadingEndCause) as the
  // Error, and ReaderStopped set (but for a reading that could not start).
  TSitemapLocs SitemapLocs(std::span<const uint8_t> bytes);

  // Starts the template now, without waiting for it, when none runs: its start then overlaps
  // what the caller does before its first request.
  void StartOne();

  // The process id of each reading in progress (for tests and measuring).
  std::vector<pid_t> RunningReadings();
  // The process id of the template, -1 when none runs (for tests).
  pid_t TemplatePid();

 private:
  // A place to read in, for one request, given back when the lease ends.
  class TLease;
  TReadingPlace& Take();
  void Give(TReadingPlace& place);
  // Reads one request in a process of its own, the template started when none runs and started
  // again once when it has ended.
  TReadingPlace::TOutcome Read(const std::string& request, int document, int64_t inputSize,
                               const TReadingPlace::TCollector& collect,
                               TReadingStop* stop = nullptr);
  // The template, ready; nothing, with `failure`, when it could not be started.
  std::shared_ptr<TReadingTemplate> ReadyTemplate(UString& failure);

  const std::vector<std::string> command_;
  const TReadingLimits limits_;
  TFontLender fonts_;
  TWatchNotice watchNotice_;
  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<std::unique_ptr<TReadingPlace>> places_;
  std::vector<TReadingPlace*> freePlaces_;
  // The requests waiting for a place, by the order they came in.
  std::set<uint64_t> waiting_;
  uint64_t nextTicket_ = 0;
  std::mutex templateMutex_;
  std::shared_ptr<TReadingTemplate> template_;
};

// Item loading as the window and the tools do it: every file, plain text and XML included, is
// read through the pool (`stop`: see TReadingStop).
TLoadResult LoadItemThroughPool(TReaderPool& pool, const std::filesystem::path& path,
                                const TLoadOptions& options, TReadingStop* stop = nullptr);

// The reader program (the template's) beside the running executable: <its folder>/quorlin-reader.
std::vector<std::string> DefaultReaderCommand();
