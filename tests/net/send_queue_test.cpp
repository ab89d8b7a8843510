// The network module's per-peer output queue against a socket that takes what a script says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "send_queue.h"

namespace {

// A socket: each send takes the next amount of the script (kSendWouldBlock when it is used
// up), and what it took is what the peer reads.
struct FakeSocket {
  std::vector<int> takes;
  std::string received;
};

int Take(void* context, const char* data, int length) {
  auto* socket = (FakeSocket*)context;
  if (socket->takes.empty()) return kSendWouldBlock;
  int took = socket->takes.front();
  socket->takes.erase(socket->takes.begin());
  if (took > length) took = length;
  if (took > 0) socket->received.append(data, (size_t)took);
  return took;
}

SendResult Write(SendQueue& queue, FakeSocket& socket, const std::string& text) {
  return SendQueueWrite(&queue, text.data(), text.size(), Take, &socket);
}

TEST(SendQueue, PartialSendsKeepLinesWholeAndInOrder) {
  struct Case {
    const char* name;
    std::vector<int> takes;  // while the three lines are written
  };
  const Case cases[] = {
      {"all taken", {100, 100, 100}},
      {"cut in the first line", {3}},
      {"nothing taken", {}},
      {"cut, then some, then blocked", {2, kSendWouldBlock, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static SendQueue queue;
    queue.used = 0;
    FakeSocket socket{c.takes, ""};
    for (const char* line : {"STATUS 2\n", "PICKED 1\n", "STATUS -1\n"})
      ASSERT_EQ(Write(queue, socket, line), kSendDone);
    socket.takes = {5, 1000};  // the socket can take more (FD_WRITE)
    EXPECT_EQ(SendQueueFlush(&queue, Take, &socket), kSendDone);
    EXPECT_EQ(queue.used, 0u);
    EXPECT_EQ(socket.received, "STATUS 2\nPICKED 1\nSTATUS -1\n");
  }
}

TEST(SendQueue, APeerThatDoesNotReadFallsBehindAndABrokenSocketIsSaid) {
  static SendQueue queue;
  queue.used = 0;
  FakeSocket socket;
  const std::string line = "STATUS -1\n";
  size_t written = 0;
  while (Write(queue, socket, line) == kSendDone) written += line.size();
  EXPECT_EQ(written, queue.used) << "only whole lines wait";
  EXPECT_GT(written + line.size(), (size_t)kSendQueueCapacity);

  socket.takes = {kSendFailed};
  EXPECT_EQ(SendQueueFlush(&queue, Take, &socket), kSendBroken);
  queue.used = 0;
  socket.takes = {kSendFailed};
  EXPECT_EQ(Write(queue, socket, line), kSendBroken);
}

}  // namespace
