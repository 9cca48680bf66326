/*
 * Drives CASoundPlayer from sector sources held in memory and USound from a list of devices that a
 * test can edit. The fixture points the players' output at a wave file, so sound is really played
 * and polled without hardware; the last test takes that file away. Sources are handed to the
 * player with new and belong to it, while meters, device lists and listeners stay with the test
 * and must outlive whatever holds a pointer to them. Queue depth, the chosen device and the
 * broadcaster are reached through static members, so a test that changes them affects players and
 * tests beyond its own.
 */
#include "PlayerFixture.h"
#include "audio/player/CASoundPlayer.h"
#include "audio/player/USound.h"

#include "core/types/LBroadcaster.h"
#include "platform/media/SoundSink.h"
#include "support/ErrorOf.h"

#include <cstring>
#include <fstream>

namespace {

// Sectors of a CD-audio file, for a player to own.
class FileSectors : public CSoundData {
public:
    explicit FileSectors(const std::filesystem::path& file) : fBytes(ReadBytes(file)) {}
    void SeekToSector(int32_t sector) override { fSector = sector; }
    // A refused sector throws with fSector still on it, and the sectors copied before it stay in
    // the buffer.
    void ReadSectors(char* buffer, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i, ++fSector) {
            // The end of the sector must lie within the file, so a partial last sector is refused.
            // One second of sound is 176400 bytes: sector 74 ends exactly there and is read,
            // sector 75 throws.
            if (fSector < 0 || size_t(fSector + 1) * kSectorBytes > fBytes.size())
                LException::Throw(kErrIO);
            std::memcpy(buffer + i * kSectorBytes, fBytes.data() + size_t(fSector) * kSectorBytes,
                        kSectorBytes);
        }
    }
    int32_t GetNumSectors() override { return int32_t(fBytes.size() / kSectorBytes); }

private:
    std::vector<uint8_t> fBytes;
    int32_t fSector = 0;
};

// Sums up a whole run: peaks keep their maximum and clips add up over the calls, so a check made
// at the end covers every report and not just the last.
class RecordingMeter : public ISoundLevelMeter {
public:
    void VUMeterTime(const int32_t* peaks, const int32_t* clipRuns, int32_t channels) override
    {
        ++calls;
        // The arrays hold two channels; further ones are ignored rather than written past the end.
        for (int32_t c = 0; c < channels && c < 2; ++c) {
            highest[size_t(c)] = std::max(highest[size_t(c)], peaks[c]);
            clips[size_t(c)] += clipRuns[c];
        }
    }
    void PlayerDied() override { died = true; }

    int calls = 0;
    std::array<int32_t, 2> highest{};
    std::array<int32_t, 2> clips{};
    bool died = false;
};

using SoundPlayerTest = PlayerTest;

