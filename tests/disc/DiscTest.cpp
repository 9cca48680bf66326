#include "builders/CISOBuilder.h"
#include "builders/udf/CUDFBuilder.h"
#include "core/types/CCollaborator.h"
#include "disc/CDVDDisc.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDataHFSVolume.h"
#include "disc/COtherDiscs.h"
#include "disc/UDisc.h"
#include "recording/CRecorder.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A recorder whose medium has a given free space.
class CTestRecorder : public CRecorder {
public:
    explicit CTestRecorder(int64_t freeSectors) : fFree(freeSectors) {}
    // CheckDiscSize gets the medium's room through this override, so the number given to the
    // constructor decides its answer.
    int32_t GetFreeSpace(int64_t* sectors) override
    {
        *sectors = fFree;
        return 0;
    }

private:
    int64_t fFree = 0;
};

// Counts the sectors a builder streams.
class CCountingSink : public CSectorSink {
public:
    // Divides each batch by 2048 bytes and keeps no data. The division drops a remainder, so the
    // count is exact for batches of whole sectors: 6144 bytes add 3.
    void PutSectors(std::span<const uint8_t> sectors) override { fSectors += int64_t(sectors.size() / 2048); }
    int64_t fSectors = 0;
};

// Records what the track array tells its dependents.
class CArrayWatcher : public CCollaborator {
public:
    void ProviderChanged(CCollaborator* /*provider*/, int32_t reason, void* info) override
    {
        // Both vectors grow by one entry per broadcast, so the same position in each describes the
        // same event. The index is copied out during the call, and a broadcast without info is
        // stored as 0, which no track position uses.
        fReasons.push_back(reason);
        fIndexes.push_back(info ? *static_cast<int32_t*>(info) : 0);
    }
    std::vector<int32_t> fReasons;
    std::vector<int32_t> fIndexes;
};

// The data track has to be in the disc before ChooseData runs, because the folder is given to the
// disc and ends up in that track's data. The position 32000 lies far past the end and simply means
// "append".
std::unique_ptr<CDVDDisc> VideoDiscOver(const fs::path& folder)
{
    auto disc = std::make_unique<CDVDDisc>(kDiscTypeDVDFromVideoTS);
    disc->AddTrack(disc->CreateNewDataTrack(), 32000);
    const TFSSpec spec = TFSSpec::FromPOSIXPath(folder.string());
    disc->ChooseData(&spec, nullptr);
    return disc;
}

}  // namespace

TEST(DVDDisc, HoldsOneUDFTrackWhoseSizeIsTheBuiltVolumes)
{
    const fs::path& folder = TestDisc();
    auto disc = VideoDiscOver(folder);
    EXPECT_EQ(disc->GetDiscType(), kDiscTypeDVDFromVideoTS);
    EXPECT_EQ(disc->GetTOCType(), kTOCTypeData);
    EXPECT_TRUE(disc->IsDVDDisc());
    EXPECT_EQ(disc->GetDiscName(), TCFString("DVD-Video"));
    ASSERT_EQ(disc->GetNumTracks(), 1);
    CTrack* track = disc->NthTrack(1);
    EXPECT_EQ(track->GetTrackType(), CTrack::kDataTrack);
    EXPECT_EQ(track->GetSectorSize(), 2048);
    auto* data = dynamic_cast<CDataUDF*>(track->GetTrackData());
    ASSERT_NE(data, nullptr);
    auto* builder = dynamic_cast<CUDFBuilder*>(data->GetBuilder());
    ASSERT_NE(builder, nullptr);
    EXPECT_TRUE(builder->GetIsDVDFromVideoTS());
    EXPECT_EQ(disc->GetBuilder(), builder);
    EXPECT_TRUE(disc->IsReadyToWrite());

    // The volume is prepared before it is built, and the disc's figures are read before
    // DoneWriting, so the builder's output and the reported sizes describe the same prepared
    // state.
    disc->PrepareToWrite(nullptr);
    CCountingSink sink;
    builder->Build(sink, nullptr);
    EXPECT_GT(sink.fSectors, 0);
    EXPECT_EQ(track->GetNumSectors(), sink.fSectors);
    EXPECT_EQ(disc->CalcDiscSize(true, true), sink.fSectors);
    int64_t start = -1, length = -1;
    disc->CalcTrackStarts(&start, &length);
    EXPECT_EQ(start, 0);
    // A track's length is reported as at least 300 sectors: a 250-sector volume would give 300, a
    // 5000-sector one 5000. The track's own sector count has no such floor.
    EXPECT_EQ(length, std::max<int64_t>(300, sink.fSectors));
    disc->DoneWriting();
}

