// A reader worker for the pool's tests: it speaks the worker's protocol with the worker's own loop
// and confinement, but its load does what the file's first word says instead of reading it (and
// a site map whose first word is crash, die, garbage, spin, allocate or sleep does that, without
// lines; any other site map is read as the product's worker reads it):
//   lines N      sends N lines and ends well
//   notice N     sends N lines and ends well with a reader's notice of what it did not read
//   spin N       sends N lines, then works without end
//   allocate N   sends N lines, then takes memory without end
//   sleep N      sends N lines, then waits without end, using nothing
//   slow N       waits N milliseconds, then sends a line and ends well
//   crash        stops on an illegal instruction
//   die N        sends N lines, then exits
//   fail N       sends N lines, then answers that the load failed
//   raise N      sends N lines, then raises out of the load
//   flood N      sends frames of N lines without end
//   garbage      sends a frame no request has
//   parts N PATH loads the document at PATH as the product's worker does, but sends the lines of
//                each part at once as the reading finishes it, and stops on an illegal
//                instruction after N parts (0: reads to the end)
//   attempt A... runs the attempt to reach out A... (ReachAttempts.h) and ends well with what its
//                calls answered as its line
//   bigframe N   sends the start of a frame that says it holds N MiB, then waits without end
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "docconv/base/ReaderMarkup.h"
#include "platform/Stream.h"
#include "tests/worker/ReachAttempts.h"
#include "worker/service/ReaderService.h"

namespace {

std::vector<UString> Lines(int count) {
  std::vector<UString> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(u"line " + Utf8ToUtf16(std::to_string(i)));
  return lines;
}

// Waits using nothing, as a worker blocked would (the confinement lets a reader sleep, not pause).
[[noreturn]] void WaitWithoutEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Sends each part's lines at once; stops after `stopAfter` parts (0: never).
class TPartsAtOnce final : public TLineProgress {
 public:
  TPartsAtOnce(TLineSender& send, int stopAfter) : send_(send), stopAfter_(stopAfter) {}
  void Add(std::span<const UString> lines) override {
    send_.Send(lines);
    if (++parts_ == stopAfter_) __builtin_trap();
  }

 private:
  TLineSender& send_;
  const int stopAfter_;
  int parts_ = 0;
};

// What ends the worker or holds it without end, whatever it was asked; any other word returns.
void EndOrHold(const std::string& word) {
  if (word == "crash") __builtin_trap();
  if (word == "die") _exit(7);
  if (word == "garbage") {
    const char frame[] = {1, 0, 0, 0, 99};
    (void)!write(3, frame, sizeof frame);
    WaitWithoutEnd();
  }
  if (word == "spin") {
    volatile uint64_t spun = 0;
    for (;;) spun = spun + 1;
  }
  if (word == "allocate") {
    std::vector<std::vector<char>> held;
    for (;;) held.emplace_back(size_t{1} << 20, 'x');
  }
  if (word == "sleep") WaitWithoutEnd();
}

TLoadResult Misbehave(const std::filesystem::path& path, const TLoadOptions& options,
                      TLineSender& send) {
  // The worker opens no path: the file comes as the descriptor the pool gave it.
  const std::vector<uint8_t> bytes = TFileStream(path).ReadRemaining();
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string word;
  int count = 0;
  in >> word;
  if (word == "attempt") {
    std::string command;
    std::getline(in >> std::ws, command);
    TLoadResult result;
    result.BaseName = Utf8ToUtf16(path.stem().string());
    result.Ok = result.LinesTaken = true;
    result.Lines = {Utf8ToUtf16(AttemptToReach(command))};
    return result;
  }
  in >> count;
  TLoadResult result;
  result.BaseName = Utf8ToUtf16(path.stem().string());
  result.Ok = true;
  result.LinesTaken = true;
  if (word == "lines" || word == "notice") {
    result.Lines = Lines(count);
    if (word == "notice") result.Notice = UString(reader_markup::kOutputBudgetNotice);
    return result;
  }
  if (word == "slow") {
    std::this_thread::sleep_for(std::chrono::milliseconds(count));
    result.Lines = Lines(1);
    return result;
  }
  if (word == "parts") {
    std::string document;
    std::getline(in >> std::ws, document);
    TPartsAtOnce parts(send, count);
    TLoadResult loaded = LoadItemFile(document, options, &parts);
    loaded.BaseName = result.BaseName;
    return loaded;
  }
  if (word == "bigframe") {
    const uint32_t length = static_cast<uint32_t>(count) << 20;
    std::string start(4, '\0');
    std::memcpy(start.data(), &length, 4);
    start += static_cast<char>(16);  // lines
    start.append(size_t{1} << 20, '\0');
    (void)!write(3, start.data(), start.size());
    WaitWithoutEnd();
  }
  if (word == "flood")
    for (;;) send.Send(Lines(count));
  send.Send(Lines(count));
  if (word == "fail") {
    result.Ok = false;
    result.Lines.clear();
    result.Message = LoadFailureMessage(path, false);
    result.Reason = u"the reader failed";
    return result;
  }
  if (word == "raise") throw std::runtime_error("the reading raised");
  EndOrHold(word);
  result.Ok = false;
  result.Message = u"unknown behaviour";
  return result;
}

TSitemapLocs MisreadSitemap(std::string_view bytes) {
  std::string word;
  std::istringstream(std::string(bytes.substr(0, 16))) >> word;
  EndOrHold(word);
  return ReadSitemapLocs(bytes);
}

}  // namespace

int main() { return RunReaderWorker(Misbehave, MisreadSitemap); }
