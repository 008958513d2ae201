#include "worker/ReaderPool.h"

#include <sys/auxv.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "docconv/base/ReaderLimits.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/DocumentFile.h"
#include "platform/Exceptions.h"
#include "platform/TextLines.h"
#include "readers/DocumentFormats.h"
#include "worker/AnswerCollectors.h"
#include "worker/ReaderProtocol.h"
#include "worker/WorkerProcess.h"
#include "worker/workbook/WorkbookReader.h"

namespace fs = std::filesystem;
using namespace reader_protocol;

int64_t TReadingLimits::CpuMillisFor(int64_t inputSize) const {
  if (CpuMillis > 0) return CpuMillis;
  return 2 * TReaderLimits().WorkNanosFor(inputSize) / 1'000'000;
}

int64_t TReadingLimits::MemoryBytesFor(int64_t inputSize) const {
  if (MemoryBytes > 0) return MemoryBytes;
  return 3 * TReaderLimits().WorkBytesFor(inputSize);
}

int64_t TReadingLimits::DeadlineMillisFor(int64_t inputSize) const {
  if (DeadlineMillis > 0) return DeadlineMillis;
  return 2 * CpuMillisFor(inputSize);
}

int64_t TReadingLimits::AnswerBytesFor(int64_t inputSize) const {
  if (AnswerBytes > 0) return AnswerBytes;
  return MemoryBytesFor(inputSize);
}

namespace {

// What a request that ended part way says of the lines it keeps.
UString PartialNotice(TReadingEnd stop, UStringView detail) {
  if (stop == TReadingEnd::Limit) return UString(reader_markup::kWorkMeterNotice);
  return ReadingEndCause(stop, detail) + u": the rest was not read";
}

// Hands an answer's frames to `collector`.
template <class TCollector>
TReadingPlace::TCollector Into(TCollector& collector) {
  return [&collector](TFrame kind, TFrameReader& frame) { return collector.Take(kind, frame); };
}

// A file a request reads, opened here as a document file and handed to the reading's process:
// it opens no path. What is no document file (a folder, a FIFO, a device, a file of /proc) goes to
// no reading: its request fails here with the reason. Its descriptor is closed with it.
struct TOpenedFile {
  explicit TOpenedFile(const fs::path& path) : File(path) {
    Name.Path = path;
    Name.OpenError = File.OpenError();
  }
  // Why the request fails without a reading, or nothing.
  UString Refused() const {
    return File.Refusal().empty() ? UString() : Utf8ToUtf16(File.Failure());
  }

  TDocumentFile File;
  TGivenFileName Name;
};

}  // namespace

class TReaderPool::TLease {
 public:
  explicit TLease(TReaderPool& pool) : pool_(pool), place_(pool.Take()) {}
  ~TLease() { pool_.Give(place_); }
  TLease(const TLease&) = delete;
  TLease& operator=(const TLease&) = delete;
  TReadingPlace* operator->() { return &place_; }

 private:
  TReaderPool& pool_;
  TReadingPlace& place_;
};

TReaderPool::TReaderPool(std::vector<std::string> command, size_t readingsAtOnce,
                         TReadingLimits limits, TWatchNotice::TTell cannotWatch)
    : command_(std::move(command)), limits_(limits), watchNotice_(std::move(cannotWatch)) {
  for (size_t i = 0; i < std::max<size_t>(readingsAtOnce, 1); ++i) {
    places_.push_back(std::make_unique<TReadingPlace>(fonts_, watchNotice_));
    freePlaces_.push_back(places_.back().get());
  }
}

TReaderPool::~TReaderPool() {
  // The template first: its end ends every reading it made. Then each place's last reading, all
  // within one bound: a process that will not go holds nothing up for long.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGoneMillis);
  template_.reset();
  for (const std::unique_ptr<TReadingPlace>& place : places_) place->WaitForLastReading(deadline);
}

// Requests take the places in the order they came, so that none waits behind later ones.
TReadingPlace& TReaderPool::Take() {
  std::unique_lock lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  waiting_.insert(ticket);
  free_.wait(lock, [&] { return !freePlaces_.empty() && *waiting_.begin() == ticket; });
  waiting_.erase(ticket);
  TReadingPlace& place = *freePlaces_.back();
  freePlaces_.pop_back();
  // The request now first in line may take a place in turn.
  if (!waiting_.empty() && !freePlaces_.empty()) free_.notify_all();
  return place;
}

void TReaderPool::Give(TReadingPlace& place) {
  {
    std::lock_guard lock(mutex_);
    freePlaces_.push_back(&place);
  }
  free_.notify_all();
}

