// THtDocument: gumbo parses, the result is copied into THtNode, and gumbo's memory goes at once.
//
// gumbo 0.10.1 has no depth limit: its tree destruction recurses once per nesting level, and its
// scope checks walk the whole stack of open elements, so 100,000 nested `div`s take about half a
// minute and a few MB of them would take hours. Nor does it limit how often unclosed formatting
// elements are re-created: a few thousand of them followed by a few thousand `<p>x` make 40 KB
// of input ask for gigabytes. So every block gumbo allocates comes from a tracking allocator
// that also checks a deadline and the bytes held; past either it throws, the exception
// leaves gumbo (which keeps no state outside the blocks it allocated), and the allocator frees
// every block it still holds (gumbo's C frames are crossed by the unwinder through the unwind
// tables every x86-64 object carries; they run no cleanups, which is why nothing may be left to
// them). The same allocator frees gumbo's output after a successful parse,
// so gumbo's own recursive destruction never runs.
//
// Some of gumbo's slow paths allocate nothing: each character of a text run under a formatting
// element is looked up in the stack of open elements, so 100,000 nested `span`s, a `<b>` and
// 1.5 MB of text take minutes without one allocation. A per-thread timer therefore backs the
// allocator up: when the deadline passes it signals the parsing thread, whose handler jumps back
// out of gumbo with siglongjmp, or, while the thread is inside the allocator (in malloc, where a
// jump could leave a lock held), only marks the time as up for the allocator to throw when it
// returns. Between the jump target and gumbo there are only gumbo's C frames, which hold nothing
// but arena memory.
//
// A parse made while a work meter is in place (a document's reading) is bounded by that meter
// instead, so that a parse cut short costs the reading where it stands, as any other work does:
// the arena's memory is charged to the meter and each of gumbo's allocations a unit, the work of
// the slow paths that allocate nothing is charged before the parse from a scan of the markup's
// nesting (ChargeNestingWork), and the meter's own processor-time timer, not a deadline of the
// parse, ends a parse that runs on past the meter's bound. Past any bound the parse raises the
// meter's EWorkSpent.
#include <gumbo.h>
#include <malloc.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/HtDocument.h"
#include "platform/SlowBuild.h"
#include "platform/WorkMeter.h"

namespace {

// The parse on this thread that a watchdog signal may end: the jump target while gumbo runs, and
// whether the thread is inside the allocator, where it must not be jumped out of. The serial
// tells the current parse's signals from late ones of a timer already deleted.
thread_local sigjmp_buf* t_gumboJump = nullptr;
thread_local volatile sig_atomic_t t_inAllocator = 0;
thread_local volatile sig_atomic_t t_expired = 0;
thread_local volatile sig_atomic_t t_parseSerial = 0;

// A real-time signal no other part of the program uses.
int WatchdogSignal() { return SIGRTMAX - 3; }

void OnWatchdog(int, siginfo_t* info, void*) {
  if (info->si_code != SI_TIMER || info->si_value.sival_int != t_parseSerial) return;
  t_expired = 1;
  if (t_gumboJump != nullptr && t_inAllocator == 0) siglongjmp(*t_gumboJump, 1);
}

// Called from the work meter's timer when the meter in place runs out of processor time.
void OnMeterTimeUp() {
  if (t_gumboJump != nullptr && t_inAllocator == 0) siglongjmp(*t_gumboJump, 1);
}

bool InstallWatchdogHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnWatchdog;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(WatchdogSignal(), &action, nullptr) == 0;
  }();
  return installed;
}

