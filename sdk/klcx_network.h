/* The network module's side of the core's message window: the descriptor words the core uses
 * after loading bin\KoltNET_AP.dll, and the core window's names and registered messages that
 * client programs on the same machine speak to. Plain C; compiles as C and as C++. */
#ifndef KLCX_NETWORK_H
#define KLCX_NETWORK_H

#include "klcx_module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The core's hidden message window: FindWindowA(KLCX_CORE_WINDOW_CLASS, KLCX_CORE_WINDOW_TITLE). */
#define KLCX_CORE_WINDOW_CLASS "KoltCoreFSClass"
#define KLCX_CORE_WINDOW_TITLE "KoltCoreFS"

/* Registered messages (RegisterWindowMessageA), lParam always 0:
 *   HELLO        client to core, wParam = client window; answers 1, or -1 when the list is full
 *   BYE          client to core, wParam = client window; core to clients at shut-down,
 *                wParam = the core window
 *   WNDSTATUSGET client to core, wParam = client window; the core sends WNDSTATUS back at once
 *   WNDSTATUS    core to clients, wParam = item count of the interface window on screen,
 *                -1 none on screen, -2 none exists
 *   WNDSEL       client to core, wParam = 0-9 picks item 1-10, 10 cycles the windows;
 *                core to clients, wParam = index of an accepted pick */
#define KLCX_MSG_HELLO "KLCUsrMsgHELLO"
#define KLCX_MSG_BYE "KLCUsrMsgBYE"
#define KLCX_MSG_WNDSTATUSGET "KLCUsrMsgWNDSTATUSGET"
#define KLCX_MSG_WNDSTATUS "KLCUsrMsgWNDSTATUS"
#define KLCX_MSG_WNDSEL "KLCUsrMsgWNDSEL"
#define KLCX_WNDSEL_CYCLE 10
/* WNDSTATUS (and the content record's status word) when no item count applies. */
enum {
  KLCX_WNDSTATUS_NOT_SHOWN = -1, /* interface windows exist, none is on screen */
  KLCX_WNDSTATUS_NO_WINDOW = -2, /* no interface window exists */
};

/* The content of the interface window on screen, for clients that ask for it (older clients
 * never do and see nothing new):
 *   WNDCONTENTGET client to core, wParam = client window; answers 1, or -1 when 8 clients
 *                 follow the content already. The core sends the content at once (before the
 *                 answer) and again after every change, until the client says BYE.
 * The content travels as WM_COPYDATA to the client window, wParam = the core window, dwData =
 * KLCX_COPYDATA_WINDOW_TAG, the record below in lpData/cbData:
 *   word 0  KLCX_CONTENT_FORMAT
 *   word 1  status, as WNDSTATUS: item count of the window on screen, -1 none, -2 none exists
 *   word 2  item lines written to that window (the F-numbers used; may pass 10)
 *   then KLCX_CONTENT_TEXTS zero-terminated strings, each at most 255 bytes, in the system's
 *   ANSI code page: title, heading, items 1 to 10, parts 1, 2, 3, 5 and 6. An item whose first
 *   byte is below the space character is an indented line (shown without its F label); an
 *   empty string is an empty place. With no window on screen every string is empty. */
#define KLCX_MSG_WNDCONTENTGET "KLCUsrMsgWNDCONTENTGET"
#define KLCX_COPYDATA_WINDOW_TAG 0x6E69574Bu /* "KWin", lowest byte first */
enum {
  KLCX_CONTENT_FORMAT = 1,
  KLCX_CONTENT_HEADER_SIZE = 12,
  KLCX_CONTENT_TEXT_CAPACITY = 256, /* a text and its terminator */
  KLCX_CONTENT_ITEMS = KLCX_WINDOW_ITEMS,
  KLCX_CONTENT_OTHER_PARTS = 5, /* parts 1, 2, 3, 5 and 6 */
  KLCX_CONTENT_TEXTS = 2 + KLCX_CONTENT_ITEMS + KLCX_CONTENT_OTHER_PARTS,
  KLCX_CONTENT_MAX_SIZE = KLCX_CONTENT_HEADER_SIZE + KLCX_CONTENT_TEXTS * KLCX_CONTENT_TEXT_CAPACITY
};

