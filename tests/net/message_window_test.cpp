// The core's message window driven by client windows: in this process, from a second process,
// and over TCP through the network module.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "api_dll.h"
#include "client_messages.h"
#include "interface_windows.h"
#include "core_window.h"
#include "linked_core_fixture.h"
#include "message_pump.h"
#include "network_module.h"
#include "tcp_peer.h"
#include "temp_folder.h"
#include "window_content.h"
#include "window_control.h"

namespace {

constexpr int kPollRounds = 1000;  // a hang guard for waits on the other side, 10 ms each

std::vector<std::string> received;  // messages of in-process clients, "<name>:<wParam>"
std::vector<int32_t> picks;         // picks the sample interface window accepted

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 0xC000) {
    char name[16];
    GetWindowTextA(window, name, sizeof name);
    received.push_back(std::string(name) + ":" + std::to_string((int)(intptr_t)wParam));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int32_t __stdcall AcceptPick(InterfaceWindowHandle, int32_t code, KlcxWord) {
  if (code >= 0) picks.push_back(code);
  return 0;
}

class MessageWindow : public LinkedCoreFixture {
 public:
  void InstallModule() {
    ASSERT_NO_FATAL_FAILURE(Install("KoltNET_AP.dll", "bin\\KoltNET_AP.dll"));
  }

 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    received.clear();
    picks.clear();
    UseCoreFolder();
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hInstance = core::instance;
    windowClass.lpszClassName = "KoltRecordingClient";
    RegisterClassA(&windowClass);
    for (UINT& number : messages) number = 0;
    const char* names[] = {"KLCUsrMsgHELLO", "KLCUsrMsgBYE", "KLCUsrMsgWNDSTATUSGET",
                           "KLCUsrMsgWNDSTATUS", "KLCUsrMsgWNDSEL"};
    for (int i = 0; i < 5; ++i) messages[i] = RegisterWindowMessageA(names[i]);
  }
  // Deinit stops the network module and the message window, whose clients hear BYE.
  void TearDown() override {
    LinkedCoreFixture::TearDown();
    for (HWND window : clients) DestroyWindow(window);
    for (HWND window : probes) DestroyWindow(window);
    Pump();
  }

  HWND Client(const char* name) {
    const HWND window = CreateWindowExA(0, "KoltRecordingClient", name, 0, 0, 0, 0, 0, nullptr,
                                        nullptr, core::instance, nullptr);
    clients.push_back(window);
    return window;
  }
  LRESULT Send(core::ClientMessage message, WPARAM wParam) {
    return SendMessageA(core::CoreWindow(), messages[message], wParam, 0);
  }
  // The core's clients, counted as a client sees them: fresh windows say HELLO until the core
  // refuses one for a full list, then BYE again.
  uint32_t ClientCount() {
    if (!core::CoreWindow()) return 0;  // the list goes with the window
    while (probes.size() < core::kMaxClients)
      probes.push_back(CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       core::instance, nullptr));
    uint32_t taken = 0;
    while (taken < core::kMaxClients && Send(core::kMsgHello, (WPARAM)probes[taken]) == 1) ++taken;
    for (uint32_t i = 0; i < taken; ++i) Send(core::kMsgBye, (WPARAM)probes[i]);
    return core::kMaxClients - taken;
  }
  static InterfaceWindowHandle SampleWindow() {
    return core::CreateInterfaceWindow(0, 0, "Sample", "Pick one\0First\0Second\0", 0, AcceptPick,
                                       KLCX_WINDOW_SHOW_AT_CREATION);
  }

  // Runs the client program with its steps, answering its messages until it ends; whenReady
  // runs once the core has count clients.
  std::string RunClient(const std::string& steps, uint32_t count = 0,
                        void (*whenReady)() = nullptr) {
    char window[32];
    snprintf(window, sizeof window, "%llx ", (unsigned long long)(uintptr_t)core::CoreWindow());
    return RunProgram("window_client.exe", window + steps, count, whenReady);
  }
  std::string RunProgram(const std::string& program, const std::string& arguments,
                         uint32_t count = 0, void (*whenReady)() = nullptr) {
    const std::string output = folder.path() + "client.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = file;
    PROCESS_INFORMATION process = {};
    std::string command = "\"" + ProgramFolder() + program + "\" " + arguments;
    EXPECT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process));
    CloseHandle(file);
    for (int round = 0; round < kPollRounds * 3; ++round) {
      if (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 10, QS_ALLINPUT) == WAIT_OBJECT_0)
        break;
      Pump();
      if (whenReady && ClientCount() == count) {
        whenReady();
        whenReady = nullptr;
      }
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return folder.Read("client.txt");
  }

  UINT messages[5];
  std::vector<HWND> clients;
  std::vector<HWND> probes;  // windows that ClientCount lends to HELLO
};

