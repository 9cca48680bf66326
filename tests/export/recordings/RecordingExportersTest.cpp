#include "export/recordings/RecordingExporters.h"
#include "RecordingFixtures.h"
#include "export/movies/VeskoExportSettings.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMPEG.h"

#include <gtest/gtest.h>

using namespace recording_fixtures;
namespace fs = std::filesystem;

// A video disc readies a recording with H.264 or MPEG-4 video by copying it into the converted-items
// folder: an MP4 with AAC sound, or, where AVI files are chosen for MPEG-4 video, an AVI with DX50 and
// the sound in the form the export settings choose; every picture of the recording is in the copy, the asset
// reads the copy while it is encoded and its recording again afterwards.
TEST(RecordingExporters, AVideoDiscCopiesItsRecordingsWithoutReencoding)
{
    TempFolder folder;
    const std::string oldFolder = UMediaConvertedItems::GetFolder();
    const fs::path converted = folder.Path() / "converted";
    fs::create_directories(converted);
    UMediaConvertedItems::SetFolder(converted.string());
    struct Case {
        std::string name;
        RecordingSpec spec;
        bool avi;
        std::string copy, videoTag, audio;
    };
    const Case cases[] = {
        {"news", H264WithMP2(3), false, "news.mp4", "avc1", "aac"},
        {"film", MPEG4WithMP2(3), true, "film.avi", "DX50",
         VeskoExportSettings::GetUseAACEncoder()   ? "aac"
         : VeskoExportSettings::GetUseMP3Encoder() ? "mp3"
                                                   : "mp2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingExporters::Install([avi = c.avi] { return avi; });
        const Recording recording = WriteRecording(folder.Path(), c.name, c.spec);
        CFileInfo info(TFSSpec::FromPOSIXPath(recording.ts.string()));
        std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(info, false);
        ASSERT_NE(dynamic_cast<VeskoMediaAssetMPEG*>(asset.get()), nullptr);
        asset->PrepareEncoding(nullptr, 0, TCFString(), nullptr);
        ASSERT_NE(asset->GetFileInfo(), nullptr);
        const fs::path copy(asset->GetFileInfo()->GetFSSpec().GetPOSIXPath());
        EXPECT_EQ(copy, converted / c.copy);
        EXPECT_EQ(CountFrames(copy, "v:0"), CountFrames(recording.ts, "v:0"));
        EXPECT_EQ(Probe(copy, "v:0", "stream=codec_tag_string"), c.videoTag);
        EXPECT_EQ(Probe(copy, "a:0", "stream=codec_name"), c.audio);
        EXPECT_EQ(DecodeErrors(copy), "");
        asset->DoneEncoding();
        EXPECT_EQ(fs::path(asset->GetFileInfo()->GetFSSpec().GetPOSIXPath()), recording.ts);
    }
    EXPECT_EQ(SortedNames(converted), (std::vector<std::string>{"film.avi", "news.mp4"}));
    VeskoMediaAssetMPEG::SetTransportStreamExporter(nullptr);
    UMediaConvertedItems::SetFolder(oldFolder);
}
