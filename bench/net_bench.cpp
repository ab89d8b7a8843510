// The message window: posting a status change to a full client list, and a WNDSTATUSGET round
// trip, both in this process (a client in another process adds the system's switch cost).
#include <windows.h>

#include "bench.h"
#include "client_messages.h"
#include "core_values.h"
#include "core_window.h"
#include "network_module.h"

namespace {

constexpr int kRounds = 2000;

// Counts only registered messages reaching Quiet; reset just before the timed posts so the hello
// round does not count.
uint32_t delivered = 0;  // registered messages the clients received

LRESULT CALLBACK Quiet(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Registered window messages take values from 0xC000 up, so everything below goes to the default
  // procedure and only registered messages count as deliveries.
  if (message < 0xC000) return DefWindowProcA(window, message, wParam, lParam);
  ++delivered;
  return 0;
}

std::vector<BenchFigure> Run() {
  core::instance = GetModuleHandleA(nullptr);
  core::CreateCoreWindow();
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = Quiet;
  windowClass.hInstance = core::instance;
  windowClass.lpszClassName = "KoltBenchClient";
  RegisterClassA(&windowClass);
  const UINT hello = RegisterWindowMessageA(KLCX_MSG_HELLO);
  const UINT statusGet = RegisterWindowMessageA(KLCX_MSG_WNDSTATUSGET);
  HWND clients[core::kMaxClients];
  for (HWND& client : clients) {
    client = CreateWindowExA(0, "KoltBenchClient", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                             core::instance, nullptr);
    // The hello message carries the client's handle in wParam, so the core window adds it to its
    // client list; this fills all kMaxClients places.
    SendMessageA(core::CoreWindow(), hello, (WPARAM)client, 0);
  }
  MSG message;
  delivered = 0;
  auto start = BenchClock::now();
  for (int round = 0; round < kRounds; ++round) {
    // The clients live on this thread, so the queue is drained each round to deliver the posts
    // before the next one.
    core::PostToClients(core::kMsgWindowStatus, round);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  const double postUs = SecondsSince(start) * 1e6 / kRounds;
  // Expects one delivery per client per round: kRounds times kMaxClients.
  const std::string postsMissing = Shortfall("statuses delivered to the clients", delivered,
                                             (double)kRounds * core::kMaxClients);
  start = BenchClock::now();
  for (int round = 0; round < kRounds; ++round)
    SendMessageA(core::CoreWindow(), statusGet, (WPARAM)clients[0], 0);
  const double roundTripUs = SecondsSince(start) * 1e6 / kRounds;
  for (HWND client : clients) DestroyWindow(client);
  core::StopNetwork();
  return {{"status change posted to 64 clients and delivered", postUs, "us",
           "a 60 Hz frame: 16667 us", postsMissing},
          {"WNDSTATUSGET round trip, same thread", roundTripUs, "us", "a 60 Hz frame: 16667 us"}};
}

const BenchRegistration registered("Message window", Run);

}  // namespace
