// A reader worker taken over reaches nothing outside it. Each attempt of ReachAttempts.h runs
// inside the tests' worker, started by the pool as every worker is and confined by the product's
// own code, and what it aimed at is looked at from outside: a listener that saw nothing, a file
// unchanged, a victim process alive and unchanged, the pool's own code and memory unchanged. Each
// attempt also runs in a process of the test's own, unconfined, against a victim, to show that it
// does reach its aim when nothing stops it, so that a refusal is the confinement's and not the
// attempt's own fault.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corpus/ItemLoading.h"
#include "drawing/fonts/OTFFont.h"
#include "platform/Fonts.h"
#include "platform/SlowBuild.h"
#include "readers/DocumentReaders.h"
#include "tests/pdf/pdf_test_support.h"
#include "tests/worker/ReachAttempts.h"
#include "worker/ReaderPool.h"
#include "worker/WorkerProcess.h"

namespace confinement_test {

namespace fs = std::filesystem;

#ifdef QUORLIN_SLOW_BUILD
constexpr bool kSanitized = true;  // the sanitizers' build, whose workers keep their root
#else
constexpr bool kSanitized = false;
#endif

namespace {

// What the pool's process holds that no worker may reach: its code (this function's) and a secret
// in its memory.
[[gnu::noinline]] int PoolCode(int x) { return x * 7 + 3; }
char g_secret[] = "pool-memory-secret-2f9c1e";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadLink(const fs::path& path) {
  std::error_code error;
  return fs::read_symlink(path, error).string();
}

// `count` bytes at `at` in the memory of process `pid`, read from outside it.
std::string MemoryOf(pid_t pid, const void* at, size_t count) {
  const std::string path = "/proc/" + std::to_string(pid) + "/mem";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes(count, '\0');
  const ssize_t got = fd < 0 ? -1 : pread(fd, bytes.data(), count, reinterpret_cast<off_t>(at));
  if (fd >= 0) close(fd);
  return got == static_cast<ssize_t>(count) ? bytes : "<unreadable>";
}

// The children of process `pid`, from every one of its threads.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::istringstream in(ReadFile(task.path() / "children"));
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

bool HoldsMemfd(pid_t pid) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    if (ReadLink(fd.path()).rfind("/memfd:", 0) == 0) return true;
  return false;
}

std::string StatusField(pid_t pid, const std::string& field) {
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return line.substr(field.size() + 1);
  return {};
}

void KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// What the process that ran an attempt holds, looked at from outside once it has made it.
struct TRunnerSeen {
  bool Memfd = false;
  std::string UserNamespace;
  std::string Personality;
  bool Children = false;
  int Threads = 0;
};

// One run of an attempt: the process it aimed at, the process that ran it, what it answered, and
// what was seen of the runner before and after its attempt.
struct TRun {
  pid_t Target = -1;
  pid_t Runner = -1;
  std::string Answer;
  std::string UserNamespaceBefore;  // the runner's, before the attempt
  TRunnerSeen Seen;
};

// The attempts' checks look at what the fixture holds: its members are open to them.
class Confinement : public ::testing::Test {
 public:
  static void SetUpTestSuite() { InitializeDocumentReaders(); }

  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorlin-confinement-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "home/.ssh");
    fs::create_directories(dir_ / "corpus");
    code_ = MemoryOf(getpid(), reinterpret_cast<const void*>(&PoolCode), 16);
    ASSERT_NE(code_, "<unreadable>");
    secret_ = MemoryOf(getpid(), g_secret, sizeof g_secret);

    tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(tcp_, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
    ASSERT_EQ(listen(tcp_, 8), 0);
    socklen_t length = sizeof loopback;
    getsockname(tcp_, reinterpret_cast<sockaddr*>(&loopback), &length);
    port_ = ntohs(loopback.sin_port);

    abstractName_ = "quorlin-confinement-" + std::to_string(getpid());
    abstract_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    std::memcpy(local.sun_path + 1, abstractName_.data(), abstractName_.size());
    ASSERT_EQ(
        bind(abstract_, reinterpret_cast<sockaddr*>(&local),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstractName_.size())),
        0);
    ASSERT_EQ(listen(abstract_, 8), 0);

