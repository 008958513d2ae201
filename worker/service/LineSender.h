// The reader worker's sender of an answer's lines (ReaderService.h): the lines a reader finishes
// while it reads go to the pool before the answer ends, so that a worker killed or crashed part way
// has sent the parts it finished before, and the pool keeps them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "corpus/ReaderWalks.h"
#include "platform/UString.h"
#include "worker/ReaderProtocol.h"

// The lines of an answer, sent before the frame that ends it. The lines a reader finishes while it
// reads (Add) are kept in a frame and sent once the frame holds about
// reader_protocol::kLinesFrameBytes, or at a part's end once reader_protocol::kLinesSendMillis
// have passed since the last send: a reader stopped part way has sent what it finished before,
// and the answer of a document read in less goes in one send. None is sent before the answer's
// end while the lines given hold no text, which is all a worker stopped then would keep anyway.
// Exits the process when the pool is gone.
class TLineSender final : public TLineProgress {
 public:
  explicit TLineSender(int fd);
  void Add(std::span<const UString> lines) override;
  // Sends the lines at once, after those kept.
  void Send(std::span<const UString> lines);
  // How many lines were given (Add, Send).
  size_t Given() const { return given_; }
  // Ends the answer: the lines kept, then `lines`, then `last`; the frames that fit in one go
  // in one send.
  void End(std::span<const UString> lines, reader_protocol::TFrameWriter& last);
  // Lets go of the lines kept and not yet sent (a failed load's, which the pool does not keep).
  void DropKept();

 private:
  // Adds the lines to the frame being filled; a full frame joins those to send.
  void Keep(std::span<const UString> lines);
  void EndFrame();
  void SendKept();

  int fd_;
  std::optional<reader_protocol::TFrameWriter> frame_;
  uint32_t frameLines_ = 0;
  std::string unsent_;  // whole frames
  size_t given_ = 0;
  // Whether kept lines may be sent before the end: once the lines given hold text, or were sent.
  bool sendable_ = false;
  std::chrono::steady_clock::time_point sent_;
};
