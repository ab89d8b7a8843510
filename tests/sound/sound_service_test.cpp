#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "api_dll.h"
#include "linked_core_fixture.h"
#include "log_lines.h"
#include "set_volume_counter.h"
#include "sim_control.h"
#include "sound_list.h"
#include "sound_service.h"
#include "sound_update.h"
#include "wav_builder.h"

namespace {

constexpr int64_t kMetre = 1LL << 32;
constexpr int32_t kSilent = -10000;

// A sound service on a real DirectSound device, with the simulator window in front and sound
// files in a temp folder, named by full path.
class SoundServiceTest : public LinkedCoreFixture {
 protected:
  void SetUp() override {
    LinkedCoreFixture::SetUp();
    core::simBuild = kSupportedSimBuild;
    // The graphics library is found relative to the current folder, as in the simulator.
    SetCurrentDirectoryA(ProgramFolder().c_str());
    core::mainWindow = TopWindow();
    SetForegroundWindow(core::mainWindow);
    folder.Write("tone.wav", wav::Minimal());
  }
  void TearDown() override {
    const HWND window = core::mainWindow;
    LinkedCoreFixture::TearDown();
    DestroyWindow(window);
  }

  static HWND TopWindow() {
    return CreateWindowA("STATIC", "simulator", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                         nullptr, nullptr, nullptr, nullptr);
  }
  std::string Path(const std::string& name) const { return folder.path() + name; }

  // A sound at latMetres north, looping unless told otherwise: a one-shot sound that is not
  // playing is unloaded at the next running pass.
  SoundHandle LoadAt(int32_t latMetres, int32_t range, uint32_t flags = 0, bool loop = true) {
    SoundHandle sound =
        core::SoundLoadAt(Path("tone.wav").c_str(), latMetres, 0, 0, range, 0, flags);
    if (sound && loop) core::SoundPlay(sound, -1);
    return sound;
  }
  static void SetPosition(uint32_t offset, int64_t northMetres, int64_t upMetres = 0) {
    const int64_t words[] = {northMetres * kMetre, 0, upMetres * kMetre};
    memcpy(SimCtl_StateRecord() + offset, words, sizeof words);
  }
  static void ViewAt(int64_t north, int64_t up = 0) {
    SetPosition(kStateViewpointPosition, north, up);
  }

  static void Fire() { SimCtl_FireEvent(kFrameEventUpdate, 0, 0); }
  // The activation pass and the first running pass after it.
  static void Activate() {
    SetForegroundWindow(core::mainWindow);
    core::SoundActivate();
    Fire();
    Fire();
  }
  // One more running pass: every third event.
  static void Pass() {
    for (int i = 0; i < 3; ++i) Fire();
  }