TEST_F(MessageWindow, CreatedWithTheNetworkModuleOnly) {
  EXPECT_EQ(core::StartNetwork(0), core::kNetworkModuleMissing);
  EXPECT_EQ(core::CoreWindow(), nullptr);
  ModuleDescriptor* descriptor = nullptr;
  EXPECT_EQ(core::GetNetworkModule(&descriptor), -1);

  InstallModule();
  EXPECT_EQ(core::StartNetwork(0), 0);
  const HWND window = core::CoreWindow();
  ASSERT_NE(window, nullptr);
  char name[32];
  GetClassNameA(window, name, sizeof name);
  EXPECT_STREQ(name, "KoltCoreFSClass");
  GetWindowTextA(window, name, sizeof name);
  EXPECT_STREQ(name, "KoltCoreFS");
  EXPECT_EQ((DWORD)GetWindowLongA(window, GWL_STYLE) & ~WS_CLIPSIBLINGS, 0x88C00000u)
      << "Windows adds the sibling clipping itself";
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(ClientCount(), 1u) << "the module attached as a client";
  EXPECT_EQ(core::StartNetwork(0), 0);
  EXPECT_EQ(ClientCount(), 1u) << "attached once";
}

TEST_F(MessageWindow, SecondProcessDrivesTheInterfaceWindows) {
  InstallModule();
  ASSERT_EQ(core::StartNetwork(0), 0);
  EXPECT_EQ(RunClient("hello statusget bye"), "hello 1\nstatus -2\nstatusget 1\nbye 1\n");

  SampleWindow();
  EXPECT_EQ(RunClient("hello hello statusget sel:11 sel:0 pump byeother bye"),
            "hello 1\nhello 1\nstatus 2\nstatusget 1\nsel 0\nsel 1\npicked 0\nbye 1\nbye 1\n")
      << "WNDSEL answers whether the pick was taken";
  EXPECT_EQ(picks, std::vector<int32_t>{0}) << "WNDSEL 11 did nothing";
  EXPECT_EQ(ClientCount(), 1u) << "only the module is left";

  EXPECT_EQ(RunClient("sel:10 hello waitbye", 2, [] { core::StopNetwork(); }),
            "sel 1\nhello 1\nbye from core window\n");
  EXPECT_FALSE(core::IsInterfaceWindowVisible(nullptr));
}

TEST_F(MessageWindow, CopyDataChecksTheRecordBeforeTheModuleReadsIt) {
  SampleWindow();
  ASSERT_EQ(core::CreateCoreWindow(), 0);  // a window without a module
  COPYDATASTRUCT pick = {0x746C6F4B, 6, (void*)"PICK 1"};
  EXPECT_EQ(SendMessageA(core::CoreWindow(), WM_COPYDATA, 0, (LPARAM)&pick), 0);
  EXPECT_EQ(SendMessageA(core::CoreWindow(), WM_COPYDATA, 0, 0), 0) << "no record";
  core::StopNetwork();

  InstallModule();
  ASSERT_EQ(core::StartNetwork(0), 0);
  EXPECT_EQ(RunClient("copy:1234:PICK_1 copy:746C6F4B:PICK_1:4 copy:746C6F4B:x:5000 "
                      "copy:746C6F4B:PICK_2"),
            "copy 0\ncopy 0\ncopy 0\ncopy 1\n");
  EXPECT_EQ(picks, std::vector<int32_t>{1}) << "only the tagged, whole command picked";
  COPYDATASTRUCT lying = {0x746C6F4B, 100, nullptr};
  EXPECT_EQ(SendMessageA(core::CoreWindow(), WM_COPYDATA, 0, (LPARAM)&lying), 0);
  EXPECT_EQ(SendMessageA(core::CoreWindow(), WM_COPYDATA, 0, (LPARAM)&pick), 1);
  EXPECT_EQ(picks, (std::vector<int32_t>{1, 0}));
}