// A timer that signals this thread when it has used the processor for `timeout`, and every 50 ms
// of processor time after it, until destroyed. Without one (the system refused a timer) the
// allocator's own clock checks remain.
class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::nanoseconds timeout) {
    t_expired = 0;
    t_parseSerial = static_cast<sig_atomic_t>(t_parseSerial + 1);
    if (!InstallWatchdogHandler()) return;
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WatchdogSignal();
    event.sigev_value.sival_int = t_parseSerial;
    event._sigev_un._tid = gettid();
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer_) != 0) return;
    armed_ = true;
    const auto ns = timeout.count();
    struct itimerspec when {};
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    when.it_interval.tv_nsec = 50000000;
    timer_settime(timer_, 0, &when, nullptr);
  }
  ~TWatchdog() {
    if (armed_) timer_delete(timer_);
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  timer_t timer_{};
  bool armed_ = false;
};

// Marks the calling thread as inside the allocator for as long as it lives. An exception leaving
// the allocator is unwound through gumbo by the C++ runtime, which takes locks of its own, so
// from then on the handler must not jump at all.
class TInAllocator {
 public:
  TInAllocator() : exceptions_(std::uncaught_exceptions()) {
    t_inAllocator = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~TInAllocator() {
    if (std::uncaught_exceptions() > exceptions_) t_gumboJump = nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_inAllocator = 0;
  }
  TInAllocator(const TInAllocator&) = delete;
  TInAllocator& operator=(const TInAllocator&) = delete;

 private:
  const int exceptions_;
};

// Runs gumbo; null when the watchdog ended it. A jump back into this frame skips gumbo's frames
// only, never an object that needs destruction.
GumboOutput* RunGumbo(const GumboOptions* options, const std::string* utf8) {
  sigjmp_buf jump;
  struct TClearJump {
    ~TClearJump() { t_gumboJump = nullptr; }
  } clear;
  if (sigsetjmp(jump, 1) != 0) return nullptr;
  t_gumboJump = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return gumbo_parse_with_options(options, utf8->data(), utf8->size());
}

// Parse time allowed, in the parsing thread's processor time: a base plus a time per MB of input,
// far above gumbo's normal speed (doubled in a sanitizer build, still within what the hang tests
// allow).
constexpr double kSecondsBase = 5.0 * kSlowBuild;
constexpr double kSecondsPerMB = 1.0 * kSlowBuild;
// Reading the thread's processor time is a system call: the allocator looks at it seldom (the
// watchdog timer ends a parse on time; these checks stand in where the system refused a timer).
constexpr unsigned kAllocationsPerClockCheck = 1024;
// Bytes gumbo may hold at once: a base plus a multiple of the input. Real pages need 6 to 12
// times their size, pages of nothing but short tags about 50 times.
constexpr size_t kBytesBase = size_t{128} << 20;
constexpr size_t kBytesPerInputByte = 64;

// gumbo's slow paths that allocate nothing cost, for each character of text and each start tag,
// a step per element open around it. Nesting up to this depth is charged nothing (real markup
// stays far below it); past it, a unit of work per this many steps.
constexpr int64_t kFreeNestingDepth = 256;
constexpr int64_t kNestingStepsPerUnit = 1024;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool NameIs(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if ((name[i] | 0x20) != lower[i]) return false;
  return true;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

bool NameIsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (NameIs(name, n)) return true;
  return false;
}

// Elements that stay open around what follows them: not void, not closed by the next of their
// kind or by their parent's end (paragraphs, list items, table parts), not the document's own.
bool NestsContent(std::string_view name) {
  return !NameIsOneOf(
      name, {"area",  "base",  "basefont", "bgsound", "br",    "col",   "embed",    "hr",
             "img",   "image", "input",    "keygen",  "link",  "meta",  "param",    "source",
             "track", "wbr",   "p",        "li",      "dt",    "dd",    "option",   "optgroup",
             "tr",    "td",    "th",       "thead",   "tbody", "tfoot", "colgroup", "caption",
             "rb",    "rt",    "rtc",      "rp",      "html",  "head",  "body",     "frame"});
}

// Elements whose content is text up to their own end tag, whatever it holds.
bool HoldsRawText(std::string_view name) {
  return NameIsOneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                            "noframes", "plaintext"});
}

