// A reading's sender of an answer's lines (ReaderService.h): the lines a reader finishes
// while it reads go to the pool as each part of the document ends, so that a reading killed or
// crashed at any moment has sent every part it finished before, and the pool keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "corpus/ReaderWalks.h"
#include "platform/UString.h"
#include "worker/ReaderProtocol.h"

// The lines of an answer, sent before the frame that ends it. The lines of a part the reader has
// finished (Add) are sent when they are given, nothing held for a later part: a long part's in
// frames of about reader_protocol::kLinesFrameBytes as each fills, so that its text is never held
// twice whole. Until the lines given hold text they are kept for the answer's end: a reading
// stopped then would keep nothing anyway, as the pool drops an answer of blank lines. Exits the
// process when the pool is gone.
class TLineSender final : public TLineProgress {
 public:
  explicit TLineSender(int fd) : fd_(fd) {}
  // A part's lines, sent now with those kept before them, once the lines given hold text.
  void Add(std::span<const UString> lines) override;
  // Sends the lines now, with those kept before them, whether they hold text or not.
  void Send(std::span<const UString> lines);
  // How many lines were given (Add, Send).
  size_t Given() const { return given_; }
  // Ends the answer: the lines kept, then `lines`, then `last`; the frames that fit in one go
  // in one send.
  void End(std::span<const UString> lines, reader_protocol::TFrameWriter& last);
  // Lets go of the lines kept and not yet sent (a failed load's, which the pool does not keep).
  void DropKept();

 private:
  // Adds the lines to the frame being filled; a full frame joins those to send, and is sent once
  // the lines may go.
  void Keep(std::span<const UString> lines);
  void EndFrame();
  void SendKept();

  int fd_;
  std::optional<reader_protocol::TFrameWriter> frame_;
  uint32_t frameLines_ = 0;
  std::string unsent_;  // whole frames
  size_t given_ = 0;
  // Whether the lines may go before the end: once the lines given hold text, or were sent.
  bool sendable_ = false;
};
