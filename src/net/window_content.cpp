#include "window_content.h"

#include <string.h>

#include "api_dll.h"
#include "interface_windows.h"
#include "klcx_network.h"
#include "core_window.h"
#include "log.h"

namespace core {
namespace {

constexpr uint32_t kClientGrowth = 1;
// The simulator's thread waits this long at most for a follower to take a record; one that
// misses it kMaxMisses times in a row is dropped, so the thread never waits on it again.
constexpr UINT kSendTimeoutMs = 50;
constexpr uint32_t kMaxMisses = 2;

struct Follower {
  HWND window;  // first: followers are found by it
  uint32_t misses;
};

HostArray followers = MakeHostArray(kClientGrowth, sizeof(Follower));
bool updatePosted = false;
uint8_t lastRecord[KLCX_CONTENT_MAX_SIZE];
uint32_t lastSize = 0;
uint8_t record[KLCX_CONTENT_MAX_SIZE];

Follower* Find(HWND client) {
  return (Follower*)ApiArrayFind(&followers, 0, &client, sizeof client, 0);
}

// False when the client is gone or did not answer in time.
bool SendRecord(HWND client, uint8_t* content, uint32_t size) {
  COPYDATASTRUCT data = {KLCX_COPYDATA_WINDOW_TAG, size, content};
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(client, WM_COPYDATA, (WPARAM)CoreWindow(), (LPARAM)&data,
                             SMTO_NORMAL | SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer) != 0;
}

// A gone follower is dropped at once, a slow one at its second miss in a row.
void SendToFollower(HWND client, uint8_t* content, uint32_t size) {
  const bool taken = SendRecord(client, content, size);
  Follower* follower = Find(client);  // the send may have let it leave or join
  if (!follower) return;
  if (taken) {
    follower->misses = 0;
  } else if (!IsWindow(client)) {
    StopFollowingContent(client);
  } else if (++follower->misses >= kMaxMisses) {
    StopFollowingContent(client);
    LogText("Message window: a content follower too slow to answer was dropped\r\n", kLogFailure);
  }
}

}  // namespace

void ContentChanged() {
  if (updatePosted || followers.count == 0 || !CoreWindow()) return;
  updatePosted = PostMessageA(CoreWindow(), kContentUpdateMessage, 0, 0) != 0;
}

LRESULT FollowContent(HWND client) {
  if (!IsWindow(client)) return -1;
  if (!Find(client)) {
    if (followers.count >= kMaxContentClients) return -1;
    Follower* slot = (Follower*)ApiArrayAppend(&followers);
    if (!slot) return -1;
    *slot = {client, 0};
  }
  // A client may ask while an update is being sent to others: its record is its own.
  uint8_t content[KLCX_CONTENT_MAX_SIZE];
  const uint32_t size = ShownWindowContent(content, sizeof content);
  if (size) SendToFollower(client, content, size);
  return 1;
}

void StopFollowingContent(HWND client) {
  if (Follower* entry = Find(client)) ApiArrayRemove(&followers, entry);
}

void SendContentUpdate() {
  updatePosted = false;
  const uint32_t size = ShownWindowContent(record, sizeof record);
  if (size == 0 || (size == lastSize && memcmp(record, lastRecord, size) == 0)) return;
  memcpy(lastRecord, record, size);
  lastSize = size;
  // While a send waits, messages other programs send to the core window are handled: a
  // follower may leave or join meanwhile. The followers of this update are taken first, so none
  // is skipped or sent it twice.
  HWND due[kMaxContentClients];
  const uint32_t count = followers.count < kMaxContentClients ? followers.count
                                                              : kMaxContentClients;
  for (uint32_t i = 0; i < count; ++i) due[i] = ((const Follower*)followers.elements)[i].window;
  for (uint32_t i = 0; i < count; ++i) {
    if (Find(due[i])) SendToFollower(due[i], record, size);
  }
}

void ContentShutdown() {
  ApiArrayClear(&followers);
  ApiArrayRelease(&followers);
  updatePosted = false;
  lastSize = 0;
}

}  // namespace core
