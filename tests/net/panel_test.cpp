// The content of the window on screen as other programs receive it (the message window's
// content records, the TCP protocol's WINDOW lines) and the network module's web panel over
// loopback HTTP: access key, routes, malformed and slow clients, and the limits.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api_dll.h"
#include "interface_windows.h"
#include "klcx_network.h"
#include "linked_core_fixture.h"
#include "log_lines.h"
#include "message_capture.h"
#include "core_window.h"
#include "message_pump.h"
#include "network_module.h"
#include "panel_content.h"
#include "panel_start.h"
#include "tcp_peer.h"

namespace {

// Each round that waits sleeps 10 ms, so 1500 rounds allow about 15 s. HttpClient's Send,
// UntilClosed and Await use this bound, and so does the wait for the slow-client log line.
constexpr int kPollRounds = 1500;  // a hang guard, 10 ms each: beyond the 5 s request limit

// Codes the sample window's callback accepted. Each code is the item's zero-based index: a POST
// body of "3" becomes 2 and a body of "1" becomes 0.
std::vector<int32_t> picks;
std::vector<std::string> records;  // content records an in-process client received
// Cleared in SetUp so that a callback left over from one test never runs in the next.
std::function<void()> duringPick;  // runs inside the next pick's callback, as a message box would

// Negative codes are not picks. They are neither recorded nor allowed to trigger duringPick.
int32_t __stdcall AcceptPick(InterfaceWindowHandle, int32_t code, KlcxWord) {
  if (code >= 0) picks.push_back(code);
  // std::exchange empties duringPick before calling it. A pick made from inside the callback
  // therefore finds it null, so the callback runs once and does not recurse.
  if (code >= 0 && duringPick) std::exchange(duringPick, nullptr)();
  return 0;
}

// A record as "status|lines|title|heading|item1|...|part6".
std::string Describe(const COPYDATASTRUCT* data) {
  // The record starts with three 32-bit words. Only the second and third appear in the
  // description; the first is copied but not shown.
  const auto* bytes = (const uint8_t*)data->lpData;
  int32_t words[3];
  memcpy(words, bytes, sizeof words);
  std::string text = std::to_string(words[1]) + "|" + std::to_string(words[2]);
  // The texts follow the header as NUL-terminated strings, in a fixed order. Each string advances
  // the offset by its length plus one, so "Sample" moves it 7 bytes and an empty text moves it 1.
  size_t at = KLCX_CONTENT_HEADER_SIZE;
  for (int i = 0; i < KLCX_CONTENT_TEXTS; ++i) {
    const std::string part((const char*)bytes + at);
    text += "|" + part;
    at += part.size() + 1;
  }
  // The record must end exactly after the last text's terminator. A record that is longer or
  // shorter than its texts fails here.
  EXPECT_EQ(at, data->cbData);
  return text;
}

// Only records tagged as window content are described, but every WM_COPYDATA is answered with 1.
LRESULT CALLBACK ContentClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = (const COPYDATASTRUCT*)lParam;
    if (data->dwData == KLCX_COPYDATA_WINDOW_TAG) records.push_back(Describe(data));
    return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// One HTTP exchange over loopback, from 127.0.0.1 or another loopback address.
class HttpClient {
 public:
  // Binding to the given address with port 0 lets the system choose the local port. The connect
  // still happens when the bind fails, and bound() reports whether it worked.
  HttpClient(uint16_t port, const char* from = "127.0.0.1") {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    bound_ = bind(socket_, (sockaddr*)&local, sizeof local) == 0;
    ConnectToLoopback(socket_, port);
  }
  // Each client pairs its own WSAStartup with this WSACleanup, so several clients can live at once
  // and the counts still balance.
  ~HttpClient() {
    closesocket(socket_);
    WSACleanup();
  }
  bool bound() const { return bound_; }
  // The server runs on this thread's messages, so pumping between tries lets it read. After
  // kPollRounds failed tries Send returns without any sign of failure.
  void Send(const std::string& text) {
    for (int round = 0; round < kPollRounds; ++round) {
      if (send(socket_, text.data(), (int)text.size(), 0) == (int)text.size()) return;
      Pump();
      Sleep(10);
    }
  }
  // Everything until the server closes; "timeout" when it never does.
  std::string UntilClosed() {
    for (int round = 0; round < kPollRounds; ++round) {
      if (!Receive()) return received_;
    }
    return "timeout";
  }
  // Reads until text has arrived; false if the connection ends first.
  bool Await(const std::string& text) {
    // The buffer is checked before each read, so text that has already arrived passes at once.
    // After the connection ends, a final check still counts text that came in with the last chunk.
    for (int round = 0; round < kPollRounds; ++round) {
      if (received_.find(text) != std::string::npos) return true;
      if (!Receive()) return received_.find(text) != std::string::npos;
    }
    return false;
  }
  std::string& received() { return received_; }

