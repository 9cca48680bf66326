#include "PcmTrack.h"
#include "PlayerFixture.h"
#include "audio/player/CTrackPlayer.h"

#include "core/LException.h"
#include "support/ErrorOf.h"

#include <fstream>

namespace {

constexpr int32_t kTrackSectors = 150;  // two seconds
constexpr int32_t kPause = 150;

class TrackPlayerTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        fTrackFile = MakeCDAudio("track", MusicSynth(2));
        fTrackPCM = ReadBytes(fTrackFile);
        ASSERT_EQ(fTrackPCM.size(), kTrackSectors * kSectorBytes);
    }

    // The pause before the track (another tone) followed by the track, as one file.
    std::filesystem::path TrackWithPregap()
    {
        const std::filesystem::path pause = MakeCDAudio("pause", "synth 2 sine 440 gain -12");
        std::vector<uint8_t> bytes = ReadBytes(pause);
        fPausePCM = bytes;
        bytes.insert(bytes.end(), fTrackPCM.begin(), fTrackPCM.end());
        const std::filesystem::path file = fFolder / "with-pregap.cd";
        WriteBytes(file, bytes);
        return file;
    }

    std::filesystem::path fTrackFile;
    std::vector<uint8_t> fTrackPCM;
    std::vector<uint8_t> fPausePCM;
};

