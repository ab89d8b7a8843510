// The network module under load, over loopback only: the simulator thread's frame rate (a
// 16 ms frame loop that dispatches its messages between frames, as the simulator does) while
// keyless HTTP clients or a TCP peer flood the module, as a share of the rate without load;
// and requests per second for GET / and a keyed pick at 1, 4 and 8 clients; a burst of 300
// connections at once (answered, refused, timed out); and GET / beside a plain Winsock server
// that answers the same number of bytes, in the same run. Every load runs for a fixed time
// and stops by itself.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "api_dll.h"
#include "bench.h"
#include "core_values.h"
#include "interface_windows.h"
#include "lifecycle.h"
#include "network_module.h"
#include "panel_start.h"
#include "path_expand.h"

namespace {

constexpr DWORD kFrameMs = 16;
constexpr double kQuietSeconds = 3;
constexpr double kFloodSeconds = 10;
constexpr double kRateSeconds = 2;
constexpr int kFloodClients = 4;
constexpr DWORD kClientTimeoutMs = 2000;
constexpr uint16_t kPortBase = 31000;
constexpr char kKey[] = "00112233445566778899aabbccddeeff";
constexpr uint32_t kSettingsFlags = 0;

uint16_t tcpPort = 0, httpPort = 0;

void __stdcall QuietLog(const char* text, uint32_t) {
  if (getenv("KLCX_BENCH_LOG")) fputs(text, stderr);
}
void __cdecl QuietFormat(const char*, uint32_t, ...) {}

int32_t __stdcall TakePick(InterfaceWindowHandle, int32_t, KlcxWord) { return 0; }

SOCKET Connect(uint16_t port) {
  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const DWORD timeout = kClientTimeoutMs;
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof timeout);
  setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, (const char*)&timeout, sizeof timeout);
  sockaddr_in where = {};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(client, (sockaddr*)&where, sizeof where) != 0) {
    closesocket(client);
    return INVALID_SOCKET;
  }
  return client;
}

// One request on a connection of its own; true when the answer's status was expected.
bool Exchange(const std::string& request, const char* expected) {
  const SOCKET client = Connect(httpPort);
  if (client == INVALID_SOCKET) return false;
  std::string answer;
  if (send(client, request.data(), (int)request.size(), 0) == (int)request.size()) {
    char chunk[4096];
    for (int got; (got = recv(client, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, got);
  }
  closesocket(client);
  return answer.compare(0, strlen(expected), expected) == 0;
}

// The simulator's thread, as simhost runs it: a frame at every tick of a kFrameMs timer, and
// the thread's messages dispatched one at a time (a timer tick comes only when no other message
// waits, so a flood of messages on this thread starves the frames); the frames done.
int RunFrames(double seconds) {
  const DWORD start = GetTickCount();
  const DWORD length = (DWORD)(seconds * 1000);
  const UINT_PTR timer = SetTimer(nullptr, 0, kFrameMs, nullptr);
  int frames = 0;
  MSG message;
  for (DWORD now = start; now - start < length; now = GetTickCount()) {
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, length - (now - start), QS_ALLINPUT);
      continue;
    }
    if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer)
      ++frames;  // a frame's own work is the stand-in's; here only its place in time counts
    else
      DispatchMessageA(&message);
  }
  KillTimer(nullptr, timer);
  return frames;
}

struct Load {
  int frames = 0;
  std::atomic<int> done{0}, failed{0};
};

// Clients run `work` until the time is over while this thread runs frames.
template <typename Work>
void RunLoad(Load& load, double seconds, int clients, Work work) {
  std::atomic<bool> over{false};
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&] {
      while (!over) (work() ? load.done : load.failed)++;
      ++finished;
    });
  load.frames = RunFrames(seconds);
  over = true;
  // The clients' last exchanges may wait on this thread's messages (a module without a
  // thread of its own): frames go on until every client is done.
  while (finished < clients) RunFrames(0.05);
  for (auto& thread : threads) thread.join();
}

// One peer that sends STATUS lines as fast as the module takes them, on one connection for the
// whole load, and reads what comes back.
bool TcpFlood() {
  struct Connection {
    SOCKET socket = INVALID_SOCKET;
    ~Connection() {
      if (socket != INVALID_SOCKET) closesocket(socket);
    }
  };
  thread_local Connection peer;
  static const std::string kLines = [] {
    std::string lines;
    for (int i = 0; i < 64; ++i) lines += "STATUS\n";
    return lines;
  }();
  if (peer.socket == INVALID_SOCKET) peer.socket = Connect(tcpPort);
  if (peer.socket == INVALID_SOCKET) return false;
  const bool sent = send(peer.socket, kLines.data(), (int)kLines.size(), 0) > 0 ||
                    WSAGetLastError() == WSAETIMEDOUT;
  char chunk[4096];
  u_long waiting = 0;
  while (ioctlsocket(peer.socket, FIONREAD, &waiting) == 0 && waiting > 0)
    if (recv(peer.socket, chunk, sizeof chunk, 0) <= 0) break;
  if (!sent) {
    closesocket(peer.socket);
    peer.socket = INVALID_SOCKET;
  }
  return sent;
}

