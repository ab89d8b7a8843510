#include "heavy_scene.h"

#include <ws2tcpip.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>

#include "api_dll.h"
#include "g3d_control.h"
#include "key_press.h"
#include "qtz_assembler.h"
#include "sim1_control.h"
#include "sim_control.h"
#include "window_control.h"

namespace {

// Positions are fixed point with 32 fraction bits, so 5 m is 5 << 32.
constexpr int64_t kMetre = 1LL << 32;
// CycleKeyDue fires on the last frame of each group of this many.
constexpr uint32_t kFramesPerSecond = 60;
// The core's default cycle key: Shift+Ctrl+W.
constexpr UINT kCycleKey = 'W';
// The text programs wait 3 x 6 ticks, one second of the simulator's 1/18 s ticks; the stand-in
// answers one tick a frame, so in the scene the texts change every 18 frames.
constexpr int kTextWait = 3;
constexpr int kLoopWait = 1;
constexpr size_t kReadChunk = 4096;
constexpr char kSceneModuleFile[] = "heavy_scene_module.dll";
// Tries at a second free port that differs from the first.
constexpr int kPortTries = 4;

// Package 3 gives "heavy_03", the name of its folder, image, package file and module copy.
std::string PackageName(int package) {
  char name[16];
  snprintf(name, sizeof name, "heavy_%02d", package);
  return name;
}

// The package's script: its start program has the module take its share, then starts the
// package's 20 scheduled programs, which wait in loops; for the window packages the first one
// changes the window's text every WAIT of kTextWait. One menu item in the core's submenu.
std::string PackageSource(int package, uint32_t scale) {
  const std::string name = PackageName(package);
  // Scale multiplies the programs per package: scale 2 doubles the scheduled loops.
  const uint32_t programs = HEAVY_PROGRAMS_PER_PACKAGE * scale;
  std::ostringstream s;
  s << ".start start\n.menus menus\n.modules modules\n.folder folder\n"
    << "    .word 0\nstart:\n    MOD_CALL scene, 0, 0, result, folder\n";
  for (uint32_t p = 0; p < programs; ++p) s << "    START p" << p << "\n";
  s << "    END\n";
  for (uint32_t p = 0; p < programs; ++p) {
    s << "p" << p << ":\n";
    // Only program 0 of packages below HEAVY_WINDOWS calls function 1 in its loop; every other
    // program just waits and jumps back.
    if (p == 0 && package < HEAVY_WINDOWS) {
      s << "    WAIT " << kTextWait << "\n    MOD_CALL scene, 1, 0, result, folder\n";
    } else {
      s << "    WAIT " << kLoopWait << "\n";
    }
    s << "    JUMP p" << p << "\n";
  }
  // The menu item's handler, chosen, makes the same function 1 call once.
  s << "chosen:\n    MOD_CALL scene, 1, 0, result, folder\n    END\n"
    << "result: .word 0\nfolder: .word 0\n"
    << "caption: .string \"Heavy package " << package << "\"\n"
    << "menus:\n    .menu caption, 2, chosen, 0, 0\n    .menu 0, 0, 0, 0, 0\n"
    << "modules:\nscene: .module 0, scene_path, 0\n    .module 0, 0, 0\n"
    << "scene_path: .string \"$" << name << ".dll\"\n";
  return s.str();
}

// False when the file can't be opened or written.
bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  return (bool)file;
}

// The first of the candidates that exists, or "".
std::string FirstExisting(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates)
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  return "";
}

// A port that is free now on loopback; 0 when none can be had.
uint16_t FreePort() {
  // Binding to port 0 lets the system choose one, which is read back. The socket is closed before
  // returning, so the port is only known to be free at that moment.
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in where = {};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof where;
  uint16_t port = 0;
  if (bind(probe, (sockaddr*)&where, sizeof where) == 0 &&
      getsockname(probe, (sockaddr*)&where, &length) == 0)
    port = ntohs(where.sin_port);
  closesocket(probe);
  return port;
}