TEST_F(MessageWindow, ClientsHearPostsInOrderUpToTheCap) {
  ASSERT_EQ(core::CreateCoreWindow(), 0);
  const HWND first = Client("A"), second = Client("B");
  EXPECT_EQ(Send(core::kMsgHello, (WPARAM)second), 1);
  EXPECT_EQ(Send(core::kMsgHello, (WPARAM)first), 1);
  EXPECT_EQ(Send(core::kMsgHello, (WPARAM)second), 1);
  core::PostToClients(core::kMsgWindowStatus, 5);
  Pump();
  EXPECT_EQ(received, (std::vector<std::string>{"B:5", "A:5"}));

  DestroyWindow(second);
  core::PostToClients(core::kMsgWindowSelect, 1);
  EXPECT_EQ(ClientCount(), 1u) << "a client whose window is gone is dropped";

  for (uint32_t more = 1; more < core::kMaxClients; ++more)
    EXPECT_EQ(Send(core::kMsgHello, (WPARAM)Client("more")), 1);
  EXPECT_EQ(Send(core::kMsgHello, (WPARAM)Client("one too many")), -1);
  EXPECT_EQ(ClientCount(), core::kMaxClients);
  for (HWND client : clients)
    if (client != first) Send(core::kMsgBye, (WPARAM)client);
  EXPECT_EQ(ClientCount(), 1u);
}

// Content records follow the window on screen: a text change in a hidden window sends nothing.
TEST_F(MessageWindow, ContentGoesOutWhenTheShownWindowChanges) {
  ASSERT_EQ(core::CreateCoreWindow(), 0);
  const HWND client = Client("C");
  ASSERT_EQ(Send(core::kMsgHello, (WPARAM)client), 1);
  ASSERT_EQ(core::FollowContent(client), 1);
  const auto create = [](const char* title) {
    return core::CreateInterfaceWindow(0, 0, title, nullptr, 0, nullptr, 0);
  };
  const auto updatePending = [] {
    MSG message;
    return PeekMessageA(&message, core::CoreWindow(), core::kContentUpdateMessage,
                        core::kContentUpdateMessage, PM_NOREMOVE) != 0;
  };
  const InterfaceWindowHandle first = create("First");
  const InterfaceWindowHandle second = create("Second");
  core::ShowInterfaceWindow(first, 0);
  Pump();

  core::SetInterfaceWindowTextEx(second, "Second, hidden", nullptr, 0, 0);
  EXPECT_FALSE(updatePending()) << "a window not shown changed";
  core::SetInterfaceWindowTextEx(first, "First, shown", nullptr, 0, 0);
  EXPECT_TRUE(updatePending());
  Pump();
}

HWND leaver = nullptr;  // the follower that says BYE when the next record reaches it

LRESULT CALLBACK FollowerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COPYDATA) return DefWindowProcA(window, message, wParam, lParam);
  char name[16];
  GetWindowTextA(window, name, sizeof name);
  received.push_back(name);
  if (window == leaver) {
    leaver = nullptr;
    SendMessageA(core::CoreWindow(), RegisterWindowMessageA(KLCX_MSG_BYE), (WPARAM)window, 0);
  }
  return 1;
}

// A follower that leaves while the core sends it the update (its BYE is handled inside the
// send) makes no other follower miss the update.
TEST_F(MessageWindow, AFollowerLeavingDuringAnUpdateSkipsNoOther) {
  ASSERT_EQ(core::CreateCoreWindow(), 0);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = FollowerProc;
  windowClass.hInstance = core::instance;
  windowClass.lpszClassName = "KoltFollowerClient";
  RegisterClassA(&windowClass);
  const InterfaceWindowHandle window = core::CreateInterfaceWindow(0, 0, "Followed", nullptr, 0,
                                                                   nullptr,
                                                                   KLCX_WINDOW_SHOW_AT_CREATION);
  std::vector<HWND> followers;
  for (const char* name : {"A", "B", "C"}) {
    followers.push_back(CreateWindowExA(0, "KoltFollowerClient", name, 0, 0, 0, 0, 0, nullptr,
                                        nullptr, core::instance, nullptr));
    clients.push_back(followers.back());
    ASSERT_EQ(core::FollowContent(followers.back()), 1);
  }
  Pump();
  received.clear();
  leaver = followers[0];
  core::SetInterfaceWindowTextEx(window, "Followed, changed", nullptr, 0, 0);
  Pump();
  EXPECT_EQ(received, (std::vector<std::string>{"A", "B", "C"}));
  received.clear();
  core::SetInterfaceWindowTextEx(window, "Followed, again", nullptr, 0, 0);
  Pump();
  EXPECT_EQ(received, (std::vector<std::string>{"B", "C"})) << "A left";
}

