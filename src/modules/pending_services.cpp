#include "pending_services.h"

namespace core {

extern "C" uint32_t __stdcall MenuAdd(uint32_t, const char*, KlcxWord, uint32_t) { return 0; }
extern "C" uint32_t __stdcall MenuUpdate(uint32_t, const char*, KlcxWord, uint32_t) { return 0; }
extern "C" INT_PTR __stdcall RunModalDialog(HINSTANCE, uint32_t, DLGPROC) { return -1; }
extern "C" void __stdcall StyleDialogHeader(HWND, uint32_t, uint32_t) {}
extern "C" HBRUSH __stdcall GetDialogColors(HWND, HWND, HDC) { return nullptr; }
extern "C" InterfaceWindowHandle __stdcall CreateInterfaceWindow(KlcxWord, KlcxWord, const char*,
                                                                 const char*, uint32_t,
                                                                 InterfaceWindowCallback,
                                                                 uint32_t) {
  return nullptr;
}
extern "C" void __stdcall DestroyInterfaceWindow(InterfaceWindowHandle) {}
extern "C" void __stdcall ReleaseInterfaceWindow(InterfaceWindowHandle) {}
extern "C" void __stdcall SetInterfaceWindowText(InterfaceWindowHandle, const char*, const char*,
                                                 uint32_t) {}
extern "C" void __stdcall ShowInterfaceWindow(InterfaceWindowHandle, uint32_t) {}
extern "C" void __stdcall ClearInterfaceWindow(InterfaceWindowHandle, uint32_t, uint32_t,
                                               uint32_t) {}
extern "C" void __stdcall SetInterfaceWindowPart(InterfaceWindowHandle, uint32_t, const char*,
                                                 uint32_t) {}
extern "C" uint32_t __stdcall IsInterfaceWindowVisible(InterfaceWindowHandle) { return 0; }
extern "C" int32_t __stdcall GetNetworkModule(ModuleDescriptor**) { return KLCX_FAILED; }
extern "C" uint32_t __stdcall AddKeyListeners(KeyListener, KeyListener) { return 0; }
extern "C" uint32_t __stdcall RemoveKeyListeners(KeyListener, KeyListener) { return 1; }
extern "C" uint32_t __stdcall ScriptRunNow(const void*) { return 0; }
extern "C" uint32_t __stdcall ScriptStart(const void*) { return 0; }
extern "C" uint32_t __stdcall ScriptStop(const void*) { return 0; }
extern "C" void __stdcall SetInterfaceWindowTextEx(InterfaceWindowHandle, const char*, const char*,
                                                   uint32_t, uint32_t) {}
extern "C" void __stdcall SetInterfaceWindowPartEx(InterfaceWindowHandle, uint32_t, const char*,
                                                   uint32_t, uint32_t) {}

}  // namespace core
