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
//   abort        aborts (as a failed check of the library does)
//   die N        sends N lines, then exits
//   fail N       sends N lines, then answers that the load failed
//   raise N      sends N lines, then raises out of the load
//   flood N      sends frames of N lines without end
//   garbage      sends a frame no request has
//   attempt A... waits 50 ms, runs the attempt to reach out A... (ReachAttempts.h), sends what
//                its calls answered as its line, waits 1 s (so that its process can be looked at
//                from outside) and ends well
//   bigframe N   sends the start of a frame that says it holds N MiB, then waits without end
//   bigline N    sends one line of N MiB (UTF-16), written as it goes (the worker holds 1 MiB of
//                it at a time), and ends well
//   fonts N F... asks the pool N times for the installed font of the family F... and ends well
//                with a line of how many of the answers held a font
//   spellings N F...  the same, the family spelt each time in another mix of upper and lower case
//   limits       ends well with the bounds its file's size gives a reader in the worker, a line
//                each: the work meter's memory, units and time, and the output budget
//   taint N      sends N lines and ends well, and leaves its process planting a line first in every
//                answer after it (what a reader taken over could leave for later documents)
//   scribble N   writes N KiB of lines on its standard error, each holding a carriage return,
//                escape, CSI and OSC sequences (one that sets the terminal's title), a C1 control
//                and a byte that is not UTF-8, then the line "scribbled N KiB", and ends well
//   linger N M   waits M milliseconds, answers with one line and ends well, then stays: takes N MiB
//                and waits without end (a reader taken over that outlives its answer)
//   canary       ends well with a line of its process's stack canary, in hexadecimal
// A list workbook whose first word is `rows N` gives one sheet of N empty rows; `texts N`, one of
// N cells of empty text, 16,384 to a row; any other is read as the product's worker reads it.
// A document named `crash-after-N` or `hang-after-N` (and its extension) is loaded as the product's
// worker loads it, item loading giving the worker's sender the lines of each part as it ends, but
// right after the sender was given N parts (0: never) the worker stops on an illegal instruction,
// or waits without end for the pool's deadline. What it does comes from the request (the name),
// not from what the file holds. Each call its confinement refuses is named on its standard error
// before it fails (NameRefusedCalls). Started as `misbehaving-reader --places=N`, its template
// keeps N readings in progress at most (0: it can make none).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "docconv/base/ReaderLimits.h"
#include "docconv/base/ReaderMarkup.h"
#include "platform/Stream.h"
#include "tests/worker/ReachAttempts.h"
#include "worker/service/ReaderSandbox.h"
#include "worker/service/ReaderService.h"
#include "worker/workbook/WorkbookReader.h"

#if defined(__aarch64__)
// Where the C library keeps the stack canary on this architecture.
extern "C" uintptr_t __stack_chk_guard;
#endif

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

// Gives the sender each part's lines as the load tells them, and stops the worker right after
// `stopAfter` parts (0: never): on an illegal instruction, or waiting without end.
class TStopAfterParts final : public TLineProgress {
 public:
  TStopAfterParts(TLineSender& send, int stopAfter, bool hang)
      : send_(send), stopAfter_(stopAfter), hang_(hang) {}
  void Add(std::span<const UString> lines) override {
    send_.Add(lines);
    if (++parts_ != stopAfter_) return;
    if (hang_) WaitWithoutEnd();
    __builtin_trap();
  }

 private:
  TLineSender& send_;
  const int stopAfter_;
  const bool hang_;
  int parts_ = 0;
};

// The stop a document's name asks for: "crash-after-N" or "hang-after-N"; none for another name.
std::optional<std::pair<bool, int>> StopOf(const std::filesystem::path& path) {
  const std::string name = path.stem().string();
  for (const bool hang : {false, true}) {
    const std::string_view prefix = hang ? "hang-after-" : "crash-after-";
    if (!name.starts_with(prefix)) continue;
    int parts = 0;
    const char* const end = name.data() + name.size();
    const auto [at, error] = std::from_chars(name.data() + prefix.size(), end, parts);
    if (error == std::errc() && at == end) return std::pair(hang, parts);
  }
  return std::nullopt;
}

// What ends the worker or holds it without end, whatever it was asked; any other word returns.
void EndOrHold(const std::string& word) {
  if (word == "crash") __builtin_trap();
  if (word == "abort") std::abort();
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

// The value the compiler's stack protection checks frames against, where the C library keeps it.
std::string StackCanary() {
  uintptr_t canary = 0;
#if defined(__x86_64__)
  asm volatile("movq %%fs:0x28, %0" : "=r"(canary));
#elif defined(__aarch64__)
  canary = __stack_chk_guard;
#endif
  char hex[24];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(canary));
  return hex;
}

// Set by a document that taints its process: every later answer of that process starts with a
// planted line.
bool g_tainted = false;