 private:
  // Pumps first, because the core and the module answer only while this thread handles messages. A
  // zero read means the server closed. Would-block and not-connected mean nothing has arrived yet,
  // so the method waits 10 ms and reports that the connection is still open.
  bool Receive() {
    Pump();
    char chunk[4096];
    const int got = recv(socket_, chunk, sizeof chunk, 0);
    if (got == 0) return false;
    if (got < 0) {
      const int error = WSAGetLastError();
      if (error != WSAEWOULDBLOCK && error != WSAENOTCONN) return false;
      Sleep(10);
      return true;
    }
    received_.append(chunk, got);
    return true;
  }
  SOCKET socket_;
  bool bound_ = false;
  std::string received_;
};

// The text before the first CRLF. With no CRLF the whole answer is returned, so an empty answer
// gives "".
std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

class Panel : public LinkedCoreFixture {
 protected:
  // Each test gets the module installed with its TCP port at base and its HTTP port at base + 1,
  // which is what port() returns.
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    picks.clear();
    records.clear();
    duringPick = nullptr;
    UseCoreFolder();
    ASSERT_NO_FATAL_FAILURE(Install("KoltNET_AP.dll", "bin\\KoltNET_AP.dll"));
    base = TestPort(kPanelPortSlots);
    ApiConfigWriteInt("Net", "Port", base, core::configBase, kConfigFlags);
    ApiConfigWriteInt("Net", "HttpPort", base + 1, core::configBase, kConfigFlags);
  }
  void TearDown() override {
    LinkedCoreFixture::TearDown();
    if (client) DestroyWindow(client);
    Pump();
  }
  // StartHTTP is written before StartNetwork, and the panel is started only after the network has
  // started. An ASSERT failure here leaves only this helper, not the test.
  void StartHttp() {
    ApiConfigWriteInt("Net", "StartHTTP", 1, core::configBase, kConfigFlags);
    ASSERT_EQ(core::StartNetwork(0), 0);
    core::StartPanel();
    Pump();
  }
  // Reads at most 63 characters. An absent key reads as "".
  std::string StoredKey() {
    char key[64] = "";
    ApiConfigReadString("Net", "AccessKey", key, sizeof key, core::configBase, kConfigFlags);
    return key;
  }
  std::string Exchange(const std::string& request, const char* from = "127.0.0.1") {
    HttpClient http(port(), from);
    http.Send(request);
    return http.UntilClosed();
  }
  // The item list has a heading and three entries; the "\x01" in front of "more" makes that entry
  // a note. The tests see status 3, "WINDOW NOTE 2 more" and "note":true, and they see Second
  // numbered 3 because the note takes number 2.
  static InterfaceWindowHandle SampleWindow() {
    return core::CreateInterfaceWindow(0, 0, "Sample", "Pick one\0First\0\x01more\0Second\0", 0,
                                       AcceptPick, KLCX_WINDOW_SHOW_AT_CREATION);
  }
  // A message-only window stored in client, so TearDown destroys it even when the test fails
  // early.
  HWND ContentClient() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ContentClientProc;
    windowClass.hInstance = core::instance;
    windowClass.lpszClassName = "KoltContentClient";
    RegisterClassA(&windowClass);
    client = CreateWindowExA(0, "KoltContentClient", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             core::instance, nullptr);
    return client;
  }
  uint16_t port() const { return (uint16_t)(base + 1); }

  uint16_t base = 0;
  HWND client = nullptr;
};

