/* KoltNET_AP.dll: the core's network module. It attaches to the core's message window as one
 * more client (HELLO with a window of its own), and on startTcp serves the interface windows
 * over TCP with a line protocol (docs/remote-protocol.md): peers follow the window status and
 * pick items or cycle. The sockets live on a thread of their own (net_worker.c); this file is
 * the simulator's thread's side: it hands the worker the core's records and answers, and runs
 * the worker's commands against the core window, a few per posted message. */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdio.h>
#include <string.h>

#include "klcx_network.h"
#include "net_host.h"
#include "net_lines.h"
#include "net_shared.h"
#include "net_worker.h"
#include "panel_content.h"
#include "panel_dialog.h"
#include "panel_listen.h"
#include "window_follow.h"

enum { kCommandsPerMessage = 16, kLogLineCapacity = 160 };
static const char kWindowClass[] = "KoltNetModuleWindow";

static uint32_t KLCX_CALL NetInit(void);
static void KLCX_CALL NetDeinit(void);
static int32_t KLCX_CALL NetAttach(HWND coreWindow, uint32_t* ignored);
static int32_t KLCX_CALL NetStartTcp(const char* address, uint32_t port);
static LRESULT KLCX_CALL NetCopyData(WPARAM wParam, LPARAM lParam);

NetworkDescriptor networkDescriptor = {0,
                                       0,
                                       KLCX_REQUIRED_CORE_VERSION,
                                       KLCX_MODULE_VERSION(KLCX_NETWORK_PANEL_MAJOR, 0),
                                       KLCX_NETWORK_MODULE_NAME,
                                       1,
                                       NetInit,
                                       NetDeinit,
                                       0,
                                       0,
                                       0,
                                       NetAttach,
                                       NetStartTcp,
                                       HttpStart,
                                       ShowPanel,
                                       NetCopyData};

enum { kHello, kBye, kStatusGet, kStatus, kSelect, kContentGet, kMessageCount };
static const char* const kMessageNames[kMessageCount] = {
    KLCX_MSG_HELLO,     KLCX_MSG_BYE,    KLCX_MSG_WNDSTATUSGET,
    KLCX_MSG_WNDSTATUS, KLCX_MSG_WNDSEL, KLCX_MSG_WNDCONTENTGET};
static UINT messages[kMessageCount];

static HWND ownWindow;
static HWND coreWindow;
/* The status a WNDSTATUSGET of ours brings back synchronously: for this client (0: for every
 * peer), and whether it came. */
static uint32_t statusClient;
static int statusAsked, statusAnswered;
/* The last content record the core sent, and the number of what a pick acts on in it (its
 * window, title, heading and items): a new number whenever that changes. */
static uint8_t lastRecord[KLCX_CONTENT_MAX_SIZE];
static size_t lastRecordSize, lastPickBytes;
static uint32_t contentSequence;
static int32_t recordItems = -1; /* the items of the window in the last record; -1: no record */

static void Log(const char* text, uint32_t level) { NetLog(text, level); }

/* The status for a client, or for every peer; 0 when no core window answered. */
static int AskStatus(uint32_t client) {
  const uint32_t outerClient = statusClient;
  const int outerAsked = statusAsked, outerAnswered = statusAnswered;
  statusClient = client;
  statusAsked = 1;
  statusAnswered = 0;
  if (coreWindow) SendMessageA(coreWindow, messages[kStatusGet], (WPARAM)ownWindow, 0);
  const int answered = statusAnswered;
  statusClient = outerClient;
  statusAsked = outerAsked;
  statusAnswered = outerAnswered;
  return answered;
}

/* A pick (0-9) or the cycle: the core answers whether it took it. */
static WorkDone Select(WPARAM choice) {
  if (!coreWindow || !IsWindow(coreWindow)) return kDoneDetached;
  return SendMessageA(coreWindow, messages[kSelect], choice, 0) != 0 ? kDoneTaken : kDoneNotTaken;
}

/* A pick that names a window runs only on that window: the content record is asked for again
 * first (the core's last one may be older than what is on screen). */
static WorkDone SelectIn(WPARAM choice, uint32_t sequence) {
  if (sequence && coreWindow) {
    SendMessageA(coreWindow, messages[kContentGet], (WPARAM)ownWindow, 0);
    if (sequence != contentSequence) return kDoneStale;
  }
  return Select(choice);
}