TEST(DVDDisc, AnotherTypeLaysOutPlainData)
{
    CDVDDisc disc(kDiscTypeCopyFolder);
    // CreateNewDataTrack does not add the track to the disc, as the count of 0 below shows, so the
    // caller has to own it.
    std::unique_ptr<CTrack> track(disc.CreateNewDataTrack());
    auto* data = dynamic_cast<CDataUDF*>(track->GetTrackData());
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->GetBuilder()->GetIsDVDFromVideoTS());
    EXPECT_EQ(disc.GetNumTracks(), 0);
}

// The result is 0 when the data does not fit or there is no recorder, 1 when it fits but the disc
// has to be closed, and 2 when there is room to leave it open.
TEST(Disc, CheckDiscSizeComparesWithTheMedium)
{
    CDisc disc(kTOCTypeData, kDiscTypeCDROM, true);
    EXPECT_EQ(disc.CheckDiscSize(false), 0) << "no recorder";
    TempFolder temp;
    // 3 * 2048 * 1000 bytes fill exactly 3000 sectors; the file system's own structures push the
    // disc size above that.
    WriteBytes(temp / "a.bin", RandomBytes(3 * 2048 * 1000));
    auto* data = new CDataISO9660();
    const TFSSpec file = TFSSpec::FromPOSIXPath((temp / "a.bin").string());
    data->UseFSSpec(&file, nullptr);
    disc.AddTrack(new CCDROMTrack(data), 1);
    disc.PrepareToWrite(nullptr);
    const int64_t size = disc.CalcDiscSize(true, true);
    ASSERT_GT(size, 3000);

    // Both limits are tested on either side. Free space equal to the size already gives 1, and so
    // does size plus the spare sectors; one sector beyond that is needed for 2.
    const struct {
        int64_t free;
        int32_t expected;
    } cases[] = {
        {size - 1, 0},  {size, 1}, {size + kCloseDiscSpareSectors, 1}, {size + kCloseDiscSpareSectors + 1, 2},
        {4'000'000, 2},
    };
    for (const auto& c : cases) {
        CTestRecorder recorder(c.free);
        // Declared after the recorder it points to, so it is destroyed first and does not outlast
        // it.
        StCurrentRecorder current(&recorder);
        EXPECT_EQ(disc.CheckDiscSize(false), c.expected) << c.free;
    }
    // More than 98 tracks must be closed, whatever the room.
    for (int n = 0; n < 98; ++n)
        disc.AddTrack(new CCDROMTrack(new CDataHFSVolume()), 32000);
    // The disc now holds 99 tracks, the data track and 98 more. The same free space that gave 2
    // with one track therefore gives 1.
    CTestRecorder roomy(4'000'000);
    StCurrentRecorder current(&roomy);
    EXPECT_EQ(disc.CheckDiscSize(false), 1);
}

TEST(Disc, TrackArrayPlacesAndBroadcasts)
{
    CDisc disc(kTOCTypeData, kDiscTypeCDROM, false);
    CArrayWatcher watcher;
    // Subscribing comes before the first AddTrack, or the insertions would be missing from the
    // lists checked at the end.
    watcher.DependUpon(&disc.GetTrackArray());
    auto* first = new CCDROMTrack(new CDataHFSVolume());
    auto* second = new CXATrack(new CDataXAImage());
    auto* third = new CCDDATrack(nullptr);
    // The order develops as first; then second, first; then second, third, first. The broadcast
    // index is the position after clamping, so 32000 and -5 are both reported as 1.
    disc.AddTrack(first, 32000);
    disc.AddTrack(second, -5);  // clamped to the front
    disc.AddTrack(third, 2);
    EXPECT_EQ(disc.NthTrack(1), second);
    EXPECT_EQ(disc.NthTrack(2), third);
    EXPECT_EQ(disc.NthTrack(3), first);
    EXPECT_EQ(disc.NthTrack(0), nullptr);
    EXPECT_EQ(disc.NthTrack(4), nullptr);
    EXPECT_EQ(disc.GetNumAudioTracks(), 1);
    EXPECT_EQ(second->GetSectorSize(), 2336) << "a track's sector size comes from its data";
    EXPECT_EQ(third->GetSectorSize(), 0);
    EXPECT_TRUE(disc.WasChanged(false));

    // RemoveTrack passes the track to the caller, who must free it. A position with no track gives
    // null and sends no broadcast, which is why five reasons, not six, are expected.
    std::unique_ptr<CTrack> removed(disc.RemoveTrack(2));
    EXPECT_EQ(removed.get(), third);
    EXPECT_EQ(disc.RemoveTrack(7), nullptr);
    disc.DisposeTrack(1);
    EXPECT_EQ(disc.GetNumTracks(), 1);
    EXPECT_EQ(watcher.fReasons,
              (std::vector<int32_t>{kArrayItemInserted, kArrayItemInserted, kArrayItemInserted,
                                    kArrayItemDeleted, kArrayItemDeleted}));
    EXPECT_EQ(watcher.fIndexes, (std::vector<int32_t>{1, 1, 2, 2, 1}));
    // Ends the dependency while both objects still exist; the watcher, declared later, is
    // destroyed before the disc.
    watcher.CancelDependency(&disc.GetTrackArray());
}

