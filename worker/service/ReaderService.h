// The reader worker's side of the pool (worker/ReaderPool.h): the loop that reads requests from
// descriptor 3, reads what each names and answers with the frames of worker/ReaderProtocol.h,
// until the pool closes the socket. The worker program is this loop with item loading; the tests
// give it loads of their own that misbehave.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "corpus/ItemLoading.h"
#include "corpus/SiteMapParse.h"
#include "platform/UString.h"
#include "worker/ReaderProtocol.h"

// The lines of an answer, sent before the frame that ends it. The lines a reader finishes while it
// reads (Add) are kept in a frame and sent once the frame holds about
// reader_protocol::kLinesFrameBytes, or at a part's end once reader_protocol::kLinesSendMillis
// have passed since the last send: a reader stopped part way has sent what it finished before,
// and the answer of a document read in less goes in one send. None is sent before the answer's
// end while the lines given hold no text, which is all a worker stopped then would keep anyway.
// Exits the process when the pool is gone.
class TLineSender final : public TLineProgress {
 public:
  explicit TLineSender(int fd);
  void Add(std::span<const UString> lines) override;
  // Sends the lines at once, after those kept.
  void Send(std::span<const UString> lines);
  // How many lines were given (Add, Send).
  size_t Given() const { return given_; }
  // Ends the answer: the lines kept, then `lines`, then `last`; the frames that fit in one go
  // in one send.
  void End(std::span<const UString> lines, reader_protocol::TFrameWriter& last);
  // Lets go of the lines kept and not yet sent (a failed load's, which the pool does not keep).
  void DropKept();

 private:
  // Adds the lines to the frame being filled; a full frame joins those to send.
  void Keep(std::span<const UString> lines);
  void EndFrame();
  void SendKept();

  int fd_;
  std::optional<reader_protocol::TFrameWriter> frame_;
  uint32_t frameLines_ = 0;
  std::string unsent_;  // whole frames
  size_t given_ = 0;
  // Whether kept lines may be sent before the end: once the lines given hold text, or were sent.
  bool sendable_ = false;
  std::chrono::steady_clock::time_point sent_;
};

// A load: the result of the file. The lines it gave the sender are the result's first ones (but
// a failure's, which has none): the rest are sent after them.
using TLoadHandler =
    std::function<TLoadResult(const std::filesystem::path&, const TLoadOptions&, TLineSender&)>;

// A site map's reading: the addresses of its bytes.
using TSitemapHandler = std::function<TSitemapLocs(std::string_view)>;

// Runs the worker: confines itself (ReaderSandbox.h; a worker that cannot answers 3 and reads
// nothing), registers the readers,
// then answers requests until the socket closes, loading with `load` and reading site maps with
// `sitemap`. Answers the process's exit status.
int RunReaderWorker(const TLoadHandler& load, const TSitemapHandler& sitemap = ReadSitemapLocs);

// The product's load: item loading as it is in process, giving the sender the lines each part of
// the document finishes.
TLoadResult LoadItemInWorker(const std::filesystem::path& path, const TLoadOptions& options,
                             TLineSender& lines);
