/*
 * Builds drops by hand and checks which files they yield. Item writes a binary property list in
 * memory for files that Touch has put into a temporary folder, and the tests collect such items in
 * a CDropData whose kind decides whether they are read at all. FilesOfTVRecordingDrop is tested on
 * whole drops, and RecordingFile on the single step from a recording to the MPEG file beside it.
 */
#include "videodisc/ui/VideoDropFiles.h"

#include "core/types/CCFDictionary.h"
#include "core/types/CFTypes.h"
#include "views/dnd/CDropArea.h"

#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

namespace {

const TCFString kRecordings(QStringLiteral("recordings"));
const TCFString kFile(QStringLiteral("file"));

void Touch(const std::string& path)
{
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream(path) << "recording";
}

TFSSpec Spec(const std::string& path)
{
    return TFSSpec::FromPOSIXPath(path);
}

// One dragged item: a property list whose "recordings" array holds one dictionary per file.
QByteArray Item(const std::vector<TFSSpec>& files, bool withStray = false)
{
    // The Create call gives this function a reference of its own, which it releases once the array
    // has been put into the dictionary.
    CFMutableArrayRef recordings = CFArrayCreateMutable(0);
    for (const TFSSpec& file : files) {
        CCFDictionary recording;
        recording.SetAlias(kFile, file, nullptr);
        CFArrayAppendValue(recordings, recording.GetDictionaryRef());
    }
    // A string among the dictionaries stands for an entry of the wrong type, which the reader has
    // to step over.
    if (withStray) {
        CFStringRef stray = CFStringCreate(TCFString(QStringLiteral("not a recording")));
        CFArrayAppendValue(recordings, stray);
        CFRelease(stray);
    }
    CCFDictionary item;
    item.SetArray(kRecordings, recordings);
    CFRelease(recordings);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(item.WriteToData(platform::PlistFormat::kBinary, bytes), 0);
    // This constructor copies the bytes, so the result stays valid after the vector is gone.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

std::vector<std::string> Paths(const std::vector<TFSSpec>& files)
{
    std::vector<std::string> paths;
    for (const TFSSpec& file : files)
        paths.push_back(file.GetPOSIXPath());
    return paths;
}

}  // namespace

TEST(VideoDropFiles, ARecordingBecomesItsMPEGFileAndAFolderStaysAFolder)
{
    QTemporaryDir folder;
    const std::string root = folder.path().toStdString();
    // A recording bundle's file with its MPEG copy beside it, one without, and a recording folder.
    Touch(root + "/Evening News.krec");
    Touch(root + "/Evening News.mpg");
    Touch(root + "/Late Film.krec");
    const std::string bundle = root + "/Nature.recording";
    std::filesystem::create_directory(bundle);

    CDropData drop;
    drop.kind = videodrop::kTVRecordings;
    // Of these three entries one yields a file: Evening News has its .mpg beside it, Late Film has
    // none and is left out, and the stray string is skipped.
    drop.items.push_back(Item({Spec(root + "/Evening News.krec"), Spec(root + "/Late Film.krec")}, true));
    drop.items.push_back(Item({Spec(bundle)}));
    // Damaged items are passed over, the others still count.
    drop.items.push_back(QByteArray("bplist00 cut short"));

    // The results keep the order of the items, and the folder comes back under its own path.
    EXPECT_EQ(Paths(videodrop::FilesOfTVRecordingDrop(drop)),
              (std::vector<std::string>{root + "/Evening News.mpg", bundle}));
}

TEST(VideoDropFiles, OtherFlavoursGiveNoRecordings)
{
    QTemporaryDir folder;
    const std::string root = folder.path().toStdString();
    Touch(root + "/Show.krec");
    Touch(root + "/Show.mpg");
    CDropData drop;
    // The item would yield Show.mpg in a drop of TV recordings; the kind alone makes the result
    // empty.
    drop.kind = videodrop::kITunesPlaylists;
    drop.items.push_back(Item({Spec(root + "/Show.krec")}));
    EXPECT_TRUE(videodrop::FilesOfTVRecordingDrop(drop).empty());
}

TEST(VideoDropFiles, OnlyTheLastExtensionIsReplaced)
{
    QTemporaryDir folder;
    const std::string root = folder.path().toStdString();
    Touch(root + "/Match.part1.ts");
    Touch(root + "/Match.part1.mpg");
    // A decoy: cutting the name at its first dot would find this file instead of Match.part1.mpg.
    Touch(root + "/Match.mpg");
    EXPECT_EQ(videodrop::RecordingFile(Spec(root + "/Match.part1.ts")).GetPOSIXPath(),
              root + "/Match.part1.mpg");
    // A ".mpg" that is a folder is no recording.
    std::filesystem::create_directory(root + "/Odd.mpg");
    Touch(root + "/Odd.ts");
    // An empty path is how RecordingFile reports that there is no usable file.
    EXPECT_TRUE(videodrop::RecordingFile(Spec(root + "/Odd.ts")).GetPOSIXPath().empty());
}