TEST_F(Panel, ClientsThatAskReceiveTheContentOnceAfterEachRoundOfChanges) {
  ASSERT_EQ(core::StartNetwork(0), 0);
  const UINT contentGet = RegisterWindowMessageA(KLCX_MSG_WNDCONTENTGET);
  const UINT hello = RegisterWindowMessageA(KLCX_MSG_HELLO);
  const HWND follower = ContentClient();
  // WNDCONTENTGET both registers the follower and sends the current record at once, inside this
  // call.
  EXPECT_EQ(SendMessageA(core::CoreWindow(), contentGet, (WPARAM)follower, 0), 1);
  // The 17 bars are 17 empty texts after "status|lines", with status -2 and 0 lines.
  EXPECT_EQ(records, std::vector<std::string>{"-2|0" + std::string(17, '|')})
      << "the current content at once: no window exists";
  records.clear();

  const InterfaceWindowHandle window = SampleWindow();
  core::SetInterfaceWindowPart(window, 2, "Gusts 12", 0);
  Pump();
  // Changes made before the pump are merged into one record, which carries both the item list and
  // part 2.
  ASSERT_EQ(records.size(), 1u) << "one record for the creation and the part together";
  EXPECT_EQ(records[0], "3|3|Sample|Pick one|First|\x01more|Second|||||||||Gusts 12|||");

  records.clear();
  // Setting the same part text again changes nothing, so no record is sent.
  core::SetInterfaceWindowPart(window, 2, "Gusts 12", 0);
  Pump();
  EXPECT_TRUE(records.empty()) << "nothing changed, nothing sent";

  // After this call nothing is on screen, and the record says so with -1 and no texts.
  core::ShowInterfaceWindow(window, 1);
  Pump();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "-1|0" + std::string(17, '|')) << "none on screen";

  // A client of the first protocol only says HELLO and never sees a content record.
  records.clear();
  // BYE drops the follower. HELLO adds it back as a plain client, which does not follow content.
  SendMessageA(core::CoreWindow(), RegisterWindowMessageA(KLCX_MSG_BYE), (WPARAM)follower, 0);
  EXPECT_EQ(SendMessageA(core::CoreWindow(), hello, (WPARAM)follower, 0), 1);
  core::ShowInterfaceWindow(window, 0);
  Pump();
  EXPECT_TRUE(records.empty());
}

TEST_F(Panel, TcpPeersOfVersionTwoFollowTheWindowAndVersionOnePeersDoNot) {
  ApiConfigWriteInt("Net", "StartTCP", 1, core::configBase, kConfigFlags);
  ASSERT_EQ(core::StartNetwork(0), 0);
  // Both peers start in version one and receive only HELLO and STATUS lines.
  Peer older(base), newer(base);
  EXPECT_EQ(older.Line(), "HELLO KoltNET 1");
  EXPECT_EQ(older.Line(), "STATUS -2");
  EXPECT_EQ(newer.Line(), "HELLO KoltNET 1");
  EXPECT_EQ(newer.Line(), "STATUS -2");
  // HELLO 2 switches this peer to version two, and it gets the current window block at once: no
  // window exists, so the block is empty and its sequence is 1.
  newer.Send("HELLO 2\n");
  EXPECT_EQ(newer.Line(), "HELLO KoltNET 2");
  EXPECT_EQ(newer.Line(), "WINDOW -2");
  EXPECT_EQ(newer.Line(), "WINDOW SEQ 1");
  EXPECT_EQ(newer.Line(), "WINDOW END");

  SampleWindow();
  Pump();
  std::vector<std::string> block;
  // The condition amounts to stopping at "WINDOW END". STATUS lines that arrive between the WINDOW
  // lines are skipped, and a closed or timed-out connection ends the loop.
  for (std::string line = newer.Line(); line.rfind("WINDOW", 0) != 0 || line != "WINDOW END";
       line = newer.Line()) {
    if (line.rfind("WINDOW", 0) == 0) block.push_back(line);
    if (line == "closed" || line == "timeout") break;
  }
  EXPECT_EQ(block, (std::vector<std::string>{"WINDOW 3", "WINDOW SEQ 2", "WINDOW TITLE Sample",
                                             "WINDOW HEADING Pick one", "WINDOW ITEM 1 First",
                                             "WINDOW NOTE 2 more", "WINDOW ITEM 3 Second"}));
  // STATUS lines may come before the answer, so they are skipped until PICKED.
  newer.Send("PICK 3\n");
  std::string line = newer.Line();
  while (line.rfind("STATUS", 0) == 0) line = newer.Line();
  EXPECT_EQ(line, "PICKED 3");

  // The version-one peer must see only STATUS and PICKED lines, never WINDOW lines, until its
  // status reads 3.
  older.Send("STATUS\n");
  for (line = older.Line(); line != "STATUS 3"; line = older.Line()) {
    ASSERT_TRUE(line.rfind("STATUS", 0) == 0 || line.rfind("PICKED", 0) == 0) << line;
  }
}

