// The reader worker's side of the pool (worker/ReaderPool.h): the loop that reads requests from
// descriptor 3, reads what each names and answers with the frames of worker/ReaderProtocol.h,
// until the pool closes the socket. The worker program is this loop with item loading; the tests
// give it loads of their own that misbehave.
#pragma once

#include <filesystem>
#include <functional>

#include "corpus/ItemLoading.h"
#include "worker/service/LineSender.h"

// A load: the result of the file. The lines it gave the sender are the result's first ones (but
// a failure's, which has none): the rest are sent after them.
using TLoadHandler =
    std::function<TLoadResult(const std::filesystem::path&, const TLoadOptions&, TLineSender&)>;

// Runs the worker: forbids the process to reach out (ForbidReachingOut), registers the readers,
// then answers requests until the socket closes. Answers the process's exit status.
int RunReaderWorker(const TLoadHandler& load);

// The product's load: item loading as it is in process, giving the sender the lines each part of
// the document finishes.
TLoadResult LoadItemInWorker(const std::filesystem::path& path, const TLoadOptions& options,
                             TLineSender& lines);
