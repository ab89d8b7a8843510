// The content of the interface window on screen, sent to the clients that asked for it
// (KLCUsrMsgWNDCONTENTGET) as a WM_COPYDATA record after every change.
#pragma once
#include <windows.h>

#include <stdint.h>

namespace core {

// At most this many clients follow the content: each send waits on the client.
constexpr uint32_t kMaxContentClients = 8;
// The core window's own message that sends what changed since it was posted.
constexpr UINT kContentUpdateMessage = WM_USER + 0x100;

// Something the content record shows may have changed: one update is posted to the core
// window, however many changes come before it runs.
void ContentChanged();
// WNDCONTENTGET: adds client and sends it the current content; 1, or -1 when full.
LRESULT FollowContent(HWND client);
// BYE: the client no longer follows the content.
void StopFollowingContent(HWND client);
// kContentUpdateMessage: sends the content to every follower when it differs from the last.
void SendContentUpdate();
// Forgets the followers and the last content (the core window is gone).
void ContentShutdown();

}  // namespace core
