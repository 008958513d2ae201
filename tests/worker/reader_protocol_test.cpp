// The reader protocol as the pool reads a worker's answer: a frame's length is weighed before
// room is made for it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "worker/ReaderProtocol.h"

namespace reader_protocol_test {

using namespace reader_protocol;

// A frame's length is weighed before room is made for it, and room is made for that length, not
// twice what the string had.
TEST(ReaderProtocol, AFramesLengthIsWeighedBeforeRoomIsMade) {
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  auto send = [&](uint32_t length, size_t sent) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &length, 4);
    bytes.append(sent, 'x');
    ASSERT_TRUE(SendAll(sockets[1], bytes));
  };
  std::string frame;
  send(1000, 1000);
  ASSERT_TRUE(ReceiveFrame(sockets[0], frame));
  EXPECT_EQ(frame.size(), 1000u);
  send(1500, 1500);
  ASSERT_TRUE(ReceiveFrame(sockets[0], frame));
  EXPECT_EQ(frame.size(), 1500u);
  EXPECT_LT(frame.capacity(), 2000u);

  // Only its length is sent: a frame refused on it is not waited for.
  const size_t room = frame.capacity();
  send(1u << 20, 0);
  EXPECT_FALSE(ReceiveFrame(sockets[0], frame, nullptr, (1u << 20) - 1));
  EXPECT_EQ(frame.capacity(), room);
  send(2, 0);
  EXPECT_FALSE(ReceiveFrame(sockets[0], frame, nullptr, kReadyFrameBytes));
  send(1, 1);
  EXPECT_TRUE(ReceiveFrame(sockets[0], frame, nullptr, kReadyFrameBytes));
  close(sockets[0]);
  close(sockets[1]);
}

}  // namespace reader_protocol_test