// A burst of connections at once, each sending GET / as soon as it is connected; how many
// were answered 200, refused (503, or closed before an answer) and not answered in time.
struct Burst {
  int answered = 0, refused = 0, timedOut = 0;
};

constexpr int kBurstConnections = 300;
constexpr DWORD kBurstWaitMs = 10000;

Burst RunBurst(const std::string& request) {
  struct Client {
    SOCKET socket;
    std::string answer;
    bool sent = false, over = false;
  };
  std::vector<Client> clients;
  for (int i = 0; i < kBurstConnections; ++i) {
    const SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long nonBlocking = 1;
    ioctlsocket(client, FIONBIO, &nonBlocking);
    sockaddr_in where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(httpPort);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(client, (sockaddr*)&where, sizeof where);
    Client entry;
    entry.socket = client;
    clients.push_back(entry);
  }
  Burst burst;
  const DWORD start = GetTickCount();
  int open = kBurstConnections;
  while (open > 0 && GetTickCount() - start < kBurstWaitMs) {
    for (Client& client : clients) {
      if (client.over) continue;
      if (!client.sent) {
        const int sent = send(client.socket, request.data(), (int)request.size(), 0);
        client.sent = sent == (int)request.size();
        if (!client.sent && WSAGetLastError() != WSAEWOULDBLOCK &&
            WSAGetLastError() != WSAENOTCONN) {
          client.over = true;
          ++burst.refused;
          --open;
        }
        continue;
      }
      char chunk[4096];
      const int got = recv(client.socket, chunk, sizeof chunk, 0);
      if (got > 0) {
        client.answer.append(chunk, got);
        continue;
      }
      if (got < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
      client.over = true;
      --open;
      if (client.answer.compare(0, 12, "HTTP/1.1 200") == 0)
        ++burst.answered;
      else
        ++burst.refused;
    }
    Sleep(1);
  }
  for (Client& client : clients) {
    if (!client.over) ++burst.timedOut;
    closesocket(client.socket);
  }
  return burst;
}

// A plain Winsock server on a thread of its own: blocking accept, read the request's head,
// send an answer of the given size in one call, close. What the machine gives a server that
// does nothing else.
class PlainServer {
 public:
  explicit PlainServer(size_t bodySize) {
    answer_ = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
              std::to_string(bodySize) + "\r\nConnection: close\r\n\r\n" +
              std::string(bodySize, 'x');
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in where = {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof where;
    bind(listener_, (sockaddr*)&where, sizeof where);
    listen(listener_, SOMAXCONN);
    getsockname(listener_, (sockaddr*)&where, &length);
    port_ = ntohs(where.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~PlainServer() {
    closesocket(listener_);  // accept() returns
    thread_.join();
  }
  uint16_t port() const { return port_; }

 private:
  void Serve() {
    for (;;) {
      const SOCKET client = accept(listener_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      std::string request;
      char chunk[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        request.append(chunk, got);
      }
      send(client, answer_.data(), (int)answer_.size(), 0);
      shutdown(client, SD_SEND);
      while (recv(client, chunk, sizeof chunk, 0) > 0) {
      }
      closesocket(client);
    }
  }
  SOCKET listener_;
  uint16_t port_ = 0;
  std::string answer_;
  std::thread thread_;
};

// The size of the panel's page as the module sends it: the body of one GET /.
size_t PageSize(const std::string& request) {
  const SOCKET client = Connect(httpPort);
  if (client == INVALID_SOCKET) return 0;
  std::string answer;
  send(client, request.data(), (int)request.size(), 0);
  char chunk[4096];
  for (int got; (got = recv(client, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, got);
  closesocket(client);
  const size_t head = answer.find("\r\n\r\n");
  return head == std::string::npos ? 0 : answer.size() - head - 4;
}

std::string Folder() {
  char temp[MAX_PATH], exe[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const std::string folder = std::string(temp) + "klcx-net-bench-" +
                             std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  CreateDirectoryA((folder + "\\bin").c_str(), nullptr);
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string module(exe);
  module = module.substr(0, module.find_last_of("\\/") + 1) + "KoltNET_AP.dll";
  CopyFileA(module.c_str(), (folder + "\\bin\\KoltNET_AP.dll").c_str(), FALSE);
  return folder;
}

std::vector<BenchFigure> Run() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const std::string folder = Folder() + "\\";
  core::instance = GetModuleHandleA(nullptr);
  core::logText = QuietLog;
  core::logFormat = QuietFormat;
  core::JoinInto(core::coreFolder, sizeof core::coreFolder, folder.c_str(), "");
  core::JoinInto(core::configBase, sizeof core::configBase, folder.c_str(), "KoltCore");
  tcpPort = (uint16_t)(kPortBase + GetCurrentProcessId() % 1000 * 2);
  httpPort = (uint16_t)(tcpPort + 1);
  ApiConfigWriteInt("Net", "StartTCP", 1, core::configBase, kSettingsFlags);
  ApiConfigWriteInt("Net", "Port", tcpPort, core::configBase, kSettingsFlags);
  ApiConfigWriteInt("Net", "StartHTTP", 1, core::configBase, kSettingsFlags);
  ApiConfigWriteInt("Net", "HttpPort", httpPort, core::configBase, kSettingsFlags);
  ApiConfigWriteString("Net", "AccessKey", kKey, core::configBase, kSettingsFlags);
  std::vector<BenchFigure> figures;
  const int32_t started = core::StartNetwork(0);
  if (started != 0 || !core::StartPanel()) {
    return NotRun("network", "the network module did not start from " + folder + ": " +
                                 std::to_string(started));
  }
  core::CreateInterfaceWindow(0, 0, "Bench", "Pick one\0First\0Second\0", 0, TakePick,
                              KLCX_WINDOW_SHOW_AT_CREATION);

  Load quiet;
  RunLoad(quiet, kQuietSeconds, 0, [] { return true; });
  const double quietRate = quiet.frames / kQuietSeconds;
  figures.push_back({"network: frames without load", quietRate, "frames/s", "62.5 at 16 ms",
                     Shortfall("frames run", quiet.frames, 1)});

  const std::string keyless = "GET / HTTP/1.1\r\nHost: flood.example\r\n\r\n";
  Load httpFlood;
  RunLoad(httpFlood, kFloodSeconds, kFloodClients,
          [&] { return Exchange(keyless, "HTTP/1.1 403"); });
  figures.push_back({"network: frames during a keyless HTTP flood",
                     100.0 * httpFlood.frames / kFloodSeconds / quietRate, "%",
                     "goal >= 95; " + std::to_string(httpFlood.done.load()) + " refused",
                     Shortfall("flood requests refused", httpFlood.done.load(), 1)});
  Load tcpFlood;
  RunLoad(tcpFlood, kFloodSeconds, 1, TcpFlood);
  figures.push_back({"network: frames during a TCP line flood",
                     100.0 * tcpFlood.frames / kFloodSeconds / quietRate, "%", "goal >= 95",
                     Shortfall("flood lines answered", tcpFlood.done.load(), 1)});

  const std::string get = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string pick = std::string("POST /pick HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Panel-Key: ") +
                           kKey + "\r\nContent-Length: 1\r\n\r\n1";
  for (const auto& [name, request, expected] :
       {std::tuple{"GET /", get, "HTTP/1.1 200"}, std::tuple{"a keyed pick", pick, "HTTP/1.1 204"}})
    for (int clients : {1, 4, 8}) {
      Load load;
      RunLoad(load, kRateSeconds, clients, [&] { return Exchange(request, expected); });
      figures.push_back({std::string("network: ") + name + ", " + std::to_string(clients) +
                             (clients == 1 ? " client" : " clients"),
                         load.done / kRateSeconds, "requests/s",
                         std::to_string(load.failed.load()) + " failed",
                         Shortfall("requests answered", load.done.load(), 1)});
    }

  // The burst runs on a client thread while this thread makes frames, as the others do.
  Burst burst;
  Load burstLoad;
  std::atomic<bool> burstDone{false};
  RunLoad(burstLoad, 0.05, 1, [&] {
    if (!burstDone.exchange(true)) burst = RunBurst(get);
    return true;
  });
  const std::string burstNote = std::to_string(kBurstConnections) + " connections at once";
  figures.push_back(
      {"network: burst, answered 200", (double)burst.answered, "connections", burstNote});
  figures.push_back(
      {"network: burst, refused (503 or closed)", (double)burst.refused, "connections", burstNote});
  figures.push_back(
      {"network: burst, timed out (10 s)", (double)burst.timedOut, "connections", burstNote});

  // GET / of the module beside a plain server of the same answer size, 4 clients each.
  constexpr int kRateClients = 4;
  PlainServer plain(PageSize(get));
  const uint16_t modulePort = httpPort;
  double rates[2] = {0, 0};
  for (int which = 0; which < 2; ++which) {
    httpPort = which == 0 ? modulePort : plain.port();
    Load load;
    RunLoad(load, kRateSeconds, kRateClients, [&] { return Exchange(get, "HTTP/1.1 200"); });
    rates[which] = load.done / kRateSeconds;
  }
  httpPort = modulePort;
  figures.push_back({"network: GET / of a plain Winsock server, 4 clients", rates[1], "requests/s",
                     "the same machine and run"});
  figures.push_back({"network: GET / of the module against the plain server",
                     rates[1] > 0 ? 100.0 * rates[0] / rates[1] : 0, "%",
                     std::to_string((int)rates[0]) + " requests/s; goal: near the plain server"});
  Deinit();
  WSACleanup();
  return figures;
}

const BenchRegistration registered("Network under load", Run);

}  // namespace
