#include "sound_sources.h"

#include <string.h>

namespace core {
namespace {

// Modules load a few distinct files, often many sounds of each: a handful of entries serves
// them, and a file that falls out is only read once more.
constexpr uint32_t kRememberedSources = 16;

struct Remembered {
  SoundSource source;
  IDirectSoundBuffer* buffer;  // null: a free entry
};

Remembered remembered[kRememberedSources];
uint32_t nextEntry = 0;  // the entry a new file replaces when none is free

bool SameSource(const SoundSource& a, const SoundSource& b) {
  return a.size == b.size && CompareFileTime(&a.written, &b.written) == 0 &&
         _stricmp(a.path, b.path) == 0;
}

}  // namespace

bool SoundSourceOf(const char* name, SoundSource& source) {
  char relative[kSoundPathCapacity];
  if (!BuildSoundPath(name, relative)) return false;
  const DWORD length = GetFullPathNameA(relative, sizeof source.path, source.path, nullptr);
  if (length == 0 || length >= sizeof source.path) return false;
  WIN32_FILE_ATTRIBUTE_DATA facts;
  if (!GetFileAttributesExA(source.path, GetFileExInfoStandard, &facts) ||
      (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  source.size = ((uint64_t)facts.nFileSizeHigh << 32) | facts.nFileSizeLow;
  source.written = facts.ftLastWriteTime;
  return true;
}

IDirectSoundBuffer* SoundSourceBuffer(const SoundSource& source) {
  for (const Remembered& entry : remembered)
    if (entry.buffer && SameSource(entry.source, source)) return entry.buffer;
  return nullptr;
}

void RememberSoundSource(const SoundSource& source, IDirectSoundBuffer* buffer) {
  Remembered* slot = nullptr;
  for (Remembered& entry : remembered) {
    if (entry.buffer && _stricmp(entry.source.path, source.path) == 0) {
      slot = &entry;  // the file changed: its entry now names the new buffer
      break;
    }
    if (!entry.buffer && !slot) slot = &entry;
  }
  if (!slot) {
    slot = &remembered[nextEntry];
    nextEntry = (nextEntry + 1) % kRememberedSources;
  }
  slot->source = source;
  slot->buffer = buffer;
}

void ForgetSoundSource(IDirectSoundBuffer* buffer) {
  for (Remembered& entry : remembered)
    if (entry.buffer == buffer) entry.buffer = nullptr;
}

}  // namespace core