  static int32_t Volume(SoundHandle sound) {
    LONG volume = 1;
    if (!sound) {
      ADD_FAILURE() << "no sound to read the volume of";
      return volume;
    }
    ((IDirectSoundBuffer*)sound)->GetVolume(&volume);
    return volume;
  }
  static std::string Line(const char* format, const void* handle) {
    char line[128];
    snprintf(line, sizeof line, format, (unsigned)(uintptr_t)handle);
    return line;
  }
};

TEST_F(SoundServiceTest, LoadsAFileAndLogsItsHandle) {
  SoundHandle silent = LoadAt(0, 100, 0, false);
  SoundHandle loud = LoadAt(0, 100, KLCX_SOUND_FOLLOW_AIRCRAFT, false);
  ASSERT_NE(silent, nullptr);
  ASSERT_NE(loud, nullptr);
  EXPECT_EQ(Volume(silent), kSilent);
  EXPECT_EQ(Volume(loud), 0);
  EXPECT_EQ(CountLogLines(Line("Sound: completed loading (hnd %08X) of ", silent) +
                              Path("tone.wav") + "\r\n",
                          4),
            1);
  EXPECT_TRUE(SimCtl_IsRegistered(kFrameEventUpdate, core::SoundUpdate));
}

TEST_F(SoundServiceTest, RefusedFilesLogTheirReasonThenCouldNotInitialize) {
  using namespace wav;
  folder.Write("list.wav", Riff(Fmt() + Chunk("LIST", "INFO") + Data()));
  // The data size claims more than the file holds: refused before any buffer is made.
  folder.Write("short.wav", Riff(Fmt()) + Chunk("data", "abcd", 0x7FFFFFFF));
  const std::string tooLong = folder.path() + std::string(300, 'x');
  const struct {
    std::string name;
    std::string firstLine;  // empty: only the second line
  } cases[] = {
      {Path("missing"), "Sound ERROR: Could not find " + Path("missing") + ".WAV\r\n"},
      {Path("list.wav"), "Sound ERROR: Invalid format for " + Path("list.wav") + "\r\n"},
      {tooLong, "Sound ERROR: Invalid format for " + tooLong.substr(0, 259) + "\r\n"},
      {Path("short.wav"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostLogClear();
    EXPECT_EQ(core::SoundLoad(c.name.c_str(), 100, 0, 0), nullptr);
    const auto& lines = HostLogLines();
    const std::string last = "Sound ERROR: Could not initialize " + c.name + "\r\n";
    ASSERT_EQ(lines.size(), c.firstLine.empty() ? 1u : 2u);
    if (!c.firstLine.empty()) {
      EXPECT_EQ(lines[0].text, c.firstLine);
    }
    EXPECT_EQ(lines.back().text, last);
    EXPECT_EQ(lines.back().level, 1u);
  }
  EXPECT_EQ(core::soundList.count, 0u);
}

// A file already in a live buffer is not read again while it stays as it was: the new sound
// shares the samples and keeps a volume and playing state of its own. A changed file, or one
// whose buffer is gone, is read afresh.
TEST_F(SoundServiceTest, AnUnchangedFileInALiveBufferIsShared) {
  const auto bytesOf = [](SoundHandle sound) {
    DSBCAPS caps = {sizeof caps};
    ((IDirectSoundBuffer*)sound)->GetCaps(&caps);
    return caps.dwBufferBytes;
  };
  const auto playing = [](SoundHandle sound) {
    DWORD status = 0;
    ((IDirectSoundBuffer*)sound)->GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
  };
  const auto samplesOf = [](SoundHandle sound) {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    auto* buffer = (IDirectSoundBuffer*)sound;
    buffer->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER);
    buffer->Unlock(first, firstBytes, second, secondBytes);
    return first;
  };
  SoundHandle looping = LoadAt(0, 100);
  SoundHandle shared = LoadAt(0, 100, KLCX_SOUND_FOLLOW_AIRCRAFT, false);
  ASSERT_NE(looping, nullptr);
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(looping, shared);
  EXPECT_EQ(samplesOf(looping), samplesOf(shared)) << "the samples are shared";
  EXPECT_EQ(Volume(looping), kSilent);
  EXPECT_EQ(Volume(shared), 0);
  EXPECT_TRUE(playing(looping));
  EXPECT_FALSE(playing(shared));
  const DWORD toneBytes = bytesOf(looping);

  // Changed on disk: the next sound reads it.
  folder.Write("tone.wav", wav::Riff(wav::Fmt() + wav::Data(1600)));
  SoundHandle changed = LoadAt(0, 100);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(bytesOf(changed), 2 * toneBytes);
  EXPECT_NE(samplesOf(changed), samplesOf(looping));

  // Its buffer gone, the file is read again, even where a new buffer takes the old one's place.
  core::SoundUnload(changed);
  folder.Write("other.wav", wav::Riff(wav::Fmt() + wav::Data(400)));
  SoundHandle other = core::SoundLoadAt(Path("other.wav").c_str(), 0, 0, 0, 100, 0, 0);
  SoundHandle again = LoadAt(0, 100);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(bytesOf(other), toneBytes / 2);
  EXPECT_EQ(bytesOf(again), 2 * toneBytes);
  EXPECT_TRUE(playing(looping)) << "the first sound plays on through all of it";
}

TEST_F(SoundServiceTest, SoundVolumeFallsWithTheSquaredDistance) {
  const struct {
    uint32_t range2, dist2;
    int32_t volume;
  } cases[] = {
      {10000, 0, 0},          {10000, 2500, -2500},
      {10000, 10000, -10000}, {10000, 10001, -10000},
      {0, 15625, -2500},      {3, 1, -3333},
      {3, 2, -6667},          {0xFFFFFFFF, 0xFFFFFFFF, -10000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::SoundVolume(c.range2, c.dist2, 7), c.volume) << c.range2 << " " << c.dist2;
}

TEST_F(SoundServiceTest, VolumeFollowsTheViewpointUntilOutOfRange) {
  SoundHandle dropped = LoadAt(0, 100);
  SoundHandle kept = LoadAt(0, 100, KLCX_SOUND_KEEP_OUT_OF_RANGE);
  SoundHandle squared = LoadAt(0, 10000, KLCX_SOUND_RANGE_SQUARED);
  ViewAt(50);
  Activate();
  EXPECT_EQ(Volume(dropped), -2500);
  EXPECT_EQ(Volume(squared), -2500);
  ViewAt(100);
  Pass();
  EXPECT_EQ(Volume(dropped), kSilent);
  ViewAt(101);
  Pass();
  EXPECT_EQ(CountLogLines(Line("Sound: hnd %08X unloaded because out of scope\r\n", dropped), 4),
            1);
  EXPECT_EQ(core::SoundPlay(dropped, 0), KLCX_UNKNOWN_SOUND);
  EXPECT_EQ(Volume(kept), kSilent);
  // 65536 metres squared would wrap to 0 in 32 bits; it saturates: out of range, never near.
  ViewAt(65536);
  Pass();
  EXPECT_EQ(Volume(kept), kSilent);
  EXPECT_EQ(core::soundList.count, 1u);
}

// A volume is set when it changes, not whenever the distance does: a sound kept silent out of
// range and a move that rounds to the same volume cost no DirectSound call. After an activation
// every buffer is set again, since the activation changed them all.
TEST_F(SoundServiceTest, AnUnchangedVolumeIsNotSetAgain) {
  SoundHandle closeBy = LoadAt(0, 100);
  SoundHandle wideRange = LoadAt(0, 5000);
  SoundHandle kept = LoadAt(0, 10, KLCX_SOUND_KEEP_OUT_OF_RANGE);
  ASSERT_NE(closeBy, nullptr);
  ViewAt(50);
  Activate();
  SetVolumeCounter counter((IDirectSoundBuffer*)closeBy);
  ViewAt(51);  // every distance changes; only the close one's volume does
  Pass();
  EXPECT_EQ(SetVolumeCounter::Take(), 1u);
  EXPECT_EQ(Volume(closeBy), -2601);
  EXPECT_EQ(Volume(wideRange), -1);
  EXPECT_EQ(Volume(kept), kSilent);
  ViewAt(52);
  Pass();
  EXPECT_EQ(SetVolumeCounter::Take(), 1u) << "the wide one still rounds to -1";

  core::SoundSimulatorDeactivated();
  Fire();  // back in front: the activation pass, then the running pass
  Fire();
  EXPECT_EQ(SetVolumeCounter::Take(), 3u) << "every buffer silenced";
  EXPECT_EQ(Volume(kept), -9998);
  Fire();
  EXPECT_EQ(SetVolumeCounter::Take(), 3u) << "every volume given back";
  EXPECT_EQ(Volume(closeBy), -2704);
  EXPECT_EQ(Volume(wideRange), -1);
  EXPECT_EQ(Volume(kept), kSilent);
}

// Past a few dozen sounds each event 5 carries one share of the pass: every sound still has
// its pass once in each three events, and no event sets every volume.
TEST_F(SoundServiceTest, ManySoundsSpreadTheirPassOverItsThreeEvents) {
  constexpr uint32_t kSounds = 60;
  std::vector<SoundHandle> sounds;
  for (uint32_t i = 0; i < kSounds; ++i) sounds.push_back(LoadAt(0, 100));
  ASSERT_NE(sounds.back(), nullptr);
  ViewAt(50);
  Activate();
  Fire();  // the two other shares of the first period
  Fire();
  for (SoundHandle sound : sounds) ASSERT_EQ(Volume(sound), -2500);
  SetVolumeCounter counter((IDirectSoundBuffer*)sounds[0]);
  ViewAt(60);
  uint32_t total = 0;
  for (int event = 0; event < 3; ++event) {
    Fire();
    const uint32_t set = SetVolumeCounter::Take();
    EXPECT_LE(set, kSounds / 2) << "event " << event;
    total += set;
  }
  EXPECT_EQ(total, kSounds);
  for (SoundHandle sound : sounds) EXPECT_EQ(Volume(sound), -3600);
  Pass();
  EXPECT_EQ(SetVolumeCounter::Take(), 0u) << "unchanged volumes are not set again";
}

// East distances come from the simulator's longitude service at the viewpoint's latitude:
// at the equator one unit of a longitude high half spans 0.00933 m, so 5412 units are
// 50.5 m, whose high half is 50 m eastwards and -51 m westwards.
TEST_F(SoundServiceTest, ALongitudeDifferenceCountsAsEastDistance) {
  constexpr int32_t kUnits = 5412;
  const struct {
    uint32_t soundLon, viewLon;
    int32_t volume;
  } cases[] = {
      {0, kUnits, -2500},                     // 50 m, of 100 m range
      {kUnits, 0, -2601},                     // the high half of -50.5 m is -51
      {0xFFFFF000u, kUnits - 0x1000, -2500},  // the difference wraps through 0
      {0, 2 * kUnits, kSilent},               // 100 m: the edge of the range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soundLon);
    SoundHandle sound = core::SoundLoadAt(Path("tone.wav").c_str(), 0, (int32_t)c.soundLon, 0, 100,
                                          0, KLCX_SOUND_KEEP_OUT_OF_RANGE);
    ASSERT_NE(sound, nullptr);
    core::SoundPlay(sound, -1);
    ViewAt(0);
    const int64_t viewLon = (int64_t)((uint64_t)c.viewLon << 32);
    memcpy(SimCtl_StateRecord() + kStateViewpointPosition + sizeof(int64_t), &viewLon,
           sizeof viewLon);
    Activate();
    EXPECT_EQ(Volume(sound), c.volume);
    core::SoundUnload(sound);
  }
}

TEST_F(SoundServiceTest, VerticalModeUsesTheHeightAloneAndIsNeverOutOfRange) {
  SoundHandle sound = LoadAt(0, 0);
  ViewAt(5000, 125);  // far north does not count
  Activate();
  EXPECT_EQ(Volume(sound), -2500);  // 125 m of the default 250 m
  ViewAt(0, 100000);
  Pass();
  EXPECT_EQ(Volume(sound), kSilent);
  EXPECT_EQ(core::soundList.count, 1u);
}

TEST_F(SoundServiceTest, SetDistanceHoldsOnePassThenTheViewpointRulesAgain) {
  SoundHandle sound = LoadAt(0, 100);
  ViewAt(50);
  Activate();
  ASSERT_EQ(Volume(sound), -2500);
  EXPECT_EQ(core::SoundSetDistance(sound, 400, 100, 0), 0);
  EXPECT_EQ(Volume(sound), -2500);  // a quarter of the range at once
  EXPECT_EQ(core::SoundSetDistance(sound, 400, 200, 0), 0);
  EXPECT_EQ(Volume(sound), -5000);
  Pass();  // held: the stored distance is applied, not the viewpoint's
  EXPECT_EQ(Volume(sound), -5000);
  ViewAt(10);  // the record's range is now 400: 100 of 400
  Pass();
  EXPECT_EQ(Volume(sound), -2500);
}

TEST_F(SoundServiceTest, AnchorPlacesTheSoundAndAppliesItsDistance) {
  ASSERT_TRUE(G3dCtl_SetAnchor(40 * kMetre, 0, 30 * kMetre, 50.9f));
  SetPosition(kStateAircraftPosition, 0, 10);
  ViewAt(40, 30);
  SoundHandle ranged = core::SoundLoad(Path("tone.wav").c_str(), 100, 0, KLCX_SOUND_AT_ANCHOR);
  SoundHandle vertical = core::SoundLoad(Path("tone.wav").c_str(), 0, 0, KLCX_SOUND_AT_ANCHOR);
  ASSERT_NE(ranged, nullptr);
  ASSERT_NE(vertical, nullptr);
  core::SoundPlay(ranged, -1);
  core::SoundPlay(vertical, -1);
  // Activation clears the hold; the sounds then stand at the anchor, which is the viewpoint.
  Activate();
  EXPECT_EQ(Volume(ranged), 0);
  EXPECT_EQ(Volume(vertical), 0);
  // Placing again applies the anchor's distance (50 of 100: -2500) and the height over the
  // aircraft (20 of 250: -64) at the next pass.
  EXPECT_EQ(core::SoundPlaceAtAnchor(ranged), 0);
  EXPECT_EQ(core::SoundPlaceAtAnchor(vertical), 0);
  Pass();
  EXPECT_EQ(Volume(ranged), -2500);
  EXPECT_EQ(Volume(vertical), -64);
}

TEST_F(SoundServiceTest, ActivationSilencesEveryBufferOnceTheSimulatorIsBack) {
  SoundHandle sound = LoadAt(0, 100, KLCX_SOUND_FOLLOW_AIRCRAFT);
  SoundHandle silent = LoadAt(100, 100);  // at the edge of its range
  SetPosition(kStateAircraftPosition, 50);
  Activate();
  ASSERT_EQ(Volume(sound), -2500);
  ASSERT_EQ(Volume(silent), kSilent);
  ASSERT_EQ(core::SoundPlay(sound, 1), DS_OK);

  HWND other = TopWindow();
  SetForegroundWindow(other);
  core::SoundSimulatorDeactivated();
  SetPosition(kStateAircraftPosition, 0);
  for (int i = 0; i < 12; ++i) Fire();
  EXPECT_EQ(core::soundActivity, (uint32_t)core::kSoundInactive);
  EXPECT_EQ(Volume(sound), -2500);  // no pass, no repeat while in the background
  EXPECT_EQ(CountLogLines(Line("Sound: hnd %08X repeated\r\n", sound)), 0);

  SetForegroundWindow(core::mainWindow);
  Fire();
  EXPECT_EQ(core::soundActivity, (uint32_t)core::kSoundActivationDue);
  Fire();
  EXPECT_EQ(core::soundActivity, (uint32_t)core::kSoundRunning);
  EXPECT_EQ(Volume(sound), kSilent);
  EXPECT_EQ(Volume(silent), -9998);
  Fire();
  EXPECT_EQ(Volume(sound), 0);  // the aircraft is back at the viewpoint
  DestroyWindow(other);
}

TEST_F(SoundServiceTest, ActivationWaitsWhileAnotherWindowIsInFront) {
  SoundHandle sound = LoadAt(0, 100, KLCX_SOUND_FOLLOW_AIRCRAFT);
  HWND other = TopWindow();
  SetForegroundWindow(other);
  core::SoundActivate();
  for (int i = 0; i < 6; ++i) Fire();
  EXPECT_EQ(core::soundActivity, (uint32_t)core::kSoundActivationDue);
  EXPECT_EQ(Volume(sound), 0);
  DestroyWindow(other);
}

TEST_F(SoundServiceTest, RepeatsEveryTwiceItsPeriodAndUnloadsFinishedOneShots) {
  SoundHandle repeating = LoadAt(0, 100, 0, false);
  SoundHandle oneShot = LoadAt(0, 100, 0, false);
  SoundHandle neverPlayed = LoadAt(0, 100, 0, false);
  ASSERT_EQ(core::SoundPlay(oneShot, 0), DS_OK);
  core::SoundStop(oneShot);
  ASSERT_EQ(core::SoundPlay(repeating, 5), DS_OK);
  EXPECT_EQ(CountLogLines(Line("Sound: hnd %08X started playing\r\n", repeating), 4), 1);
  Activate();  // running pass 1
  EXPECT_EQ(CountLogLines(Line("Sound: hnd %08X unloaded\r\n", oneShot), 4), 1);
  EXPECT_EQ(CountLogLines(Line("Sound: hnd %08X unloaded\r\n", neverPlayed), 4), 1);
  EXPECT_EQ(core::SoundPlay(neverPlayed, 0), KLCX_UNKNOWN_SOUND);
  for (int pass = 2; pass <= 9; ++pass) Pass();
  const std::string repeated = Line("Sound: hnd %08X repeated\r\n", repeating);
  EXPECT_EQ(CountLogLines(repeated), 0);
  Pass();  // pass 10
  EXPECT_EQ(CountLogLines(repeated), 1);
  for (int pass = 11; pass <= 20; ++pass) Pass();
  EXPECT_EQ(CountLogLines(repeated), 2);
}

TEST_F(SoundServiceTest, ZeroAndUnknownHandles) {
  SoundHandle sound = LoadAt(0, 100);
  core::SoundUnload(sound);
  EXPECT_EQ(CountLogLines(Line("Sound: hnd %08X unloaded on request\r\n", sound), 4), 1);
  for (SoundHandle handle : {(SoundHandle) nullptr, sound}) {
    HostLogClear();
    EXPECT_EQ(core::SoundPlay(handle, 0), KLCX_UNKNOWN_SOUND);
    EXPECT_EQ(core::SoundPlaceAtAnchor(handle), KLCX_UNKNOWN_SOUND);
    EXPECT_EQ(core::SoundSetDistance(handle, 1, 1, 0), KLCX_UNKNOWN_SOUND);
    core::SoundStop(handle);
    core::SoundUnload(handle);
    EXPECT_TRUE(HostLogLines().empty());
  }
}

TEST_F(SoundServiceTest, FollowingNeedsATarget) {
  // No object can be attached: the sound keeps its own position.
  SoundHandle object = LoadAt(50, 100, KLCX_SOUND_FOLLOW_OBJECT);
  SoundHandle aircraft = LoadAt(0, 100, KLCX_SOUND_FOLLOW_AIRCRAFT);
  SetPosition(kStateAircraftPosition, 50);
  Activate();
  EXPECT_EQ(Volume(object), -2500);
  EXPECT_EQ(Volume(aircraft), -2500);
}

TEST_F(SoundServiceTest, StopUnloadsLastFirstAndUnregisters) {
  SoundHandle first = LoadAt(0, 100, 0, false);
  SoundHandle second = LoadAt(0, 100, 0, false);
  HostLogClear();
  core::SoundServiceStop();
  ASSERT_EQ(HostLogLines().size(), 2u);
  EXPECT_EQ(HostLogLines()[0].text, Line("Sound: hnd %08X unloaded on request\r\n", second));
  EXPECT_EQ(HostLogLines()[1].text, Line("Sound: hnd %08X unloaded on request\r\n", first));
  EXPECT_FALSE(SimCtl_IsRegistered(kFrameEventUpdate, core::SoundUpdate));
  // A load starts the service again.
  EXPECT_NE(LoadAt(0, 100), nullptr);
}

// The anchor, once found, is kept until Deinit.
TEST_F(SoundServiceTest, WithoutTheAnchorLoadsFailQuietlyAndTryAgain) {
  core::simBuild = 0xF0200000;
  EXPECT_EQ(core::SoundServiceStart(), -1);
  EXPECT_EQ(LoadAt(0, 100), nullptr);
  EXPECT_TRUE(HostLogLines().empty());
  core::simBuild = kSupportedSimBuild;
  EXPECT_NE(LoadAt(0, 100), nullptr);
}

// Runs for real in SoundNoAudioDevice (tests/sound/CMakeLists.txt), where ALSA has no device:
// one line says why sound is off, the first refused load names its file, later ones are quiet.
TEST_F(SoundServiceTest, ADeviceThatCannotBeCreatedStaysOff) {
  if (core::SoundServiceStart() == 0) GTEST_SKIP() << "an audio device is there";
  const std::string why = "Sound: off for this flight, DirectSound could not be opened (";
  ASSERT_EQ(HostLogLines().size(), 1u);
  EXPECT_EQ(HostLogLines()[0].text.rfind(why, 0), 0u) << HostLogLines()[0].text;
  EXPECT_EQ(HostLogLines()[0].level, kLogFailure);
  HostLogClear();
  EXPECT_EQ(LoadAt(0, 100), nullptr);
  EXPECT_EQ(core::SoundLoad(Path("other.wav").c_str(), 100, 0, 0), nullptr);
  EXPECT_EQ(LoadAt(0, 100), nullptr);
  ASSERT_EQ(HostLogLines().size(), 1u);
  EXPECT_EQ(CountLogLines("SoundLoadAt: sound is off, " + Path("tone.wav") + " not loaded\r\n",
                          kLogFailure),
            1);
  // A new flight tries the device again and says so again.
  core::SoundServiceShutdown();
  HostLogClear();
  EXPECT_EQ(core::SoundServiceStart(), -1);
  EXPECT_EQ(core::SoundLoad(Path("other.wav").c_str(), 100, 0, 0), nullptr);
  ASSERT_EQ(HostLogLines().size(), 2u);
  EXPECT_EQ(HostLogLines()[1].text,
            "SoundLoad: sound is off, " + Path("other.wav") + " not loaded\r\n");
}

}  // namespace