TEST_F(Panel, TheKeyIsMadeOnceAndKept) {
  StartHttp();
  const std::string key = StoredKey();
  // The key is 32 lowercase hexadecimal characters. It survives a restart, and a stored value of
  // another form is replaced.
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  core::StopNetwork();
  StartHttp();
  EXPECT_EQ(StoredKey(), key);

  core::StopNetwork();
  ApiConfigWriteString("Net", "AccessKey", "short", core::configBase, kConfigFlags);
  StartHttp();
  EXPECT_NE(StoredKey(), key);
  EXPECT_EQ(StoredKey().size(), 32u) << "a malformed key is replaced";
}

TEST_F(Panel, TheMenuItemTellsWhereThePanelIs) {
  MessageCapture messages;
  ASSERT_EQ(core::StartNetwork(0), 0);
  // With HTTP off, the menu command shows a message telling the user to set StartHTTP. The message
  // is captured instead of shown.
  EXPECT_EQ(core::PanelMenuCommand(0), 0u);
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("The panel is off: set StartHTTP=1"), std::string::npos)
      << messages.shown()[0].text;

  core::StopNetwork();
  StartHttp();
  EXPECT_EQ(core::PanelMenuCommand(0), 0u);
  ASSERT_EQ(messages.shown().size(), 2u);
  const std::string& text = messages.shown()[1].text;
  EXPECT_EQ(text.rfind("Pilot panel", 0), 0u) << text;
  EXPECT_NE(text.find("http://127.0.0.1:" + std::to_string(port()) + "/\r\n"), std::string::npos)
      << text;
  // Every other address this machine has is listed with the key, ready to type.
  for (size_t at = text.find("http://"); at != std::string::npos;
       at = text.find("http://", at + 1)) {
    if (text.compare(at, 17, "http://127.0.0.1:") != 0) {
      // 6 is the length of "/?key=", so the 32 characters after it are the key.
      EXPECT_EQ(text.substr(text.find("/?key=", at) + 6, 32), StoredKey()) << text;
    }
  }
}

// Words 13 and 14 are the panel's in our own network module only: another module that speaks
// the protocol has them for its own use, and the core never calls them.
TEST_F(Panel, AnotherNetworkModulesWords13And14AreNeverCalled) {
  // The foreign module is installed under the file name the core loads, so the core attaches that
  // module's descriptor instead.
  ASSERT_NO_FATAL_FAILURE(Install("foreign_network_module.dll", "bin\\KoltNET_AP.dll"));
  MessageCapture messages;
  StartHttp();
  ASSERT_NE(core::netDescriptor, nullptr);
  EXPECT_EQ(core::PanelMenuCommand(0), 0u);
  EXPECT_EQ(CountLogLines("foreign network module: word 13 called\r\n"), 0);
  EXPECT_EQ(CountLogLines("foreign network module: word 14 called\r\n"), 0);
}