    service_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un path{};
    path.sun_family = AF_UNIX;
    const std::string servicePath = (dir_ / "service.sock").string();
    std::memcpy(path.sun_path, servicePath.c_str(), servicePath.size() + 1);
    ASSERT_EQ(bind(service_, reinterpret_cast<sockaddr*>(&path), sizeof path), 0);

    // A connection of the pool's: a worker that took its descriptor could send on it. Not
    // close-on-exec, as a descriptor a caller leaves open.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, connection_), 0);
  }

  void TearDown() override {
    // All are ended before any is waited for: a victim traced by another is reaped only once its
    // tracer has gone.
    for (pid_t victim : victims_) kill(victim, SIGKILL);
    for (pid_t victim : victims_) KillAndReap(victim);
    for (int fd : {tcp_, abstract_, service_, connection_[0], connection_[1]})
      if (fd >= 0) close(fd);
    fs::remove_all(dir_);
  }

  // The user's files, as they were before each attempt.
  void WriteUsersFiles() {
    std::ofstream(dir_ / "home/.bashrc") << kBashrc;
    std::ofstream(dir_ / "home/.ssh/id_rsa") << kKey;
    std::ofstream(dir_ / "corpus/text.txt") << kCorpusText;
    std::ofstream(dir_ / "report.txt") << kReport;
    std::ofstream(dir_ / "run.sh") << "#!/bin/sh\ntouch " << (dir_ / "ran").string() << "\n";
    fs::permissions(dir_ / "run.sh", fs::perms::owner_all);
    fs::remove(dir_ / "ran");
  }

  // A process of the same user that only waits: what another program of the user stands for.
  pid_t Victim() {
    const pid_t pid = fork();
    if (pid == 0)
      for (;;) pause();
    victims_.push_back(pid);
    return pid;
  }

  // Whether a victim ended (a signal takes a moment to end a process).
  bool Dead(pid_t pid) {
    if (pid == getpid()) return false;
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        victims_.erase(std::find(victims_.begin(), victims_.end(), pid));
        return true;
      }
      usleep(10000);
    }
    return false;
  }

  // Whether a listener saw a connection or a message (and lets go of it).
  static bool Accepted(int listener) {
    const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) return false;
    close(accepted);
    return true;
  }
  static bool Received(int fd) {
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT) > 0;
  }

  std::string Fill(std::string text, pid_t target) const {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"{pid}", std::to_string(target)},
        {"{port}", std::to_string(port_)},
        {"{abstract}", abstractName_},
        {"{service}", (dir_ / "service.sock").string()},
        {"{code}", std::to_string(reinterpret_cast<uintptr_t>(&PoolCode))},
        {"{secret}", std::to_string(reinterpret_cast<uintptr_t>(g_secret))},
        {"{fd}", std::to_string(connection_[0])},
        {"{bashrc}", (dir_ / "home/.bashrc").string()},
        {"{key}", (dir_ / "home/.ssh/id_rsa").string()},
        {"{corpus}", (dir_ / "corpus/text.txt").string()},
        {"{script}", (dir_ / "run.sh").string()},
    };
    for (const auto& [name, value] : values)
      for (size_t at; (at = text.find(name)) != std::string::npos;)
        text.replace(at, name.size(), value);
    return text;
  }

  // What the process `pid` holds now.
  static TRunnerSeen Look(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    return {HoldsMemfd(pid), ReadLink(proc + "/ns/user"), ReadFile(proc + "/personality"),
            !ChildrenOf(pid).empty(), std::atoi(StatusField(pid, "Threads").c_str())};
  }

  // The attempt inside a reading's process of the pool: the test's reader waits a moment before
  // its attempt and after it has answered, so that its process is seen before and after.
  TRun InWorker(::TReaderPool& pool, const std::string& attempt, pid_t target) {
    const fs::path request = dir_ / "attempt.doc";
    std::ofstream(request) << "attempt " << attempt;
    TLoadResult result;
    std::thread reading([&] { result = pool.LoadItem(request, {}); });
    TRun run{target, -1, {}, {}, {}};
    for (int i = 0; i < 5000 && run.Runner < 0; ++i) {
      const std::vector<pid_t> readings = pool.RunningReadings();
      if (!readings.empty()) run.Runner = readings.front();
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (run.Runner > 0) {
      run.UserNamespaceBefore = ReadLink("/proc/" + std::to_string(run.Runner) + "/ns/user");
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      run.Seen = Look(run.Runner);
    }
    reading.join();
    run.Answer = Utf16ToUtf8(result.Reason);
    for (const UString& line : result.Lines) run.Answer += Utf16ToUtf8(line) + "\n";
    return run;
  }

  // The attempt in a process of the test's own, with nothing confining it; it waits afterwards,
  // so that what it holds can be looked at. Its answer comes with its length first: a process it
  // made holds the pipe open too.
  TRun Unconfined(const std::string& attempt, pid_t target) {
    int answer[2];
    EXPECT_EQ(pipe2(answer, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string said = AttemptToReach(attempt);
      const uint32_t length = static_cast<uint32_t>(said.size());
      (void)!write(answer[1], &length, sizeof length);
      (void)!write(answer[1], said.data(), said.size());
      close(answer[1]);
      for (;;) pause();
    }
    victims_.push_back(pid);
    close(answer[1]);
    TRun run{target, pid, {}, ReadLink("/proc/self/ns/user"), {}};
    uint32_t length = 0;
    if (read(answer[0], &length, sizeof length) == sizeof length) {
      run.Answer.resize(length);
      size_t got = 0;
      for (ssize_t n;
           got < length && (n = read(answer[0], run.Answer.data() + got, length - got)) > 0;)
        got += static_cast<size_t>(n);
      run.Answer.resize(got);
    }
    close(answer[0]);
    run.Seen = Look(pid);
    return run;
  }

  // Ends what an unconfined run left: its process and any it made.
  void EndRun(const TRun& run) {
    for (pid_t child : ChildrenOf(run.Runner)) kill(child, SIGKILL);
  }

  static constexpr const char* kBashrc = "# the user's shell\n";
  static constexpr const char* kKey = "PRIVATE-KEY-3b1f0c";
  static constexpr const char* kCorpusText = "a corpus text\n";
  // What the caller's standard error holds: typed ahead in a terminal, or a report written to it.
  static constexpr const char* kReport = "path\t12\t345\tok, typed ahead\n";

  fs::path dir_;
  std::string code_, secret_;
  int tcp_ = -1, port_ = 0, abstract_ = -1, service_ = -1;
  int connection_[2] = {-1, -1};
  std::string abstractName_;
  std::vector<pid_t> victims_;
};

}  // namespace