/* The worker's commands, a few per message: a pick may open a message box whose loop brings
 * the next message here before this one returns, and each command carries its own client. */
static void RunCommands(void) {
  WorkItem command;
  char line[kLogLineCapacity];
  for (int done = 0; done < kCommandsPerMessage; ++done) {
    if (!WorkerNextCommand(&command)) return;
    switch (command.kind) {
      case kCommandLog:
        snprintf(line, sizeof line, command.text, (unsigned)command.value);
        Log(line, KLCX_LOG_FAILURE);
        break;
      case kCommandStatus:
        if (!AskStatus(command.client)) WorkerTell(kEventDone, command.client, 0);
        break;
      case kCommandPick:
        WorkerTell(kEventDone, command.client, SelectIn((WPARAM)command.value, command.sequence));
        break;
      case kCommandCycle:
        WorkerTell(kEventDone, command.client, Select(KLCX_WNDSEL_CYCLE));
        break;
    }
  }
  WorkerYield(); /* the rest comes with a later message */
}

/* One command line of a local program ("Kolt" copy data); 1 when it was understood and
 * taken. */
static int RunLocalCommand(const char* line) {
  int pick = 0;
  uint32_t sequence = 0;
  const char* key = NULL;
  switch (NetParseCommand(line, &pick, &sequence, &key)) {
    case kNetCommandStatus:
      return AskStatus(0);
    case kNetCommandCycle:
      return Select(KLCX_WNDSEL_CYCLE) == kDoneTaken;
    case kNetCommandPick:
      return SelectIn((WPARAM)pick, sequence) == kDoneTaken;
    default:
      return 0;
  }
}

/* The content record comes from the core window on this thread (SendMessage within a
 * thread is a plain call); one sent from another thread or process is not the core's. */
static LRESULT ContentRecord(WPARAM wParam, LPARAM lParam) {
  const COPYDATASTRUCT* record = (const COPYDATASTRUCT*)lParam;
  if (!record || (uint32_t)record->dwData != KLCX_COPYDATA_WINDOW_TAG || !record->lpData) return 0;
  if (InSendMessage() || !coreWindow || (HWND)wParam != coreWindow) return 0;
  if (record->cbData > KLCX_CONTENT_MAX_SIZE) return 0;
  const uint8_t* data = (const uint8_t*)record->lpData;
  const size_t size = record->cbData;
  if (size == lastRecordSize && memcmp(data, lastRecord, size) == 0) return 1; /* asked again */
  const size_t pickBytes = PanelContentPickBytes(data, size);
  if (!pickBytes) return 0;
  if (pickBytes != lastPickBytes || memcmp(data, lastRecord, pickBytes) != 0) {
    if (++contentSequence == 0) ++contentSequence;
    lastPickBytes = pickBytes;
  }
  memcpy(lastRecord, data, size);
  lastRecordSize = size;
  const int32_t status = (int32_t)((uint32_t)data[4] | (uint32_t)data[5] << 8 |
                                   (uint32_t)data[6] << 16 | (uint32_t)data[7] << 24);
  recordItems = status > 0 ? status : 0;
  WorkerContent(data, size, contentSequence);
  return 1;
}

/* A pick the core says was taken: only an item 0-9 that the window in the last record has (a
 * module of an older core sends no records: any item 0-9). */
static int PickExists(WPARAM index) {
  return index < kNetMaxPick && (recordItems < 0 || (int32_t)index < recordItems);
}

static LRESULT CALLBACK NetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) return ContentRecord(wParam, lParam);
  if (message == kWorkMessage) {
    RunCommands();
  } else if (message == messages[kStatus] && message) {
    /* Only the answer to our own WNDSTATUSGET carries the core's status (the core sends it
     * within that call); any program can post WNDSTATUS, so one that comes otherwise only
     * says that the status may have changed, and the core is asked. */
    if (statusAsked && statusClient) {
      statusAnswered = 1;
      WorkerTell(kEventStatusReply, statusClient, (int32_t)(intptr_t)wParam);
    } else if (statusAsked) {
      statusAnswered = 1;
      WorkerTell(kEventStatus, 0, (int32_t)(intptr_t)wParam);
    } else {
      AskStatus(0);
    }
  } else if (message == messages[kSelect] && message) {
    if (PickExists(wParam)) WorkerTell(kEventPicked, 0, (int32_t)wParam);
  } else if (message == messages[kBye] && message) {
    /* The core says BYE after its window is gone; a BYE while it exists is not the core's. */
    if (coreWindow && (HWND)wParam == coreWindow && !IsWindow(coreWindow)) coreWindow = NULL;
  } else {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return 0;
}

