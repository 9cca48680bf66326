/*
 * Burns made-up discs on a peer started for each burn and compares the image it received, byte for
 * byte, with the sectors the disc was built from. A SpecDisc builds a track and its data from each
 * TrackSpec; Burn connects the recorder to the peer, waits for the peer to exit and then reads its
 * image and log. Each test puts together the expected image from TrackBytes and runs of zeros for
 * the gaps. The fixture turns disc-at-once off, and a test that wants it sets the preference
 * itself.
 */
#include "support/recording/RecordingFixtures.h"
#include "support/sharing/SharingPeer.h"

#include "core/types/CResFile.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "disc/CTrackData.h"
#include "disc/CVeskoSaver.h"
#include "disc/DiscTypes.h"
#include "platform/Resources.h"
#include "platform/scsi/CdSector.h"
#include "sharing/CTindrelwaveExchanger.h"
#include "sharing/CTindrelwaveRecorder.h"
#include "sharing/SharingServices.h"
#include "sharing/UTindrelwavePasswords.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

namespace {

using testing::Contains;
using testing::Not;
using testing::StartsWith;

constexpr uint32_t kLoopback = 0x7F000001;

// Every medium is confirmed and nothing is asked.
class QuietServices : public SharingServices {
public:
    std::optional<TCFString> PromptForPassword(const CTindrelwaveAddress&, const TCFString&, bool&) override
    {
        return std::nullopt;
    }
    bool ApproveNewPeerAddress(const TCFString&, const TCFString&, const TCFString&) override
    {
        return false;
    }
    // Errors are collected instead of shown, so that a test can require that there were none.
    void ShowError(int32_t code, const TCFString& message) override
    {
        fErrors.emplace_back(code, message.UTF8());
    }
    int32_t RunRemoteMediaDialog() override { return 0; }
    std::vector<std::pair<int32_t, std::string>> fErrors;
};

// The tests fill this by position: type, bytes per sector, sectors, then the pause in sectors. A
// field added in the middle would shift their values.
struct TrackSpec {
    int16_t type = CRecordableTrack::kDataTrack;
    int32_t sectorSize = 2048;
    int64_t sectors = 0;
    int32_t pause = 0;
};

// The sectors of a track: FillSector's, counted from `base` so that no two tracks look alike.
class SpecData : public CTrackData {
public:
    SpecData(const TrackSpec& spec, int64_t base) : fSpec(spec), fBase(base) { SetTrackPause(spec.pause); }
    int64_t GetNumSectors() override { return fSpec.sectors; }
    int32_t GetSectorSize() override { return fSpec.sectorSize; }
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override
    {
        // Sectors are numbered within the track, and the base makes the pattern unique: with a
        // base of 1000, sector 5 of a track carries the pattern of number 1005.
        for (int32_t i = 0; i < count; ++i)
            FillSector(buffer + int64_t(i) * fSpec.sectorSize, fBase + first + i, fSpec.sectorSize);
    }
    // Uses the same numbering as ReadSectors. The two must stay in step, or the expected images no
    // longer match what the recorder is given.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> bytes(size_t(fSpec.sectors * fSpec.sectorSize));
        for (int64_t s = 0; s < fSpec.sectors; ++s)
            FillSector(bytes.data() + s * fSpec.sectorSize, fBase + s, fSpec.sectorSize);
        return bytes;
    }

private:
    TrackSpec fSpec;
    int64_t fBase = 0;
};

class SpecTrack : public CTrack {
public:
    SpecTrack(SpecData* data, int16_t type) : CTrack(data), fType(type) {}
    int16_t GetTrackType() override { return fType; }
    int16_t GetTrackKind() const override { return fType == kAudioTrack ? kKindCDDA : kKindCDROM; }

private:
    int16_t fType = kDataTrack;
};