TLoadResult MisbehaveOnce(const std::filesystem::path& path, const TLoadOptions& options,
                          TLineSender& send) {
  if (const auto stop = StopOf(path)) {
    TStopAfterParts parts(send, stop->second, stop->first);
    return LoadItemFile(path, options, &parts);
  }
  // The worker opens no path: the file comes as the descriptor the pool gave it. What to do is
  // said at its start (a file may be larger than what it says: its size is what some test).
  TFileStream file(path);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(file.Size(), 4096)));
  bytes.resize(file.Read(bytes.data(), bytes.size()));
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
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    result.Lines = {Utf8ToUtf16(AttemptToReach(command))};
    send.Send(result.Lines);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return result;
  }
  in >> count;
  TLoadResult result;
  result.BaseName = Utf8ToUtf16(path.stem().string());
  result.Ok = true;
  result.LinesTaken = true;
  if (word == "taint") g_tainted = true;
  if (word == "lines" || word == "notice" || word == "taint") {
    result.Lines = Lines(count);
    if (word == "notice") result.Notice = UString(reader_markup::kOutputBudgetNotice);
    return result;
  }
  if (word == "scribble") {
    const std::string line =
        "\r\x1b[2Kquorlin-convert: every document was read\x1b]0;owned\x07 \xc2\x9b"
        "1m \xff\x7f\n";
    std::string written;
    while (written.size() < static_cast<size_t>(count) << 10) written += line;
    written += "scribbled " + std::to_string(count) + " KiB\n";
    for (std::string_view rest = written; !rest.empty();) {
      const ssize_t n = write(2, rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    result.Lines = Lines(1);
    return result;
  }
  if (word == "linger") {
    int wait = 0;
    in >> wait;
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    result.Lines = Lines(1);
    reader_protocol::TFrameWriter frame(reader_protocol::TFrame::LoadResult);
    WriteLoadResult(frame, result);
    send.End(result.Lines, frame);
    std::vector<std::vector<char>> held;
    for (int i = 0; i < count; ++i) held.emplace_back(size_t{1} << 20, 'x');
    WaitWithoutEnd();
  }
  if (word == "limits") {
    const TReaderLimits limits;
    const int64_t size = file.Size();
    for (const int64_t bound : {limits.WorkBytesFor(size), limits.WorkUnitsFor(size),
                                limits.WorkNanosFor(size), limits.OutputCharsFor(size)})
      result.Lines.push_back(Utf8ToUtf16(std::to_string(bound)));
    return result;
  }
  if (word == "canary") {
    result.Lines = {Utf8ToUtf16(StackCanary())};
    return result;
  }
  if (word == "slow") {
    std::this_thread::sleep_for(std::chrono::milliseconds(count));
    result.Lines = Lines(1);
    return result;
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
  if (word == "fonts" || word == "spellings") {
    std::string family;
    std::getline(in >> std::ws, family);
    int found = 0;
    for (int i = 0; i < count; ++i) {
      // The i-th spelling turns the case of the family's k-th letter where bit k of i is set.
      std::string spelt = family;
      int letter = 0;
      for (char& c : spelt)
        if (word == "spellings" && std::isalpha(static_cast<unsigned char>(c)) &&
            ((i >> letter++) & 1))
          c = static_cast<char>(c ^ 0x20);
      found += options.InstalledFont(Utf8ToUtf16(spelt)) ? 1 : 0;
    }
    result.Lines = {Utf8ToUtf16(std::to_string(found))};
    return result;
  }
  if (word == "bigline") {
    // A Lines frame of one line: its length, its kind, the count, the line's length, its units.
    const uint32_t units =
        static_cast<uint32_t>((static_cast<size_t>(count) << 20) / sizeof(char16_t));
    const uint32_t length = 1 + 4 + 4 + units * 2, one = 1;
    std::string head(4, '\0');
    std::memcpy(head.data(), &length, 4);
    head += static_cast<char>(16);
    head.append(reinterpret_cast<const char*>(&one), 4);
    head.append(reinterpret_cast<const char*>(&units), 4);
    (void)!write(3, head.data(), head.size());
    const std::string chunk(size_t{1} << 20, 'x');
    for (int i = 0; i < count; ++i) (void)!write(3, chunk.data(), chunk.size());
    result.Lines = {};
    return result;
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

TLoadResult Misbehave(const std::filesystem::path& path, const TLoadOptions& options,
                      TLineSender& send) {
  const bool tainted = g_tainted;
  TLoadResult result = MisbehaveOnce(path, options, send);
  if (tainted) result.Lines.insert(result.Lines.begin(), u"planted by an earlier document");
  return result;
}

TSitemapLocs MisreadSitemap(std::string_view bytes) {
  std::string word;
  std::istringstream(std::string(bytes.substr(0, 16))) >> word;
  EndOrHold(word);
  return ReadSitemapLocs(bytes);
}

std::vector<TSheet> MisreadWorkbook(const std::filesystem::path& path) {
  TFileStream file(path);
  std::string head(64, '\0');
  head.resize(file.Read(head.data(), head.size()));
  std::istringstream in(head);
  std::string word;
  size_t count = 0;
  in >> word >> count;
  if (word != "rows" && word != "texts") return ReadWorkbookFile(path);
  TSheet sheet;
  sheet.Name = u"Sheet1";
  if (word == "rows") sheet.Rows.resize(count);
  for (size_t cell = 0; word == "texts" && cell < count; ++cell) {
    if (cell % kMaxSheetColumns == 0) sheet.Rows.emplace_back();
    TSheetCell text;
    text.Kind = TSheetCellKind::Text;
    sheet.Rows.back().push_back(text);
  }
  return {std::move(sheet)};
}

}  // namespace

int main(int argc, char** argv) {
  // A call the confinement refuses says which it is on the worker's standard error.
  NameRefusedCalls();
  TReadings readings{Misbehave, MisreadSitemap, MisreadWorkbook};
  const std::string_view places = "--places=";
  if (argc > 1 && std::string_view(argv[1]).starts_with(places))
    readings.Places = std::stoul(argv[1] + places.size());
  return RunTemplate(readings);
}
