/* Another network module that speaks the protocol: attach and startTcp as the core calls them,
 * and words 13 and 14 used for its own purposes. The core must never call those two. */
#include "klcx_network.h"
#include "klcx_host_log.h"

static int32_t KLCX_CALL Attach(HWND coreWindow, uint32_t* ignored) {
  (void)coreWindow;
  (void)ignored;
  return 0;
}
static int32_t KLCX_CALL StartTcp(const char* address, uint32_t port) {
  (void)address;
  (void)port;
  return 0;
}
static int32_t KLCX_CALL OwnWord13(const KlcxHttpSettings* settings, uint32_t* ignored) {
  (void)settings;
  (void)ignored;
  KlcxHostLog("foreign network module: word 13 called\r\n", KLCX_LOG_FAILURE);
  return 0;
}
static int32_t KLCX_CALL OwnWord14(HWND owner, uint32_t* ignored) {
  (void)owner;
  (void)ignored;
  KlcxHostLog("foreign network module: word 14 called\r\n", KLCX_LOG_FAILURE);
  return 0;
}

NetworkDescriptor foreignDescriptor = {0,
                                       0,
                                       KLCX_REQUIRED_CORE_VERSION,
                                       KLCX_MODULE_VERSION(KLCX_NETWORK_PANEL_MAJOR, 0),
                                       "OtherNET",
                                       1,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       Attach,
                                       StartTcp,
                                       OwnWord13,
                                       OwnWord14,
                                       0};
