#include "sound_file.h"

#include "log.h"

namespace core {
namespace {

// WavSource over a Win32 file handle.
class FileSource final : public WavSource {
 public:
  explicit FileSource(HANDLE file) : file_(file) {}
  uint32_t Read(void* into, uint32_t count) override {
    DWORD read = 0;
    return ReadFile(file_, into, count, &read, nullptr) ? read : 0;
  }
  uint64_t Position() override {
    LARGE_INTEGER position = {};
    SetFilePointerEx(file_, {}, &position, FILE_CURRENT);
    return (uint64_t)position.QuadPart;
  }
  uint64_t Size() override {
    LARGE_INTEGER size = {};
    return GetFileSizeEx(file_, &size) ? (uint64_t)size.QuadPart : 0;
  }
  bool MoveTo(uint64_t position) override {
    LARGE_INTEGER target;
    target.QuadPart = (LONGLONG)position;
    return SetFilePointerEx(file_, target, nullptr, FILE_BEGIN) != 0;
  }

 private:
  HANDLE file_;
};

}  // namespace

HANDLE OpenSoundFile(const char* name, WavFormatRecord* format) {
  char path[kSoundPathCapacity];
  // A path that does not fit is refused as an invalid file, shown as far as it fits.
  if (!BuildSoundPath(name, path)) {
    LogFormat("Sound ERROR: Invalid format for %1\r\n", kLogFailure, path);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE file =
      CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    LogFormat("Sound ERROR: Could not find %1\r\n", kLogFailure, path);
    return INVALID_HANDLE_VALUE;
  }
  FileSource source(file);
  if (!WalkWavChunks(source, *format)) {
    CloseHandle(file);
    LogFormat("Sound ERROR: Invalid format for %1\r\n", kLogFailure, path);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

uint64_t BytesLeft(HANDLE file) {
  FileSource source(file);
  const uint64_t position = source.Position();
  const uint64_t size = source.Size();
  return size > position ? size - position : 0;
}

}  // namespace core
