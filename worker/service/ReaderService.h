// The reader worker's side of the pool (worker/ReaderPool.h): the loop that reads requests from
// descriptor 3, reads what each names and answers with the frames of worker/ReaderProtocol.h,
// until the pool closes the socket. The worker program is this loop with item loading; the tests
// give it loads of their own that misbehave.
#pragma once

#include <filesystem>
#include <functional>
#include <span>

#include "corpus/ItemLoading.h"
#include "platform/UString.h"

// Sends lines of the answer before the request ends.
class TLineSender {
 public:
  explicit TLineSender(int fd) : fd_(fd) {}
  // Sends the lines at once, in frames of about reader_protocol::kLinesFrameBytes; exits the
  // process when the pool is gone.
  void Send(std::span<const UString> lines);

 private:
  int fd_;
};

// A load: the result of the file, whose lines are sent after any it sent itself.
using TLoadHandler =
    std::function<TLoadResult(const std::filesystem::path&, const TLoadOptions&, TLineSender&)>;

// Runs the worker: forbids the process to reach out (ForbidReachingOut), registers the readers,
// then answers requests until the socket closes. Answers the process's exit status.
int RunReaderWorker(const TLoadHandler& load);

// The product's load: item loading as it is in process.
TLoadResult LoadItemInWorker(const std::filesystem::path& path, const TLoadOptions& options,
                             TLineSender& lines);