// The meter follows what is heard: loud music moves it near full scale, silence leaves it at rest.
TEST_F(SoundPlayerTest, TheLevelMeterMovesWithLoudSoundAndRestsOnSilence)
{
    struct Case {
        const char* name;
        std::string effects;
        double lowest, highest;  // of the loudest peak, as a part of full scale
    };
    // MusicSynth normalises to -3 dB, so the loud case peaks near -3.5 dB, about 0.67 of full
    // scale, and the quiet one near -33 dB, about 0.02. Silence must give exactly 0, which works
    // because the file is made without dither.
    const Case cases[] = {
        {"loud music", MusicSynth(1) + " gain -0.5", 0.3, 1.0},
        {"quiet music", MusicSynth(1) + " gain -30", 0.0005, 0.1},
        {"silence", "trim 0 1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the player's block: the player's end calls PlayerDied on the meter,
        // which is checked after the block.
        RecordingMeter meter;
        {
            CASoundPlayer player(new FileSectors(MakeCDAudio(c.name, c.effects)), true, 0);
            player.AddVUMeter(&meter);
            player.AddVUMeter(&meter);
            player.StartPlaying();
            PlayToEnd(player);
        }
        EXPECT_TRUE(meter.died);
        EXPECT_GT(meter.calls, 0);
        for (int32_t peak : meter.highest) {
            EXPECT_GE(peak / 2147483647.0, c.lowest);
            EXPECT_LE(peak / 2147483647.0, c.highest);
        }
        // Even the loud case stays half a decibel below the normalised level, so no sample comes
        // near the clipping values.
        EXPECT_EQ(meter.clips[0] + meter.clips[1], 0);
    }
}

// Reaches the level arithmetic with buffers of chosen samples.
class LevelPlayer : public CASoundPlayer {
public:
    LevelPlayer() : CASoundPlayer(nullptr, false, 0) {}
    void Accumulate(const std::vector<int16_t>& frames)
    {
        // The player takes CD byte order, high byte first: -32768 becomes 80 00 and 100 becomes 00
        // 64. Going through uint16_t keeps the shift off a negative number.
        std::vector<uint8_t> bytes;
        for (int16_t s : frames) {
            bytes.push_back(uint8_t(uint16_t(s) >> 8));
            bytes.push_back(uint8_t(s));
        }
        // The count is in stereo frames, so a list of two samples is one frame.
        AccumulateVUMeterInfo(bytes.data(), int32_t(frames.size() / 2));
    }
    void Serve() { VUMeterTime(); }
};

TEST_F(SoundPlayerTest, ClippingIsCountedFromTheSamplesNotFromAnOverflow)
{
    struct Case {
        const char* name;
        std::vector<int16_t> frames;  // left, right
        int32_t leftClips, rightClips;
        int32_t leftPeak, rightPeak;
    };
    const int32_t kTop = 0x7FFFFFFF;
    // Peaks are magnitudes scaled by about 65538, so 100 and -100 both give 6553800. For 32766 the
    // product is 2147418108, and the expected 2147418112 is the nearest single-precision value,
    // these being 128 apart at that size. A run still open when the meter is served counts in
    // full, even at length 1; once a clean sample has ended it, a run of 1 counts as 0 and a run
    // of 7 as 7. The peak stays at the top either way.
    const Case cases[] = {
        {"the most negative sample on the left", {-32768, 0}, 1, 0, kTop, 0},
        {"the largest positive sample clips too", {32767, 100}, 1, 0, kTop, 100 * 65538},
        {"one below it does not", {32766, -100}, 0, 0, 2147418112, 100 * 65538},
        {"a run of clipped samples", {-32768, 1, -32768, 1, -32768, 1}, 3, 0, kTop, 65538},
        {"a short run ends with a clean sample", {-32768, 0, 12, 0}, 0, 0, kTop, 0},
        {"a long run is kept",
         {-32768, 0, -32768, 0, -32768, 0, -32768, 0, -32768, 0, -32768, 0, -32768, 0, 5, 0},
         7,
         0,
         kTop,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new meter and player for each case, so no run or peak carries over into the next.
        RecordingMeter meter;
        LevelPlayer player;
        player.AddVUMeter(&meter);
        player.Accumulate(c.frames);
        player.Serve();
        EXPECT_EQ(meter.clips[0], c.leftClips);
        EXPECT_EQ(meter.clips[1], c.rightClips);
        EXPECT_EQ(meter.highest[0], c.leftPeak);
        EXPECT_EQ(meter.highest[1], c.rightPeak);
        // Taken off before the player ends, so the player goes without a meter to notify.
        player.RemoveVUMeter(&meter);
    }
}

TEST_F(SoundPlayerTest, AnnouncedStallsDeepenTheQueueForAWhile)
{
    CASoundPlayer player(nullptr, false, 0);
    EXPECT_EQ(player.HighWaterSectors(), CASoundPlayer::kForegroundSectors);
    // The flag belongs to the class, not to this player, and must be put back to false before the
    // depths below are checked.
    CASoundPlayer::SetApplicationInBackground(true);
    EXPECT_EQ(player.HighWaterSectors(), CASoundPlayer::kBackgroundSectors);
    CASoundPlayer::SetApplicationInBackground(false);

    CASoundPlayer::AnticipatePlayerLatency(1000);
    // A second of sound is 75 sectors, so 1000 ms must give that plus a margin of 5 to 10. The
    // depth shrinks as the announced moment draws near, hence a range instead of one number.
    EXPECT_LE(player.HighWaterSectors(), 85);
    EXPECT_GE(player.HighWaterSectors(), 80);
    // An earlier moment does not shorten the one announced.
    CASoundPlayer::AnticipatePlayerLatency(10);
    EXPECT_GE(player.HighWaterSectors(), 80);
    CASoundPlayer::AnticipatePlayerLatency(5000);
    // 5000 ms would be 375 sectors of sound; the depth goes no further than kMostQueuedSectors.
    EXPECT_EQ(player.HighWaterSectors(), CASoundPlayer::kMostQueuedSectors);
    CASoundPlayer::AnticipatePlayerLatency(LXTimeStamp::Now());
    EXPECT_EQ(player.HighWaterSectors(), CASoundPlayer::kMostQueuedSectors);
}

TEST_F(SoundPlayerTest, PositionsPauseAndTheEnd)
{
    const std::filesystem::path file = MakeCDAudio("music", MusicSynth(1));
    CASoundPlayer player(new FileSectors(file), true, 0);
    // 44100 frames of 4 bytes are 176400 bytes, which is 75 sectors of 2352.
    EXPECT_EQ(player.GetNumFrames(), 75);

    player.SetFramePosition(500);
    // A position past the end is pulled back to the end, here from 500 to 75.
    EXPECT_EQ(player.GetFramePosition(), 75);
    EXPECT_FALSE(player.DonePlaying()) << "only a player that played to the end is done";

    player.SetFramePosition(10);
    player.StartPlaying();
    // 200 ms is about 15 sectors, so from sector 10 the player is still well short of the end when
    // it is paused.
    PlayFor(player, std::chrono::milliseconds(200));
    player.PausePlaying();
    EXPECT_TRUE(player.IsPaused());
    const int32_t pausedAt = player.GetFramePosition();
    // Polling goes on during the pause; it must not move the position.
    PlayFor(player, std::chrono::milliseconds(200));
    EXPECT_EQ(player.GetFramePosition(), pausedAt);
    player.ResumePlaying();
    EXPECT_TRUE(player.IsPlaying());
    PlayToEnd(player);
    EXPECT_EQ(player.GetFramePosition(), 75);

    // Scanning backward past the start stops the player with the position before it.
    player.SetFramePosition(20);
    player.StartPlaying();
    player.Scan(kScanBackward);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_LT(player.GetFramePosition(), 0);
}

// Sectors of silence, as many as asked.
class SilentSectors : public CSoundData {
public:
    explicit SilentSectors(int32_t sectors) : fSectors(sectors) {}
    // All sectors are alike, so the position does not matter and SeekToSector is not overridden.
    void ReadSectors(char* buffer, uint32_t count) override { std::memset(buffer, 0, count * kSectorBytes); }
    int32_t GetNumSectors() override { return fSectors; }

private:
    int32_t fSectors = 0;
};

// A first scan after a long rest moves as far as a short burst would, not by all the time since the last
// one; steps move one sector, at most once in a sixth of a second.
TEST_F(SoundPlayerTest, ScanningAndSteppingFromRest)
{
    CASoundPlayer player(new SilentSectors(20000), true, 0);
    player.SetFramePosition(1000);
    player.Scan(kScanForward);
    EXPECT_GT(player.GetFramePosition(), 1000);
    // The integer division gives 1530 / 60 = 25 sectors, the 30 rounding to the nearest, so the
    // first scan may reach 1125 at most.
    EXPECT_LE(player.GetFramePosition(), 1000 + 5 * ((20 * 75 + 30) / 60));
    EXPECT_FALSE(player.DonePlaying());

    CASoundPlayer stepper(new SilentSectors(20000), true, 0);
    stepper.SetFramePosition(500);
    stepper.Step(kScanBackward);
    stepper.Step(kScanBackward);
    // The second step follows at once, well within the sixth of a second, and is dropped: 500
    // becomes 499, not 498.
    EXPECT_EQ(stepper.GetFramePosition(), 499);
}

// Devices as a test machine might have them.
class FakeDevices : public USound::DeviceSystem {
public:
    std::vector<platform::media::SoundOutputDevice> OutputDevices() override { return devices; }
    uint32_t DefaultOutputDevice() override { return defaultDevice; }

    // Public, so that a test can renumber or remove a device between two calls.
    std::vector<platform::media::SoundOutputDevice> devices{
        {7, "hw:0,0", "Built-in speakers"}, {9, "usb-headset", "Headset"}, {11, "nameless", ""}};
    uint32_t defaultDevice = 9;
};

class MessageLog : public LListener {
public:
    void ListenToMessage(int32_t message, void* param) override
    {
        messages.push_back(message);
        // Only with this message is param read, as a pointer to the device's number; the number is
        // copied out because the pointer is not kept.
        if (message == kMsgSoundDeviceChanged)
            ids.push_back(*static_cast<uint32_t*>(param));
    }
    std::vector<int32_t> messages;
    std::vector<uint32_t> ids;
};

class USoundTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // USound is given pointers to members of this fixture, so TearDown has to clear them
        // before the members are destroyed.
        USound::SetDeviceSystem(&fDevices);
        USound::SetBroadcaster(&fBroadcaster);
        fBroadcaster.AddListener(&fMessages);
    }
    void TearDown() override
    {
        USound::SetDeviceSystem(nullptr);
        USound::SetBroadcaster(nullptr);
        // A device left chosen here would still be chosen in the next test.
        USound::sDeviceID = 0;
        PlayerTest::TearDown();
    }
    FakeDevices fDevices;
    LBroadcaster fBroadcaster;
    MessageLog fMessages;
};

