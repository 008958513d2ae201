// Runs quorlin-convert on one file as a script runs it, held to one core, and measures that
// process alone.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tool_run {

namespace fs = std::filesystem;

struct TRun {
  int Status = -1;
  double Seconds = 0, CpuSeconds = 0;
  long PeakKB = 0;
  std::string Out, Err;
};

inline std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the converter on one file, held to one core, and measures that process alone: its time on
// the core (a shared machine stretches the wall time of a test, not the work it does), and its
// peak memory.
inline TRun Convert(const fs::path& file, const fs::path& work) {
  const fs::path out = work / "out.txt", err = work / "err.txt";
  TRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof one, &one);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    execl(QUORLIN_CONVERT_TOOL, QUORLIN_CONVERT_TOOL, file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.PeakKB = usage.ru_maxrss;
    for (const timeval& t : {usage.ru_utime, usage.ru_stime})
      run.CpuSeconds += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  }
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Out = Read(out);
  run.Err = Read(err);
  return run;
}

// The lines of a tool's standard error that begin with `prefix` (the inputs' folder): the report
// lines of the documents, without what else may be said beside them (a reader's own diagnostics).
inline std::string LinesNaming(const std::string& err, const std::string& prefix) {
  std::string lines;
  for (size_t at = 0; at < err.size();) {
    const size_t end = std::min(err.find('\n', at), err.size());
    if (err.compare(at, prefix.size(), prefix) == 0) lines.append(err, at, end - at).append("\n");
    at = end + 1;
  }
  return lines;
}

// The report line's last field: "ok", "partial: ...", or the reason the file failed.
inline std::string ReportOf(const std::string& err) {
  // "<file>\t<milliseconds>\t<characters>\t<report>\n"
  size_t at = std::string::npos;
  for (int i = 0; i < 3; ++i)
    if ((at = err.find('\t', at + 1)) == std::string::npos) return {};
  const size_t end = err.find('\n', at);
  return err.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

}  // namespace tool_run