// A disc of the project's own model made of the given tracks.
class SpecDisc : public CDisc {
public:
    SpecDisc(int16_t tocType, const std::vector<TrackSpec>& tracks)
        : CDisc(tocType, tocType == kTOCTypeAudio ? kDiscTypeAudio : kDiscTypeCDROM, false)
    {
        // Bases lie 1000 apart, so patterns stay distinct as long as a track has at most 1000
        // sectors; the longest here has 301.
        int64_t base = 0;
        for (const TrackSpec& spec : tracks) {
            auto* data = new SpecData(spec, base);
            fData.push_back(data);
            // Positions on the disc count from 1, so the number of tracks plus one appends at the
            // end.
            AddTrack(new SpecTrack(data, spec.type), GetNumTracks() + 1);
            base += 1000;
        }
    }
    // Counts from 0, unlike the disc's own positions: TrackBytes(2) is the third track.
    std::vector<uint8_t> TrackBytes(size_t n) const { return fData[n]->Bytes(); }

private:
    // Plain pointers to the data objects handed to the tracks, kept so that the expected bytes can
    // be made later. They are good only while that data exists.
    std::vector<SpecData*> fData;
};

// The remote recorder, with the disc-at-once pause skipping that a disc layout may ask for.
class SkippingRecorder : public CTindrelwaveRecorder {
public:
    // The flag belongs to the base class and is kept between burns, so a test can change it on a
    // recorder that has already been used.
    void SkipPauses(bool skip) { fSkipPauses = skip; }
};

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

void AppendZeros(std::vector<uint8_t>& to, int64_t sectors, int32_t size)
{
    // The size is what is there plus the gap, and resize fills the new part with zeros: 150
    // sectors of 2048 bytes add 307200.
    to.resize(to.size() + size_t(sectors * size), 0);
}

std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix)
{
    // The first line that begins with the prefix wins, and the prefix is cut off. An empty answer
    // means either no such line or nothing after the prefix.
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return {};
}

class RemoteTracks : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        fBefore = SharingServices::Install(&fServices);
        // The preference is static and shared by the recorders, so it is saved here and restored
        // in TearDown; otherwise one test's choice would change how later ones burn.
        fPreferDAO = CRecorder::cPreferDAO;
        CRecorder::cPreferDAO = false;
    }
    void TearDown() override
    {
        CRecorder::cPreferDAO = fPreferDAO;
        SharingServices::Install(fBefore);
    }

    // Burns the disc on a fresh peer; answers the image the peer made (empty after a failure).
    std::vector<uint8_t> Burn(CRecordableDisc& disc, CTindrelwaveRecorder& recorder,
                              std::vector<std::string>* log = nullptr)
    {
        SharingPeer peer;
        CTindrelwaveExchanger exchanger(CTindrelwaveHints(1, TCFString("DiscName=Test")));
        const CTindrelwaveAddress address(LXSocketAddress::IPv4(kLoopback, peer.Port()), 1,
                                          TCFString("Drive @ peer"), TCFString("peer"));
        // Burn returns a value, so a fatal assertion cannot be used in it. The failure is recorded
        // instead, and the checks below still run.
        try {
            recorder.Connect(&disc, nullptr, &address, &exchanger, TCFString(), LXSocketAddress::sInvalid,
                             TCFString());
        } catch (const LException& failure) {
            ADD_FAILURE() << "the burn failed with " << failure.GetErrorCode();
        }
        EXPECT_FALSE(recorder.LastBurnFailed());
        // The log and the image are read after the peer has ended, so that neither is caught half
        // written.
        EXPECT_TRUE(peer.WaitForExit(10));
        if (log)
            *log = peer.LogLines();
        // The size the peer was told must equal the recorder's own calculation for the disc; this
        // is checked on each burn, whatever its mode.
        EXPECT_EQ(LineStarting(peer.LogLines(), "EASYBURN "), std::to_string(recorder.GetDataSize(&disc)));
        return std::filesystem::exists(peer.Image()) ? ReadBytes(peer.Image()) : std::vector<uint8_t>();
    }

    QuietServices fServices;
    SharingServices* fBefore = nullptr;
    bool fPreferDAO = false;
};

