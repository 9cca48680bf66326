/*
 * Saves discs as project files, opens them again and compares what comes back with what was
 * stored. Most tests build the same three-track disc from generated sources, save it through a
 * CVeskoSaver and load it into a fresh CDVDDisc. A save writes the records first and then
 * exchanges the finished file for the target, so a failed save has to leave the old project in
 * place. Other tests damage single records, move or remove files the project refers to, or rebuild
 * the older two-file form. The comparison helpers rely on the track order that MakeDisc sets up.
 */
#include "builders/CHFSBuilder.h"
#include "builders/CISOBuilder.h"
#include "builders/UISOBuilder.h"
#include "core/types/CFile.h"
#include "core/types/CResFile.h"
#include "disc/CDVDDisc.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDataHFSVolume.h"
#include "disc/CDataImage.h"
#include "disc/CVeskoSaver.h"
#include "platform/Files.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// A folder of files with a non-ASCII name in it, and an image file made by genisoimage.
struct Sources {
    // Comes first because both paths below are built from it. The folder, the image and the
    // image's own source folder all stay in it, so with a saved project it holds four names.
    TempFolder temp;
    fs::path folder = temp / "Holiday";
    fs::path image = temp / "disc.iso";

    Sources()
    {
        // The second argument is the seed: the same size and seed give the same bytes, so a later
        // check can make them again instead of keeping a copy.
        WriteBytes(folder / "a.bin", RandomBytes(5000, 1));
        WriteBytes(folder / "Fotos" / "Ünïcødé name.jpg", RandomBytes(70000, 2));
        WriteText(folder / "notes.txt", "notes\n");
        WriteBytes(temp / "image-source" / "x.bin", RandomBytes(100000, 3));
        ShellOutput("genisoimage -quiet -J -V SOURCE -o " + Quoted(image.string()) + " " +
                    Quoted((temp / "image-source").string()));
    }
};

// Builds the disc most tests share: track 1 is the file tree, track 2 the image file, track 3 the
// Mac volume. ExpectSameDisc casts by these positions, so a change of the order here has to be
// followed there.
std::unique_ptr<CDVDDisc> MakeDisc(const Sources& sources)
{
    auto disc = std::make_unique<CDVDDisc>(kDiscTypeDVDFromVideoTS);
    disc->AddTrack(disc->CreateNewDataTrack(), 1);
    const TFSSpec folder = Spec(sources.folder);
    disc->ChooseData(&folder, nullptr);
    CISOBuilder* builder = static_cast<CDataFilesNFolders*>(disc->GetDataTrackData())->GetBuilder();
    // The user's edits: a new folder, a memory file, a renamed and an invisible item.
    CISODir* made = nullptr;
    // A null parent means the top folder. The new folder comes back in made and takes the memory
    // file, which has no source on the hard disk, so its two bytes can only come from the project.
    EXPECT_EQ(builder->AddDirectory(nullptr, "Empty", nullptr, &made), 0);
    EXPECT_EQ(builder->AddMemoryFile(made, "made.txt", {'h', 'i'}), 0);
    tISO9660Node node;
    // The edits address an item by its index, so each one is looked up by its name first.
    EXPECT_EQ(builder->GetNodeInfo(nullptr, TCFString("notes.txt"), node), 0);
    EXPECT_EQ(builder->Rename(nullptr, node.index, "Renamed notes.txt"), 0);
    EXPECT_EQ(builder->GetNodeInfo(nullptr, TCFString("a.bin"), node), 0);
    EXPECT_EQ(builder->SetIsInvisible(nullptr, node.index, true), 0);
    builder->SetNaming(2);

    auto* image = new CDataImage();
    const TFSSpec imageFile = Spec(sources.image);
    image->UseFSSpec(&imageFile, nullptr);
    image->SetTrackPause(150);
    auto* imageTrack = new CCDROMTrack(image);
    // A Pascal string: the length byte, 12, then the 12 characters. The literal is split because a
    // hex escape takes in every hex digit that follows, so "\x0cABCDE1" in one piece would be read
    // as a single, far too large character.
    const unsigned char isrc[] = "\x0c"
                                 "ABCDE1234567";
    imageTrack->SetISRC(isrc);
    imageTrack->SetCopyProhibited(true);
    // A position far beyond the last track appends, so this becomes track 2 and the volume below
    // track 3.
    disc->AddTrack(imageTrack, 32000);

    auto* volume = new CDataHFSVolume();
    volume->SetCanBeBootable(1);
    volume->SetBootable(1);
    volume->SetOptimizeOption(3);
    volume->SetAutoStartFile("Start Me");
    const TCFString title("Mac volume");
    volume->SetTrackTitle(&title);
    disc->AddTrack(new CXATrack(volume), 32000);

    disc->SetDiscName("Summer «2026»");
    disc->SetDiscSubtype(4);
    tDiscOptions options;
    options.writeCDText = true;
    options.verifyAfterWriting = true;
    options.numCopies = 3;
    options.diskImageOptions = 9;
    disc->SetDiscOptions(&options);
    disc->SetCDTextInfo(0, 0, "Title");
    disc->SetCDTextInfo(0, 1, "Artist");
    // Again a length byte, 13, and 13 digits, split for the same reason: digits are hex digits
    // too.
    const unsigned char upc[] = "\x0d"
                                "4006381333931";
    disc->SetUPC(upc);
    // The image itself is never made; only its folder exists. That is enough for the place to
    // survive a reload.
    disc->SetImageFile(Spec(sources.temp / "out.iso"));
    return disc;
}