std::shared_ptr<TReadingTemplate> TReaderPool::ReadyTemplate(UString& failure) {
  std::shared_ptr<TReadingTemplate> current;
  {
    std::lock_guard lock(templateMutex_);
    if (!template_ || template_->Ended()) {
      template_.reset();
      template_ = TReadingTemplate::Start(command_, failure);
    }
    current = template_;
  }
  if (!current) return nullptr;
  if (UString notReady = current->Ready(); !notReady.empty()) {
    failure = std::move(notReady);
    // The next request tries a new one.
    std::lock_guard lock(templateMutex_);
    if (template_ == current) template_.reset();
    return nullptr;
  }
  return current;
}

TReadingPlace::TOutcome TReaderPool::Read(const std::string& request, int document,
                                          int64_t inputSize,
                                          const TReadingPlace::TCollector& collect,
                                          TReadingStop* stop) {
  TLease lease(*this);
  for (int attempt = 0;; ++attempt) {
    UString failure;
    const std::shared_ptr<TReadingTemplate> from = ReadyTemplate(failure);
    if (!from) return {TReadingEnd::NoStart, failure};
    TReadingPlace::TOutcome outcome =
        lease->Run(*from, request, document, inputSize, limits_, collect, stop);
    // A template that ended while it waited (killed by the system, say), or that could make no
    // process, costs the request nothing: a new one makes its process. The old one is let go of
    // once no reading uses it.
    if (!outcome.TemplateEnded || attempt > 0) return outcome;
    std::lock_guard lock(templateMutex_);
    if (template_ == from) template_.reset();
  }
}

void TReaderPool::StartOne() {
  std::lock_guard lock(templateMutex_);
  UString failure;
  if (!template_) template_ = TReadingTemplate::Start(command_, failure);
}

std::vector<pid_t> TReaderPool::RunningReadings() {
  std::vector<pid_t> pids;
  std::lock_guard lock(mutex_);
  for (const std::unique_ptr<TReadingPlace>& place : places_)
    if (place->Pid() > 0) pids.push_back(place->Pid());
  return pids;
}

pid_t TReaderPool::TemplatePid() {
  std::lock_guard lock(templateMutex_);
  return template_ ? template_->Pid() : -1;
}

TLoadResult TReaderPool::LoadItem(const fs::path& path, const TLoadOptions& options,
                                  TReadingStop* stop) {
  const TOpenedFile file(path);
  if (UString refused = file.Refused(); !refused.empty()) {
    TLoadResult failed;
    failed.BaseName = Utf8ToUtf16(path.stem().string());
    failed.Message = LoadFailureMessage(path, false);
    failed.Reason = std::move(refused);
    return failed;
  }
  TFrameWriter request(TFrame::LoadItem);
  WriteLoadRequest(request, file.Name, options);
  TLoadCollector answer;
  const TReadingPlace::TOutcome outcome =
      Read(request.Bytes(), file.File.Fd(), file.File.Size(), Into(answer), stop);
  TLoadResult& result = answer.Result;
  std::optional<UString>& failure = answer.Failure;
  if (outcome.Stop == TReadingEnd::None) {
    // A reading that raised in its process fails as one that raises in item loading does.
    if (failure) {
      result = {};
      result.BaseName = Utf8ToUtf16(path.stem().string());
      result.Message = LoadFailureMessage(path, false);
      result.Reason = std::move(*failure);
    }
    // A failed load gives no lines, whatever the reading sent before it failed; a document of no
    // text keeps its blank lines, as in process.
    if (!result.Ok && !result.NoText) std::vector<UString>().swap(result.Lines);
    return result;
  }
  TLoadResult stopped;
  stopped.BaseName = Utf8ToUtf16(path.stem().string());
  // A reading the user stopped keeps nothing of what it had read.
  if (!HoldsNoText(result.Lines) && outcome.Stop != TReadingEnd::ByCaller) {
    stopped.Ok = true;
    stopped.LinesTaken = true;
    stopped.Lines = std::move(result.Lines);
    stopped.Notice = PartialNotice(outcome.Stop, outcome.Detail);
  } else {
    stopped.Message = LoadFailureMessage(path, false);
    stopped.Reason = ReadingEndReason(outcome.Stop, outcome.Detail);
    // A reading that could not start fails every item alike: that is no item's own failure.
    stopped.ReaderStopped = outcome.Stop != TReadingEnd::NoStart;
  }
  return stopped;
}