// The steps of gumbo's slow paths past the free depth: a scan of the markup's tags that follows
// how deeply elements nest (an estimate: it does not build the tree, and counts an element open
// until its end tag).
int64_t NestingSteps(std::string_view html) {
  int64_t depth = 0, steps = 0;
  const auto excess = [&depth] {
    return depth > kFreeNestingDepth ? depth - kFreeNestingDepth : 0;
  };
  const auto add = [&steps](int64_t count, int64_t perCount) {
    if (perCount > 0 && count > 0)
      steps = count > (INT64_MAX - steps) / perCount ? INT64_MAX : steps + count * perCount;
  };
  size_t at = 0;
  while (at < html.size()) {
    const size_t lt = html.find('<', at);
    add(static_cast<int64_t>((lt == std::string_view::npos ? html.size() : lt) - at), excess());
    if (lt == std::string_view::npos) break;
    at = lt + 1;
    if (html.compare(at, 3, "!--") == 0) {
      const size_t end = html.find("-->", at + 3);
      at = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const bool endTag = at < html.size() && html[at] == '/';
    if (endTag) ++at;
    if (at >= html.size() || !IsAsciiLetter(html[at])) {
      // Not a tag: "<" as text, or a declaration or processing instruction up to its ">".
      if (!endTag && at < html.size() && (html[at] == '!' || html[at] == '?')) {
        const size_t gt = html.find('>', at);
        at = gt == std::string_view::npos ? html.size() : gt + 1;
      }
      continue;
    }
    size_t nameEnd = at;
    while (nameEnd < html.size() && html[nameEnd] != '>' && html[nameEnd] != '/' &&
           html[nameEnd] != ' ' && html[nameEnd] != '\t' && html[nameEnd] != '\n' &&
           html[nameEnd] != '\r' && html[nameEnd] != '\f')
      ++nameEnd;
    const std::string_view name = html.substr(at, nameEnd - at);
    const size_t gt = html.find('>', nameEnd);
    at = gt == std::string_view::npos ? html.size() : gt + 1;
    if (endTag) {
      if (depth > 0 && NestsContent(name)) --depth;
      continue;
    }
    add(1, excess());
    if (gt != std::string_view::npos && html[gt - 1] == '/') continue;
    if (HoldsRawText(name)) {
      // Up to the end tag of its name.
      size_t end = at;
      while ((end = html.find("</", end)) != std::string_view::npos &&
             !SameName(html.substr(end + 2, name.size()), name))
        end += 2;
      at = end == std::string_view::npos ? html.size() : end;
      continue;
    }
    if (NestsContent(name)) ++depth;
  }
  return steps;
}

// Charges the meter in place the work of gumbo's slow paths, and raises EWorkSpent when it has
// run out.
void ChargeNestingWork(TWorkMeter& meter, std::string_view html) {
  meter.Charge(NestingSteps(html) / kNestingStepsPerUnit);
  meter.Check();
}

// gumbo's blocks are mostly small (nodes, attributes, short strings) and there are hundreds of
// thousands of them for a large page, so malloc's own bookkeeping and a list header per block
// would cost as much as a third of what gumbo holds. Small blocks therefore come from slabs of
// one block size each, found from a block's address in an array of slabs sorted by address; only
// large blocks go to malloc, on a list so that all of them can be freed at once. A block size's
// first slab is small and each next one twice as large, up to a limit, so that a short page (a
// PDF page's markup, a fragment) takes a few kilobytes rather than a large slab for every block
// size it uses.
class TGumboArena {
 public:
  // With a meter (the one in place on this thread, which stays in place while the arena lives)
  // the arena charges it instead of keeping a deadline.
  TGumboArena(size_t inputBytes, std::chrono::nanoseconds deadline, TWorkMeter* meter)
      : maxBytes_(inputBytes > (SIZE_MAX - kBytesBase) / kBytesPerInputByte
                      ? SIZE_MAX
                      : kBytesBase + kBytesPerInputByte * inputBytes),
        deadline_(deadline),
        meter_(meter) {
    head_.prev = head_.next = &head_;
  }
  ~TGumboArena() {
    for (THeader* h = head_.next; h != &head_;) {
      THeader* next = h->next;
      Give(h);
      h = next;
    }
    for (const TSlabRecord& slab : slabs_)
      if (slab.Bytes != 0) Give(slab.Base);
  }
  TGumboArena(const TGumboArena&) = delete;
  TGumboArena& operator=(const TGumboArena&) = delete;

  static void* Allocate(void* userdata, size_t size) {
    return static_cast<TGumboArena*>(userdata)->DoAllocate(size);
  }
  static void Deallocate(void* userdata, void* ptr) {
    if (ptr) static_cast<TGumboArena*>(userdata)->DoDeallocate(ptr);
  }

  // From now on nothing is allocated: a slab goes back to malloc as soon as its last block is
  // freed, so that what is built from gumbo's tree can reuse the memory while it is taken apart.
  void StopAllocating() {
    releasing_ = true;
    free_.fill(nullptr);
    bump_.fill(nullptr);
    left_.fill(0);
    for (TSlabRecord& slab : slabs_) {
      if (slab.Bytes != 0 && reinterpret_cast<TSlab*>(slab.Base)->live == 0) Release(slab);
    }
  }

 private:
  // 16 bytes keep the caller's block aligned as malloc's own.
  struct alignas(16) THeader {
    THeader* prev;
    THeader* next;
  };
  static_assert(sizeof(THeader) == 16);
  struct alignas(16) TSlab {
    size_t sizeClass;
    size_t live;
    size_t bytes;  // the slab's size, header included
  };
  static_assert(sizeof(TSlab) == 32);
  struct TFree {
    TFree* next;
  };
  static constexpr size_t kFirstSlabBytes = 2048;
  static constexpr size_t kSlabBytes = 32768;
  static constexpr size_t kStep = 16;
  static constexpr size_t kSmallLimit = 512;
  static constexpr size_t kClasses = kSmallLimit / kStep;

  // A block of malloc's, charged to the meter as the allocation functions charge theirs.
  void* Take(size_t bytes) {
    if (meter_ != nullptr && !MayTake(bytes)) throw EWorkSpent{};
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    if (meter_ != nullptr) ChargeTaken(p);
    return p;
  }
  void Give(void* p) {
    if (meter_ != nullptr) ChargeGiven(p);
    std::free(p);
  }

  void* DoAllocate(size_t size) {
    TInAllocator inside;
    if (meter_ != nullptr) {
      if (meter_->Stopped()) meter_->Overrun();
      meter_->Charge(1);
    } else {
      if (t_expired) throw EHtException("The HTML page takes too long to parse");
      if (++countdown_ >= kAllocationsPerClockCheck) {
        countdown_ = 0;
        if (ThreadProcessorTime() > deadline_) {
          throw EHtException("The HTML page takes too long to parse");
        }
      }
    }
    if (held_ >= maxBytes_ || size > maxBytes_ - held_) {
      throw EHtException("The HTML page needs too much memory to parse");
    }
    if (size == 0) size = 1;
    if (size <= kSmallLimit) return AllocateSmall((size + kStep - 1) / kStep - 1);
    auto* h = static_cast<THeader*>(Take(sizeof(THeader) + size));
    held_ += malloc_usable_size(h);
    h->prev = &head_;
    h->next = head_.next;
    head_.next->prev = h;
    head_.next = h;
    return h + 1;
  }

  void* AllocateSmall(size_t sizeClass) {
    const size_t bytes = (sizeClass + 1) * kStep;
    void* block;
    if (free_[sizeClass]) {
      block = free_[sizeClass];
      free_[sizeClass] = free_[sizeClass]->next;
    } else {
      char* at = bump_[sizeClass];
      if (left_[sizeClass] < bytes) {
        const size_t slabBytes = slabBytes_[sizeClass] ? slabBytes_[sizeClass] : kFirstSlabBytes;
        slabBytes_[sizeClass] = std::min(slabBytes * 2, kSlabBytes);
        auto* slab = static_cast<char*>(Take(slabBytes));
        try {
          AddSlab(slab, slabBytes);
        } catch (...) {
          Give(slab);
          throw;
        }
        auto* header = reinterpret_cast<TSlab*>(slab);
        header->sizeClass = sizeClass;
        header->live = 0;
        header->bytes = slabBytes;
        at = slab + sizeof(TSlab);
        left_[sizeClass] = slabBytes - sizeof(TSlab);
      }
      block = at;
      bump_[sizeClass] = at + bytes;
      left_[sizeClass] -= bytes;
    }
    ++reinterpret_cast<TSlab*>(SlabOf(static_cast<char*>(block))->Base)->live;
    held_ += bytes;
    return block;
  }

  // A slab by its address, for finding the slab of a block: Bytes is 0 once the slab is freed.
  struct TSlabRecord {
    char* Base;
    size_t Bytes;
    bool Holds(const char* p) const {
      return Bytes != 0 &&
             reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(Base) < Bytes;
    }
  };

  // Slabs are made in no particular order of address, and seldom: the records stay sorted.
  void AddSlab(char* base, size_t bytes) {
    const auto at = std::upper_bound(
        slabs_.begin(), slabs_.end(), reinterpret_cast<uintptr_t>(base),
        [](uintptr_t a, const TSlabRecord& r) { return a < reinterpret_cast<uintptr_t>(r.Base); });
    slabs_.insert(at, {base, bytes});
    lastSlab_ = 0;
  }

  void Release(TSlabRecord& slab) {
    Give(slab.Base);
    slab.Bytes = 0;
  }

  // The slab holding `p`, or null for a large block. Blocks are mostly freed near where the last
  // one was, so the last slab found is tried first.
  TSlabRecord* SlabOf(const char* p) {
    if (lastSlab_ < slabs_.size() && slabs_[lastSlab_].Holds(p)) return &slabs_[lastSlab_];
    const auto after = std::upper_bound(
        slabs_.begin(), slabs_.end(), reinterpret_cast<uintptr_t>(p),
        [](uintptr_t a, const TSlabRecord& r) { return a < reinterpret_cast<uintptr_t>(r.Base); });
    if (after == slabs_.begin() || !(after - 1)->Holds(p)) return nullptr;
    lastSlab_ = static_cast<size_t>(after - 1 - slabs_.begin());
    return &*(after - 1);
  }

  void DoDeallocate(void* ptr) {
    TInAllocator inside;
    if (TSlabRecord* slab = SlabOf(static_cast<char*>(ptr))) {
      char* base = slab->Base;
      auto* header = reinterpret_cast<TSlab*>(base);
      held_ -= (header->sizeClass + 1) * kStep;
      --header->live;
      if (!releasing_) {
        auto* f = static_cast<TFree*>(ptr);
        f->next = free_[header->sizeClass];
        free_[header->sizeClass] = f;
      } else if (header->live == 0) {
        Release(*slab);
      }
      return;
    }
    THeader* h = static_cast<THeader*>(ptr) - 1;
    h->prev->next = h->next;
    h->next->prev = h->prev;
    held_ -= malloc_usable_size(h);
    Give(h);
  }

  THeader head_{};
  std::vector<TSlabRecord> slabs_;  // sorted by address
  size_t lastSlab_ = 0;
  std::array<TFree*, kClasses> free_{};
  std::array<char*, kClasses> bump_{};
  std::array<size_t, kClasses> left_{};
  std::array<size_t, kClasses> slabBytes_{};  // the size of each block size's next slab
  bool releasing_ = false;
  const size_t maxBytes_;
  size_t held_ = 0;
  const std::chrono::nanoseconds deadline_;  // this thread's processor time
  unsigned countdown_ = 0;
  TWorkMeter* const meter_;
};

UString FromUtf8(const char* text) { return text ? Utf8ToUtf16(text) : UString(); }

// The tag of an element gumbo does not know (SVG `text`, custom tags): the name in its source tag,
// lower-cased, so that `<text …>`, `<TEXT/>` and `<textPath>` read as "text" and "textpath".
UString UnknownTagName(const GumboStringPiece& original) {
  std::string_view s(original.data ? original.data : "", original.data ? original.length : 0);
  // gumbo starts a tag's text where an end tag without a name ("</>", which it drops) started.
  while (s.substr(0, 3) == "</>") s.remove_prefix(3);
  size_t i = 0;
  if (i < s.size() && s[i] == '<') ++i;
  if (i < s.size() && s[i] == '/') ++i;
  size_t j = i;
  while (j < s.size() && s[j] != '>' && s[j] != '/' && s[j] != ' ' && s[j] != '\t' &&
         s[j] != '\n' && s[j] != '\r' && s[j] != '\f') {
    ++j;
  }
  UString name = AsciiLowerCase(Utf8ToUtf16(s.substr(i, j - i)));
  // Only reachable for an element gumbo made up itself; never give an element the text node's tag.
  return name.empty() ? UString(u"unknown") : name;
}

UString TagName(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return AsciiLowerCase(FromUtf8(gumbo_normalized_tagname(e.tag)));
  return UnknownTagName(e.original_tag);
}

// gumbo stores "xlink:href" in SVG and MathML as the local name with a namespace; the prefix is put
// back so that the name reads as written.
UString AttributeName(const GumboAttribute& a) {
  UString name = FromUtf8(a.name);
  switch (a.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK: return u"xlink:" + name;
    case GUMBO_ATTR_NAMESPACE_XML: return u"xml:" + name;
    case GUMBO_ATTR_NAMESPACE_XMLNS: return name == u"xmlns" ? name : u"xmlns:" + name;
    case GUMBO_ATTR_NAMESPACE_NONE: break;
  }
  return name;
}

// gumbo, told to keep no parse errors, leaves the name of a repeated attribute it drops in front
// of the name of the attribute after it, when that one follows without a value ("a=1 a b=2" gives
// "ab"); the original name then spans both. An attribute's name holds no blank or slash, so what
// stands after the last one in the original name is the name; it is cut to as many characters.
// True when the name was repaired.
bool RepairRunOnName(const GumboAttribute& a, UString& name) {
  const std::string_view original(a.original_name.data ? a.original_name.data : "",
                                  a.original_name.data ? a.original_name.length : 0);
  const size_t cut = original.find_last_of(" \t\n\f\r/");
  if (cut == std::string_view::npos) return false;
  size_t characters = 0;
  for (const char c : original.substr(cut + 1))
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  // The name as gumbo gave it is in UTF-16 now: a character past the first plane is two units.
  size_t from = name.size();
  for (size_t n = 0; n < characters && from > 0; ++n) {
    --from;
    if (from > 0 && IsLowSurrogate(name[from]) && IsHighSurrogate(name[from - 1])) --from;
  }
  name.erase(0, from);
  return true;
}

// Copies gumbo's tree into `root` and hands each of gumbo's blocks back to the arena as soon as
// its content is copied (the blocks gumbo's own destruction would free: nodes, their text,
// attributes with their names and values, and the child and attribute arrays), so that both
// trees are never held whole at once. Whatever gumbo allocated besides goes with the arena.
void CopyTree(GumboNode* document, THtNode* root, TGumboArena& arena) {
  struct TFrame {
    GumboNode* owner;
    GumboVector* children;
    unsigned next;
    THtNode* into;
  };
  const auto release = [&arena](void* block) { TGumboArena::Deallocate(&arena, block); };
  std::vector<TFrame> stack;
  stack.push_back({nullptr, &document->v.document.children, 0, root});
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.next >= top.children->length) {
      release(top.children->data);
      top.children->data = nullptr;
      top.children->length = 0;
      if (top.owner) release(top.owner);
      stack.pop_back();
      continue;
    }
    auto* g = static_cast<GumboNode*>(top.children->data[top.next++]);
    THtNode* into = top.into;
    switch (g->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        GumboElement& e = g->v.element;
        THtNode* node = into->AddElement(TagName(e));
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
          node->SetNamespace(THtNamespace::Svg);
        } else if (e.tag_namespace == GUMBO_NAMESPACE_MATHML) {
          node->SetNamespace(THtNamespace::MathML);
        }
        node->FAttributes.Reserve(e.attributes.length);
        node->ReserveChildren(e.children.length);
        for (unsigned i = 0; i < e.attributes.length; ++i) {
          auto* a = static_cast<GumboAttribute*>(e.attributes.data[i]);
          if (UString name = AttributeName(*a); RepairRunOnName(*a, name)) {
            // A repeated attribute: the first of the name counts.
            if (!node->FAttributes.HasAttribute(name))
              node->FAttributes.Append(std::move(name), FromUtf8(a->value));
          } else {
            node->FAttributes.Append(std::move(name), FromUtf8(a->value));
          }
          release(const_cast<char*>(a->name));
          release(const_cast<char*>(a->value));
          release(a);
        }
        release(e.attributes.data);
        e.attributes.data = nullptr;
        e.attributes.length = 0;
        if (e.children.length > 0) {
          stack.push_back({g, &e.children, 0, node});
        } else {
          release(e.children.data);
          release(g);
        }
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        into->AddText(FromUtf8(g->v.text.text));
        release(const_cast<char*>(g->v.text.text));
        release(g);
        break;
      case GUMBO_NODE_COMMENT:
        into->AppendChild(THtNode::NewComment(FromUtf8(g->v.text.text)));
        release(const_cast<char*>(g->v.text.text));
        release(g);
        break;
      case GUMBO_NODE_DOCUMENT: break;
    }
  }
}

}  // namespace