// The key is added by hand between the disc's own records and the exchange, so that the property
// list also holds something to check. Nothing appears at the target under its final name before
// ExchangeFiles.
void SaveProject(CDisc& disc, const fs::path& target)
{
    CVeskoSaver saver(Spec(target));
    disc.Save(saver);
    saver.SaveConfigurationKey(TCFString("Burn Twice"), kCFBooleanTrue);
    saver.ExchangeFiles();
}

std::unique_ptr<CVeskoSaver> OpenProject(const fs::path& target)
{
    auto* file = new CResFile();
    file->Specify(Spec(target));
    // Until the saver takes the file over, this function owns it, so a failing Open has to free it
    // before the error goes on to the caller.
    try {
        file->Open(kFileReadPermission);
    } catch (...) {
        delete file;
        throw;
    }
    return std::make_unique<CVeskoSaver>(file, true);
}

// Turns the whole file tree into one string, so a lost, renamed or moved item shows up in a single
// comparison. The cast holds only for discs whose data track is a tree of files.
std::string TreeText(CDisc& disc)
{
    std::vector<uint8_t> text;
    UISOBuilder::ExportText(text, *static_cast<CDataFilesNFolders*>(disc.GetDataTrackData())->GetBuilder());
    return std::string(text.begin(), text.end());
}

