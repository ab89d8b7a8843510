// A loopback TCP peer of the network module. The module runs in the test's own thread, so
// waiting for a line dispatches this thread's messages.
#pragma once
#include <winsock2.h>

#include <stdint.h>

#include <string>

#include "message_pump.h"

// Makes the socket non-blocking and starts its connection to the port on 127.0.0.1.
inline void ConnectToLoopback(SOCKET socket, uint16_t port) {
  sockaddr_in where = {};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  u_long nonBlocking = 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  connect(socket, (sockaddr*)&where, sizeof where);
}

// Tests run side by side (ctest -j2), each in a process of its own, so a test that listens
// takes its ports from its process id: every process owns a block of slots, and every test
// program that listens owns slots of its own in the block, so no two programs share a port.
constexpr uint16_t kTestPortBase = 10000;  // below the range the system hands out to connections
constexpr uint16_t kTestPortSlotsPerProcess = 8;
constexpr uint32_t kTestPortProcesses = 2500;  // blocks up to port 30000
constexpr uint16_t kMainPathsPortSlot = 0;
constexpr uint16_t kMessageWindowPortSlots = 1;  // three
constexpr uint16_t kPanelPortSlots = 4;          // two: TCP and HTTP

inline uint16_t TestPort(uint16_t slot) {
  return (uint16_t)(kTestPortBase +
                    GetCurrentProcessId() % kTestPortProcesses * kTestPortSlotsPerProcess + slot);
}

constexpr int kPeerPollRounds = 1000;  // a hang guard, 10 ms each

class Peer {
 public:
  explicit Peer(uint16_t port) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ConnectToLoopback(socket_, port);
  }
  ~Peer() {
    closesocket(socket_);
    WSACleanup();
  }
  void Send(const std::string& text) { send(socket_, text.data(), (int)text.size(), 0); }
  // The next line without its end; "closed" when the module disconnected.
  std::string Line() {
    for (int round = 0; round < kPeerPollRounds; ++round) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      Pump();
      char chunk[256];
      const int got = recv(socket_, chunk, sizeof chunk, 0);
      if (got == 0 ||
          (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAENOTCONN))
        return "closed";
      if (got > 0) buffer_.append(chunk, got);
      Sleep(10);
    }
    return "timeout";
  }

 private:
  SOCKET socket_;
  std::string buffer_;
};