// Any process can name any handle: HELLO and WNDSTATUSGET take only a real window, never the
// broadcast handle (a status reply would wait on every top-level window).
TEST_F(MessageWindow, RepliesGoOnlyToARealWindow) {
  ASSERT_EQ(core::CreateCoreWindow(), 0);
  const HWND gone = Client("gone");
  DestroyWindow(gone);
  for (WPARAM target : {(WPARAM)HWND_BROADCAST, (WPARAM)0, (WPARAM)gone, (WPARAM)0x1234}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Send(core::kMsgHello, target), -1);
    EXPECT_EQ(Send(core::kMsgWindowStatusGet, target), -1);
  }
  EXPECT_EQ(ClientCount(), 0u);
  EXPECT_TRUE(received.empty());
  const HWND asking = Client("asking");
  EXPECT_EQ(Send(core::kMsgWindowStatusGet, (WPARAM)asking), 1);
  EXPECT_EQ(received, std::vector<std::string>{"asking:-2"});
}

// Installs the module and writes its "Net" settings with the test port of this offset (0-2).
// Returns the port.
uint16_t ConfigureTcp(MessageWindow& test, uint16_t offset, int32_t startTcp) {
  test.InstallModule();
  const uint16_t port = TestPort(kMessageWindowPortSlots + offset);
  ApiConfigWriteInt("Net", "Port", port, core::configBase, kConfigFlags);
  ApiConfigWriteInt("Net", "StartTCP", startTcp, core::configBase, kConfigFlags);
  return port;
}

// Whether something listens on the port at this address (a refused connect is quick).
bool Listening(const char* address, uint16_t port) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in where = {};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  inet_pton(AF_INET, address, &where.sin_addr);
  const bool reached = connect(probe, (sockaddr*)&where, sizeof where) == 0;
  closesocket(probe);
  WSACleanup();
  return reached;
}

TEST_F(MessageWindow, TcpPeerFollowsStatusAndPicks) {
  const uint16_t port = ConfigureTcp(*this, 0, 0);
  ApiConfigWriteString("Net", "IPAddr", "0.0.0.0", core::configBase, kConfigFlags);
  ASSERT_EQ(core::StartNetwork(0), 0);
  EXPECT_EQ(Peer(port).Line(), "closed") << "StartTCP 0: not listening yet";

  ModuleDescriptor* descriptor = nullptr;
  ASSERT_EQ(core::GetNetworkModule(&descriptor), 0);
  EXPECT_EQ(descriptor, (ModuleDescriptor*)core::netDescriptor);
  EXPECT_TRUE(Listening("127.0.0.2", port)) << "started by a module: at IPAddr too";
  Peer peer(port);
  EXPECT_EQ(peer.Line(), "HELLO KoltNET 1");
  EXPECT_EQ(peer.Line(), "STATUS -2");
  SampleWindow();
  std::string line = peer.Line();
  if (line == "STATUS 0") line = peer.Line();  // shown before its items were counted
  EXPECT_EQ(line, "STATUS 2");
  peer.Send("PICK 2\r\n");
  EXPECT_EQ(peer.Line(), "PICKED 2");
  EXPECT_EQ(picks, std::vector<int32_t>{1});
  peer.Send("STATUS\n");
  EXPECT_EQ(peer.Line(), "STATUS 2");

  struct Case {
    std::string sent, logged;
  };
  const std::string unknown = "KoltNET: unknown command, peer disconnected\r\n";
  // A number beyond an int is out of range, not wrapped round to item 1. A second line of one
  // kind within 10 s is counted, not written ("").
  for (const Case& c :
       {Case{"PICK 11\n", unknown}, Case{"PICK 4294967297\n", ""},
        Case{std::string(100, 'P'), "KoltNET: line too long, peer disconnected\r\n"},
        Case{"PI\x01\n", "KoltNET: binary data, peer disconnected\r\n"}}) {
    HostLogClear();
    Peer rude(port);
    EXPECT_EQ(rude.Line(), "HELLO KoltNET 1");
    rude.Send(c.sent);
    EXPECT_EQ(rude.Line(), "STATUS 2");
    EXPECT_EQ(rude.Line(), "closed") << c.sent;
    // The socket thread's log lines reach the host log through this thread's messages.
    const int rounds = c.logged.empty() ? 20 : kPeerPollRounds;
    for (int round = 0; round < rounds && HostLogLines().empty(); ++round) {
      Pump();
      Sleep(10);
    }
    if (c.logged.empty()) {
      EXPECT_TRUE(HostLogLines().empty()) << HostLogLines().back().text;
      continue;
    }
    ASSERT_FALSE(HostLogLines().empty());
    EXPECT_EQ(HostLogLines().back().text, c.logged);
  }
  EXPECT_EQ(picks, std::vector<int32_t>{1});

  std::vector<std::unique_ptr<Peer>> crowd;  // with the first peer, all eight places taken
  for (int i = 0; i < 7; ++i) {
    crowd.push_back(std::make_unique<Peer>(port));
    EXPECT_EQ(crowd.back()->Line(), "HELLO KoltNET 1");
  }
  Peer ninth(port);
  EXPECT_EQ(ninth.Line(), "ERR busy");
  EXPECT_EQ(ninth.Line(), "closed");
}