TEST(Disc, TextFieldsKeepTheirRules)
{
    CDisc disc(kTOCTypeAudio, kDiscTypeAudio, false);
    disc.AddTrack(new CCDDATrack(new CDataHFSVolume()), 1);
    disc.SetChanged(false);
    // The first argument is the track, with 0 for the disc itself, and the second is the text
    // item. With one track on the disc, track 2 is out of range, and so is item 2; such a call
    // stores nothing and reads back as an empty string.
    disc.SetCDTextInfo(0, 0, "Album");
    EXPECT_TRUE(disc.WasChanged(true));
    disc.SetCDTextInfo(1, 1, "Singer");
    disc.SetCDTextInfo(2, 0, "ignored: no such track");
    disc.SetCDTextInfo(0, 2, "ignored: no such item");
    EXPECT_EQ(disc.GetCDTextInfo(0, 0), TCFString("Album"));
    EXPECT_EQ(disc.GetCDTextInfo(1, 1), TCFString("Singer"));
    EXPECT_EQ(disc.GetCDTextInfo(2, 0), TCFString());
    EXPECT_EQ(disc.GetCDTextInfo(0, 2), TCFString());

    // A length byte followed by the digits: 0x0d is 13. The literal is split because a hex escape
    // takes every hex digit after it, so "\x0d0123" would be read as one oversized character.
    const unsigned char upc[] = "\x0d"
                                "0123456789012";
    const unsigned char tooLong[] = "\x0e"
                                    "01234567890123";
    disc.SetUPC(upc);
    // Fourteen digits are one too many, so this call leaves the earlier code in place. The 14-byte
    // buffer below holds the length byte and 13 digits.
    disc.SetUPC(tooLong);
    unsigned char stored[14] = {};
    disc.GetUPC(stored);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stored + 1), stored[0]), "0123456789012");

    disc.SetOffsets(5, 7, 120);
    uint16_t others = 0, first = 0, end = 0;
    disc.GetOffsets(others, first, end);
    EXPECT_EQ(first, 7);
    EXPECT_EQ(end, 99) << "clamped";
    EXPECT_TRUE(disc.GetSupportsOffsets());
}

// Being able to make a disc and supporting its type are separate answers: the first group passes
// both, the second can be made but is not supported, and the third gives null and false.
TEST(UDisc, MakesOnlyTheDiscsOfThisProduct)
{
    for (int16_t type : {kDiscTypeCopyDisc, kDiscTypeCopyImage, kDiscTypeCopyFolder, kDiscTypeCopyTitles,
                         kDiscTypeCompilation}) {
        std::unique_ptr<CDisc> disc(UDisc::NewDisc(type));
        ASSERT_NE(disc, nullptr) << type;
        EXPECT_EQ(disc->GetDiscType(), type);
        EXPECT_TRUE(UDisc::DiscTypeSupported(type));
    }
    // The write path's data disc and the merged and photo discs exist, but no document switches to them.
    for (int16_t type : {kDiscTypeData, kDiscTypeImageMerge, kDiscTypePhoto}) {
        std::unique_ptr<CDisc> disc(UDisc::NewDisc(type));
        ASSERT_NE(disc, nullptr) << type;
        EXPECT_EQ(disc->GetDiscType(), type);
        EXPECT_FALSE(UDisc::DiscTypeSupported(type));
    }
    // The vector gives the plain numbers and the named constant one common element type.
    for (int16_t type : std::vector<int16_t>{1, 2, kDiscTypeBinCue, 0, 99}) {
        EXPECT_EQ(std::unique_ptr<CDisc>(UDisc::NewDisc(type)), nullptr) << type;
        EXPECT_FALSE(UDisc::DiscTypeSupported(type));
    }
    EXPECT_EQ(std::unique_ptr<CTrackData>(UTrackData::CreateTrackData(20)), nullptr);
    EXPECT_EQ(std::unique_ptr<CTrackData>(UTrackData::CreateTrackData(kTrackDataMergeMacDiskWithISO))
                  ->GetTypeCode(),
              kTrackDataMergeMacDiskWithISO);
    EXPECT_NE(dynamic_cast<CDataUDF*>(
                  std::unique_ptr<CTrackData>(UTrackData::CreateTrackData(kTrackDataUDF)).get()),
              nullptr);
}