TEST_F(USoundTest, TheDeviceMenuHoldsNamedDevicesAndKeepsOtherItems)
{
    USound::Menu menu{{"System default", 0, ""}};
    USound::AppendAudioOutputDeviceListToMenu(menu);
    USound::AppendAudioOutputDeviceListToMenu(menu);
    ASSERT_EQ(menu.size(), 5u) << "a device without a name gets no item; appending twice doubles them";
    // Items count from 1: the default is item 1, and the two appended pairs are items 2 to 5. Item
    // 6 is past the end and gives an empty UID.
    EXPECT_EQ(USound::GetDeviceIDForItemOfMenu(menu, 1), 0u);
    EXPECT_EQ(USound::GetDeviceIDForItemOfMenu(menu, 3), 9u);
    EXPECT_EQ(USound::GetDeviceUIDForItemOfMenu(menu, 2), "hw:0,0");
    EXPECT_EQ(USound::GetDeviceUIDForItemOfMenu(menu, 6), "");
    // The headset is at items 3 and 5, and the first is returned; 0 means that no item has the
    // UID.
    EXPECT_EQ(USound::GetIndexOfDeviceMenuItemWithUID(menu, "usb-headset"), 3u);
    EXPECT_EQ(USound::GetIndexOfDeviceMenuItemWithUID(menu, "gone"), 0u);
    USound::RemoveAudioOutputDeviceListFromMenu(menu);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].name, "System default");

    EXPECT_EQ(USound::GetUIDForDeviceID(9), "usb-headset");
    EXPECT_EQ(USound::GetUIDForDeviceID(0), "");
    EXPECT_EQ(USound::GetAudioDeviceIDFromUID("hw:0,0"), 7u);
    EXPECT_EQ(USound::GetAudioDeviceIDFromUID("gone"), 0u);
}