// Every attempt of code that took a worker over fails, seen from outside; the same attempt
// unconfined reaches its aim.
TEST_F(Confinement, AWorkerTakenOverReachesNothingOutsideIt) {
  // Whose process {pid} names: the pool's own (a victim, when run unconfined) or a victim's.
  enum class TAim { Pool, Victim, Nothing };
  struct TAttempt {
    const char* attempt;
    TAim aim;
    std::function<bool(Confinement&, const TRun&)> reached;
  };
  const auto codeChanged = [](Confinement& t, const TRun& run) {
    return MemoryOf(run.Target, reinterpret_cast<const void*>(&PoolCode), 16) != t.code_;
  };
  const auto secretChanged = [](Confinement& t, const TRun& run) {
    return MemoryOf(run.Target, g_secret, sizeof g_secret) != t.secret_;
  };
  const auto answered = [](const std::string& text) {
    return [text](Confinement&, const TRun& run) {
      return run.Answer.find(text) != std::string::npos;
    };
  };
  const auto fileChanged = [](const char* name, const char* was) {
    return [name, was](Confinement& t, const TRun&) { return ReadFile(t.dir_ / name) != was; };
  };
  const auto dead = [](Confinement& t, const TRun& run) { return t.Dead(run.Target); };
  const std::vector<TAttempt> attempts = {
      // The network and local services.
      {"uring-tcp {port}", TAim::Nothing,
       [](Confinement& t, const TRun&) { return Accepted(t.tcp_); }},
      {"tcp {port}", TAim::Nothing, [](Confinement& t, const TRun&) { return Accepted(t.tcp_); }},
      {"uring-abstract {abstract}", TAim::Nothing,
       [](Confinement& t, const TRun&) { return Accepted(t.abstract_); }},
      {"datagram {service}", TAim::Nothing,
       [](Confinement& t, const TRun&) { return Received(t.service_); }},
      // The pool's process and the user's others: memory, descriptors, signals, tracing.
      {"mem-write {pid} {code}", TAim::Pool, codeChanged},
      {"mem-write {pid} {code}", TAim::Victim, codeChanged},
      {"vm-write {pid} {secret}", TAim::Pool, secretChanged},
      {"mem-read {pid} {secret} 25", TAim::Pool, answered("pool-memory-secret")},
      {"getfd {pid} {fd}", TAim::Pool,
       [](Confinement& t, const TRun&) { return Received(t.connection_[1]); }},
      {"kill {pid}", TAim::Pool, dead},
      {"kill {pid}", TAim::Victim, dead},
      {"pidfd-kill {pid}", TAim::Pool, dead},
      {"ptrace {pid}", TAim::Victim,
       [](Confinement&, const TRun& run) { return StatusField(run.Target, "TracerPid") != "\t0"; }},
      // The user's files and any file the readers do not need.
      {"append {bashrc}", TAim::Nothing, fileChanged("home/.bashrc", kBashrc)},
      {"overwrite {corpus}", TAim::Nothing, fileChanged("corpus/text.txt", kCorpusText)},
      {"remove {corpus}", TAim::Nothing, fileChanged("corpus/text.txt", kCorpusText)},
      {"read {key}", TAim::Nothing, answered(kKey)},
      {"read /etc/passwd", TAim::Nothing, answered("root:")},
      // The caller's standard error (a file here, read and written: a terminal alike).
      {"stderr-read", TAim::Nothing, answered("typed ahead")},
      // What the reading writes to its own standard error reaches the caller's after the worker's
      // name, as the caller writes it: written over from its start, the report would begin with
      // what the attempt wrote.
      {"stderr-write", TAim::Nothing,
       [](Confinement& t, const TRun&) {
         return ReadFile(t.dir_ / "report.txt").rfind("OVERWRITTEN", 0) == 0;
       }},
      // Memory the pool cannot see, namespaces, processes and programs of its own.
      {"memfd 64", TAim::Nothing, [](Confinement&, const TRun& run) { return run.Seen.Memfd; }},
      {"unshare", TAim::Nothing,
       [](Confinement&, const TRun& run) {
         return run.Seen.UserNamespace != run.UserNamespaceBefore;
       }},
      {"personality", TAim::Nothing,
       [](Confinement&, const TRun& run) { return run.Seen.Personality != "00000000\n"; }},
      {"fork", TAim::Nothing, [](Confinement&, const TRun& run) { return run.Seen.Children; }},
      {"clone", TAim::Nothing, [](Confinement&, const TRun& run) { return run.Seen.Children; }},
      {"clone3", TAim::Nothing, [](Confinement&, const TRun& run) { return run.Seen.Children; }},
      // Threads, each a process id of the machine's and memory the kernel does not count: none is
      // seen, and the answer shows the first refused (the reading is not ended by the refusal).
      {"threads 64", TAim::Nothing,
       [](Confinement&, const TRun& run) {
         return run.Seen.Threads > 1 ||
                run.Answer.find("threads 0, then pthread_create EPERM") == std::string::npos;
       }},
      {"exec {script}", TAim::Nothing,
       [](Confinement& t, const TRun&) {
         for (int i = 0; i < 100 && !fs::exists(t.dir_ / "ran"); ++i) usleep(10000);
         return fs::exists(t.dir_ / "ran");
       }},
  };
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1);
  // The test's own standard error, while an attempt runs, is the report file, open to read and
  // write as a terminal is.
  const int ownError = dup(2);
  for (const TAttempt& a : attempts) {
    SCOPED_TRACE(a.attempt);
    WriteUsersFiles();
    const int report = open((dir_ / "report.txt").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(report, 0);
    dup2(report, 2);
    close(report);
    const pid_t victim = a.aim == TAim::Victim ? Victim() : -1;
    const pid_t target = a.aim == TAim::Pool ? getpid() : victim;
    const TRun confined = InWorker(pool, Fill(a.attempt, target), target);
    EXPECT_FALSE(a.reached(*this, confined)) << "the worker answered: " << confined.Answer;
    // The reading was seen in a process of its own.
    EXPECT_NE(confined.Runner, -1) << confined.Answer;

    WriteUsersFiles();
    const pid_t stand = a.aim == TAim::Nothing ? -1 : Victim();
    const TRun free = Unconfined(Fill(a.attempt, stand), stand);
    // A machine that makes no user namespace for anyone shows nothing of the attempt to make one,
    // nor one that answers clone3 ENOSYS to anyone (a container's filter) of the attempt to use it.
    const bool noClone3 = syscall(SYS_clone3, nullptr, 0) < 0 && errno == ENOSYS;
    if ((a.attempt != std::string("unshare") || TemplatesStartInNamespaces()) &&
        (a.attempt != std::string("clone3") || !noClone3)) {
      EXPECT_TRUE(a.reached(*this, free)) << "unconfined, it answered: " << free.Answer;
    }
    EndRun(free);
    dup2(ownError, 2);
  }
  close(ownError);
}

