/* "Pilot panel...": tells the pilot the panel's address, with the key, for each IPv4 address
 * of this machine that the panel answers on. */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "panel_dialog.h"

#include <stdio.h>
#include <string.h>

#include "net_host.h"
#include "panel_listen.h"

/* Room for the longest introduction and kMaxAddresses addresses with port and key. */
enum { kTextCapacity = 768, kMaxAddresses = 6, kHostNameCapacity = 256, kUrlCapacity = 96 };

/* A whole address line or none: a cut line would show a wrong key. */
static void AddUrl(char* text, size_t* used, struct in_addr address, uint16_t port,
                   const char* key) {
  char name[INET_ADDRSTRLEN], url[kUrlCapacity];
  if (!inet_ntop(AF_INET, &address, name, sizeof name)) return;
  const int written =
      snprintf(url, sizeof url, "http://%s:%u/?key=%s\r\n", name, (unsigned)port, key);
  if (written <= 0 || (size_t)written >= sizeof url || (size_t)written >= kTextCapacity - *used)
    return;
  memcpy(text + *used, url, (size_t)written + 1);
  *used += (size_t)written;
}

/* Every IPv4 address of this machine but loopback, at most kMaxAddresses. */
static void AddMachineUrls(char* text, size_t* used, uint16_t port, const char* key) {
  char host[kHostNameCapacity];
  struct addrinfo hints = {0}, *found = NULL;
  hints.ai_family = AF_INET;
  if (gethostname(host, sizeof host) != 0 || getaddrinfo(host, NULL, &hints, &found) != 0) return;
  int count = 0;
  for (const struct addrinfo* at = found; at && count < kMaxAddresses; at = at->ai_next) {
    const struct in_addr address = ((const struct sockaddr_in*)at->ai_addr)->sin_addr;
    if ((ntohl(address.s_addr) >> 24) == 127) continue;
    AddUrl(text, used, address, port, key);
    ++count;
  }
  freeaddrinfo(found);
}

int32_t KLCX_CALL ShowPanel(HWND owner, uint32_t* ignored) {
  static const char kTitle[] = "Pilot panel";
  char text[kTextCapacity];
  size_t used = 0;
  struct in_addr address;
  uint16_t port = 0;
  const char* key = NULL;
  (void)owner;
  (void)ignored;
  const NetworkDescriptor* descriptor = NetDescriptor();
  if (!descriptor || !descriptor->services) return -1;
  if (!HttpListening(&address, &port, &key)) {
    snprintf(text, sizeof text,
             "The panel is off: set StartHTTP=1 in the [Net] section of "
             "KoltCore.CFG and start the simulator again.");
  } else if (address.s_addr == htonl(INADDR_LOOPBACK)) {
    used = (size_t)snprintf(text, sizeof text,
                            "On this computer: http://127.0.0.1:%u/\r\n\r\n"
                            "The panel answers this computer only. For a "
                            "tablet, set IPAddr in [Net] to one of these "
                            "addresses (or 0.0.0.0) and restart:\r\n",
                            (unsigned)port);
    AddMachineUrls(text, &used, port, key);
  } else {
    used = (size_t)snprintf(text, sizeof text, "Open on the tablet (it keeps the key):\r\n");
    if (address.s_addr == htonl(INADDR_ANY)) {
      AddMachineUrls(text, &used, port, key);
    } else {
      AddUrl(text, &used, address, port, key);
    }
  }
  /* The text goes in as an insert: nothing in it is read as a format. */
  descriptor->services->ShowMessage(NULL, kTitle, "%1", MB_OK, 0, text);
  return 0;
}
