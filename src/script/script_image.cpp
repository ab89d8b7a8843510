#include "script_image.h"

#include "api_dll.h"

namespace core {
namespace {

class FileReader final : public ScriptReader {
 public:
  explicit FileReader(HANDLE file) : file_(file) {}
  bool Size(uint64_t& size) override {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(file_, &value)) return false;
    size = (uint64_t)value.QuadPart;
    return true;
  }
  bool Seek(uint32_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return SetFilePointerEx(file_, distance, nullptr, FILE_BEGIN) != 0;
  }
  uint32_t Read(void* into, uint32_t count) override {
    DWORD read = 0;
    if (!ReadFile(file_, into, count, &read, nullptr)) return 0;
    return read;
  }

 private:
  HANDLE file_;
};

// The simulator's memory service, which keeps blocks below 4 GB.
class SimulatorMemory final : public BlockAllocator {
 public:
  uint8_t* Allocate(uint32_t size) override {
    void* block = nullptr;
    return ApiMemAlloc(1, size, &block, 0) == 0 ? (uint8_t*)block : nullptr;
  }
  void Free(uint8_t* block) override {
    void* address = block;
    ApiMemFree(&address);
  }
};

int32_t SimulatorCompare(const char* a, const char* b) { return ApiStrCompare(a, b); }

}  // namespace

bool ScriptHeaderRead(HANDLE file, uint8_t* header) {
  FileReader reader(file);
  return reader.Seek(0) && reader.Read(header, qtz::kHeaderSize) == qtz::kHeaderSize;
}

bool ScriptHeaderValid(const uint8_t* header) { return qtz::HeaderValid(header, SimulatorCompare); }

ImageLoad ScriptImageLoad(const qtz::FileHeader& header, HANDLE file, const char* path,
                          LoadedImage** loaded) {
  *loaded = nullptr;
  LoadedImage* image = ScriptListReserve();
  if (!image) return ImageLoad::kListFull;
  image->record = qtz::RecordFromHeader(header);
  FileReader reader(file);
  SimulatorMemory memory;
  if (!qtz::LoadImageBlock(image->record, reader, memory, path)) {
    ScriptImageRelease(*image);
    return ImageLoad::kFailed;
  }
  ScriptListPlace(*image);
  *loaded = image;
  return ImageLoad::kLoaded;
}

}  // namespace core