static uint32_t KLCX_CALL NetInit(void) {
  const HINSTANCE moduleInstance = (HINSTANCE)networkDescriptor.module;
  for (int i = 0; i < kMessageCount; ++i) messages[i] = RegisterWindowMessageA(kMessageNames[i]);
  SharedPrepare();
  WNDCLASSA windowClass = {0};
  windowClass.lpfnWndProc = NetWindowProc;
  windowClass.hInstance = moduleInstance;
  windowClass.lpszClassName = kWindowClass;
  if (!RegisterClassA(&windowClass)) return 1;
  ownWindow = CreateWindowExA(0, kWindowClass, "KoltNET", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                              moduleInstance, NULL);
  if (!ownWindow) {
    UnregisterClassA(kWindowClass, moduleInstance);
    return 1;
  }
  NetHostSet(&networkDescriptor, moduleInstance, ownWindow);
  return 0;
}

static void KLCX_CALL NetDeinit(void) {
  WorkerStop();
  HttpStop();
  if (coreWindow) SendMessageA(coreWindow, messages[kBye], (WPARAM)ownWindow, 0);
  coreWindow = NULL;
  DestroyWindow(ownWindow);
  ownWindow = NULL;
  UnregisterClassA(kWindowClass, NetInstance());
  NetHostSet(&networkDescriptor, NetInstance(), NULL);
  FollowWindowForget();
  lastRecordSize = lastPickBytes = 0;
  recordItems = -1;
  statusClient = 0;
  statusAsked = statusAnswered = 0;
}

static int32_t KLCX_CALL NetAttach(HWND window, uint32_t* ignored) {
  (void)ignored;
  if (!window || SendMessageA(window, messages[kHello], (WPARAM)ownWindow, 0) != 1) return -1;
  coreWindow = window;
  SendMessageA(window, messages[kContentGet], (WPARAM)ownWindow, 0); /* an older core: 0 */
  return 0;
}

static int32_t KLCX_CALL NetStartTcp(const char* address, uint32_t port) {
  struct sockaddr_in where;
  if (!NetParseListenAddress(address, port, &where)) return -1;
  if (WorkerStart(ownWindow) != 0) return -1;
  const SOCKET listener = NetListen(&where);
  if (listener == INVALID_SOCKET) {
    Log("KoltNET: cannot listen on the address and port\r\n", KLCX_LOG_FAILURE);
    return -1;
  }
  WorkerAdoptTcp(listener);
  Log("KoltNET: listening\r\n", KLCX_LOG_PROGRESS);
  return 0;
}

/* The access key for TCP peers from other addresses, from the core itself (a record the
 * core window never passes on: it forwards only "Kolt" records). */
static LRESULT TakeKey(const COPYDATASTRUCT* record) {
  char key[KLCX_ACCESS_KEY_CAPACITY];
  if (record->cbData != sizeof key) return 0;
  memcpy(key, record->lpData, sizeof key);
  key[sizeof key - 1] = '\0';
  WorkerSetTcpKey(key);
  SecureZeroMemory(key, sizeof key);
  return 1;
}

/* A command line from a local program, tagged "Kolt"; 1 when it was run. The record comes
 * from any process: nothing past cbData is read. */
static LRESULT KLCX_CALL NetCopyData(WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  const COPYDATASTRUCT* record = (const COPYDATASTRUCT*)lParam;
  char line[kNetLineCapacity];
  if (!record || !record->lpData || record->cbData == 0) return 0;
  if ((uint32_t)record->dwData == KLCX_COPYDATA_KEY_TAG) return TakeKey(record);
  if ((uint32_t)record->dwData != KLCX_COPYDATA_TAG || record->cbData >= sizeof line) return 0;
  memcpy(line, record->lpData, record->cbData);
  line[record->cbData] = '\0';
  const size_t length = strlen(line); /* a terminator inside the data ends the command */
  for (size_t i = 0; i < length; ++i)
    if (!NetPrintable(line[i])) return 0;
  return RunLocalCommand(line);
}
