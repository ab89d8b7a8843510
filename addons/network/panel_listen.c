/*
 * Starts the web panel once, on the simulator's thread: HttpStart checks the key and address,
 * starts the worker, listens and hands the socket and key over, then keeps address, port and key
 * so HttpListening can tell the dialog until HttpStop ends it.
 */
#include "panel_listen.h"

#include <string.h>

#include "net_host.h"
#include "net_shared.h"
#include "net_worker.h"

/* Settings the simulator's thread keeps for the "Pilot panel..." message. */
static int listening;
static char shownKey[kKeyDigits + 1];
static uint16_t listenPort;
static struct in_addr listenAddress;

static int IsKey(const char* key) {
  if (strlen(key) != kKeyDigits) return 0;
  for (size_t i = 0; i < kKeyDigits; ++i)
    if (!((key[i] >= '0' && key[i] <= '9') || (key[i] >= 'a' && key[i] <= 'f'))) return 0;
  return 1;
}

int32_t KLCX_CALL HttpStart(const KlcxHttpSettings* settings, uint32_t* ignored) {
  struct sockaddr_in where;
  (void)ignored;
  /* A second start while already listening changes nothing and still answers success. */
  if (listening) return 0;
  if (!settings || !IsKey(settings->key)) return -1;
  if (!NetParseListenAddress(settings->address, settings->port, &where)) return -1;
  if (WorkerStart(NetOwnWindow()) != 0) return -1;
  const SOCKET socket = NetListen(&where);
  if (socket == INVALID_SOCKET) {
    NetLog("KoltNET: the panel cannot listen on the address and port\r\n", KLCX_LOG_FAILURE);
    return -1;
  }
  WorkerAdoptHttp(socket, settings->key);
  /* IsKey proved strlen is kKeyDigits, so copying kKeyDigits + 1 bytes takes the terminator too. */
  memcpy(shownKey, settings->key, sizeof shownKey);
  listenPort = (uint16_t)settings->port;
  listenAddress = where.sin_addr;
  listening = 1;
  NetLog("KoltNET: pilot panel listening\r\n", KLCX_LOG_PROGRESS);
  return 0;
}

void HttpStop(void) {
  listening = 0;
  /* HttpListening answers 0 from here on, and the key shown to the pilot is wiped. */
  SecureZeroMemory(shownKey, sizeof shownKey);
}

int HttpListening(struct in_addr* address, uint16_t* port, const char** key) {
  if (!listening) return 0;
  *address = listenAddress;
  *port = listenPort;
  *key = shownKey;
  return 1;
}