TEST_F(RemoteTracks, TrackAtOnceGivesEveryTrackButTheFirstAGapAndLeavesAudioOffADataDisc)
{
    SpecDisc disc(kTOCTypeData, {{CRecordableTrack::kDataTrack, 2048, 70, 150},
                                 {CRecordableTrack::kAudioTrack, 2048, 40, 150},
                                 {CRecordableTrack::kDataTrack, 2048, 33, 150}});
    CTindrelwaveRecorder recorder;
    const std::vector<uint8_t> image = Burn(disc, recorder);
    // The image has 70 + 150 + 150 + 33 = 403 sectors. The first track's pause is not sent, and
    // neither are the 40 audio sectors.
    std::vector<uint8_t> expected = disc.TrackBytes(0);
    AppendZeros(expected, 150, 2048);  // the audio track's gap goes, its sectors do not
    AppendZeros(expected, 150, 2048);
    Append(expected, disc.TrackBytes(2));
    EXPECT_EQ(image, expected);
    // The counter ends one past the three tracks, so the audio track is counted even though its
    // sound was not sent.
    EXPECT_EQ(recorder.GetTrackCounter(), 4);
    EXPECT_TRUE(fServices.fErrors.empty());
}

TEST_F(RemoteTracks, DiscAtOnceSendsThePausesUnlessTheyAreSkippedAndCountsOnlyThisBurn)
{
    // Set before the burn, and put back by TearDown.
    CRecorder::cPreferDAO = true;
    SpecDisc disc(kTOCTypeData, {{CRecordableTrack::kDataTrack, 2048, 64, 150},
                                 {CRecordableTrack::kDataTrack, 2048, 90, 75}});
    SkippingRecorder recorder;
    std::vector<uint8_t> expected;
    // Disc at once also sends the pause before the first track, which track at once leaves out.
    AppendZeros(expected, 150, 2048);
    Append(expected, disc.TrackBytes(0));
    AppendZeros(expected, 75, 2048);
    Append(expected, disc.TrackBytes(1));
    EXPECT_EQ(Burn(disc, recorder), expected);
    EXPECT_TRUE(recorder.IsDAOLeadInWritten());
    EXPECT_EQ(recorder.GetDAOTracksRecorded(), 2);
    EXPECT_EQ(recorder.GetDAOSectorsRecorded(), 150 + 64 + 75 + 90);

    recorder.SkipPauses(true);
    expected = disc.TrackBytes(0);
    Append(expected, disc.TrackBytes(1));
    // The same recorder burns again. Its sector count must be 154 and not 379 + 154 = 533, so the
    // counters start afresh with each burn.
    EXPECT_EQ(Burn(disc, recorder), expected);
    EXPECT_EQ(recorder.GetDAOTracksRecorded(), 2);
    EXPECT_EQ(recorder.GetDAOSectorsRecorded(), 64 + 90);
}

TEST_F(RemoteTracks, RawSectorsOfADataDiscCarryTheirAddressesAcrossTracksAndGaps)
{
    constexpr int32_t kRaw = 2352;
    SpecDisc disc(kTOCTypeData, {{CRecordableTrack::kDataTrack, kRaw, 130, 150},
                                 {CRecordableTrack::kDataTrack, kRaw, 77, 150}});
    // Each pass has a new recorder but the same disc, so an address left behind in the disc's data
    // would show in the second image.
    for (int pass = 0; pass < 2; ++pass) {  // the second burn starts at the first address again
        CTindrelwaveRecorder recorder;
        const std::vector<uint8_t> image = Burn(disc, recorder);
        std::vector<uint8_t> expected = disc.TrackBytes(0);
        AppendZeros(expected, 150, kRaw);
        Append(expected, disc.TrackBytes(1));
        ASSERT_EQ(image.size(), expected.size());
        // The header is read as a drive reads it, behind a sync pattern; everything else is the source's.
        constexpr uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        // Runs through 130 + 150 + 77 = 357 sectors. Addresses go on through the gap, so the
        // second track begins at 280.
        for (size_t s = 0; s < image.size() / kRaw; ++s) {
            const auto at = std::ptrdiff_t(s * kRaw);
            std::vector<uint8_t> framed(image.begin() + at, image.begin() + at + kRaw);
            // The sync pattern is put into a copy, because the reader of the header expects it.
            // The image itself keeps the source's first 12 bytes, which are compared further down.
            std::copy(std::begin(kSync), std::end(kSync), framed.begin());
            uint32_t lba = 0;
            ASSERT_TRUE(platform::scsi::cd::AddressOf(framed, lba)) << s;
            EXPECT_EQ(lba, s);
            // Gap sectors are held to this as well: they carry an address and mode 2 in bytes 12
            // to 15, while the rest of them is zeros.
            EXPECT_EQ(platform::scsi::cd::ModeOf(framed), 2) << s;
            EXPECT_TRUE(std::equal(image.begin() + at, image.begin() + at + 12, expected.begin() + at)) << s;
            // Compares the 2336 bytes behind the 12 sync bytes and the 4 header bytes; the header
            // is left out because the recorder writes it.
            EXPECT_TRUE(
                std::equal(image.begin() + at + 16, image.begin() + at + kRaw, expected.begin() + at + 16))
                << s;
        }
    }
}

