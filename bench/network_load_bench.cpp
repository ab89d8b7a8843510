// The network module under load, over loopback only: the simulator thread's frame rate (a
// 16 ms frame loop that dispatches its messages between frames, as the simulator does) while
// keyless HTTP clients or a TCP peer flood the module, as a share of the rate without load;
// and requests per second for GET / and a keyed pick at 1, 4 and 8 clients. Every load runs
// for a fixed time and stops by itself.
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
  Deinit();
  WSACleanup();
  return figures;
}

const BenchRegistration registered("Network under load", Run);

}  // namespace
