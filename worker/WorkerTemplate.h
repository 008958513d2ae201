// The template of a pool's reader workers: one worker process (worker/WorkerProcess.h) started and
// confined once per pool, with its libraries loaded and its readers registered, that reads no
// document itself. For each reading the pool orders a process of it (Fork): a copy of the template
// that reads that one request over a socket of its own and exits, so that no process that has
// read one document ever reads another (worker/service/ReaderService.h). The template says on
// the reading's socket how that process ended (reader_protocol::TFrame::Ended).
//
// What the template and its readings write to standard output and error goes to a pipe the
// template's own thread drains: each line is written to the caller's standard error after the
// worker's name, up to a bound per template, past which the rest is dropped with one line that
// says so. No worker holds the caller's terminal or files.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/UString.h"

class TWorkerTemplate {
 public:
  // Starts the template process without waiting for it to be ready; nothing, with `failure`,
  // when it could not be started.
  static std::unique_ptr<TWorkerTemplate> Start(const std::vector<std::string>& command,
                                                UString& failure);
  // Closes the template's socket (it ends, and with it every reading it made) and waits for it.
  ~TWorkerTemplate();
  TWorkerTemplate(const TWorkerTemplate&) = delete;
  TWorkerTemplate& operator=(const TWorkerTemplate&) = delete;

  // Waits (the first time) until the template says it is ready; answers why it is not, or
  // nothing. The template's start is charged to no reading.
  UString Ready();
  // How long the template took from its start until it was ready.
  std::chrono::steady_clock::duration StartTook() const { return startTook_; }
  // Orders a process for one reading: `socket`, the reading's end of its socket (the caller keeps
  // its own, where the reading answers), and `document`, the descriptor of what it reads, or -1.
  // Answers 0, or the errno of why the order could not be given (the template has ended).
  int Fork(int socket, int document);
  // Whether the template has ended: it sends nothing once ready, so its socket reads only its end.
  bool Ended();
  pid_t Pid() const { return pid_; }

  // How much of what the worker writes reaches the caller's standard error, per template.
  static constexpr size_t kOutputBytes = size_t{64} << 10;

 private:
  TWorkerTemplate() = default;
  // Starts the template's process from `command_`, its output drained: 0, or the errno of why it
  // could not be started.
  int Launch();
  void DrainOutput(int output);
  // Waits until the template process says it is ready; answers why it is not, with its wait
  // status, or nothing.
  UString WaitUntilReady(int& status);

  std::vector<std::string> command_;
  pid_t pid_ = -1;
  int socket_ = -1;
  std::mutex mutex_;
  bool waited_ = false;
  UString notReady_;
  std::chrono::steady_clock::time_point startedAt_;
  std::chrono::steady_clock::duration startTook_{};
  std::thread drain_;
};
