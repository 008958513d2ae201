// The template of a pool's readings: one process of the reader program (worker/WorkerProcess.h)
// started and confined once per pool, with its libraries loaded and its readers registered, that
// reads no document itself. For each reading the pool orders a process of it (Fork): a copy of the
// template that reads that one request over a socket of its own and exits, so that no process that
// has read one document ever reads another (worker/service/ReaderService.h). The template says on
// the reading's socket how that process ended (reader_protocol::TFrame::Ended).
//
// What the template writes to standard output and error goes to a pipe the template's own thread
// drains (TReaderOutput), up to a bound of its own; each reading's process writes to a pipe of its
// own, which its place in the pool drains while it reads (worker/Worker.h), up to the same bound
// per reading: one reading's flood drops only its own lines. Neither the template nor a
// reading holds the caller's terminal or files.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/UString.h"

// What the template or a reading writes on its standard output and error, on its way to the
// caller's standard error: line by line after the reader program's name ("quorlin-reader: ", not
// given twice), escaped (EscapeControls), each line written whole at once, so that the lines of
// several processes never mix within a line; up to TReadingTemplate::kOutputBytes, past which the
// rest is dropped with one line that says so. A line longer than the bound is cut there: nothing
// waits for its end.
class TReaderOutput {
 public:
  // Takes what the process wrote: each line it ends is written.
  void Take(std::string_view bytes);
  // Writes what is left of a line not ended.
  void End();

 private:
  void WriteLine(std::string_view text);

  size_t written_ = 0;
  bool cut_ = false;
  std::string line_;
};

// `text` with every control character but tab (C0, carriage return included, DEL, and C1, U+0080
// to U+009F) and every byte that is not part of UTF-8 written as \xNN, never raw: what a reading
// writes cannot move the terminal's cursor, rewrite a line or set its title.
std::string EscapeControls(std::string_view text);

class TReadingTemplate {
 public:
  // Starts the template process without waiting for it to be ready; nothing, with `failure`,
  // when it could not be started.
  static std::unique_ptr<TReadingTemplate> Start(const std::vector<std::string>& command,
                                                 UString& failure);
  // Closes the template's socket and kills the template (SIGKILL; every reading it made is killed
  // with it), and waits for it a few seconds at most (kGoneMillis): a template not gone by then
  // (one whose reading sleeps in the system is not gone until that reading is) is left, said once
  // on standard error.
  ~TReadingTemplate();
  TReadingTemplate(const TReadingTemplate&) = delete;
  TReadingTemplate& operator=(const TReadingTemplate&) = delete;

  // Waits (the first time) until the template says it is ready; answers why it is not, or
  // nothing. The template's start is charged to no reading.
  UString Ready();
  // How long the template took from its start until it was ready.
  std::chrono::steady_clock::duration StartTook() const { return startTook_; }
  // Orders a process for one reading: `socket`, the reading's end of its socket (the caller keeps
  // its own, where the reading answers), `output`, the end of a pipe the reading writes its
  // standard output and error to (the caller drains the other), and `document`, the descriptor of
  // what it reads, or -1. Answers 0, or the errno of why the order could not be given (the
  // template has ended).
  int Fork(int socket, int output, int document);
  // Whether the template has ended: it sends nothing once ready, so its socket reads only its end.
  bool Ended();
  pid_t Pid() const { return pid_; }

  // How much of what a process of the reader program writes reaches the caller's standard error:
  // the template's, and each reading's.
  static constexpr size_t kOutputBytes = size_t{64} << 10;

 private:
  TReadingTemplate() = default;
  // Starts the template's process from `command_`, its output drained: 0, or the errno of why it
  // could not be started.
  int Launch();
  void DrainOutput(int output, int wake);
  // Ends the drain of the output: what the pipe holds now is written, the rest is not waited for.
  void StopDrain();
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
  int drainWake_ = -1;  // an eventfd that ends the drain
};