TEST_F(Panel, EveryRequestFromAnotherAddressCarriesTheKey) {
  StartHttp();
  const std::string key = StoredKey();
  SampleWindow();
  Pump();
  {
    HttpClient probe(port(), "127.0.0.2");
    ASSERT_TRUE(probe.bound()) << "this system cannot bind 127.0.0.2";
  }
  struct Case {
    const char* from;
    std::string request, status;
  };
  const std::string local = "Host: 127.0.0.1\r\n";
  const std::string other = "Host: 192.168.1.20\r\n";
  const std::string wrong(32, '0');
  const auto post = [](const std::string& path, const std::string& headers,
                       const std::string& body) {
    // Content-Length always matches the body, so the only things that vary are the headers and the
    // key.
    return "POST " + path + " HTTP/1.1\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  for (const Case& c : {
           Case{"127.0.0.1", "GET / HTTP/1.1\r\n" + local + "\r\n", "HTTP/1.1 200 OK"},
           Case{"127.0.0.2", "GET / HTTP/1.1\r\n" + other + "\r\n", "HTTP/1.1 403 Forbidden"},
           Case{"127.0.0.2", "GET /?key=" + wrong + " HTTP/1.1\r\n" + other + "\r\n",
                "HTTP/1.1 403 Forbidden"},
           Case{"127.0.0.2", "GET /?key=" + key.substr(0, 31) + " HTTP/1.1\r\n\r\n",
                "HTTP/1.1 403 Forbidden"},
           Case{"127.0.0.2", "GET /?key=" + key + " HTTP/1.1\r\n" + other + "\r\n",
                "HTTP/1.1 200 OK"},
           // Loopback by another name (a rebound site) needs the key too.
           Case{"127.0.0.1", "GET / HTTP/1.1\r\nHost: panel.example:80\r\n\r\n",
                "HTTP/1.1 403 Forbidden"},
           Case{"127.0.0.2", "GET /nothing HTTP/1.1\r\n\r\n", "HTTP/1.1 403 Forbidden"},
           // A POST always carries the header, which a form or a plain fetch cannot send.
           Case{"127.0.0.1", post("/pick", local, "1"), "HTTP/1.1 403 Forbidden"},
           Case{"127.0.0.2", post("/pick?key=" + key, other, "1"), "HTTP/1.1 403 Forbidden"},
           Case{"127.0.0.2", post("/pick", other + "X-Panel-Key: " + wrong + "\r\n", "1"),
                "HTTP/1.1 403 Forbidden"},
           Case{"127.0.0.2", post("/pick", other + "X-Panel-Key: " + key + "\r\n", "3"),
                "HTTP/1.1 204 No Content"},
           Case{"127.0.0.1", post("/pick", local + "X-Panel-Key: \r\n", "1"),
                "HTTP/1.1 204 No Content"},
       }) {
    EXPECT_EQ(StatusLine(Exchange(c.request, c.from)), c.status) << c.from << " " << c.request;
  }
  EXPECT_EQ(picks, (std::vector<int32_t>{2, 0})) << "only the two allowed picks";
}

