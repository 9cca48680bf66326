/*
 * Sets up the world an encode needs and gives tests the steps to run one: make footage or
 * pictures, add them to the asset list, encode, and read back the result. Preferences, services
 * and the list belong to the fixture, but the code under test reaches the first two through
 * globals that SetUp installs and TearDown takes away. Assets handed out by Add stay in the list,
 * and Encode works on the whole list, so a test adds its sources first and reads virtual files
 * afterwards.
 */
#include "EncoderFixture.h"

#include "../AssetFixtures.h"
#include "authoring/themes/UVeskoThemes.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/VirtualAssetFileContents.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/encoder/StPrepareMediaAssets.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <regex>

namespace fs = std::filesystem;

namespace encoder_test {

// Counts matches that don't overlap, by walking from the first one to the default-constructed
// iterator, which marks the end; no match gives 0.
int CountMatches(const std::string& text, const std::string& pattern)
{
    const std::regex expression(pattern);
    return int(
        std::distance(std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator()));
}

void EncoderTest::SetUp()
{
    StartThreadLayer();
    gPrefs = &fPrefs;
    fPrefs.SetVideoFormat(kVideoFormatDVD);
    fPrefs.SetTVFormat(kTVStandardNTSC);
    fPrefs.SetAudioFormat(1);
    fPrefs.SetMakeOnDiscMenu(true);
    fPrefs.SetDVDMenuRendering(false);
    // The media settings a test saves outlive its preferences: every test starts from the defaults, so
    // that one that turned fitting off leaves the next its own choice.
    TMediaSettingsPrefs().SaveToPrefs();
    // Tests search this same "items" folder for leftovers of a failed or cancelled encode.
    UMediaConvertedItems::SetFolder((fFolder / "items").string());
    // A relative __FILE__ is resolved against the parent of the program's folder; an absolute one
    // replaces that left side entirely, as path's operator/ does.
    const fs::path source = ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
    UVeskoThemes::SetThemeDirsForTesting({(source / "../../../resources/themes").string()});
    UVeskoThemes::ResetThemes();
    SetMediaAssetEncoderServices(&fServices);
}

void EncoderTest::TearDown()
{
    fList.DisposeAllAssets();
    SetMediaAssetEncoderServices(nullptr);
    UVeskoThemes::SetThemeDirsForTesting({});
    UVeskoThemes::ResetThemes();
    UMediaConvertedItems::SetFolder({});
    // fPrefs dies with the fixture, so the global must not keep pointing at it.
    gPrefs = nullptr;
}

fs::path EncoderTest::MakeClip(const std::string& name, const std::string& size, const std::string& rate,
                               double seconds, const std::string& sound, const std::string& container)
{
    const fs::path file = fFolder / name;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.2f", seconds);
    // Both lavfi sources are endless; -t alone ends the clip. A subfolder in the name must already
    // exist, and -y lets a test make the same name twice.
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + rate +
                " -f lavfi -i sine=frequency=440:sample_rate=48000 -vf noise=alls=16:allf=t -t " + duration +
                " -c:v mpeg2video -b:v 4M -maxrate 7M -bufsize 1835k -g 12 " + sound + " " + container + " " +
                Quoted(file.string()));
    return file;
}

fs::path EncoderTest::MakePictureFolder(const std::string& name, int count)
{
    const fs::path folder = fFolder / name;
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char picture[32];
        // Two digits keep name order equal to number order up to 100 pictures: 02.jpg sorts before
        // 10.jpg.
        std::snprintf(picture, sizeof picture, "%02d.jpg", i);
        // Odd sizes, as photographs come.
        AssetFixtures::MakePicture(folder / picture, i % 2 == 0 ? "641x479" : "500x333");
    }
    return folder;
}

VeskoMediaAsset* EncoderTest::Add(const fs::path& file)
{
    std::unique_ptr<CFileInfo> info = AssetFixtures::Probe(file);
    std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(*info, false);
    if (!asset)
        ADD_FAILURE() << "no asset for " << file;
    VeskoMediaAsset* raw = asset.release();
    // Positions count from 1, so count + 1 appends: the first asset goes in at 1.
    fList.InsertAsset(raw, fList.GetNumItems() + 1);
    return raw;
}

std::vector<uint8_t> EncoderTest::ReadVirtualFile(VeskoMediaAsset& asset, int32_t index)
{
    // The index counts from 1, like list positions.
    auto* file = dynamic_cast<VirtualAssetFileContents*>(asset.GetIndVirtualFile(index));
    if (file == nullptr) {
        ADD_FAILURE() << "no virtual file " << index;
        return {};
    }
    std::vector<uint8_t> bytes(size_t(file->GetLength()));
    file->Open();
    file->Read(bytes.data(), int64_t(bytes.size()));
    file->Close();
    return bytes;
}

TFSSpec EncoderTest::Encode(CProgressIndicator* progress)
{
    // Must outlive both calls below; its scope also ends when the encode throws.
    StPrepareMediaAssets prepared(fList, progress);
    if (progress != nullptr) {
        progress->SetProgress(0);
        progress->SetTotalToDo(-1);
    }
    // Has to run before EncodeAssets: it sets up the movies' converters as well as giving the
    // total.
    const int32_t total = UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(fList, false);
    if (progress != nullptr)
        progress->SetTotalToDo(total);
    TFSSpec folder;
    UVeskoMediaAssetEncoder::EncodeAssets(fList, progress, &folder, false);
    return folder;
}

fs::path EncoderTest::EncodeOneTitle(VeskoMediaAsset& movie)
{
    // The name is that of title 1, so the movie must be the list's first asset.
    const fs::path vob = fs::path(Encode().GetPOSIXPath()) / "VTS_01_1.VOB";
    EXPECT_EQ(movie.GetNumberOfVirtualFiles(), 1);
    WriteBytes(vob, ReadVirtualFile(movie, 1));
    return vob;
}

}  // namespace encoder_test
