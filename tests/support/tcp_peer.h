// A loopback TCP peer of the network module. The module runs in the test's own thread, so
// waiting for a line dispatches this thread's messages.
#pragma once
#include <winsock2.h>

#include <stdint.h>

#include <string>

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
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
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
