// The heavy scene: a reproducible add-on load for the simulator stand-in, the same in simhost
// (--scene heavy, to watch it) and in the bench (to measure it). It lays out a core folder in
// a temporary folder: the core and its two shipped modules, 50 packages (each a script image
// with a menu item and a module table naming its own copy of the scene module) and the
// network settings; then it drives what the simulator and the pilot's devices would do each
// frame: the viewpoint moving, the aircraft's method called, the cycle key once a second, 8
// TCP peers and 8 panel streams reading along. The shape is in heavy_scene_shape.h.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "heavy_scene_shape.h"

class HeavyScene {
 public:
  HeavyScene() = default;
  ~HeavyScene() { Stop(); }
  HeavyScene(const HeavyScene&) = delete;
  HeavyScene& operator=(const HeavyScene&) = delete;

  // The scene at scale times its counts of programs, objects and sounds (1 to
  // HEAVY_MAX_SCALE); call before Prepare.
  void SetScale(uint32_t scale) { scale_ = scale; }

  // Lays the core folder out. The core and its shipped modules are copied from sourceFolder
  // (a core folder, modules in bin\) or from programFolder (the build's flat output folder),
  // the scene module from programFolder. False with a reason in error.
  bool Prepare(const std::string& sourceFolder, const std::string& programFolder,
               std::string& error);
  // The folder to pass to the core as its own; ends with a backslash.
  const std::string& coreFolder() const { return coreFolder_; }

  // After Init, before the first frame: the user aircraft, the viewpoint, the sounds' anchor.
  void Start(HWND mainWindow);
  // What happens around one frame, in this order. The bench times each part.
  void MoveViewpoint(uint32_t frame);
  uint32_t CallAircraftMethod(uint32_t frame);
  bool CycleKeyDue(uint32_t frame) const;
  void PressCycleKey();
  // Connects the peers once the network module listens, and reads what they were sent.
  void ServicePeers();
  // Closes the peers; removes the folder (call after the core is unloaded).
  void Stop();

  // What the scene got: text windows, draws in the last frame, peers reading and the bytes
  // they read, aircraft method calls.
  std::string Summary() const;

 private:
  struct Peer {
    SOCKET socket = INVALID_SOCKET;
    std::string greeting;  // sent once the connection stands
    bool greeted = false;
    bool closed = false;
    uint64_t received = 0;
  };
  bool WriteFiles(const std::string& sourceFolder, const std::string& programFolder,
                  std::string& error);
  void ConnectPeers();
  uint32_t PeersConnected() const;
  uint64_t BytesReceived() const;

  std::string coreFolder_;
  HWND mainWindow_ = nullptr;
  uint16_t tcpPort_ = 0;
  uint16_t httpPort_ = 0;
  std::vector<Peer> peers_;
  bool winsock_ = false;
  bool peersStarted_ = false;
  uint32_t scale_ = 1;
};

// Milliseconds of simulated time a scene frame lasts (a 60 Hz frame).
constexpr uint32_t kHeavySceneFrameMs = 16;