THtDocument::THtDocument()
    : root_(std::make_unique<THtNode>(THtNodeKind::Document, u"#document")) {}

THtDocument::~THtDocument() = default;

void THtDocument::Parse(UStringView html) { ParseUtf8(Utf16ToUtf8(html)); }

void THtDocument::Parse(UString&& html) {
  std::string utf8 = Utf16ToUtf8(html);
  UString().swap(html);
  ParseUtf8(std::move(utf8));
}

void THtDocument::ParseUtf8(std::string utf8) {
  // The conversion grows its result by doubling; gumbo keeps the markup for the whole parse.
  utf8.shrink_to_fit();
  const auto timeout =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(
          kSecondsBase + kSecondsPerMB * static_cast<double>(utf8.size()) / 1048576.0));
  TWorkMeter* const meter = TWorkMeterScope::Current();
  if (meter != nullptr) ChargeNestingWork(*meter, utf8);
  TGumboArena arena(utf8.size(), ThreadProcessorTime() + timeout, meter);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &TGumboArena::Allocate;
  options.deallocator = &TGumboArena::Deallocate;
  options.userdata = &arena;
  // Parse errors are not reported to anyone; recording them only costs memory.
  options.max_errors = 0;
  GumboOutput* output;
  if (meter != nullptr) {
    TWorkTimeUpHook timeUp(OnMeterTimeUp);
    output = RunGumbo(&options, &utf8);
    // Ended by the meter's timer, which marked the meter run out.
    if (!output) meter->Overrun();
  } else {
    TWatchdog watchdog(timeout);
    output = RunGumbo(&options, &utf8);
  }
  if (!output) throw EHtException("The HTML page takes too long to parse");
  if (!output->document) throw EHtException("The HTML page could not be parsed");
  auto root = std::make_unique<THtNode>(THtNodeKind::Document, u"#document");
  root->ReserveChildren(output->document->v.document.children.length);
  arena.StopAllocating();
  CopyTree(output->document, root.get(), arena);
  root_ = std::move(root);
}
