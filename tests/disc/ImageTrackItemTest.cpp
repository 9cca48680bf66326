// A track of a cue/bin image added as sound: the sound items open it through the disc model's services
// and deliver the track's samples as CD audio, also from copies and from the item's own record.
#include "audio/items/CSoundItem.h"
#include "audio/items/USoundItem.h"
#include "disc/CSoundItemServices.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"
#include "support/images/SoxCDImage.h"

#include <gtest/gtest.h>

namespace {

// As the disc's audio tracks take sound: in the machine's byte order, as the image holds it here.
const CSoundTraits kCDAudio(CSampleType::k16Bit, 2, 44100);

TFSSpec Spec(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

class ImageTrackItem : public testing::Test {
protected:
    ImageTrackItem() { CSoundItemServices::Install(); }
    ~ImageTrackItem() override { USoundItem::SetServices(nullptr); }

    TRackPtr<CSoundItem> Made(const std::filesystem::path& file, int32_t track)
    {
        CSoundItemSpec spec(Spec(file), track);
        return TRackPtr<CSoundItem>(USoundItem::NewSoundItem(spec, kCDAudio, false));
    }
    // Every frame of the item, compared by cmp with the samples sox made for the track.
    void ExpectTrack(CSoundItem& item, int t, const std::string& what)
    {
        const int64_t frames = int64_t(SoxCDImage::Sectors(t)) * SoxCDImage::kFramesPerSector;
        ASSERT_EQ(item.GetFrameCount(), frames) << what;
        std::vector<uint8_t> bytes(size_t(frames * 4));
        // In pieces that do not fall on sector or chunk bounds, as a player reads.
        int64_t at = 0;
        while (at < frames) {
            const auto n = int32_t(std::min<int64_t>(1000, frames - at));
            ASSERT_EQ(item.Read(bytes.data() + at * 4, n, at), n) << what;
            at += n;
        }
        fImage.ExpectSameAs(bytes, fImage.Track(t), what);
    }

    TempFolder fFolder;
    SoxCDImage fImage{fFolder.Path()};
};

TEST_F(ImageTrackItem, EachTrackPlaysAsSoxMadeIt)
{
    for (int t = 1; t <= SoxCDImage::kTracks; ++t) {
        TRackPtr<CSoundItem> item = Made(fImage.Cue(), t);
        EXPECT_EQ(item->GetSoundItemType(), kImageTrackItemType);
        ExpectTrack(*item, t, "track " + std::to_string(t));
    }
    EXPECT_EQ(Made(fImage.Cue(), 1)->GetItemName().UTF8(), "Grain One");
}

TEST_F(ImageTrackItem, CopiesAndRecordsKeepTheirTrack)
{
    TRackPtr<CSoundItem> item = Made(fImage.Bin(), 2);
    // A copy reads on its own, the same track.
    TRackPtr<CRack> copy = item->Dup();
    auto* copied = dynamic_cast<CSoundItem*>(copy.Get());
    ASSERT_NE(copied, nullptr);
    ExpectTrack(*copied, 2, "the copy of track 2");
    // What a project keeps of the item opens the same track again.
    const CSoundItemSpec record = item->GetSoundItemSpec();
    EXPECT_EQ(record.GetIndex(), 2);
    TRackPtr<CSoundItem> again =
        Made(std::filesystem::path(record.GetFile().GetPOSIXPath()), record.GetIndex());
    ExpectTrack(*again, 2, "track 2 from its record");
}

TEST_F(ImageTrackItem, AMissingTrackOrDataFileIsReported)
{
    // Told to the user, then the failure already reported.
    for (const int32_t track : {SoxCDImage::kTracks + 1, 99})
        EXPECT_EQ(ErrorOf([&] { Made(fImage.Cue(), track); }), 1) << track;
    std::filesystem::remove(fImage.Bin());
    EXPECT_EQ(ErrorOf([&] { Made(fImage.Cue(), 1); }), 1);
}

}  // namespace