// The folder must end in a backslash. Files and subfolders go depth first, then the folder itself,
// and each failure is ignored. A missing folder does nothing.
void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(folder + name + "\\");
      } else {
        DeleteFileA((folder + name).c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

bool HeavyScene::Prepare(const std::string& sourceFolder, const std::string& programFolder,
                         std::string& error) {
  WSADATA data;
  // Recorded first, so Stop calls WSACleanup even when a later step of Prepare fails.
  winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  if (!winsock_) {
    error = "cannot start winsock";
    return false;
  }
  if (scale_ < 1 || scale_ > HEAVY_MAX_SCALE) {
    error = "no such scale of the scene";
    return false;
  }
  SetEnvironmentVariableA(HEAVY_SCALE_VARIABLE, std::to_string(scale_).c_str());
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  // The process id keeps concurrent runs apart. RemoveTree clears whatever an earlier run with the
  // same id left there.
  coreFolder_ = std::string(temp) + "klcx-heavy-" + std::to_string(GetCurrentProcessId()) + "\\";
  RemoveTree(coreFolder_);
  if (!CreateDirectoryA(coreFolder_.c_str(), nullptr)) {
    error = "cannot create " + coreFolder_;
    return false;
  }
  return WriteFiles(sourceFolder, programFolder, error);
}

bool HeavyScene::WriteFiles(const std::string& sourceFolder, const std::string& programFolder,
                            std::string& error) {
  // target is relative to the core folder. An optional file that is found nowhere is skipped, not
  // an error.
  struct Needed {
    const char* name;
    std::string target;
    bool optional;
  };
  const Needed needed[] = {
      {"KLCX_AP.dll", "KLCX_AP.dll", false},
      {"KoltMB.dll", "KoltMB.dll", true},
      {"KoltPrxX_AP.dll", "bin\\KoltPrxX_AP.dll", false},
      {"KoltNET_AP.dll", "bin\\KoltNET_AP.dll", false},
  };
  CreateDirectoryA((coreFolder_ + "bin").c_str(), nullptr);
  CreateDirectoryA((coreFolder_ + "Q_AP").c_str(), nullptr);
  for (const Needed& file : needed) {
    // The first of the source folder, its bin subfolder and the program folder that has the file
    // wins.
    const std::string from = FirstExisting(
        {sourceFolder + file.name, sourceFolder + "bin\\" + file.name, programFolder + file.name});
    if (from.empty() && file.optional) continue;
    if (from.empty() || !CopyFileA(from.c_str(), (coreFolder_ + file.target).c_str(), FALSE)) {
      error = std::string("cannot find or copy ") + file.name + " from " + sourceFolder;
      return false;
    }
  }
  const std::string module = FirstExisting({programFolder + kSceneModuleFile});
  if (module.empty()) {
    error = std::string("cannot find ") + kSceneModuleFile + " in " + programFolder;
    return false;
  }
  for (int package = 0; package < HEAVY_PACKAGES; ++package) {
    const std::string name = PackageName(package);
    const std::string folder = coreFolder_ + name + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::istringstream source(PackageSource(package, scale_));
    std::string image;
    if (!AssembleQtz(name + ".qtz", source, image, error)) return false;
    // The package file's one line, "heavy_NN\\heavy_NN.QTZ", is relative to the core folder, the
    // form TraceNames resolves.
    if (!WriteFile(folder + name + ".QTZ", image) ||
        !WriteFile(coreFolder_ + "Q_AP\\" + name + ".q_ap", name + "\\" + name + ".QTZ\r\n") ||
        !CopyFileA(module.c_str(), (folder + name + ".dll").c_str(), FALSE)) {
      error = "cannot write package " + name + " in " + coreFolder_;
      return false;
    }
  }
  tcpPort_ = FreePort();
  httpPort_ = FreePort();
  // FreePort can hand out the same port twice, so the second is drawn again up to kPortTries - 1
  // more times.
  for (int tries = 1; tries < kPortTries && httpPort_ == tcpPort_; ++tries) httpPort_ = FreePort();
  if (!tcpPort_ || !httpPort_ || httpPort_ == tcpPort_) {
    error = "no two free loopback ports";
    return false;
  }
  std::ostringstream settings;
  // TCP peers connect to Port and panel streams to HttpPort.
  settings << "[Net]\r\nStartTCP=1\r\nPort=" << tcpPort_
           << "\r\nStartHTTP=1\r\nHttpPort=" << httpPort_ << "\r\n";
  if (!WriteFile(coreFolder_ + "KoltCore.CFG", settings.str())) {
    error = "cannot write " + coreFolder_ + "KoltCore.CFG";
    return false;
  }
  return true;
}

void HeavyScene::Start(HWND mainWindow) {
  mainWindow_ = mainWindow;
  G3dCtl_SetAnchor(0, 0, 0, 0.0f);
  // Objects are drawn in both passes of a frame whose view has a draw context.
  SimCtl_SetDrawContext(1);
  const uint16_t secondPass = 1;
  // Puts 1 in the state record at kStateSecondDrawPass.
  memcpy(SimCtl_StateRecord() + kStateSecondDrawPass, &secondPass, sizeof secondPass);
  Sim1Ctl_NewAircraft("Heavy scene aircraft");
  Sim1Ctl_SetReady(1);
  MoveViewpoint(0);
}

void HeavyScene::MoveViewpoint(uint32_t frame) {
  G3dCtl_Reset();  // the stand-in's record of last frame's draws; keeps its storage
  // Out and back along 100 m, a metre a frame: every sound's volume changes every frame.
  const uint32_t step = frame % (2 * HEAVY_VIEW_TRAVEL_M);
  const int64_t metres = HEAVY_VIEW_START_LAT_M +
                         (step < HEAVY_VIEW_TRAVEL_M ? step : 2 * HEAVY_VIEW_TRAVEL_M - step);
  const int64_t north = metres * kMetre;
  memcpy(SimCtl_StateRecord() + kStateViewpointPosition, &north, sizeof north);
}

uint32_t HeavyScene::CallAircraftMethod(uint32_t frame) {
  return Sim1Ctl_CallMethod((double)frame);
}

bool HeavyScene::CycleKeyDue(uint32_t frame) const {
  // True at frames 59, 119, 179 and so on.
  return frame % kFramesPerSecond == kFramesPerSecond - 1;
}

void HeavyScene::PressCycleKey() {
  if (mainWindow_) SendKeyPress(mainWindow_, kCycleKey, true, true);
}

void HeavyScene::ConnectPeers() {
  peersStarted_ = true;
  const std::string events = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // The first HEAVY_TCP_PEERS are TCP peers that greet with "HELLO 2\n". The rest are HTTP clients
  // asking for /events.
  for (int i = 0; i < HEAVY_TCP_PEERS + HEAVY_PANEL_STREAMS; ++i) {
    const bool panel = i >= HEAVY_TCP_PEERS;
    Peer peer;
    peer.socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // A socket that can't be made is left out, so peers_ may hold fewer than asked.
    if (peer.socket == INVALID_SOCKET) continue;
    u_long nonBlocking = 1;
    ioctlsocket(peer.socket, FIONBIO, &nonBlocking);
    sockaddr_in where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(panel ? httpPort_ : tcpPort_);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connect is non-blocking and its result is not checked. A failure shows later as a failed
    // send or recv.
    connect(peer.socket, (sockaddr*)&where, sizeof where);
    peer.greeting = panel ? events : "HELLO 2\n";
    peers_.push_back(peer);
  }
}

void HeavyScene::ServicePeers() {
  if (!winsock_) return;
  if (!peersStarted_) ConnectPeers();
  char chunk[kReadChunk];
  for (Peer& peer : peers_) {
    if (peer.closed) continue;
    if (!peer.greeted) {
      const int sent = send(peer.socket, peer.greeting.data(), (int)peer.greeting.size(), 0);
      // Only a send that takes the whole greeting marks the peer greeted. Until then it is retried
      // on the next call and nothing is read.
      if (sent == (int)peer.greeting.size()) peer.greeted = true;
      continue;
    }
    for (;;) {
      // Drains all that is waiting and counts it without keeping it. A return of 0 means the peer
      // closed, WSAEWOULDBLOCK means nothing more for now, and any other error closes the peer.
      const int got = recv(peer.socket, chunk, sizeof chunk, 0);
      if (got > 0) {
        peer.received += (uint64_t)got;
        continue;
      }
      if (got == 0 || WSAGetLastError() != WSAEWOULDBLOCK) peer.closed = true;
      break;
    }
  }
}

uint32_t HeavyScene::PeersConnected() const {
  uint32_t live = 0;
  // A peer counts only when greeted, still open and has received at least one byte.
  for (const Peer& peer : peers_) live += peer.greeted && !peer.closed && peer.received > 0;
  return live;
}

uint64_t HeavyScene::BytesReceived() const {
  uint64_t bytes = 0;
  for (const Peer& peer : peers_) bytes += peer.received;
  return bytes;
}

std::string HeavyScene::Summary() const {
  std::ostringstream s;
  s << WindowCtl_Count() << " text windows, " << G3dCtl_DrawCount() << " draws in the last frame, "
    << PeersConnected() << " of " << peers_.size() << " peers reading (" << BytesReceived()
    << " bytes), " << Sim1Ctl_MethodCalls() << " aircraft method calls";
  return s.str();
}

void HeavyScene::Stop() {
  for (Peer& peer : peers_)
    if (peer.socket != INVALID_SOCKET) closesocket(peer.socket);
  peers_.clear();
  peersStarted_ = false;
  // After Stop the folder, ports' sockets and winsock are gone, so the next run starts with
  // Prepare again.
  if (winsock_) WSACleanup();
  winsock_ = false;
  if (!coreFolder_.empty()) RemoveTree(coreFolder_);
  coreFolder_.clear();
}