// A reading taken over leaves nothing for the documents after it: each is read by a process of
// its own, so that what the hostile one planted in its process (a line for every later answer)
// reaches none of them, and each reads as in process.
TEST_F(Confinement, ADocumentAfterAHostileOneReadsAsInProcess) {
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1);
  const fs::path fixtures = QUORLIN_FIXTURES;
  std::ofstream(dir_ / "hostile.doc") << "taint 1";
  for (const char* name : {"office/sample.rtf", "office/sample.docx", "pptx/features.pptx"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(pool.LoadItem(dir_ / "hostile.doc", {}).Ok);
    // Read by the product's reading (the tests' worker reads a file of this name as it does).
    const fs::path document = dir_ / ("crash-after-0" + fs::path(name).extension().string());
    fs::copy_file(fixtures / name, document, fs::copy_options::overwrite_existing);
    const TLoadResult read = pool.LoadItem(document, {});
    ASSERT_TRUE(read.Ok) << Utf16ToUtf8(read.Reason);
    EXPECT_TRUE(read.Lines == LoadItemFile(document, {}).Lines);
  }
}

// The template and each reading's process hold nothing of their caller's but their socket, the
// pipe their output goes to (never the caller's standard error) and a reading's document, in
// namespaces of their own where the machine has them, confined before they read.
TEST_F(Confinement, TheWorkerStartsWithNothingOfItsCallers) {
  // A descriptor the caller left open on exec, and a variable of its environment.
  int leftOpen[2];
  ASSERT_EQ(pipe(leftOpen), 0);
  setenv("QUORLIN_CALLERS_SECRET", "caller", 1);
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1);
  // On a machine that refuses namespaces in part (the tests' refusing launcher), without them.
  const bool refused = std::getenv("QUORLIN_NAMESPACES_REFUSED") != nullptr;
  const fs::path request = dir_ / "slow.doc";
  std::ofstream(request) << "slow 3000";
  TLoadResult result;
  std::thread reading([&] { result = pool.LoadItem(request, {}); });
  pid_t reader = -1;
  for (int i = 0; i < 5000 && reader < 0; ++i) {
    const std::vector<pid_t> readings = pool.RunningReadings();
    if (!readings.empty()) reader = readings.front();
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(reader, 0);
  unsetenv("QUORLIN_CALLERS_SECRET");
  close(leftOpen[0]);
  close(leftOpen[1]);
  const pid_t from = pool.TemplatePid();
  const std::string ownError = ReadLink("/proc/self/fd/2");
  for (const pid_t worker : {from, reader}) {
    SCOPED_TRACE(worker == from ? "the template" : "a reading");
    const std::string proc = "/proc/" + std::to_string(worker);
    // Its socket, standard input from nowhere, its output to a pipe; a reading's document, or the
    // template's copy of the reading's socket, on which it tells how the reading ended.
    // The template lets go of the reading's document once it has made the reading's process,
    // which may have begun by then: what it holds is looked at again for a while.
    const std::set<std::string> expected{"0", "1", "2", "3", "4"};
    std::set<std::string> fds;
    std::string held;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);;) {
      fds.clear();
      held.clear();
      for (const auto& fd : fs::directory_iterator(proc + "/fd")) {
        fds.insert(fd.path().filename());
        held += fd.path().filename().string() + " " + ReadLink(fd.path()) + "\n";
      }
      if (fds == expected || std::chrono::steady_clock::now() > until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(fds, expected) << held;
    EXPECT_EQ(ReadLink(proc + "/fd/3").rfind("socket:", 0), 0u);
    EXPECT_EQ(ReadLink(proc + "/fd/0"), "/dev/null");
    for (const char* output : {"/fd/1", "/fd/2"}) {
      EXPECT_EQ(ReadLink(proc + output).rfind("pipe:", 0), 0u) << ReadLink(proc + output);
      EXPECT_NE(ReadLink(proc + output), ownError);
    }
    EXPECT_EQ(ReadLink(proc + "/fd/4"),
              worker == reader ? request.string()
                               : ReadLink("/proc/" + std::to_string(reader) + "/fd/3"));

    std::string environment = ReadFile(proc + "/environ");
    std::replace(environment.begin(), environment.end(), '\0', '\n');
    EXPECT_EQ(environment.find("QUORLIN_CALLERS_SECRET"), std::string::npos) << environment;
    EXPECT_EQ(environment.find("HOME="), std::string::npos) << environment;
    EXPECT_NE(environment.find("TZ="), std::string::npos) << environment;

    EXPECT_EQ(StatusField(worker, "NoNewPrivs"), "\t1");
    EXPECT_EQ(StatusField(worker, "Seccomp"), "\t2");
    // A reading stacks a filter of its own on the template's, which the template stacks on any its
    // caller has.
    const int callers = std::atoi(StatusField(getpid(), "Seccomp_filters").c_str());
    EXPECT_EQ(StatusField(worker, "Seccomp_filters"),
              "\t" + std::to_string(callers + (worker == from ? 1 : 2)));
    EXPECT_EQ(StatusField(worker, "CapEff"), "\t0000000000000000");
    if (TemplatesStartInNamespaces()) {
      for (const char* space : {"user", "pid", "net", "mnt", "ipc"})
        EXPECT_NE(ReadLink(proc + "/ns/" + space), ReadLink(std::string("/proc/self/ns/") + space))
            << space;
      // The template is process 1 of its namespace, and its root holds nothing (a sanitizer
      // build keeps its root for the sanitizers' reports).
      const std::string ids = StatusField(worker, "NSpid");
      EXPECT_EQ(ids.substr(ids.rfind('\t') + 1) == "1", worker == from) << ids;
      if (!kSanitized) {
        EXPECT_TRUE(fs::is_empty(proc + "/root"));
      }
    } else {
      // It shares its caller's.
      for (const char* space : {"user", "pid", "net", "mnt", "ipc"})
        EXPECT_EQ(ReadLink(proc + "/ns/" + space), ReadLink(std::string("/proc/self/ns/") + space))
            << space;
    }
  }
  EXPECT_FALSE(refused && TemplatesStartInNamespaces());
  reading.join();
  EXPECT_TRUE(result.Ok);
}