// Everything a project stores, compared field by field.
void ExpectSameDisc(CDisc& a, CDisc& b)
{
    EXPECT_EQ(a.GetDiscName(), b.GetDiscName());
    EXPECT_EQ(a.GetDiscType(), b.GetDiscType());
    EXPECT_EQ(a.GetDiscSubtype(), b.GetDiscSubtype());
    tDiscOptions oa, ob;
    a.GetDiscOptions(&oa);
    b.GetDiscOptions(&ob);
    EXPECT_EQ(oa, ob);
    EXPECT_EQ(a.GetCDTextInfo(0, 0), b.GetCDTextInfo(0, 0));
    EXPECT_EQ(a.GetCDTextInfo(0, 1), b.GetCDTextInfo(0, 1));
    // Room for the length byte and 13 digits; the ISRC below needs 13 bytes for its length byte
    // and 12 characters.
    unsigned char ua[14], ub[14];
    a.GetUPC(ua);
    b.GetUPC(ub);
    EXPECT_EQ(std::vector<unsigned char>(ua, ua + 14), std::vector<unsigned char>(ub, ub + 14));
    EXPECT_EQ(a.GetImageFileName(), b.GetImageFileName());
    // Stops here if the counts differ, since the loop would otherwise ask the second disc for
    // tracks it does not have. Such a stop leaves only this function, and the calling test goes
    // on.
    ASSERT_EQ(a.GetNumTracks(), b.GetNumTracks());
    // Tracks are numbered from 1.
    for (int16_t n = 1; n <= a.GetNumTracks(); ++n) {
        CTrack* ta = a.NthTrack(n);
        CTrack* tb = b.NthTrack(n);
        EXPECT_EQ(ta->GetTrackKind(), tb->GetTrackKind()) << n;
        EXPECT_EQ(ta->GetTrackPause(), tb->GetTrackPause()) << n;
        EXPECT_EQ(ta->IsCopyProhibited(), tb->IsCopyProhibited()) << n;
        unsigned char ia[13], ib[13];
        ta->GetISRC(ia);
        tb->GetISRC(ib);
        EXPECT_EQ(std::vector<unsigned char>(ia, ia + 13), std::vector<unsigned char>(ib, ib + 13)) << n;
        EXPECT_EQ(ta->GetTrackData()->GetTypeCode(), tb->GetTrackData()->GetTypeCode()) << n;
        EXPECT_EQ(ta->GetTrackData()->GetTitle(), tb->GetTrackData()->GetTitle()) << n;
        EXPECT_EQ(ta->GetNumSectors(), tb->GetNumSectors()) << n;
        EXPECT_EQ(ta->GetSectorSize(), tb->GetSectorSize()) << n;
    }
    EXPECT_EQ(TreeText(a), TreeText(b));
    auto* ba = static_cast<CDataFilesNFolders*>(a.GetDataTrackData())->GetBuilder();
    auto* bb = static_cast<CDataFilesNFolders*>(b.GetDataTrackData())->GetBuilder();
    tISOBuilderConfiguration ca, cb;
    ba->GetConfiguration(ca, false);
    bb->GetConfiguration(cb, false);
    // The settings are compared as raw bytes, so one that has no getter in this list is covered as
    // well.
    EXPECT_EQ(ca.bytes, cb.bytes);
    EXPECT_EQ(ba->GetTargetFileSystem(), bb->GetTargetFileSystem());
    EXPECT_EQ(ba->GetIsDVDFromVideoTS(), bb->GetIsDVDFromVideoTS());

    TFSSpec fa, fb;
    // From here on the disc must be laid out as MakeDisc does it: an image in track 2 and a Mac
    // volume in track 3. Other discs can't be passed to this function.
    ASSERT_TRUE(a.NthTrack(2)->GetTrackData()->GetFSSpec(fa));
    ASSERT_TRUE(b.NthTrack(2)->GetTrackData()->GetFSSpec(fb));
    EXPECT_EQ(fa, fb);
    auto* va = static_cast<CDataHFSVolume*>(a.NthTrack(3)->GetTrackData());
    auto* vb = static_cast<CDataHFSVolume*>(b.NthTrack(3)->GetTrackData());
    EXPECT_EQ(va->GetBootable(), vb->GetBootable());
    EXPECT_EQ(va->GetCanBeBootable(), vb->GetCanBeBootable());
    EXPECT_EQ(va->GetOptimizeOption(), vb->GetOptimizeOption());
    EXPECT_EQ(va->GetAutoStartFile(), vb->GetAutoStartFile());
}

// The resource map that a project file is.
platform::ResourceMap MapOf(const fs::path& file)
{
    platform::ResourceMap map;
    EXPECT_EQ(platform::ResourceMap::Parse(ReadBytes(file), map), 0);
    return map;
}

// The project file reads back as the disc it was saved from, its property list too.
void ExpectProjectHolds(const fs::path& file, CDisc& disc)
{
    // Opens the file anew and loads it into a fresh disc, so nothing the saved disc still holds in
    // memory can hide a record that is missing.
    auto saver = OpenProject(file);
    EXPECT_EQ(saver->GetDiscType(), disc.GetDiscType());
    bool found = false;
    EXPECT_TRUE(saver->GetConfigurationKeyBool(TCFString("Burn Twice"), &found));
    EXPECT_TRUE(found);
    CDVDDisc again(kDiscTypeDVDFromVideoTS);
    again.Open(*saver);
    ExpectSameDisc(disc, again);
}

}  // namespace

