// Counts IDirectSoundBuffer::SetVolume calls on every buffer of this process's DirectSound:
// the buffers share one table of methods, whose SetVolume entry is pointed at a counter while
// an object of this class lives. Used to check that an unchanged volume is not set again.
#pragma once
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <stdint.h>

class SetVolumeCounter {
 public:
  explicit SetVolumeCounter(IDirectSoundBuffer* anyBuffer) {
    entry_ = &(*(void***)anyBuffer)[kSetVolumeEntry];
    original_ = (SetVolumeFn)*entry_;
    Put((void*)Counting);
    calls_ = 0;
  }
  ~SetVolumeCounter() { Put((void*)original_); }
  SetVolumeCounter(const SetVolumeCounter&) = delete;
  SetVolumeCounter& operator=(const SetVolumeCounter&) = delete;

  static uint32_t Take() {
    const uint32_t calls = calls_;
    calls_ = 0;
    return calls;
  }

 private:
  // IUnknown's three methods, then GetCaps ... SetFormat: SetVolume is the 16th entry.
  static constexpr size_t kSetVolumeEntry = 15;
  typedef HRESULT(STDMETHODCALLTYPE* SetVolumeFn)(IDirectSoundBuffer*, LONG);

  static HRESULT STDMETHODCALLTYPE Counting(IDirectSoundBuffer* buffer, LONG volume) {
    ++calls_;
    return original_(buffer, volume);
  }
  void Put(void* function) {
    DWORD protection = 0;
    VirtualProtect(entry_, sizeof *entry_, PAGE_READWRITE, &protection);
    *entry_ = function;
    VirtualProtect(entry_, sizeof *entry_, protection, &protection);
  }

  void** entry_ = nullptr;
  static inline SetVolumeFn original_ = nullptr;
  static inline uint32_t calls_ = 0;
};
