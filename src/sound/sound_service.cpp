/*
 * Loads WAV files into DirectSound buffers for modules, with each buffer's address as the sound's
 * handle. The first load opens the device through SoundServiceStart, which also finds the graphics
 * anchor; a failed creation leaves deviceUnusable set and later loads are refused at once.
 * LoadSound appends a record, fills its buffer by duplicating a remembered buffer of the same
 * unchanged file or by reading the file, and registers SoundUpdate while it is not registered. The
 * other services find a record by handle and set the distance, flags and repeat that the update
 * pass reads.
 */
#include "sound_service.h"

#include <string.h>

#include "core_values.h"
#include "g3d_dll.h"
#include "log.h"
#include "service_checks.h"
#include "sim_state.h"
#include "sound_file.h"
#include "sound_distance.h"
#include "sound_list.h"
#include "sound_sources.h"
#include "sound_update.h"

namespace core {

// The buffer description DirectSound 8 takes from a 32-bit caller.
SIM_ASSERT_LAYOUT_I686(sizeof(DSBUFFERDESC) == 36);

namespace {

bool soundUpdateRegistered = false;
IDirectSound8* device = nullptr;
// Set while the device is being created; stays set when that failed, and every later load
// then fails at once.
bool deviceUnusable = false;
// The first load refused for want of a device says so; later ones are quiet.
bool refusalLogged = false;
// Null until SoundServiceStart finds them at fixed offsets from the g3d draw entry; only
// PlaceAtAnchor and AnchorDist2 read them.
const uint8_t* anchorPosition = nullptr;
const float* anchorDistance = nullptr;

constexpr uint32_t kDefaultRange2 = 250 * 250;
constexpr int32_t kVolumeScale = -10000;
// Factor of the level term of the volume; nothing changes it.
constexpr int32_t kLevelFactor = 0;
constexpr int32_t kLevelUnit = 100;

// Linear search by buffer address: a null or unloaded handle gives null, which SoundUnload and
// SoundStop ignore and the others report as KLCX_UNKNOWN_SOUND.
SoundRecord* FindSound(SoundHandle sound) {
  if (!sound) return nullptr;
  for (uint32_t i = 0; i < soundList.count; ++i)
    if ((void*)SoundAt(i)->buffer == (void*)sound) return SoundAt(i);
  return nullptr;
}

// A range of 0 stays 0 either way, which selects vertical mode; otherwise 100 metres gives 10000,
// and a negative range squares like its absolute value.
uint32_t Range2(int32_t range, uint32_t flags) {
  return (flags & KLCX_SOUND_RANGE_SQUARED) ? (uint32_t)range : SquareSaturated(range);
}

// Starting distance of a sound at the anchor: the anchor's distance for a ranged sound, the
// height above or below the user aircraft in vertical mode.
uint32_t AnchorDist2(const SoundRecord& sound, bool ranged) {
  if (ranged) return SquareSaturated((int32_t)*anchorDistance);
  // Vertical mode measures only height; the difference is formed in 64 bits, so two extreme int32
  // halves cannot overflow.
  return SquareSaturated((int64_t)sound.altHigh - HighHalf(StateAircraftPosition().alt));
}

void PlaceAtAnchor(SoundRecord& sound) {
  // The anchor holds three consecutive 64-bit coordinates; on this little-endian target each high
  // half is the four bytes at offset 4.
  int32_t highs[3];
  for (int axis = 0; axis < 3; ++axis)
    memcpy(&highs[axis], anchorPosition + axis * sizeof(int64_t) + sizeof(int32_t),
           sizeof(int32_t));
  sound.latHigh = highs[0];
  sound.lonHigh = highs[1];
  sound.altHigh = highs[2];
}

// Fills the buffer with the file's samples; false when the file or the buffer falls short.
bool FillBuffer(const SoundFile& file, IDirectSoundBuffer** created) {
  WavBytes source(file.bytes, file.size);
  uint64_t samplesAt = 0;
  uint32_t sampleBytes = 0;
  // Returns to the "data" chunk's size field that ReadSoundFile recorded; WavSampleSpan gives the
  // samples' offset and byte count.
  if (!source.MoveTo(file.dataAt) || !WavSampleSpan(source, samplesAt, sampleBytes)) return false;
  WAVEFORMATEX waveFormat;
  static_assert(sizeof waveFormat == sizeof file.format, "WAVEFORMATEX is the 18-byte record");
  memcpy(&waveFormat, &file.format, sizeof file.format);
  DSBUFFERDESC description = {};
  description.dwSize = sizeof description;
  description.dwFlags = DSBCAPS_CTRLVOLUME;
  description.dwBufferBytes = sampleBytes;
  description.lpwfxFormat = &waveFormat;
  if (FAILED(device->CreateSoundBuffer(&description, created, nullptr))) {
    *created = nullptr;
    return false;
  }
  IDirectSoundBuffer* buffer = *created;
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0, secondBytes = 0;
  // A failed or short lock returns false with *created still set, and LoadSound then releases that
  // buffer.
  if (FAILED(buffer->Lock(0, sampleBytes, &first, &firstBytes, &second, &secondBytes,
                          DSBLOCK_ENTIREBUFFER)) ||
      firstBytes < sampleBytes)
    return false;
  memcpy(first, file.bytes + samplesAt, sampleBytes);
  return SUCCEEDED(buffer->Unlock(first, sampleBytes, second, 0));
}

// The common part of SoundLoad and SoundLoadAt.
SoundRecord* LoadSound(const char* name, uint32_t flags, const char* service) {
  if (ArgumentMissing(name, service, "sound name") || RefusedWhileStopping(service)) return nullptr;
  // When the start here cannot create DirectSound, deviceUnusable is already set, so this same
  // load writes the single refusal line; a failed anchor lookup leaves it clear and the next load
  // tries again.
  if (deviceUnusable || (!device && SoundServiceStart() != 0)) {
    if (deviceUnusable && !refusalLogged) {
      LogFormat("%1: sound is off, %2 not loaded\r\n", kLogFailure, service, name);
      refusalLogged = true;
    }
    return nullptr;
  }
  SoundRecord* sound = (SoundRecord*)ApiArrayAppend(&soundList);
  if (!sound) return nullptr;
  IDirectSoundBuffer* buffer = nullptr;
  // A file already in a live buffer and unchanged since is not read again: the new buffer
  // shares its samples and has a volume, position and playing state of its own.
  SoundSource source;
  const bool known = SoundSourceOf(name, source);
  IDirectSoundBuffer* original = known ? SoundSourceBuffer(source) : nullptr;
  bool filled = original && SUCCEEDED(device->DuplicateSoundBuffer(original, &buffer)) && buffer;
  if (!filled) {
    buffer = nullptr;
    SoundFile file;
    // The file's bytes are released in every case: FillBuffer has copied the samples, and a failed
    // read leaves a cleared record.
    filled = ReadSoundFile(name, file) && FillBuffer(file, &buffer);
    ReleaseSoundFile(file);
    if (filled && known) RememberSoundSource(source, buffer);
  }
  if (!filled) {
    LogFormat("Sound ERROR: Could not initialize %1\r\n", kLogFailure, name);
    ApiArrayRemove(&soundList, sound);
    if (buffer) buffer->Release();
    return nullptr;
  }
  sound->buffer = buffer;
  sound->flags = flags;
  // Sounds following the user aircraft start at full volume; others start silent until their
  // distance is set.
  ApplySoundVolume(*sound, (flags & KLCX_SOUND_FOLLOW_AIRCRAFT) ? kVolumeFull : kVolumeSilent);
  if (!soundUpdateRegistered) {
    ApiAddFrameCallback(kFrameEventUpdate, SoundUpdate);
    soundUpdateRegistered = true;
  }
  LogFormat("Sound: completed loading (hnd %1!08X!) of %2\r\n", kLogProgress, buffer, name);
  return sound;
}

}  // namespace

int32_t SoundVolume(uint32_t range2, uint32_t dist2, int32_t level) {
  if (range2 == 0) range2 = kDefaultRange2;
  if (dist2 > range2) return kVolumeSilent;
  // MulDiv(dist2, -10000, range2) in 64 bits: rounded to nearest, halves away from zero.
  const int64_t scaled = ((int64_t)dist2 * -kVolumeScale + range2 / 2) / range2;
  return (int32_t)-scaled + kLevelFactor * level * kLevelUnit;
}

int32_t SoundServiceStart() {
  if (!device) {
    // Set before creation and cleared only after the cooperative level is also set, so either
    // failure leaves later loads refused.
    deviceUnusable = true;
    const HRESULT created = DirectSoundCreate8(nullptr, &device, nullptr);
    if (FAILED(created)) {
      device = nullptr;
      LogFormat("Sound: off for this flight, DirectSound could not be opened (%1!08X!)\r\n",
                kLogFailure, (uint32_t)created);
      return -1;
    }
    const HRESULT level = device->SetCooperativeLevel(mainWindow, DSSCL_PRIORITY);
    if (FAILED(level)) {
      SoundServiceStop();
      LogFormat("Sound: off for this flight, DirectSound refused the priority level (%1!08X!)\r\n",
                kLogFailure, (uint32_t)level);
      return -1;
    }
    deviceUnusable = false;
  }
  if (anchorPosition) return 0;
  HMODULE graphics = GetModuleHandleA(kG3dModuleName);
  FARPROC drawEntry = graphics ? GetProcAddress(graphics, MAKEINTRESOURCEA(kG3dDrawOrdinal))
                               : nullptr;
  // The anchor's offsets belong to the one supported simulator build.
  if (!drawEntry || simBuild != kSupportedSimBuild) {
    SoundServiceStop();
    return -1;
  }
  anchorPosition = (const uint8_t*)drawEntry + kG3dAnchorPositionOffset;
  anchorDistance = (const float*)((const uint8_t*)drawEntry + kG3dAnchorDistanceOffset);
  return 0;
}

void SoundServiceStop() {
  if (soundUpdateRegistered) {
    ApiRemoveFrameCallback(kFrameEventUpdate, SoundUpdate);
    soundUpdateRegistered = false;
  }
  // Walking down from the end, each SoundUnload removes the last remaining record, so no removal
  // shifts a record still to be visited.
  for (uint32_t i = soundList.count; i-- > 0;)
    if (SoundAt(i)->buffer) SoundUnload((SoundHandle)SoundAt(i)->buffer);
  ApiArrayClear(&soundList);
  ApiArrayRelease(&soundList);
  if (device) device->Release();
  device = nullptr;
}

void SoundServiceShutdown() {
  SoundServiceStop();
  deviceUnusable = false;
  refusalLogged = false;
  anchorPosition = nullptr;
  anchorDistance = nullptr;
  SoundUpdateForget();
}

extern "C" SoundHandle __stdcall SoundLoad(const char* name, int32_t range, int32_t level,
                                           uint32_t flags) {
  SoundRecord* sound = LoadSound(name, flags, "SoundLoad");
  if (!sound) return nullptr;
  sound->range2 = Range2(range, flags);
  sound->level = level;
  // The position and starting distance are set now, and both flags make the next running pass
  // apply that volume instead of measuring from the viewpoint.
  if (flags & KLCX_SOUND_AT_ANCHOR) {
    PlaceAtAnchor(*sound);
    sound->dist2 = AnchorDist2(*sound, range != 0);
    sound->flags |= kSoundApplyVolume | kSoundHold;
  }
  return (SoundHandle)sound->buffer;
}

extern "C" SoundHandle __stdcall SoundLoadAt(const char* name, int32_t latHigh, int32_t lonHigh,
                                             int32_t altHigh, int32_t range, int32_t level,
                                             uint32_t flags) {
  SoundRecord* sound = LoadSound(name, flags, "SoundLoadAt");
  if (!sound) return nullptr;
  sound->range2 = Range2(range, flags);
  sound->level = level;
  sound->latHigh = latHigh;
  sound->lonHigh = lonHigh;
  sound->altHigh = altHigh;
  return (SoundHandle)sound->buffer;
}

extern "C" void __stdcall SoundUnload(SoundHandle handle) {
  SoundRecord* sound = FindSound(handle);
  if (!sound) return;
  sound->buffer->Stop();
  DropSound(sound, "Sound: hnd %1!08X! unloaded on request\r\n");
}

extern "C" int32_t __stdcall SoundPlay(SoundHandle handle, int32_t repeat) {
  SoundRecord* sound = FindSound(handle);
  if (!sound) return KLCX_UNKNOWN_SOUND;
  sound->repeat = repeat;
  // The running pass counts down once per pass, so repeat 5 replays every 10 passes; with 0 it
  // unloads the sound once it stops playing, and a negative repeat loops in DirectSound.
  sound->countdown = 2 * repeat;
  LogFormat("Sound: hnd %1!08X! started playing\r\n", kLogProgress, sound->buffer);
  return sound->buffer->Play(0, 0, repeat < 0 ? DSBPLAY_LOOPING : 0);
}

extern "C" void __stdcall SoundStop(SoundHandle handle) {
  if (SoundRecord* sound = FindSound(handle)) sound->buffer->Stop();
}

extern "C" int32_t __stdcall SoundPlaceAtAnchor(SoundHandle handle) {
  SoundRecord* sound = FindSound(handle);
  if (!sound) return KLCX_UNKNOWN_SOUND;
  PlaceAtAnchor(*sound);
  const uint32_t dist2 = AnchorDist2(*sound, sound->range2 != 0);
  if (dist2 != sound->dist2) {
    sound->dist2 = dist2;
    sound->flags |= kSoundApplyVolume;
  }
  // Held even when the distance is unchanged, so the next running pass keeps the anchor position
  // rather than following or measuring.
  sound->flags |= kSoundHold;
  return KLCX_OK;
}

extern "C" int32_t __stdcall SoundSetDistance(SoundHandle handle, uint32_t range2, uint32_t dist2,
                                              int32_t level) {
  SoundRecord* sound = FindSound(handle);
  if (!sound) return KLCX_UNKNOWN_SOUND;
  // Applied at once; a range2 of 0 means 250 metres here but vertical mode for the running pass's
  // distance.
  ApplySoundVolume(*sound, SoundVolume(range2, dist2, level));
  sound->flags |= kSoundHold;
  sound->range2 = range2;
  sound->level = level;
  // A changed dist2 makes the held pass call ApplyVolume with these same values, which
  // SetSoundVolume then skips as unchanged.
  if (dist2 != sound->dist2) {
    sound->dist2 = dist2;
    sound->flags |= kSoundApplyVolume;
  }
  return KLCX_OK;
}

}  // namespace core