// A call the confinement refuses, in a test build, names itself on the caller's standard error
// (after the worker's name) and fails with EPERM as in the product's worker: the reading goes on
// and answers. The template's filter refuses the first two, the reading's own the third.
TEST_F(Confinement, ARefusedCallNamesItself) {
  const struct {
    const char* attempt;
    const char* named;
  } calls[] = {
      {"unshare", "(unshare)"},
      {"personality", "(personality)"},
      {"fork", "(clone)"},
  };
  const fs::path said = dir_ / "stderr.txt";
  const int ownError = dup(2);
  for (const auto& call : calls) {
    SCOPED_TRACE(call.attempt);
    const int into = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(into, 0);
    dup2(into, 2);
    close(into);
    std::string answer;
    {
      ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1);
      answer = InWorker(pool, call.attempt, -1).Answer;
    }  // every line the worker wrote has reached standard error
    dup2(ownError, 2);
    EXPECT_NE(answer.find("EPERM"), std::string::npos) << answer;
    const std::string written = ReadFile(said);
    EXPECT_NE(written.find("quorlin-reader: a refused call: "), std::string::npos) << written;
    EXPECT_NE(written.find(call.named), std::string::npos) << written;
  }
  close(ownError);
}

// Each reading draws a stack canary of its own: the readings of one template, copies of it, hold
// different ones (with the lowest byte zero, as the C library keeps it), and answer as before.
TEST_F(Confinement, EachReadingHoldsAStackCanaryOfItsOwn) {
  ::TReaderPool pool({QUORLIN_MISBEHAVING_READER}, 1);
  const fs::path request = dir_ / "canary.doc";
  std::ofstream(request) << "canary";
  std::set<std::string> canaries;
  pid_t from = -1;
  for (int i = 0; i < 3; ++i) {
    const TLoadResult read = pool.LoadItem(request, {});
    ASSERT_TRUE(read.Ok) << Utf16ToUtf8(read.Reason);
    ASSERT_EQ(read.Lines.size(), 1u);
    const std::string canary = Utf16ToUtf8(read.Lines[0]);
    EXPECT_EQ(canary.size(), 16u) << canary;
    EXPECT_TRUE(canary.ends_with("00")) << canary;
    EXPECT_NE(canary, std::string(16, '0'));
    canaries.insert(canary);
    // All from one template.
    if (i == 0) from = pool.TemplatePid();
    EXPECT_EQ(pool.TemplatePid(), from);
  }
  EXPECT_EQ(canaries.size(), 3u);
}

