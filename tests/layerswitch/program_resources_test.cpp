// What the executable carries: its manifest, its icon and the background picture.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr WORD kManifestId = 1;
constexpr WORD kIconGroupId = 1;
constexpr WORD kBackgroundId = 101;

// Cuts the test executable's path at its last backslash and appends LayerSwitch.exe, so the
// program is looked for in the same folder.
std::string ProgramNextToTests() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\')) + "\\LayerSwitch.exe";
}

class LayerSwitchResources : public testing::Test {
 protected:
  void SetUp() override {
    // Loaded only as data and image resources, so none of the program's code runs while its
    // resources are read.
    module_ = LoadLibraryExA(ProgramNextToTests().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  // The raw bytes of the resource, or an empty string when it is absent, which the size assertions
  // in each test then report.
  std::string Resource(LPCSTR type, WORD id) const {
    HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(id), type);
    if (!found) return {};
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
    return std::string(bytes, SizeofResource(module_, found));
  }

  HMODULE module_ = nullptr;
};

TEST_F(LayerSwitchResources, ManifestAsksForCommonControls6AndNoExecutionLevel) {
  // Type 24 is the manifest resource type.
  const std::string manifest = Resource(MAKEINTRESOURCEA(24), kManifestId);
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos);
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
}

#pragma pack(push, 2)
// One entry of a group icon directory; packing at 2 makes it 14 bytes, so entries lie back to back
// after the 6-byte header.
struct IconGroupEntry {
  BYTE width, height, colourCount, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(LayerSwitchResources, IconHas32And16PixelImagesIn16Colours) {
  const std::string group = Resource(MAKEINTRESOURCEA(14), kIconGroupId);  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  WORD count = 0;
  // The entry count is the header's third WORD, at byte offset 4.
  std::memcpy(&count, group.data() + 4, sizeof count);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(group.size(), 6 + count * sizeof(IconGroupEntry));
  int sizesSeen = 0;
  for (WORD i = 0; i < count; ++i) {
    IconGroupEntry entry;
    std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.bitCount, 4);
    // 32 and 16 share no bits, so with two entries the result equals 48 only if both sizes are
    // present; two 32-pixel entries would leave 32.
    sizesSeen |= entry.width;  // 32 | 16
  }
  EXPECT_EQ(sizesSeen, 32 | 16);
}

TEST_F(LayerSwitchResources, BackgroundIsA640By437Gif87aWith256Colours) {
  const std::string gif = Resource(MAKEINTRESOURCEA(10), kBackgroundId);  // RT_RCDATA
  // 13 bytes cover the 6-byte signature and the 7-byte screen descriptor that the checks below
  // read.
  ASSERT_GE(gif.size(), 13u);
  EXPECT_EQ(gif.substr(0, 6), "GIF87a");
  std::uint16_t width = 0, height = 0;
  // GIF stores the sizes little-endian, as Windows does, so copying the bytes gives the value
  // directly.
  std::memcpy(&width, gif.data() + 6, 2);
  std::memcpy(&height, gif.data() + 8, 2);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 437);
  const auto packed = static_cast<unsigned char>(gif[10]);
  constexpr unsigned char kGlobalTable = 0x80;
  constexpr unsigned char kTableSizeBits = 0x07;  // 2^(n+1) entries
  EXPECT_TRUE(packed & kGlobalTable);
  // The low three bits n give 2^(n+1) entries; for n = 7, 2 << 7 = 256.
  EXPECT_EQ(2 << (packed & kTableSizeBits), 256);
}

}  // namespace