namespace {

// Track data read from a source disc, known by the disc's id (0: from no disc).
struct CCDData : CDataHFSVolume {
    explicit CCDData(uint32_t id) : fID(id) {}
    uint32_t GetDiscID() override { return fID; }
    uint32_t fID = 0;
};

}  // namespace

// Of 7, 0, 9, 7, 5, the 0 belongs to no disc, the second 7 is a duplicate and 5 is available,
// which leaves 7 and 9 in the order the tracks first name them.
TEST(UDisc, OfflineDiscsAreListedOnceInTrackOrder)
{
    CDisc disc(kTOCTypeAudio, kDiscTypeAudio, false);
    for (uint32_t id : {7u, 0u, 9u, 7u, 5u}) {
        auto* data = new CCDData(id);
        data->SetAvailable(id == 5);
        disc.AddTrack(new CCDDATrack(data), 32000);
    }
    CArray ids(sizeof(uint32_t), 4);
    UDisc::GetOfflineDiscs(&disc, ids);
    std::vector<uint32_t> found;
    // CArray counts from 1, hence the inclusive upper bound; GetArrayItem copies the element into
    // id.
    for (int32_t i = 1; i <= ids.GetNumItems(); ++i) {
        uint32_t id = 0;
        ids.GetArrayItem(&id, i);
        found.push_back(id);
    }
    EXPECT_EQ(found, (std::vector<uint32_t>{7, 9}));
}