TEST(Project, RoundTripKeepsEveryField)
{
    Sources sources;
    auto disc = MakeDisc(sources);
    const fs::path target = sources.temp / "Project.vesko";
    SaveProject(*disc, target);
    EXPECT_EQ(SortedNames(sources.temp.Path()),
              (std::vector<std::string>{"Holiday", "Project.vesko", "disc.iso", "image-source"}))
        << "the project is one file, without a side file";

    auto saver = OpenProject(target);
    EXPECT_EQ(saver->GetDiscType(), kDiscTypeDVDFromVideoTS);
    EXPECT_EQ(saver->GetDiscSubtype(), 4);
    bool found = false;
    EXPECT_TRUE(saver->GetConfigurationKeyBool(TCFString("Burn Twice"), &found));
    EXPECT_TRUE(found);
    // The flag is still true from the lookup before, so finding it false afterwards shows that a
    // miss resets it.
    EXPECT_FALSE(saver->GetConfigurationKeyBool(TCFString("Missing"), &found));
    EXPECT_FALSE(found);
    CDVDDisc again(kDiscTypeDVDFromVideoTS);
    again.Open(*saver);
    // Loading goes through setters too, but a project just opened must not count as edited.
    EXPECT_FALSE(again.WasChanged(true));
    ExpectSameDisc(*disc, again);
    EXPECT_NE(TreeText(again).find("Ünïcødé name.jpg"), std::string::npos);

    // The builder's record is stored big-endian by its own converter: the signature reads 'ISOc'.
    const platform::ResourceMap map = MapOf(target);
    const platform::Resource* configuration = map.Get(platform::MakeResType("ISOC"), 1);
    ASSERT_NE(configuration, nullptr);
    // Reads the first four bytes as they lie in the file. Stored in the order of a little-endian
    // machine they would read "cOSI".
    EXPECT_EQ(std::string(configuration->data.begin(), configuration->data.begin() + 4), "ISOc");
}

TEST(Project, SavingAgainReplacesTheOldProjectWhole)
{
    Sources sources;
    auto disc = MakeDisc(sources);
    const fs::path target = sources.temp / "Project.vesko";
    SaveProject(*disc, target);
    // The second project is smaller than the first. If the save merged into the old file, records
    // of the third track would remain and could come back.
    disc->DisposeTrack(3);
    disc->SetDiscName("Second");
    SaveProject(*disc, target);
    auto saver = OpenProject(target);
    CDVDDisc again(kDiscTypeDVDFromVideoTS);
    again.Open(*saver);
    EXPECT_EQ(again.GetNumTracks(), 2);
    EXPECT_EQ(again.GetDiscName(), TCFString("Second"));
    // The four are the folder, the image, the image's source folder and the project.
    EXPECT_EQ(SortedNames(sources.temp.Path()).size(), 4u) << "no temporary file is left beside the project";
}

