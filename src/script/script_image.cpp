/*
 * Reads a script image file whole into process heap memory, checks its 44-byte header, and loads
 * it through the qtz loader into one block of the simulator's memory. MemoryReader presents the
 * in-memory bytes as a ScriptReader, and SimulatorMemory presents ApiMemAlloc and ApiMemFree as a
 * BlockAllocator; both last for one call only. ScriptImageLoad reserves a list entry before
 * loading and places it only after a successful load, releasing it otherwise.
 */
#include "script_image.h"

#include <string.h>

#include "api_dll.h"

namespace core {
namespace {

// Images larger than this cannot be loaded (their block would not fit), so are not read.
constexpr uint64_t kLargestImage = 0x7FFFFFFF;

// A ScriptReader over the file's bytes in memory: reads stop at the end, as a file's do.
class MemoryReader final : public ScriptReader {
 public:
  explicit MemoryReader(const ImageFile& file) : file_(file) {}
  bool Size(uint64_t& size) override {
    size = file_.size;
    // Size and Seek fail only when the file has no bytes.
    return file_.bytes != nullptr;
  }
  bool Seek(uint32_t offset) override {
    position_ = offset;
    return file_.bytes != nullptr;
  }
  uint32_t Read(void* into, uint32_t count) override {
    if (!file_.bytes || position_ >= file_.size) return 0;
    // position_ is below size here, so left is at least 1; with size 100, position 96 and count
    // 44, 4 bytes are copied.
    const uint32_t left = file_.size - position_;
    const uint32_t n = count < left ? count : left;
    memcpy(into, file_.bytes + position_, n);
    position_ += n;
    return n;
  }

 private:
  const ImageFile& file_;
  uint32_t position_ = 0;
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

bool ImageFileRead(const char* path, ImageFile& image) {
  // Cleared first, so every path out leaves no stale pointer or size.
  image = {};
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  if (GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
      (uint64_t)size.QuadPart <= kLargestImage) {
    // One byte more, so that an empty file has a block too.
    image.bytes = (uint8_t*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size.QuadPart + 1);
    DWORD read = 0;
    if (image.bytes && (!ReadFile(file, image.bytes, (DWORD)size.QuadPart, &read, nullptr) ||
                        read != (DWORD)size.QuadPart)) {
      // A short or failed read frees the block, leaving bytes null and size 0, yet the open still
      // returns true.
      ImageFileRelease(image);
    } else {
      image.size = read;
    }
  }
  CloseHandle(file);
  return true;
}

void ImageFileRelease(ImageFile& image) {
  if (image.bytes) HeapFree(GetProcessHeap(), 0, image.bytes);
  image = {};
}

bool ScriptHeaderRead(const ImageFile& file, uint8_t* header) {
  MemoryReader reader(file);
  // A file shorter than the header reads fewer bytes and fails.
  return reader.Seek(0) && reader.Read(header, qtz::kHeaderSize) == qtz::kHeaderSize;
}

bool ScriptHeaderValid(const uint8_t* header) { return qtz::HeaderValid(header, SimulatorCompare); }

ImageLoad ScriptImageLoad(const qtz::FileHeader& header, const ImageFile& file, const char* path,
                          LoadedImage** loaded) {
  *loaded = nullptr;
  LoadedImage* image = ScriptListReserve();
  if (!image) return ImageLoad::kListFull;
  image->record = qtz::RecordFromHeader(header);
  MemoryReader reader(file);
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
