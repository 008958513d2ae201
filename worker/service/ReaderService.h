// The reader worker's side of the pool (worker/ReaderPool.h): the loop that reads requests from
// descriptor 3, reads what each names and answers with the frames of worker/ReaderProtocol.h,
// until the pool closes the socket. The worker program is this loop with item loading; the tests
// give it loads of their own that misbehave.
#pragma once

#include <filesystem>
#include <functional>

#include "corpus/ItemLoading.h"
#include "corpus/SiteMapParse.h"
#include "platform/UString.h"
#include "worker/ReaderProtocol.h"
#include "worker/service/LineSender.h"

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
