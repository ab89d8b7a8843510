#include "window_content.h"

#include <string.h>

#include "api_dll.h"
#include "interface_windows.h"
#include "klcx_network.h"
#include "core_window.h"

namespace core {
namespace {

constexpr uint32_t kClientGrowth = 1;
// A follower that does not take the record within this time is dropped: the simulator's
// thread waits for it.
constexpr UINT kSendTimeoutMs = 200;

HostArray followers = MakeHostArray(kClientGrowth, sizeof(HWND));
bool updatePosted = false;
uint8_t lastRecord[KLCX_CONTENT_MAX_SIZE];
uint32_t lastSize = 0;
uint8_t record[KLCX_CONTENT_MAX_SIZE];

HWND* Find(HWND client) { return (HWND*)ApiArrayFind(&followers, 0, &client, sizeof client, 0); }

// False when the client is gone or did not answer in time.
bool SendRecord(HWND client, uint8_t* content, uint32_t size) {
  COPYDATASTRUCT data = {KLCX_COPYDATA_WINDOW_TAG, size, content};
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(client, WM_COPYDATA, (WPARAM)CoreWindow(), (LPARAM)&data,
                             SMTO_NORMAL | SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer) != 0;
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
    HWND* slot = (HWND*)ApiArrayAppend(&followers);
    if (!slot) return -1;
    *slot = client;
  }
  // A client may ask while an update is being sent to others: its record is its own.
  uint8_t content[KLCX_CONTENT_MAX_SIZE];
  const uint32_t size = ShownWindowContent(content, sizeof content);
  if (size && !SendRecord(client, content, size)) StopFollowingContent(client);
  return 1;
}

void StopFollowingContent(HWND client) {
  if (HWND* entry = Find(client)) ApiArrayRemove(&followers, entry);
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
  memcpy(due, followers.elements, count * sizeof(HWND));
  for (uint32_t i = 0; i < count; ++i) {
    if (Find(due[i]) && !SendRecord(due[i], record, size)) StopFollowingContent(due[i]);
  }
}

void ContentShutdown() {
  ApiArrayClear(&followers);
  ApiArrayRelease(&followers);
  updatePosted = false;
  lastSize = 0;
}

}  // namespace core