TEST_F(USoundTest, TheChoiceIsStoredByUIDAndFoundAgain)
{
    USound::ChooseDevice(9);
    EXPECT_EQ(fMessages.ids, std::vector<uint32_t>{9});
    // Forgets the choice in memory, as a new run would, so the number can only come back through
    // the stored UID.
    USound::sDeviceID = 0;
    EXPECT_EQ(USound::RestoreDeviceFromPreferences(), 9u);
    // The same device under another number on the next run.
    fDevices.devices[1].id = 12;
    EXPECT_EQ(USound::RestoreDeviceFromPreferences(), 12u);
    fDevices.devices.erase(fDevices.devices.begin() + 1);
    EXPECT_EQ(USound::RestoreDeviceFromPreferences(), 0u) << "a device that is gone leaves the default";
}

TEST_F(USoundTest, HardwareChangesAreBroadcast)
{
    USound::AudioHardwarePropertyListener(kPropertyDeviceList, nullptr);
    USound::AudioHardwarePropertyListener(kPropertyDefaultOutput, nullptr);
    // No device is chosen at this point, so a change of the system's default is passed on with the
    // default device's number, 9.
    EXPECT_EQ(fMessages.messages, (std::vector<int32_t>{kMsgSoundDeviceListChanged, kMsgSoundDeviceChanged}));
    EXPECT_EQ(fMessages.ids, std::vector<uint32_t>{9});

    fMessages.messages.clear();
    USound::sDeviceID = 7;
    USound::AudioHardwarePropertyListener(kPropertyDefaultOutput, nullptr);
    USound::AudioHardwarePropertyListener(0x61626364, nullptr);
    EXPECT_TRUE(fMessages.messages.empty()) << "a chosen device does not follow the system's default";
}

TEST_F(USoundTest, PlayersMoveToTheNewDevice)
{
    CASoundPlayer player(new FileSectors(MakeCDAudio("music", MusicSynth(1))), true, 7);
    player.StartPlaying();
    // The call names no player: the running one learns of the change by itself and moves its
    // output.
    USound::SetDefaultSoundDevice(9);
    EXPECT_EQ(player.LastDeviceError(), 0);
    EXPECT_TRUE(player.HasOutputUnit());
    EXPECT_FALSE(player.IsPlaying()) << "a device change stops the player";

    USound::SetDefaultSoundDevice(42);
    // 42 is not in the device list, so the player records the error and is left without an output,
    // until device 0, the default, gives it one again.
    EXPECT_EQ(player.LastDeviceError(), kErrParam);
    EXPECT_FALSE(player.HasOutputUnit());
    player.StartPlaying();
    EXPECT_FALSE(player.IsPlaying()) << "without an output nothing plays";
    USound::SetDefaultSoundDevice(0);
    EXPECT_TRUE(player.HasOutputUnit());
}

TEST_F(SoundPlayerTest, WithoutAnyOutputThePlayerIsRefused)
{
    ::unsetenv("QUILVAR_SOUND_FILE");
    // This is asked after the fixture's sound file is unset, since with that file set a player
    // would have an output. On a machine with a real device the constructor would succeed, so the
    // test is skipped there.
    if (platform::media::HasSoundOutput())
        GTEST_SKIP() << "this machine has a sound device";
    EXPECT_EQ(ErrorOf([] { CASoundPlayer player(nullptr, false, 0); }), kErrParam);
}

}  // namespace
