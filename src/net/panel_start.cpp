/*
 * Keeps the access key for the network module's pilot panel and starts the panel. LoadAccessKey
 * accepts a stored key only when it is kAccessKeyDigits hex digits, lowering upper-case ones;
 * LoadOrMakeAccessKey otherwise makes a random key and writes it to the settings. StartPanel reads
 * the HTTP settings, passes them with the key to the module's startHttp entry, wipes the key and,
 * when the module serves, adds a menu item whose command calls the module's showPanel entry.
 */
#include "panel_start.h"

#include <windows.h>
#include <ntsecapi.h>

#include <string.h>

#include "addon_door.h"
#include "api_dll.h"
#include "core_values.h"
#include "log.h"
#include "menu_system.h"
#include "network_module.h"

namespace core {
namespace {

constexpr char kNetSection[] = "Net";
constexpr char kKeyName[] = "AccessKey";
constexpr char kPanelItemText[] = "Pilot panel...";
constexpr size_t kAddressCapacity = 20;  // as for "IPAddr" of the TCP side
// Each random byte gives two hex digits.
constexpr size_t kKeyBytes = kAccessKeyDigits / 2;
// A buffer wider than a key makes an over-long value fail the length test instead of being cut
// down to key length.
constexpr size_t kStoredKeyCapacity = 80;  // longer values are not keys either

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// 32 hex digits; upper-case ones are taken and lowered.
bool NormaliseKey(char* text) {
  if (strlen(text) != kAccessKeyDigits) return false;
  for (size_t i = 0; i < kAccessKeyDigits; ++i) {
    // Lowering comes before the test, so 'A' to 'F' pass; any other character fails.
    if (text[i] >= 'A' && text[i] <= 'F') text[i] = (char)(text[i] - 'A' + 'a');
    if (!IsLowerHex(text[i])) return false;
  }
  return true;
}

}  // namespace

bool LoadAccessKey(char (&key)[kAccessKeyDigits + 1]) {
  char stored[kStoredKeyCapacity] = "";
  ApiConfigReadString(kNetSection, kKeyName, stored, sizeof stored, configBase, kConfigFlags);
  const bool found = NormaliseKey(stored);
  // Copies the terminator too, since key holds kAccessKeyDigits + 1 characters.
  if (found) memcpy(key, stored, sizeof key);
  SecureZeroMemory(stored, sizeof stored);
  return found;
}

bool LoadOrMakeAccessKey(char (&key)[kAccessKeyDigits + 1]) {
  if (LoadAccessKey(key)) return true;
  unsigned char bytes[kKeyBytes];
  // On failure key stays unchanged and StartPanel skips the panel.
  if (!RtlGenRandom(bytes, sizeof bytes)) {
    LogText("Pilot panel: no random numbers for an access key\r\n", kLogFailure);
    return false;
  }
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < kKeyBytes; ++i) {
    key[2 * i] = kDigits[bytes[i] >> 4];
    key[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  key[kAccessKeyDigits] = '\0';
  SecureZeroMemory(bytes, sizeof bytes);
  // Stored so that later starts and the TCP side's LoadAccessKey find this same key.
  ApiConfigWriteString(kNetSection, kKeyName, key, configBase, kConfigFlags);
  LogText("Pilot panel: a new access key is stored in the settings\r\n", kLogProgress);
  return true;
}

bool StartPanel() {
  int32_t startHttp = 0;
  ApiConfigReadInt(kNetSection, "StartHTTP", &startHttp, configBase, kConfigFlags);
  // Returns true in every case: a disabled setting, another module or a missing entry only skips
  // the start.
  if (startHttp == 0 || !NetworkModuleHasPanel() || !netDescriptor->startHttp) return true;
  char address[kAddressCapacity] = "";
  ApiConfigReadString(kNetSection, "IPAddr", address, sizeof address, configBase, kConfigFlags);
  int32_t port = (int32_t)kDefaultHttpPort;
  ApiConfigReadInt(kNetSection, "HttpPort", &port, configBase, kConfigFlags);
  KlcxHttpSettings settings = {address, (uint32_t)port, ""};
  // The empty key field is filled in place from the settings or with a new key.
  if (!LoadOrMakeAccessKey(settings.key)) return true;
  uint32_t ignored = 0;
  const bool serving = AddonDoor::Call(kRunNetworkEntry, kNetWordStartHttp,
                                       netDescriptor->startHttp, (const KlcxHttpSettings*)&settings,
                                       &ignored) == 0;
  // Wiped whether or not the module started.
  SecureZeroMemory(settings.key, sizeof settings.key);
  if (serving && netDescriptor->showPanel) MenuAppendCoreCommand(kPanelItemText, PanelMenuCommand);
  return true;
}

// The argument is unused; 0 while the panel entry is unavailable, otherwise the module's result.
uint32_t __stdcall PanelMenuCommand(uint32_t) {
  if (!NetworkModuleHasPanel() || !netDescriptor->showPanel) return 0;
  uint32_t ignored = 0;
  return (uint32_t)AddonDoor::Call(kRunNetworkEntry, kNetWordShowPanel, netDescriptor->showPanel,
                                   mainWindow, &ignored);
}

}  // namespace core