std::vector<uint8_t> Silence(size_t sectors)
{
    return std::vector<uint8_t>(sectors * kSectorBytes, 0);
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What is heard from a chosen sector is the track from there: exactly the track's bytes, the pause as
// silence or as the pause the data holds.
TEST_F(TrackPlayerTest, PlaysTheTrackFromTheChosenSector)
{
    struct Case {
        const char* name;
        int32_t start;
        bool pregapData;
    };
    const Case cases[] = {
        {"from the start", 0, false},
        {"from the middle", 37, false},
        {"from the pause, as silence", -75, false},
        {"from the pause the data holds", -75, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path heard = UseSoundFile(std::string("heard-") + std::to_string(c.start) +
                                                         (c.pregapData ? "-pregap" : "") + ".wav");
        PcmTrack track(c.pregapData ? TrackWithPregap() : fTrackFile, c.pregapData, kPause);
        std::vector<uint8_t> expected;
        if (c.start >= 0)
            expected = Slice(fTrackPCM, size_t(c.start) * kSectorBytes, fTrackPCM.size());
        else if (c.pregapData)
            expected = Joined(Slice(fPausePCM, size_t(kPause + c.start) * kSectorBytes, fPausePCM.size()),
                              fTrackPCM);
        else
            expected = Joined(Silence(size_t(-c.start)), fTrackPCM);
        {
            CTrackPlayer player(&track, 0);
            // A loaded machine may hold the feed back longer than the queue lasts in front; the gap would
            // be heard as silence, so the player is told to keep the most it may queued (the whole of
            // these short tracks), as windows do before a stall.
            CASoundPlayer::AnticipatePlayerLatency(60000);
            player.SetFramePosition(c.start);
            player.StartPlaying();
            PlayToEnd(player);
            EXPECT_EQ(player.GetFramePosition(), kTrackSectors);
        }
        const std::vector<uint8_t> got = WithoutTrailingSilence(Heard(heard));
        EXPECT_EQ(FirstDifference(got, WithoutTrailingSilence(expected)), -1)
            << got.size() << " bytes heard, " << expected.size() << " expected";
    }
}

// Stopping and starting again continue at the frame last heard, which lies inside a sector: nothing is
// lost and nothing heard twice, though the feed had read further.
TEST_F(TrackPlayerTest, StopAndStartContinueWhereTheSoundWas)
{
    PcmTrack track(fTrackFile, false, kPause);
    {
        CTrackPlayer player(&track, 0);
        CASoundPlayer::AnticipatePlayerLatency(60000);
        player.StartPlaying();
        PlayFor(player, std::chrono::milliseconds(500));
        player.StopPlaying();
        EXPECT_FALSE(player.IsPlaying());
        const int32_t stoppedAt = player.GetFramePosition();
        EXPECT_GT(stoppedAt, 0);
        EXPECT_LT(stoppedAt, kTrackSectors);
        player.StartPlaying();
        PlayToEnd(player);
    }
    const std::vector<uint8_t> got = WithoutTrailingSilence(Heard());
    EXPECT_EQ(FirstDifference(got, fTrackPCM), -1) << got.size() << " bytes heard";
}

// A sector that cannot be read is heard as silence, and the track still plays to its end.
TEST_F(TrackPlayerTest, ADamagedSectorIsSilenceAndPlaybackGoesOn)
{
    PcmTrack track(fTrackFile, false, kPause);
    track.fDamaged = {20, 21};
    {
        CTrackPlayer player(&track, 0);
        CASoundPlayer::AnticipatePlayerLatency(60000);
        player.StartPlaying();
        PlayToEnd(player);
    }
    std::vector<uint8_t> expected = fTrackPCM;
    std::fill(expected.begin() + 20 * kSectorBytes, expected.begin() + 22 * kSectorBytes, 0);
    const std::vector<uint8_t> got = WithoutTrailingSilence(Heard());
    EXPECT_EQ(FirstDifference(got, expected), -1) << got.size() << " bytes heard";
}

// Previewing plays the start, then jumps to the last part and plays it to the end.
TEST_F(TrackPlayerTest, PreviewPlaysTheHeadThenTheTail)
{
    constexpr int32_t kLongSectors = 600;
    const std::vector<uint8_t> pcm = ReadBytes(MakeCDAudio("long", MusicSynth(8)));
    ASSERT_EQ(pcm.size(), kLongSectors * kSectorBytes);
    const std::filesystem::path file = fFolder / "long.cd";
    PcmTrack track(file, false, kPause);
    {
        CTrackPlayer player(&track, 0);
        CASoundPlayer::AnticipatePlayerLatency(60000);
        player.StartPreviewing(75, 75);
        player.StartPlaying();
        PlayToEnd(player);
    }
    const std::vector<uint8_t> got = WithoutTrailingSilence(Heard());
    const size_t tail = 75 * kSectorBytes;
    ASSERT_GT(got.size(), tail);
    const size_t head = got.size() - tail;
    // The jump comes once the position has passed sector 75, at the next poll.
    EXPECT_GT(head, 75 * kSectorBytes);
    EXPECT_LT(head, 150 * kSectorBytes);
    EXPECT_EQ(FirstDifference(Slice(got, 0, head), Slice(pcm, 0, head)), -1);
    EXPECT_EQ(FirstDifference(Slice(got, head, got.size()), Slice(pcm, pcm.size() - tail, pcm.size())), -1);
}

// Audio data of any length that reads as silence, for positions only.
class SilentTrack : public IPlayerTrack, public IPlayerAudioData {
public:
    explicit SilentTrack(int32_t sectors) : fSectors(sectors) {}
    IPlayerAudioData* GetPlayerAudioData() override { return this; }
    bool HasPregapData() override { return false; }
    int32_t GetTrackPause() override { return 0; }
    void SeekTo(int32_t) override {}
    void ReadSectors(char* buffer, uint32_t count) override { std::memset(buffer, 0, count * kSectorBytes); }
    int32_t GetNumSectors() override { return fSectors; }

private:
    int32_t fSectors = 0;
};

TEST_F(TrackPlayerTest, PreviewJumpsOnlyFromPastTheHeadToBeforeTheTail)
{
    struct Case {
        int32_t sectors, head, tail, position, expected;
    };
    const Case cases[] = {
        {20000, 750, 750, 751, 19250},    // past the head: to the tail
        {20000, 750, 750, 750, 750},      // not yet past it
        {20000, 750, 750, 19300, 19300},  // in the tail already
        {1000, 750, 750, 800, 800},       // the tail begins before the head ends: no jump
        {1000, 100, 2000, 500, 500},      // a tail longer than the track jumps to 0, never forward
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sectors) + " sectors at " + std::to_string(c.position));
        SilentTrack track(c.sectors);
        CTrackPlayer player(&track, 0);
        player.StartPreviewing(c.head, c.tail);
        player.SetFramePosition(c.position);
        player.PlayerTime();
        EXPECT_EQ(player.GetFramePosition(), c.expected);
        player.StopPreviewing();
        player.SetFramePosition(c.position);
        player.PlayerTime();
        EXPECT_EQ(player.GetFramePosition(), c.position);
    }
}