TEST_F(RemoteTracks, AnAudioDiscSendsItsSoundDescriptionAndCDTextAndItsSectorsUntouched)
{
    SpecDisc disc(kTOCTypeAudio, {{CRecordableTrack::kAudioTrack, 2352, 300, 150},
                                  {CRecordableTrack::kAudioTrack, 2352, 301, 150}});
    disc.SetCDTextInfo(0, 0, TCFString("Harbour Lights"));
    disc.SetCDTextInfo(2, 1, TCFString("Ensemble Brume"));
    CTindrelwaveRecorder recorder;
    std::vector<std::string> log;
    const std::vector<uint8_t> image = Burn(disc, recorder, &log);
    std::vector<uint8_t> expected = disc.TrackBytes(0);
    // On an audio disc the second track's pause is sent in sectors of 2352 bytes, which makes 300
    // + 150 + 301 = 751 sectors.
    AppendZeros(expected, 150, 2352);
    Append(expected, disc.TrackBytes(1));
    EXPECT_EQ(image, expected);

    const std::string text = LineStarting(log, "SETRESFORK ");
    ASSERT_FALSE(text.empty());
    // Base64 turns 4 characters into at most 3 bytes, so a buffer as long as the text has room to
    // spare. It is cut to the decoded length before parsing, so that no trailing zeros are taken
    // for data.
    std::vector<uint8_t> bytes(text.size());
    const int32_t length = UTindrelwavePasswords::DecodeBase64(bytes.data(), int32_t(bytes.size()),
                                                               text.data(), int32_t(text.size()));
    ASSERT_GT(length, 0);
    bytes.resize(size_t(length));
    platform::ResourceMap map;
    ASSERT_EQ(platform::ResourceMap::Parse(bytes, map), kNoErr);
    const platform::ResType kString = platform::MakeResType("STR ");
    // Each string is stored as a length byte followed by its characters: 5 and then the five
    // digits of 44100.
    const struct {
        int16_t id;
        const char* name;
        std::vector<uint8_t> data;
    } strings[] = {{1000, "sample-size", {1, '2'}},
                   {1001, "sample-rate", {5, '4', '4', '1', '0', '0'}},
                   {1002, "channels", {1, '2'}}};
    for (const auto& expect : strings) {
        const platform::Resource* found = map.Get(kString, expect.id);
        ASSERT_NE(found, nullptr) << expect.id;
        // The name is optional in a resource, so one stored without a name fails here too.
        EXPECT_EQ(found->name, std::optional<std::string>(expect.name));
        EXPECT_EQ(found->data, expect.data);
    }
    const platform::Resource* cdText = map.Get(kCDTextType, kCDTextID);
    ASSERT_NE(cdText, nullptr);
    // The record is searched as plain bytes, so the test requires both texts to be there but does
    // not fix where they stand.
    const std::string record(cdText->data.begin(), cdText->data.end());
    EXPECT_NE(record.find("Harbour Lights"), std::string::npos);
    EXPECT_NE(record.find("Ensemble Brume"), std::string::npos);
    // The sound file's description names both tracks and the place of each.
    EXPECT_EQ(map.Count(platform::MakeResType("TAit")), 2);
    // Only the presence of these two resources is checked, not what they contain.
    EXPECT_NE(map.Get(platform::MakeResType("ddRL"), 1000), nullptr);
    EXPECT_NE(map.Get(platform::MakeResType("sdML"), 1000), nullptr);
    EXPECT_TRUE(fServices.fErrors.empty());
}

}  // namespace