/* WM_COPYDATA records whose dwData is this tag ("Kolt", lowest byte first) go to the network
 * module's copyData entry. */
#define KLCX_COPYDATA_TAG 0x746C6F4Bu

/* The core hands the network module the pilot's access key through its copyData entry (never
 * through a window message): a record with this tag ("KKey", lowest byte first) holding the
 * key's 32 lower-case hex digits and a terminator. The module asks TCP peers from any address
 * but 127.0.0.1 for this key. */
#define KLCX_COPYDATA_KEY_TAG 0x79654B4Bu
enum { KLCX_ACCESS_KEY_CAPACITY = 33 };

/* attach: (core window, address of a word the core ignores); 0 = accepted. */
typedef int32_t(KLCX_CALL* KlcxNetAttachFn)(HWND coreWindow, uint32_t* ignored);
/* startTcp: (address text, "" for loopback; port); 0 = started. */
typedef int32_t(KLCX_CALL* KlcxNetStartTcpFn)(const char* address, uint32_t port);
/* copyData: (wParam, lParam of the WM_COPYDATA message); the message's result. */
typedef LRESULT(KLCX_CALL* KlcxNetCopyDataFn)(WPARAM wParam, LPARAM lParam);
/* What startHttp gets: where to listen ("" for loopback) and the pilot's access key, 32
 * lower-case hex digits. */
typedef struct KlcxHttpSettings {
  const char* address;
  uint32_t port;
  char key[33];
} KlcxHttpSettings;
/* startHttp: (settings, address of a word the core ignores); 0 = serving. */
typedef int32_t(KLCX_CALL* KlcxNetStartHttpFn)(const KlcxHttpSettings* settings, uint32_t* ignored);
/* showPanel: (owner window, address of a word the core ignores): tells the pilot where the
 * panel is; 0 = shown. Both entries take two words, like the module commands they sit among. */
typedef int32_t(KLCX_CALL* KlcxNetShowPanelFn)(HWND owner, uint32_t* ignored);
typedef void(__stdcall* KlcxLogTextFn)(const char* text, uint32_t level);
typedef void(__cdecl* KlcxLogFormatFn)(const char* format, uint32_t level, ...);

/* Our network module's display name and major version. Words 13 and 14 (the web panel) are
 * called only in a module with both; another network module may use them as it likes. */
#define KLCX_NETWORK_MODULE_NAME "KoltNET"
#define KLCX_NETWORK_PANEL_MAJOR 1u

/* The network module's descriptor: the common header, then the words the core uses. */
typedef struct NetworkDescriptor {
  KLCX_DESCRIPTOR_HEADER_WORDS;
  KlcxLogTextFn hostLogText;                   /* 9, written by the core */
  KlcxLogFormatFn hostLogFormat;               /* 10, written by the core */
  KLCX_ADDON_CODE(KlcxNetAttachFn) attach;     /* 11 */
  KLCX_ADDON_CODE(KlcxNetStartTcpFn) startTcp; /* 12 */
  KLCX_ADDON_CODE(KlcxNetStartHttpFn)
  startHttp; /* 13, our module only: 0 when it has no web panel */
  KLCX_ADDON_CODE(KlcxNetShowPanelFn)
  showPanel;                                   /* 14, our module only: 0 when it has no web panel */
  KLCX_ADDON_CODE(KlcxNetCopyDataFn) copyData; /* 15 */
} NetworkDescriptor;
KLCX_STATIC_ASSERT(offsetof(NetworkDescriptor, hostLogText) == 9 * sizeof(KlcxWord),
                   "host log at word 9");
KLCX_STATIC_ASSERT(offsetof(NetworkDescriptor, copyData) == 15 * sizeof(KlcxWord),
                   "copyData at word 15");

#ifdef __cplusplus
}
#endif

#endif
