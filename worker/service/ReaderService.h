// The reader program's side of the pool (worker/ReaderPool.h). The program is a template:
// it loads its libraries, confines itself and registers the readers once, reading nothing itself,
// then for each order of the pool on descriptor 3 (a Fork frame with a reading's socket, the pipe
// it writes its output to, and its document) makes a copy of itself that reads that one request,
// answers with the frames of worker/ReaderProtocol.h and exits (or is killed by the pool once it
// has answered), so that no process that has read one document reads another.
// The template waits for each such process and tells the pool on the reading's socket how it
// ended. The reader program is this with item loading; the tests give it loads of their own that
// misbehave.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "corpus/ItemLoading.h"
#include "corpus/SiteMapParse.h"
#include "platform/UString.h"
#include "worker/ReaderProtocol.h"
#include "worker/service/LineSender.h"
#include "worker/workbook/WorkbookReader.h"

// A load: the result of the file. The lines it gave the sender are the result's first ones (but
// a failure's, which has none): the rest are sent after them.
using TLoadHandler =
    std::function<TLoadResult(const std::filesystem::path&, const TLoadOptions&, TLineSender&)>;

// A site map's reading: the addresses of its bytes.
using TSitemapHandler = std::function<TSitemapLocs(std::string_view)>;

// A list workbook's reading: its sheets.
using TWorkbookHandler = std::function<std::vector<TSheet>(const std::filesystem::path&)>;

// How many readings a template keeps in progress at once: an order past them is answered as one
// that could not be made (EAGAIN), and the pool makes a new template.
constexpr size_t kMaxReadings = 1024;

// What a reading reads each kind of request with: the product's readers, or the tests' stand-ins.
struct TReadings {
  TLoadHandler Load;
  TSitemapHandler Sitemap = ReadSitemapLocs;
  TWorkbookHandler Workbook = ReadWorkbookFile;
  // How many readings may be in progress at once, at most kMaxReadings (the tests lower it).
  size_t Places = kMaxReadings;
};

// Runs the template: confines itself (ReaderSandbox.h; one that cannot answers 3 and reads
// nothing), registers the readers, then makes a reading's process for each order until the pool
// closes its socket, reading with `readings`, and ends the process (_exit) without returning.
int RunTemplate(const TReadings& readings);

// The product's load: item loading as it is in process, giving the sender the lines each part of
// the document finishes.
TLoadResult LoadItemInReading(const std::filesystem::path& path, const TLoadOptions& options,
                              TLineSender& lines);