TEST(Project, ASaveThatFailsMidwayKeepsTheOldProject)
{
    Sources sources;
    auto disc = MakeDisc(sources);
    const fs::path target = sources.temp / "Project.vesko";
    SaveProject(*disc, target);
    const std::vector<uint8_t> oldData = ReadBytes(target);

    // The new project is larger than the files the writing process may make, so its writing fails part
    // way through.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit raises this signal, which would kill the child. Ignored, it lets
        // the write return an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 256 bytes, far below the 20000 bytes of the extra key
        // alone.
        const rlimit limit{256, 256};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int32_t error = ErrorOf([&] {
            // The saver lives inside the lambda, so it is destroyed while the error unwinds and
            // has had its chance to clean up before the child ends.
            CVeskoSaver saver(Spec(target));
            disc->Save(saver);
            std::vector<uint8_t> big(20000, 7);
            CFDataRef data = CFDataCreate(big.data(), int64_t(big.size()));
            saver.SaveConfigurationKey(TCFString("Big"), data);
            CFRelease(data);
            saver.ExchangeFiles();
        });
        // Ends the child at once. The fork copied the test's objects and the test runner's state,
        // and their destructors and exit handlers should run only in the parent.
        _exit(error == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells a reported failure from a crash: a child killed by a signal has no exit status to look
    // at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the save reported its failure";
    EXPECT_EQ(ReadBytes(target), oldData);
    EXPECT_EQ(SortedNames(sources.temp.Path()).size(), 4u) << "the half-written file is gone";

    // The child saved its own copy of the disc, so this one is unchanged and still serves as the
    // measure.
    ExpectProjectHolds(target, *disc);
}

TEST(Project, ADamagedProjectIsAnErrorAndChangesNothing)
{
    Sources sources;
    auto disc = MakeDisc(sources);
    const fs::path target = sources.temp / "Project.vesko";
    SaveProject(*disc, target);
    const platform::ResourceMap saved = MapOf(target);

    // Returns a function that shortens one record to its first bytes. The captures are copies,
    // since the function is called after these parameters are gone. Taking the minimum keeps a
    // record that is already shorter from being padded with zeros.
    const auto cut = [](platform::ResType type, int16_t id, size_t keep) {
        return [=](platform::ResourceMap& map) {
            std::vector<uint8_t> bytes = map.Get(type, id)->data;
            bytes.resize(std::min(bytes.size(), keep));
            map.Put(type, id, bytes);
        };
    };
    // Overwrites one byte, with offsets counted from 0. The checked at() throws if the record is
    // too short, so a changed record layout can't make a case pass without any damage.
    const auto poke = [](platform::ResType type, int16_t id, size_t at, uint8_t value) {
        return [=](platform::ResourceMap& map) {
            std::vector<uint8_t> bytes = map.Get(type, id)->data;
            bytes.at(at) = value;
            map.Put(type, id, bytes);
        };
    };
    // Each case spoils one record and leaves the others whole. In the second, byte 11 of the disc
    // record becomes 9, so the record promises nine tracks while three were saved. Cutting the
    // same record to 12 bytes keeps bytes 0 to 11.
    const struct {
        const char* what;
        std::function<void(platform::ResourceMap&)> damage;
    } cases[] = {
        {"disc record cut short", cut(kDiscConfigurationType, 1, 12)},
        {"more tracks than records", poke(kDiscConfigurationType, 1, 11, 9)},
        {"unknown track kind", poke(kTrackRecordType, 2, 3, 77)},
        {"unknown data kind", poke(kTrackRecordType, 1, 5, 99)},
        {"tree cut short", cut(kTreeRecordType, 1, 40)},
        {"tree with a bad item", poke(kTreeRecordType, 1, 21, 0xEE)},
        {"image record cut short", cut(platform::MakeResType("IMAG"), 2, 100)},
        {"missing alias", [](platform::ResourceMap& map) { map.Remove(kAliasType, 1); }},
    };
    for (const auto& c : cases) {
        // Starts from the undamaged map every time, so the damage of one case does not carry over
        // into the next.
        platform::ResourceMap map = saved;
        c.damage(map);
        std::vector<uint8_t> bytes;
        // The map is encoded properly again. The file therefore still opens as a project, and the
        // error has to come from reading the records.
        ASSERT_EQ(map.Encode(bytes), 0);
        WriteBytes(target, bytes);

        CDVDDisc other(kDiscTypeDVDFromVideoTS);
        // A name and a track count that differ from the saved disc's, so a load that gave up
        // halfway would show: one track here against three in the project.
        other.SetDiscName("Untouched");
        other.AddTrack(other.CreateNewDataTrack(), 1);
        auto saver = OpenProject(target);
        EXPECT_EQ(ErrorOf([&] { other.Open(*saver); }), kErrProjectDamaged) << c.what;
        EXPECT_EQ(other.GetDiscName(), TCFString("Untouched")) << c.what;
        EXPECT_EQ(other.GetNumTracks(), 1) << c.what;
        // The project only refers to this file, and a failed load must not alter it.
        EXPECT_EQ(ReadBytes(sources.folder / "a.bin"), RandomBytes(5000, 1));
    }
}

// Any tool that copies files copies a project whole: it is one file.
TEST(Project, ACopyOfTheFileAloneOpensElsewhereWhole)
{
    Sources sources;
    auto disc = MakeDisc(sources);
    const fs::path target = sources.temp / "Project.vesko";
    SaveProject(*disc, target);
    // Only the project moves to this folder. The files it refers to stay where they were, so the
    // copy has to find them from another place.
    TempFolder elsewhere;
    ShellOutput("cp " + Quoted(target.string()) + " " + Quoted(elsewhere.Path().string()));
    ExpectProjectHolds(elsewhere / "Project.vesko", *disc);
}

// A project saved by an earlier version: the property list as the file's data and the resource map in
// its AppleDouble side file. It opens, and the next save writes the one-file form in its place.
TEST(Project, AProjectOfTheOldFormOpensAndIsSavedInTheNewForm)
{
    Sources sources;
    auto disc = MakeDisc(sources);
    const fs::path target = sources.temp / "Project.vesko";
    SaveProject(*disc, target);
    // Takes a new project apart to build the old form: the property list leaves the map and
    // becomes the file's data, and the remaining records go into the side file.
    platform::ResourceMap map = MapOf(target);
    const platform::ResType plistType = platform::MakeResType("plst");
    ASSERT_EQ(map.Count(plistType), 1);
    const std::vector<uint8_t> plist = map.GetIndexed(plistType, 1)->data;
    // The list's id is asked for rather than assumed, and the count checked above makes the first
    // one the right one.
    ASSERT_EQ(map.Remove(plistType, map.Ids(plistType).front()), 0);
    platform::AppleDouble side;
    side.finderInfo = platform::FinderInfo{};
    platform::SetFinderInfoTypeAndCreator(*side.finderInfo, kProjectFileType, platform::MakeResType("Vesk"));
    side.resourceFork.emplace();
    ASSERT_EQ(map.Encode(*side.resourceFork), 0);
    WriteBytes(target, plist);
    // It is given the project's own path and derives the side file's name from it, with "._" in
    // front, as the next check shows.
    ASSERT_EQ(platform::WriteAppleDouble(target.string(), side), 0);
    ASSERT_TRUE(fs::exists(sources.temp / "._Project.vesko"));
    ExpectProjectHolds(target, *disc);
    SaveProject(*disc, target);
    EXPECT_FALSE(fs::exists(sources.temp / "._Project.vesko")) << "the stale side file is gone";
    // A side file left behind would make five names.
    EXPECT_EQ(SortedNames(sources.temp.Path()).size(), 4u);
    ExpectProjectHolds(target, *disc);
}

TEST(Project, AMissingSourceFileLeavesItOutAndSaysSo)
{
    Sources sources;
    auto disc = MakeDisc(sources);
    const fs::path target = sources.temp / "Project.vesko";
    SaveProject(*disc, target);
    // Only the source goes missing; the project is whole. So opening it succeeds, unlike with a
    // damaged record, and the loss shows in the state of the disc.
    fs::remove(sources.folder / "Fotos" / "Ünïcødé name.jpg");
    auto saver = OpenProject(target);
    CDVDDisc again(kDiscTypeDVDFromVideoTS);
    again.Open(*saver);
    EXPECT_FALSE(again.GetDataTrackData()->IsAvailable());
    // A disc that lacks one of its files may be looked at but not written.
    EXPECT_FALSE(again.IsReadyToWrite());
    EXPECT_EQ(TreeText(again).find("Ünïcødé"), std::string::npos);
}

TEST(Project, AProjectWhoseImageFolderIsGoneOpensWithoutTheImagePlace)
{
    Sources sources;
    auto disc = MakeDisc(sources);
    // Stands for a place that is there when the project is saved and gone when it is opened.
    const fs::path away = sources.temp / "Removed drive";
    fs::create_directory(away);
    disc->SetImageFile(Spec(away / "out.iso"));
    const fs::path target = sources.temp / "Project.vesko";
    SaveProject(*disc, target);
    fs::remove_all(away);

    auto saver = OpenProject(target);
    CDVDDisc again(kDiscTypeDVDFromVideoTS);
    again.Open(*saver);
    EXPECT_EQ(again.GetNumTracks(), disc->GetNumTracks());
    EXPECT_EQ(again.GetDiscName(), disc->GetDiscName());
    // Only the image's place is dropped; the tracks and the name above are kept.
    EXPECT_TRUE(again.GetImageFileName().IsEmpty());
}

TEST(Project, CDTextGoesIntoAnOpenResourceFile)
{
    TempFolder temp;
    const fs::path path = temp / "texts";
    WriteText(path, "");
    CDisc disc(kTOCTypeAudio, kDiscTypeAudio, false);
    // The track is there so that the text for track 1 has something to belong to; what data it
    // holds plays no part.
    disc.AddTrack(new CCDDATrack(new CDataHFSVolume()), 1);
    disc.SetCDTextInfo(0, 0, "Album");
    // The first index is 0 for the disc and otherwise the track number, so this text belongs to
    // track 1 and the one above to the whole disc.
    disc.SetCDTextInfo(1, 1, "Singer");
    {
        auto* file = new CResFile();
        file->Specify(Spec(path));
        file->Open(kFileReadWritePermission);
        CVeskoSaver saver(file, true);
        disc.SaveCDTextData(saver);
        // The records go straight into the open file, with no second file to exchange, so they
        // have to be written out here. The block then ends the saver before the file is opened
        // again.
        file->Update();
    }
    auto saver = OpenProject(path);
    const std::vector<uint8_t> record = saver->GetConfiguration(kCDTextType, kCDTextID);
    const std::string text(record.begin(), record.end());
    EXPECT_NE(text.find("Album"), std::string::npos);
    EXPECT_NE(text.find("Singer"), std::string::npos);
    // Saving the texts alone must not write a disc record, or this file could pass for a project.
    EXPECT_FALSE(saver->GetConfigurationResource(kDiscConfigurationType, kDiscConfigurationID, true));
}

TEST(Project, EveryKindOfTrackDataComesBack)
{
    Sources sources;
    CDisc disc(kTOCTypeData, kDiscTypeCDROM, true);
    const TFSSpec folder = Spec(sources.folder);
    auto* iso = new CDataISO9660();
    iso->UseFSSpec(&folder, nullptr);
    iso->SetTrackPause(75);
    // One class serves several file systems, so the builder's type has to be stored and restored
    // along with the tree.
    auto* hfs = new CDataFilesNFolders(CHFSBuilder::kHFSPlusHybrid);
    hfs->UseFSSpec(&folder, nullptr);
    hfs->SetIsPhotoDisc(true);
    auto* xa = new CDataXAImage();
    const TFSSpec image = Spec(sources.image);
    xa->UseFSSpec(&image, nullptr);
    xa->SetBlockSize(2352);
    disc.AddTrack(new CCDROMTrack(iso), 1);
    disc.AddTrack(new CCDROMTrack(hfs), 2);
    disc.AddTrack(new CXATrack(xa), 3);
    const fs::path target = sources.temp / "Kinds.vesko";
    SaveProject(disc, target);

    auto saver = OpenProject(target);
    CDisc again(kTOCTypeData, kDiscTypeCDROM, true);
    again.Open(*saver);
    ASSERT_EQ(again.GetNumTracks(), 3);
    // TreeText sees only the disc's data track, while this one takes any track that holds a tree.
    const auto tree = [](CTrack* track) {
        std::vector<uint8_t> text;
        UISOBuilder::ExportText(text, *static_cast<CDataFilesNFolders*>(track->GetTrackData())->GetBuilder());
        return std::string(text.begin(), text.end());
    };
    // The checked cast proves that the class itself came back, which a comparison of sizes or
    // texts would not. The check for null has to stop the test, as the lines after it use the
    // pointer.
    auto* isoAgain = dynamic_cast<CDataISO9660*>(again.NthTrack(1)->GetTrackData());
    ASSERT_NE(isoAgain, nullptr);
    EXPECT_EQ(isoAgain->GetTrackPause(), 75);
    EXPECT_EQ(tree(again.NthTrack(1)), tree(disc.NthTrack(1)));
    auto* hfsAgain = dynamic_cast<CDataFilesNFolders*>(again.NthTrack(2)->GetTrackData());
    ASSERT_NE(hfsAgain, nullptr);
    EXPECT_EQ(hfsAgain->GetBuilder()->GetFileSystemType(), CHFSBuilder::kHFSPlusHybrid);
    EXPECT_TRUE(hfsAgain->IsHybrid());
    EXPECT_TRUE(hfsAgain->IsPhotoDisc());
    EXPECT_EQ(tree(again.NthTrack(2)), tree(disc.NthTrack(2)));
    auto* xaAgain = dynamic_cast<CDataXAImage*>(again.NthTrack(3)->GetTrackData());
    ASSERT_NE(xaAgain, nullptr);
    // The block size set before the save must reach both the data and the track around it.
    EXPECT_EQ(xaAgain->GetSectorSize(), 2352);
    EXPECT_EQ(again.NthTrack(3)->GetSectorSize(), 2352);
    TFSSpec file;
    ASSERT_TRUE(xaAgain->GetFSSpec(file));
    EXPECT_EQ(file, image);
    // Its length is the image's whole blocks, read again from the file.
    EXPECT_EQ(xaAgain->GetNumSectors(), int64_t(fs::file_size(sources.image)) / 2352);
}