// The client listens for two seconds after its commands: on a loaded machine the answer to a
// pick may take longer than its short grace between commands.
TEST_F(MessageWindow, CommandLineClientPicksAndFollows) {
  const uint16_t port = ConfigureTcp(*this, 1, 1);
  ASSERT_EQ(core::StartNetwork(0), 0);
  SampleWindow();
  Pump();
  EXPECT_EQ(RunProgram("koltnet_client.exe",
                       "--port " + std::to_string(port) + " --seconds 2 status pick 1"),
            "HELLO KoltNET 1\nSTATUS 2\nSTATUS 2\nPICKED 1\n");
  EXPECT_EQ(picks, std::vector<int32_t>{0});
}

// A peer that keeps asking and never reads: once the socket and the module's queue hold what
// it has not read, the module drops it with a log line. (A peer's lines are read at a bounded
// rate: each HELLO 2 brings a whole WINDOW block.)
TEST_F(MessageWindow, APeerThatStopsReadingIsDropped) {
  const uint16_t port = ConfigureTcp(*this, 2, 1);
  ASSERT_EQ(core::StartNetwork(0), 0);
  SampleWindow();
  Pump();
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET silent = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  int small = 1024;  // what the peer's side holds unread stays small
  setsockopt(silent, SOL_SOCKET, SO_RCVBUF, (const char*)&small, sizeof small);
  ConnectToLoopback(silent, port);
  std::string batch;
  for (int i = 0; i < 256; ++i) batch += "HELLO 2\n";
  constexpr int kMaxRounds = 1000;  // 10 ms each: a hang guard
  bool dropped = false;
  int rounds = 0;
  for (; rounds < kMaxRounds && !dropped; ++rounds) {
    send(silent, batch.data(), (int)batch.size(), 0);
    Pump();
    Sleep(10);
    for (const LogLine& line : HostLogLines())
      dropped |= line.text == "KoltNET: peer does not read its lines, disconnected\r\n";
  }
  EXPECT_TRUE(dropped) << rounds;
  closesocket(silent);
  WSACleanup();
}

TEST_F(MessageWindow, CommandLineClientPrintsTheWindowInVersionTwo) {
  const uint16_t port = ConfigureTcp(*this, 2, 1);
  ASSERT_EQ(core::StartNetwork(0), 0);
  SampleWindow();
  Pump();
  EXPECT_EQ(RunProgram("koltnet_client.exe",
                       "--port " + std::to_string(port) + " --seconds 1 window"),
            "HELLO KoltNET 1\nSTATUS 2\nHELLO KoltNET 2\nWINDOW 2\nWINDOW SEQ 2\n"
            "WINDOW TITLE Sample\n"
            "WINDOW HEADING Pick one\nWINDOW ITEM 1 First\nWINDOW ITEM 2 Second\nWINDOW END\n");
}

TEST_F(MessageWindow, StartTcpAtStartUpOnTheDefaultPort) {
  InstallModule();
  ApiConfigWriteInt("Net", "StartTCP", 1, core::configBase, kConfigFlags);
  ASSERT_EQ(core::StartNetwork(0), 0);
  Peer peer(core::kDefaultPort);
  EXPECT_EQ(peer.Line(), "HELLO KoltNET 1");
}

}  // namespace