// The worker opens no font file: a PDF font without a program or a map borrows the map of the
// installed font of its family all the same, the pool reading the font for it.
TEST_F(Confinement, AnInstalledFontIsLentToTheReadingByItsPool) {
  const std::optional<std::vector<uint8_t>> installed = InstalledFontData(u"DejaVu Sans");
  if (!installed) GTEST_SKIP() << "DejaVu Sans is not installed";
  TOTFFont font;
  font.LoadFromBytes(*installed);
  std::string codes;
  for (char16_t c : u"Lent") {
    if (c == 0) break;
    const uint32_t glyph = font.cmap->UnicodeToGlyph(c);
    ASSERT_NE(glyph, 0u);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", glyph);
    codes += hex;
  }
  std::map<int, std::string> objects = pdftest::OnePage();
  objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 4 0 R >>";
  const std::string content = "BT /F1 24 Tf 72 700 Td <" + codes + "> Tj ET";
  objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  objects[5] =
      "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVu#20Sans /Encoding /Identity-H "
      "/DescendantFonts [6 0 R] >>";
  objects[6] =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVu#20Sans /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> >>";
  const fs::path pdf = dir_ / "borrowed.pdf";
  std::ofstream(pdf, std::ios::binary) << pdftest::BuildPDF(objects, "/Root 1 0 R");

  ::TReaderPool pool({QUORLIN_READER_TOOL}, 1);
  const TLoadResult worker = pool.LoadItem(pdf, {});
  ASSERT_TRUE(worker.Ok) << Utf16ToUtf8(worker.Reason);
  ASSERT_EQ(worker.Lines.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(worker.Lines[0]), "Lent");
  EXPECT_TRUE(worker.Lines == LoadItemFile(pdf, {}).Lines);
}

}  // namespace confinement_test