TEST(UDisc, ADiscReferencesTheSourceDiscsOfItsTracksOnly)
{
    CDisc disc(kTOCTypeAudio, kDiscTypeAudio, false);
    for (uint32_t id : {7u, 0u, 9u})
        disc.AddTrack(new CCDDATrack(new CCDData(id)), 32000);
    // Id 0 is not a reference even though one track carries it, since it stands for "no disc". An
    // empty disc and a null disc also give false.
    const struct {
        uint32_t id;
        bool referenced;
    } cases[] = {{7, true}, {9, true}, {5, false}, {0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(UDisc::DiscReferencesAudioCD(&disc, c.id), c.referenced) << c.id;
    CDisc empty(kTOCTypeAudio, kDiscTypeAudio, false);
    EXPECT_FALSE(UDisc::DiscReferencesAudioCD(&empty, 7));
    EXPECT_FALSE(UDisc::DiscReferencesAudioCD(nullptr, 7));
}

TEST(Disc, EuropeFollowsTheTimeZone)
{
    const char* saved = std::getenv("TZ");
    // The text is copied because setenv may invalidate what getenv returned. Afterwards the old
    // pointer is tested for null but not read, which tells an unset variable from an empty one.
    const std::string keep = saved ? saved : "";
    const struct {
        const char* zone;
        bool europe;
    } cases[] = {
        // Zones whose answer holds in summer and winter alike; "Etc/GMT+4" is four hours behind GMT.
        {"UTC", true},        {"Europe/Berlin", true}, {"Etc/GMT+4", true},   {"Etc/GMT-3", true},
        {"Etc/GMT+5", false}, {"Etc/GMT-4", false},    {"Asia/Tokyo", false},
    };
    // Signs in "Etc" zones are reversed, so the cases run from four hours behind GMT to three
    // ahead as true, with five behind and four ahead as false.
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        EXPECT_EQ(Europe(), c.europe) << c.zone;
    }
    if (saved)
        setenv("TZ", keep.c_str(), 1);
    else
        unsetenv("TZ");
}

// For DVD+R DL the answer depends on size: 2295104 sectors give 0, one more gives 2086912. The
// rewritable and Blu-ray types give 0 even at 3000000.
TEST(DVDDisc, ADualLayerMediumGivesTheFirstLayersSize)
{
    const struct {
        uint8_t media;
        int64_t sectors;
        int64_t layer0;
    } cases[] = {
        {kMediaDVDPlusRDL, 2295104, 0},        {kMediaDVDPlusRDL, 2295105, 2086912},
        {kMediaDVDMinusRDL, 3000000, 2084960}, {kMediaDVDPlusRW, 3000000, 0},
        {kMediaBDWritableDL, 3000000, 0},
    };
    // The media type is an 8-bit integer, which a stream would print as a character, so the
    // message casts it to int.
    for (const auto& c : cases)
        EXPECT_EQ(CDataUDF::Layer0CapacityFor(c.media, c.sectors), c.layer0)
            << int(c.media) << " " << c.sectors;
}

TEST(Disc, LentAudioTracksComeBackInOrder)
{
    CAudioDisc source;
    std::vector<CTrack*> audio;
    for (int n = 0; n < 3; ++n) {
        audio.push_back(new CCDDATrack(new CDataHFSVolume()));
        source.AddTrack(audio.back(), 32000);
    }
    CTrack* data = new CCDROMTrack(new CDataHFSVolume());
    // Inserting at 2 splits the audio: audio 0, data, audio 1, audio 2. Lending must pick out
    // audio tracks by kind, not take a contiguous run.
    source.AddTrack(data, 2);
    {
        // The borrower has two tracks of its own, so the leased ones take positions 3 to 5. On
        // return they are appended behind what the source kept: data, then audio 0, 1, 2. Their
        // order survives, but not their old place around the data track.
        CHybridDisc borrower;
        borrower.LeaseAudioTracks(&source);
        EXPECT_EQ(source.GetNumTracks(), 1);
        ASSERT_EQ(borrower.GetNumTracks(), 5);
        EXPECT_EQ(borrower.NthTrack(3), audio[0]);
        EXPECT_EQ(borrower.NthTrack(5), audio[2]);
        borrower.RemoveAudioTracks();
        EXPECT_EQ(borrower.GetNumTracks(), 2);
        ASSERT_EQ(source.GetNumTracks(), 4);
        EXPECT_EQ(source.NthTrack(1), data);
        EXPECT_EQ(source.NthTrack(2), audio[0]);
        EXPECT_EQ(source.NthTrack(4), audio[2]);
        // A borrower that goes hands back what it still holds.
        borrower.LeaseAudioTracks(&source);
    }
    EXPECT_EQ(source.GetNumTracks(), 4);
    // Declared after the source and so destroyed before it, which matters because a borrower gives
    // tracks back when it goes. Taking one of the three leased tracks out leaves two to return,
    // and with the data track the source has 3.
    CCDROMDisc other;
    other.LeaseAudioTracks(&source);
    std::unique_ptr<CTrack> taken(other.RemoveTrack(1));
    other.RemoveAudioTracks();
    EXPECT_EQ(source.GetNumTracks(), 3) << "a track the borrower took out is its own";
}

TEST(DataISO9660, ChoosingDataWithoutAFileRunsTheInstalledDialogOnItsBuilder)
{
    CDisc disc(kTOCTypeData, kDiscTypeCDROM, true);
    auto* data = new CDataISO9660();
    disc.AddTrack(new CCDROMTrack(data), 1);
    disc.SetChanged(false);
    EXPECT_EQ(data->DoSelectDLOG(), kErrUnimplemented) << "no dialog installed";

    CISOBuilder* shown = nullptr;
    int32_t answer = 0;
    // The dialog is installed for the class, not for one object. It captures local variables by
    // reference, so it has to be removed before this test returns.
    CDataISO9660::SetSelectDialog([&](CISOBuilder& builder) {
        shown = &builder;
        return answer;
    });
    disc.ChooseData(nullptr, nullptr);
    EXPECT_EQ(shown, data->GetBuilder());
    EXPECT_TRUE(disc.WasChanged(true));

    // Cancelled: the failure says so, and the disc is not marked changed.
    disc.SetChanged(false);
    // Cleared so that the check below proves the dialog ran a second time. Its nonzero answer, 1,
    // comes out of ChooseData as the error code.
    shown = nullptr;
    answer = 1;
    EXPECT_EQ(ErrorOf([&] { disc.ChooseData(nullptr, nullptr); }), 1);
    EXPECT_EQ(shown, data->GetBuilder());
    EXPECT_FALSE(disc.WasChanged(true));
    CDataISO9660::SetSelectDialog(nullptr);
}
