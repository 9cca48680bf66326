// A recorder's property list beside its recording, written by the platform's property-list writer as
// the recorder writes it, read back into the recording's metadata.
#include "media/convert/probe/KavriMetaInfo.h"

#include "platform/Plist.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

// ASSERT_EQ returns only from this helper when it fails, so the calling test would run on with
// whatever list was there before.
void WriteList(const fs::path& file, const PlistValue& root)
{
    std::vector<uint8_t> bytes;
    ASSERT_EQ(platform::WritePlist(root, platform::PlistFormat::kXml, bytes), 0);
    WriteBytes(file, bytes);
}

TEST(KavriMetaInfo, TheListBesideTheRecordingGivesItsTitlesMarksAndPositions)
{
    TempFolder folder;
    WriteText(folder / "Show.part1.mpg", "recording");
    const TFSSpec media = TFSSpec::FromPOSIXPath((folder / "Show.part1.mpg").string());
    // Only the last extension is replaced.
    EXPECT_EQ(KavriMetaInfo::PropertyListOf(media).GetName().UTF8(), "Show.part1.kavrir");
    // Asked before any list is written: the recording alone is not enough, and a failed read
    // leaves the playback position at -1.0, the value for none.
    EXPECT_FALSE(KavriMetaInfo::HasMetaInfo(media));
    KavriMetaInfo none;
    EXPECT_FALSE(none.InitWithFile(media));
    EXPECT_EQ(none.playbackPosition, -1.0);

    // Property-list dates count seconds from the start of 2001 UTC: 820454400 is 9496 whole days,
    // which is 26 years with 6 leap days, so the start is the first moment of 2027 UTC.
    PlistDictionary info{{"recording title", PlistValue("Harbour Lights")},
                         {"episode title", PlistValue("The Night Ferry")},
                         {"display title", PlistValue("")},
                         {"description", PlistValue("Fishermen and their boats.")},
                         {"station name", PlistValue("KQVR")},
                         {"has video", PlistValue(false)},
                         {"start", PlistValue(platform::PlistDate{820454400})}};
    // The markers are one flat array of start and end in turn, so these four numbers make the two
    // markers (1000, 90000) and (180000, 270000). No playback position is stored, which is why it
    // is still -1.0 after a successful read.
    PlistDictionary root{
        {"info", PlistValue(info)},
        {"markers", PlistValue(PlistArray{PlistValue(int64_t(1000)), PlistValue(int64_t(90000)),
                                          PlistValue(int64_t(180000)), PlistValue(int64_t(270000))})},
        {"preview position", PlistValue(12.5)}};
    WriteList(folder / "Show.part1.kavrir", PlistValue(root));
    ASSERT_TRUE(KavriMetaInfo::HasMetaInfo(media));
    KavriMetaInfo meta;
    ASSERT_TRUE(meta.InitWithFile(media));
    EXPECT_EQ(meta.recordingTitle.UTF8(), "Harbour Lights");
    EXPECT_EQ(meta.episodeTitle.UTF8(), "The Night Ferry");
    // An empty display title counts as none: the recording title stands for it.
    EXPECT_EQ(meta.displayTitle.UTF8(), "Harbour Lights");
    EXPECT_EQ(meta.description.UTF8(), "Fishermen and their boats.");
    EXPECT_EQ(meta.stationName.UTF8(), "KQVR");
    EXPECT_FALSE(meta.hasVideo);
    // Only the year is looked for, so the test does not depend on how the rest of the date is laid
    // out.
    EXPECT_NE(meta.startDateText.UTF8().find("2027"), std::string::npos) << meta.startDateText.UTF8();
    EXPECT_EQ(meta.cutMarkers.Count(), 2);
    EXPECT_EQ(meta.playbackPosition, -1.0);
    EXPECT_EQ(meta.previewPosition, 12.5);

    // A list that is no dictionary, and one that does not parse, give nothing.
    WriteList(folder / "Show.part1.kavrir", PlistValue(PlistArray{PlistValue("x")}));
    // A fresh object for each bad list, so that nothing read from the good one can show through.
    KavriMetaInfo array;
    EXPECT_FALSE(array.InitWithFile(media));
    WriteText(folder / "Show.part1.kavrir", "<plist><dict><key>info</key>");
    KavriMetaInfo damaged;
    EXPECT_FALSE(damaged.InitWithFile(media));
    EXPECT_TRUE(damaged.recordingTitle.IsEmpty());
}

}  // namespace
