#include "sound_file.h"

#include "log.h"

namespace core {
namespace {

// The whole file in one read, or null. Files larger than one read can take are not sounds.
uint8_t* ReadWhole(HANDLE file, uint64_t& size) {
  LARGE_INTEGER length = {};
  if (!GetFileSizeEx(file, &length) || length.QuadPart < 0 || length.QuadPart > MAXDWORD)
    return nullptr;
  size = (uint64_t)length.QuadPart;
  // One byte more, so that an empty file has a block too.
  auto* bytes = (uint8_t*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size + 1);
  DWORD read = 0;
  if (bytes && (!ReadFile(file, bytes, (DWORD)size, &read, nullptr) || read != size)) {
    HeapFree(GetProcessHeap(), 0, bytes);
    return nullptr;
  }
  return bytes;
}

}  // namespace

bool ReadSoundFile(const char* name, SoundFile& sound) {
  sound = {};
  char path[kSoundPathCapacity];
  // A path that does not fit is refused as an invalid file, shown as far as it fits.
  if (!BuildSoundPath(name, path)) {
    LogFormat("Sound ERROR: Invalid format for %1\r\n", kLogFailure, path);
    return false;
  }
  HANDLE file =
      CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    LogFormat("Sound ERROR: Could not find %1\r\n", kLogFailure, path);
    return false;
  }
  sound.bytes = ReadWhole(file, sound.size);
  CloseHandle(file);
  WavBytes source(sound.bytes, sound.size);
  if (!sound.bytes || !WalkWavChunks(source, sound.format)) {
    ReleaseSoundFile(sound);
    LogFormat("Sound ERROR: Invalid format for %1\r\n", kLogFailure, path);
    return false;
  }
  sound.dataAt = source.Position();
  return true;
}

void ReleaseSoundFile(SoundFile& sound) {
  if (sound.bytes) HeapFree(GetProcessHeap(), 0, sound.bytes);
  sound = {};
}

}  // namespace core
