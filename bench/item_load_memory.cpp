// Loads the files given as the window's list run does (LoadItemFile, the last result kept until the
// next replaces it), a number of times in a row, on the main thread or on one worker thread, with
// the allocator as it starts or with the command-line tools' settings. Prints the time of each load
// and the process's resident memory once the loads are done (idle) and at its peak, to compare the
// two settings in separate processes:
//   item_load_memory [--keep] [--worker] [--times N] FILE...
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "corpus/ItemLoading.h"
#include "platform/FreedMemory.h"
#include "platform/WorkMeter.h"
#include "readers/DocumentReaders.h"

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::stol(line.substr(length + 1));
  return -1;
}

// The calling thread's processor time in milliseconds and its minor page faults.
double ThreadMs() {
  return std::chrono::duration<double, std::milli>(ThreadProcessorTime()).count();
}
long ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

void LoadAll(const std::vector<std::filesystem::path>& files, int times) {
  TLoadResult kept;
  for (const std::filesystem::path& file : files) {
    std::vector<double> wall, cpu;
    std::vector<long> faults;
    for (int i = 0; i < times; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = ThreadMs();
      const long faultsStart = ThreadFaults();
      TLoadResult result = LoadItemFile(file, TLoadOptions());
      kept = std::move(result);
      wall.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      cpu.push_back(ThreadMs() - cpuStart);
      faults.push_back(ThreadFaults() - faultsStart);
      if (!kept.Ok) std::fprintf(stderr, "%s: not loaded\n", file.c_str());
    }
    std::printf("%s\n  wall ms:", file.filename().c_str());
    for (double m : wall) std::printf(" %.0f", m);
    std::printf("\n  cpu ms: ");
    for (double m : cpu) std::printf(" %.0f", m);
    std::printf("\n  faults: ");
    for (long f : faults) std::printf(" %ld", f);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool keep = false, worker = false;
  int times = 10;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) keep = true;
    else if (std::strcmp(argv[i], "--worker") == 0) worker = true;
    else if (std::strcmp(argv[i], "--times") == 0 && i + 1 < argc) times = std::atoi(argv[++i]);
    else files.emplace_back(argv[i]);
  }
  if (keep) KeepFreedMemoryForTheRun();
  InitializeDocumentReaders();
  if (worker) {
    std::thread thread([&] { LoadAll(files, times); });
    thread.join();
  } else {
    LoadAll(files, times);
  }
  std::printf("resident after the loads: %ld kB, peak: %ld kB\n", StatusKb("VmRSS"),
              StatusKb("VmHWM"));
  FinalizeDocumentReaders();
  return 0;
}