TListMetadata TReaderPool::ListMetadata(const fs::path& path, TReadingStop* stop) {
  const TDocumentFormat* format = FindDocumentFormat(FileTypeOf(path));
  if (!format || !format->ReadProperties) return {};
  const TOpenedFile file(path);
  if (!file.Refused().empty()) return {};
  TFrameWriter request(TFrame::ListMetadata);
  WriteGivenFile(request, file.Name);
  TMetadataCollector answer;
  const TReadingPlace::TOutcome outcome =
      Read(request.Bytes(), file.File.Fd(), file.File.Size(), Into(answer), stop);
  return outcome.Stop == TReadingEnd::None ? answer.Cells : TListMetadata{};
}

// The page's text a reading gave, or what its end gives.
static TPageText PageTextOf(TReadingEnd stop, const UString& detail, TPageCollector answer) {
  if (stop == TReadingEnd::None) {
    if (answer.Failure) throw EHtException(*answer.Failure);
    return std::move(answer.Text);
  }
  if (HoldsNoText(answer.Text.Lines)) throw EHtException(ReadingEndReason(stop, detail));
  TPageText partial;
  partial.Lines = std::move(answer.Text.Lines);
  partial.Notice = PartialNotice(stop, detail);
  return partial;
}

TPageText TReaderPool::DownloadedPdf(std::span<const uint8_t> bytes,
                                     const TPdfWalkOptions& options) {
  TFrameWriter request(TFrame::DownloadedPdf);
  WritePdfRequest(request, bytes, options);
  TPageCollector answer;
  const TReadingPlace::TOutcome outcome =
      Read(request.Bytes(), -1, static_cast<int64_t>(bytes.size()), Into(answer));
  return PageTextOf(outcome.Stop, outcome.Detail, std::move(answer));
}

TPageText TReaderPool::PageText(UStringView html, UStringView domain, const TWebSkipKeys& blocked,
                                int64_t maxChars) {
  TFrameWriter request(TFrame::PageText);
  WritePageRequest(request, html, domain, blocked, maxChars);
  TPageCollector answer;
  const TReadingPlace::TOutcome outcome =
      Read(request.Bytes(), -1, static_cast<int64_t>(html.size()), Into(answer));
  return PageTextOf(outcome.Stop, outcome.Detail, std::move(answer));
}

std::vector<TSheet> TReaderPool::Workbook(const fs::path& path) {
  const TOpenedFile file(path);
  if (UString refused = file.Refused(); !refused.empty()) throw EHtException(refused);
  TFrameWriter request(TFrame::Workbook);
  WriteGivenFile(request, file.Name);
  TWorkbookCollector answer;
  const TReadingPlace::TOutcome outcome =
      Read(request.Bytes(), file.File.Fd(), file.File.Size(), Into(answer));
  if (outcome.Stop != TReadingEnd::None)
    throw EHtException(ReadingEndReason(outcome.Stop, outcome.Detail));
  if (answer.Failure) throw EHtException(*answer.Failure);
  return std::move(answer.Sheets);
}

TSitemapLocs TReaderPool::SitemapLocs(std::span<const uint8_t> bytes) {
  TFrameWriter request(TFrame::SitemapLocs);
  WriteSitemapRequest(request, bytes);
  TSitemapCollector answer;
  const TReadingPlace::TOutcome outcome =
      Read(request.Bytes(), -1, static_cast<int64_t>(bytes.size()), Into(answer));
  const std::optional<UString>& failure = answer.Failure;
  if (outcome.Stop == TReadingEnd::None && !failure) return std::move(answer.Locs);
  // Nothing of a site map whose reading did not end is kept: its answer ends with the split of
  // its lines.
  TSitemapLocs failed;
  if (failure) {
    failed.Error = Utf16ToUtf8(*failure);
  } else {
    failed.Error = Utf16ToUtf8(ReadingEndCause(outcome.Stop, outcome.Detail));
    // A reading that could not start fails every site map alike: that is no site map's own stop.
    failed.ReaderStopped = outcome.Stop != TReadingEnd::NoStart;
  }
  return failed;
}

TReadingStop::TReadingStop() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TReadingStop::~TReadingStop() {
  if (fd_ >= 0) close(fd_);
}

void TReadingStop::Stop() {
  stopped_ = true;
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!write(fd_, &one, sizeof one);
}

TLoadResult LoadItemThroughPool(TReaderPool& pool, const fs::path& path,
                                const TLoadOptions& options, TReadingStop* stop) {
  // A file of no type is no item: it fails as in process, unread.
  if (FileTypeOf(path).empty()) return LoadItemFile(path, options);
  return pool.LoadItem(path, options, stop);
}

std::vector<std::string> DefaultReaderCommand() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  // Without /proc: the path the program was started by.
  if (error) {
    if (const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN)))
      self = fs::absolute(started, error);
  }
  return {(self.parent_path() / "quorlin-reader").string()};
}