TEST_F(Panel, RoutesAndMalformedRequests) {
  StartHttp();
  SampleWindow();
  Pump();
  const std::string local = "Host: 127.0.0.1\r\nX-Panel-Key: \r\n";
  struct Case {
    std::string request, status;
  };
  for (const Case& c : {
           Case{"GET /nothing HTTP/1.1\r\n" + local + "\r\n", "HTTP/1.1 404 Not Found"},
           Case{"GET /../../KoltCore.CFG HTTP/1.1\r\n" + local + "\r\n", "HTTP/1.1 404 Not Found"},
           Case{"GET /pick HTTP/1.1\r\n" + local + "\r\n", "HTTP/1.1 405 Method Not Allowed"},
           Case{"DELETE / HTTP/1.1\r\n" + local + "\r\n", "HTTP/1.1 405 Method Not Allowed"},
           Case{"POST /pick HTTP/1.1\r\n" + local + "Content-Length: 2\r\n\r\n11",
                "HTTP/1.1 400 Bad Request"},
           Case{"POST /pick HTTP/1.1\r\n" + local + "Content-Length: 1\r\n\r\nx",
                "HTTP/1.1 400 Bad Request"},
           Case{"POST /cycle HTTP/1.1\r\n" + local + "\r\n", "HTTP/1.1 204 No Content"},
           Case{"HELLO\r\n\r\n", "HTTP/1.1 400 Bad Request"},
           Case{"GET /\r\n\r\n", "HTTP/1.1 400 Bad Request"},
           Case{"GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
           Case{"GET noslash HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
           Case{"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", "HTTP/1.1 400 Bad Request"},
           Case{"GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n", "HTTP/1.1 400 Bad Request"},
           Case{"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 400 Bad Request"},
           Case{"POST /pick HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n1",
                "HTTP/1.1 400 Bad Request"},
           Case{"GET / HTTP/1.1\r\nX-Filler: " + std::string(5000, 'a') + "\r\n\r\n",
                "HTTP/1.1 413 Content Too Large"},
           Case{"POST /pick HTTP/1.1\r\nContent-Length: 999999\r\n\r\n",
                "HTTP/1.1 413 Content Too Large"},
       }) {
    // Cleared for each case, so a log line from one request cannot be mistaken for the next one's.
    HostLogClear();
    EXPECT_EQ(StatusLine(Exchange(c.request)), c.status) << c.request.substr(0, 60);
  }
  // Neither malformed pick reached the window: "11" names no item and "x" is no number.
  EXPECT_TRUE(picks.empty());
  // Host "localhost:1" counts as local, so the page is served without a key.
  const std::string page = Exchange("GET / HTTP/1.1\r\nHost: localhost:1\r\n\r\n");
  EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
  EXPECT_NE(page.find("<title>Pilot panel</title>"), std::string::npos);
  EXPECT_EQ(page.find("http://"), std::string::npos) << "the page names no outside address";
}

// Eight streams at most: a ninth takes the place of the oldest of its address.
TEST_F(Panel, StreamsFollowTheWindowUpToEight) {
  StartHttp();
  const InterfaceWindowHandle window = SampleWindow();
  Pump();
  const std::string request = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<std::unique_ptr<HttpClient>> streams;
  for (int i = 0; i < 8; ++i) {
    streams.push_back(std::make_unique<HttpClient>(port()));
    streams.back()->Send(request);
    // A stream counts as started once its first window event, with the item list, has arrived.
    ASSERT_TRUE(streams.back()->Await("\"items\":")) << "stream " << i;
  }
  HttpClient& first = *streams.front();
  EXPECT_EQ(StatusLine(first.received()), "HTTP/1.1 200 OK");
  EXPECT_NE(first.received().find("Content-Type: text/event-stream"), std::string::npos);
  EXPECT_NE(
      first.received().find(
          "event: window\ndata: {\"status\":3,\"seq\":2,\"title\":\"Sample\",\"heading\":\"Pick "
          "one\",\"items\":[{\"text\":\"First\",\"note\":false},{\"text\":\"more\","
          "\"note\":true},"),
      std::string::npos)
      << first.received();

  // The ninth stream comes from the same address as the eight, so the oldest one, first, must
  // close to make room.
  HostLogClear();
  HttpClient ninth(port());
  ninth.Send(request);
  EXPECT_TRUE(ninth.Await("\"items\":")) << ninth.received();
  EXPECT_NE(first.UntilClosed(), "timeout") << "the oldest stream made room";
  ASSERT_FALSE(HostLogLines().empty());
  EXPECT_EQ(HostLogLines().back().text,
            "KoltNET: too many panel streams, an older one closed for a new one\r\n");

  // Cleared so that the Await below can match only the event sent for this change.
  HttpClient& second = *streams[1];
  second.received().clear();
  core::SetInterfaceWindowPart(window, 1, "Wind \"calm\"", 0);
  Pump();
  // The event's parts list holds part 1 alone, with its quotes escaped for JSON.
  EXPECT_TRUE(second.Await("\"parts\":[{\"part\":1,\"text\":\"Wind \\\"calm\\\"\"}]}\n\n"))
      << second.received();
}

TEST_F(Panel, SlowAndCrowdingClientsAreDropped) {
  StartHttp();
  std::vector<std::unique_ptr<HttpClient>> pending;
  for (int i = 0; i < 8; ++i) {
    pending.push_back(std::make_unique<HttpClient>(port()));
    // The blank line that ends the headers is never sent, so each request stays incomplete.
    pending.back()->Send("GET / HTTP/1.1\r\n");  // and never the rest
    Pump();
  }
  HostLogClear();
  EXPECT_EQ(StatusLine(Exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")),
            "HTTP/1.1 503 Service Unavailable")
      << "a ninth request while eight are pending";
  // The wait of about 15 s covers the 5 s limit. The first pending client is closed with nothing
  // written to it.
  EXPECT_EQ(pending.front()->UntilClosed(), "") << "dropped without an answer";
  // The socket thread's log lines reach the host log through this thread's messages.
  bool logged = false;
  for (int round = 0; round < kPollRounds && !logged; ++round) {
    for (const auto& line : HostLogLines())
      logged |= line.text ==
                "KoltNET: panel request not whole within 5 seconds, client dropped\r\n";
    // The socket thread's log lines reach the host log only while this thread handles messages.
    Pump();
    Sleep(10);
  }
  EXPECT_TRUE(logged);
  EXPECT_EQ(StatusLine(Exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")), "HTTP/1.1 200 OK")
      << "served again once the slow ones are gone";
}

std::string PickRequest(const std::string& body) {
  return "POST /pick HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Panel-Key: \r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A pick's callback that runs a loop of its own (a message box) while other clients ask:
// every answer goes to the client that asked, and a version-1 peer sees no WINDOW lines.
TEST_F(Panel, EachAnswerGoesToTheClientThatAskedWhilePicksNest) {
  ApiConfigWriteInt("Net", "StartTCP", 1, core::configBase, kConfigFlags);
  StartHttp();
  SampleWindow();
  Pump();
  Peer older(base);
  EXPECT_EQ(older.Line(), "HELLO KoltNET 1");
  std::string second;
  // Runs inside the first pick's callback, while the first request is still unanswered.
  // UntilClosed pumps messages, so the nested request gets its answer before the callback returns.
  duringPick = [&] {
    HttpClient nested(port());
    nested.Send(PickRequest("3"));
    second = nested.UntilClosed();
  };
  const std::string first = Exchange(PickRequest("1"));
  EXPECT_EQ(StatusLine(first), "HTTP/1.1 204 No Content");
  // A 204 answer carries no body and no Content-Length header.
  EXPECT_EQ(first.find("Content-Length"), std::string::npos) << "a 204 has no length";
  EXPECT_EQ(StatusLine(second), "HTTP/1.1 204 No Content");
  // The nested pick waited for the first pick's callback to return; the next frame runs it.
  EXPECT_EQ(picks, (std::vector<int32_t>{0}));
  // Firing the frame event runs the nested pick: body "3" becomes code 2.
  SimCtl_FireEvent(kFrameEventInterfaceWindows, 3, 0);
  EXPECT_EQ(picks, (std::vector<int32_t>{0, 2}));
  // After QUIT, every line up to the close is checked, and none may be a WINDOW line.
  older.Send("QUIT\n");
  for (std::string line = older.Line(); line != "closed" && line != "timeout"; line = older.Line())
    EXPECT_NE(line.rfind("WINDOW", 0), 0u) << line;
}

// Only the core window, on the simulator's thread, gives the module content or detaches it; a
// pick that reaches no core window is answered with an error.
TEST_F(Panel, OtherProgramsCannotReplaceTheContentOrDetachTheModule) {
  StartHttp();
  SampleWindow();
  Pump();
  // The module's own message-only window, found by its class.
  const HWND module = FindWindowExA(HWND_MESSAGE, nullptr, "KoltNetModuleWindow", nullptr);
  ASSERT_NE(module, nullptr);
  // A record in the content format with a 9 at byte 4. Its size holds only the header and one
  // terminator for each text, so every text is empty.
  uint8_t record[KLCX_CONTENT_MAX_SIZE] = {KLCX_CONTENT_FORMAT, 0, 0, 0, 9};
  const uint32_t size = KLCX_CONTENT_HEADER_SIZE + KLCX_CONTENT_TEXTS;
  LRESULT spoofed = -1;
  // Another thread claims to be the core window, both in a content record and in a BYE.
  std::thread other([&] {
    COPYDATASTRUCT data = {KLCX_COPYDATA_WINDOW_TAG, size, record};
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(module, WM_COPYDATA, (WPARAM)core::CoreWindow(), (LPARAM)&data, SMTO_NORMAL,
                        5000, &answer);
    spoofed = (LRESULT)answer;
    PostMessageA(module, RegisterWindowMessageA(KLCX_MSG_BYE), (WPARAM)core::CoreWindow(), 0);
  });
  while (spoofed == -1) Pump();
  other.join();
  Pump();
  // The forged record is refused. The stream still shows Sample and a pick still lands, so the
  // module is still attached.
  EXPECT_EQ(spoofed, 0);
  HttpClient stream(port());
  stream.Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(stream.Await("\"title\":\"Sample\"")) << stream.received();
  EXPECT_EQ(StatusLine(Exchange(PickRequest("1"))), "HTTP/1.1 204 No Content");
  EXPECT_EQ(picks, (std::vector<int32_t>{0})) << "still attached";

  // Destroying the core window says BYE, and after that picks are answered 503.
  core::DestroyCoreWindow();  // the core's BYE: the module is detached for good
  Pump();
  EXPECT_EQ(StatusLine(Exchange(PickRequest("1"))), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(picks, (std::vector<int32_t>{0}));
}

// A module that changes the window a thousand times in one callback, then destroys it: a
// version-1 peer's last STATUS line is the one the window ended with.
TEST_F(Panel, APeerHearsTheLastStatusAfterAThousandChanges) {
  ApiConfigWriteInt("Net", "StartTCP", 1, core::configBase, kConfigFlags);
  ASSERT_EQ(core::StartNetwork(0), 0);
  const InterfaceWindowHandle window = SampleWindow();
  Pump();
  Peer peer(base);
  EXPECT_EQ(peer.Line(), "HELLO KoltNET 1");
  EXPECT_EQ(peer.Line(), "STATUS 3");
  // The last iteration, i = 999, is odd and passes 0, and then the window is destroyed, so the
  // status it ends with is -2.
  for (int i = 0; i < 1000; ++i) core::ShowInterfaceWindow(window, i % 2 == 0 ? 1 : 0);
  core::DestroyInterfaceWindow(window);
  // About 100 ms of pumping lets the queued updates go out before QUIT.
  for (int round = 0; round < 10; ++round) {
    Pump();
    Sleep(10);
  }
  // After QUIT, lines are read until the close, and only the last STATUS line is kept.
  peer.Send("QUIT\n");
  std::string last;
  for (std::string line = peer.Line(); line != "closed" && line != "timeout"; line = peer.Line())
    if (line.rfind("STATUS ", 0) == 0) last = line;
  EXPECT_EQ(last, "STATUS -2");
}

TEST_F(Panel, ControlCharactersBecomeSpacesInEveryForm) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // DEL, and the C1 controls (U+0080-U+009F, two bytes in UTF-8); U+00A0 is text.
  const Case cases[] = {{"A\x7F"
                         "B",
                         "A B"},
                        {"A\xC2\x85"
                         "B",
                         "A B"},
                        {"A\xC2\x9F", "A "},
                        {"A\xC2\xA0", "A\xC2\xA0"}};
  // Each case is placed in both the title and the first item. The JSON form and the line form must
  // show it the same way: DEL and each two-byte C1 control become one space, while U+00A0 stays as
  // it is.
  for (const Case& c : cases) {
    // Status 2 and sequence 7, as the lines form shows in "WINDOW 2" and "WINDOW SEQ 7".
    PanelContent content = {2, 2, 7, {{0}}};
    strcpy(content.texts[kTitleText], c.text);
    strcpy(content.texts[kFirstItemText], c.text);
    char out[kContentJsonCapacity];
    // Each function returns nonzero when the text fits in out, so a zero here stops the case
    // before its output is searched.
    ASSERT_NE(PanelContentJson(&content, out, sizeof out), 0u);
    EXPECT_NE(std::string(out).find("\"title\":\"" + std::string(c.shown) + "\""),
              std::string::npos)
        << out;
    ASSERT_NE(PanelContentLines(&content, out, sizeof out), 0u);
    EXPECT_NE(std::string(out).find("WINDOW 2\nWINDOW SEQ 7\n"), std::string::npos) << out;
    EXPECT_NE(std::string(out).find("WINDOW ITEM 1 " + std::string(c.shown) + "\n"),
              std::string::npos)
        << out;
  }
}

}  // namespace