TEST_F(TrackPlayerTest, ASecondPlayerStartingStopsTheFirstAndEndsItsPreview)
{
    SilentTrack first(kTrackSectors * 4);
    SilentTrack second(kTrackSectors * 4);
    UseSoundFile("first.wav");
    CTrackPlayer a(&first, 0);
    UseSoundFile("second.wav");
    CTrackPlayer b(&second, 0);
    a.StartPreviewing(10, 10);
    a.StartPlaying();
    ASSERT_TRUE(a.IsPlaying());
    b.StartPlaying();
    EXPECT_TRUE(b.IsPlaying()) << "a player ignores its own message";
    EXPECT_FALSE(a.IsPlaying());
    EXPECT_FALSE(a.IsPreviewing());
    a.StartPlaying();
    EXPECT_FALSE(b.IsPlaying());
    EXPECT_TRUE(a.IsPlaying());
}

TEST_F(TrackPlayerTest, TracksWithoutSoundAreRefusedOrLeaveNoSource)
{
    DataTrack data;
    EXPECT_EQ(ErrorOf([&] { CTrackPlayer player(&data, 0); }), kErrParam);

    SilentTrack track(kTrackSectors);
    CTrackPlayer player(&track, 0);
    EXPECT_EQ(ErrorOf([&] { player.SetTrack(&data); }), kErrParam);
    EXPECT_EQ(player.GetTrack(), &track) << "a refused track changes nothing";
    EXPECT_EQ(player.GetNumFrames(), kTrackSectors);

    player.SetTrack(nullptr);
    EXPECT_EQ(player.GetNumFrames(), 0);
    player.SetFramePosition(40);
    EXPECT_EQ(player.GetFramePosition(), 0);
}

TEST_F(TrackPlayerTest, SectorsBeforeTheTrackComeFromThePauseOrAreSilent)
{
    PcmTrack plain(fTrackFile, false, kPause);
    PcmTrack withPregap(TrackWithPregap(), true, kPause);
    struct Case {
        PcmTrack* track;
        int32_t seek;
        std::vector<uint8_t> expected;  // the first three sectors read
    };
    const std::vector<uint8_t> track3 = Slice(fTrackPCM, 0, 3 * kSectorBytes);
    const Case cases[] = {
        {&plain, 0, track3},
        {&plain, -2, Joined(Silence(2), Slice(fTrackPCM, 0, kSectorBytes))},
        {&plain, 5, Slice(fTrackPCM, 5 * kSectorBytes, 8 * kSectorBytes)},
        {&withPregap, 0, track3},
        {&withPregap, -2,
         Joined(Slice(fPausePCM, (kPause - 2) * kSectorBytes, fPausePCM.size()),
                Slice(fTrackPCM, 0, kSectorBytes))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seek) + (c.track == &plain ? " plain" : " with pregap"));
        CSoundTrackData source(c.track);
        source.SeekToSector(c.seek);
        std::vector<uint8_t> got(3 * kSectorBytes);
        source.ReadSectors(reinterpret_cast<char*>(got.data()), 3);
        EXPECT_EQ(FirstDifference(got, c.expected), -1);
        EXPECT_EQ(source.GetNumSectors(), c.track->GetNumSectors());
    }
}

}  // namespace
