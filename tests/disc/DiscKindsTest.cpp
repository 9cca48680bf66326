// The data disc, the merged disc and the photo disc: built from files, kept in a project, written as an
// image and judged by outside tools.
#include "builders/CHFSBuilder.h"
#include "builders/UPhotoDiscLayout.h"
#include "core/types/CResFile.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDataImage.h"
#include "disc/CFilesNFoldersDisc.h"
#include "disc/CImageMergeDisc.h"
#include "disc/CMergeMacDiskWithISO.h"
#include "disc/CPhotoDisc.h"
#include "disc/CVeskoSaver.h"
#include "disc/UDisc.h"
#include "platform/Errors.h"
#include "recording/CChunk.h"
#include "recording/CDemoRecorder.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// The second argument of ChooseData picks the slot of a merged disc: this non-null value for the
// Mac source, nullptr for the ISO source. Address 1 holds no object, so it serves as a mark and
// must not be dereferenced.
void* const kMacSource = reinterpret_cast<void*>(1);

// ExchangeFiles comes last, once the disc has put all its data into the saver. OpenProject is
// given the same path afterwards.
void SaveProject(CDisc& disc, const fs::path& target)
{
    CVeskoSaver saver(Spec(target));
    disc.Save(saver);
    saver.ExchangeFiles();
}

std::unique_ptr<CVeskoSaver> OpenProject(const fs::path& target)
{
    auto file = std::make_unique<CResFile>();
    file->Specify(Spec(target));
    file->Open(kFileReadPermission);
    // release() ends this function's ownership of the open file, so from here the saver holds the
    // one pointer to it.
    return std::make_unique<CVeskoSaver>(file.release(), true);
}

// hfsutils keeps its current volume in a file under HOME; each test has its own.
std::string Hfs(const TempFolder& temp, const std::string& command)
{
    // Error output is folded into the returned text, so a failed mount explains itself in the
    // message of the expectation that prints it.
    return ShellOutput("HOME=" + Quoted(temp.Path().string()) + " " + command + " 2>&1");
}

// A bare HFS volume of `kilobytes` holding the files given.
fs::path MakeMacImage(const TempFolder& temp, const std::string& name, const std::vector<fs::path>& files,
                      int kilobytes = 4096)
{
    const fs::path image = temp / name;
    ShellOutput("dd if=/dev/zero of=" + Quoted(image.string()) + " bs=1k count=" + std::to_string(kilobytes) +
                " 2>/dev/null");
    // There is no hmount before the copies: they go to the volume that hformat has just made and
    // left current. With the default size that volume is 4096 blocks of 1 KiB, or 4 MiB.
    Hfs(temp, "hformat -l 'Mac Side' " + Quoted(image.string()));
    // The -r flag copies raw bytes, with no translation of text or line ends, so a file can later
    // be compared byte for byte.
    for (const fs::path& file : files)
        Hfs(temp, "hcopy -r " + Quoted(file.string()) + " :");
    Hfs(temp, "humount");
    return image;
}

fs::path MakeISOImage(const TempFolder& temp, const std::string& name, const fs::path& folder)
{
    const fs::path image = temp / name;
    // The folder's contents become the root of the volume, so iso/readme.txt is found as
    // /readme.txt. The -r and -J flags add Rock Ridge and Joliet names, which keep the lower case
    // that plain ISO 9660 names would lose.
    ShellOutput("genisoimage -quiet -J -r -V 'ISO SIDE' -o " + Quoted(image.string()) + " " +
                Quoted(folder.string()) + " 2>&1");
    return image;
}

class DiscKinds : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        fRing = std::make_unique<CDiscChunks>(16, 4);
    }

    // Failure comes back as a nonzero code, which the tests compare with 0 or with a named error.
    // The recorder is local, so two images written in one test share no recorder state.
    int32_t WriteImage(CDisc& disc, const fs::path& target)
    {
        CImageFileRecorder recorder(true);
        DiskImageOptions options;
        return recorder.CreateDiscImage(&disc, nullptr, Spec(target), options);
    }

    TempFolder fTemp;
    // The tests do not use the ring by name. The fixture makes it anew for each test and holds it
    // until the test is over.
    std::unique_ptr<CDiscChunks> fRing;
};

// ---- the merged disc

class MergedDisc : public DiscKinds {
protected:
    void SetUp() override
    {
        // The override hides the base version, so it has to be called by name, or the thread layer
        // and the ring would be missing.
        DiscKinds::SetUp();
        WriteBytes(fTemp / "iso" / "readme.txt", RandomBytes(5000, 3));
        WriteBytes(fTemp / "iso" / "docs" / "manual.pdf", RandomBytes(70000, 4));
        fMacFile = fTemp / "Picture";
        // The length is deliberately uneven for the comparison at the end: 123457 bytes are 241
        // blocks of 512 and 65 bytes more, so a copy rounded to whole blocks would not match.
        WriteBytes(fMacFile, RandomBytes(123457, 5));
        fISO = MakeISOImage(fTemp, "iso.iso", fTemp / "iso");
        fMac = MakeMacImage(fTemp, "mac.img", {fMacFile});
    }

    std::unique_ptr<CImageMergeDisc> NewMergeDisc()
    {
        std::unique_ptr<CDisc> disc(UDisc::NewDisc(kDiscTypeImageMerge));
        // This is an EXPECT because gtest's ASSERT macros return without a value and cannot stand
        // in a function that returns one. A disc of another class therefore yields an empty
        // pointer, to be checked by the caller.
        EXPECT_NE(dynamic_cast<CImageMergeDisc*>(disc.get()), nullptr);
        return std::unique_ptr<CImageMergeDisc>(dynamic_cast<CImageMergeDisc*>(disc.release()));
    }

    fs::path fISO;
    fs::path fMac;
    fs::path fMacFile;
};

TEST_F(MergedDisc, TheImageReadsAsISOAndAsHFS)
{
    auto disc = NewMergeDisc();
    ASSERT_TRUE(disc);
    // A merged disc is ready only with both sources chosen: it is not ready here, with none, nor
    // with one of them emptied, as a later test shows.
    EXPECT_FALSE(disc->IsReadyToWrite());
    const TFSSpec mac = Spec(fMac);
    const TFSSpec iso = Spec(fISO);
    disc->ChooseData(&mac, kMacSource);
    disc->ChooseData(&iso, nullptr);
    ASSERT_TRUE(disc->IsReadyToWrite());
    TCFString name;
    TCFString detail;
    disc->GetMacDescription(name, detail, nullptr);
    EXPECT_EQ(name.UTF8(), "mac.img");
    EXPECT_NE(detail.UTF8().find("Mac"), std::string::npos) << detail.UTF8();
    disc->GetMerge()->GetDescription(name, detail, nullptr);
    // The merge is named after both sources, with the Mac file first and a slash between them.
    EXPECT_EQ(name.UTF8(), "mac.img/iso.iso");

    const fs::path merged = fTemp / "merged.img";
    ASSERT_EQ(WriteImage(*disc, merged), 0);
    // The size is exactly the sum of the two sources, so the partition map may add no sectors. It
    // fits because ISO 9660 leaves its first 16 sectors of 2048 bytes, 32 KiB in all, to the
    // system.
    EXPECT_EQ(fs::file_size(merged), fs::file_size(fISO) + fs::file_size(fMac));

    // The ISO side, with its files' bytes.
    const std::string listing = ShellOutput("isoinfo -R -f -i " + Quoted(merged.string()));
    EXPECT_NE(listing.find("/readme.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/docs/manual.pdf"), std::string::npos) << listing;
    ShellOutput("isoinfo -R -i " + Quoted(merged.string()) + " -x /docs/manual.pdf > " +
                Quoted((fTemp / "manual.out").string()));
    EXPECT_TRUE(ReadBytes(fTemp / "manual.out") == ReadBytes(fTemp / "iso" / "docs" / "manual.pdf"));

    // The Mac side, found through the partition map over the ISO system area.
    const std::string mount = Hfs(fTemp, "hmount " + Quoted(merged.string()));
    // hmount prints the name of the volume it finds, which must be the label that MakeMacImage
    // gave to hformat.
    EXPECT_NE(mount.find("Mac Side"), std::string::npos) << mount;
    EXPECT_NE(Hfs(fTemp, "hls -1").find("Picture"), std::string::npos);
    Hfs(fTemp, "hcopy -r :Picture " + Quoted((fTemp / "picture.out").string()));
    Hfs(fTemp, "humount");
    EXPECT_TRUE(ReadBytes(fTemp / "picture.out") == ReadBytes(fMacFile));

    EXPECT_TRUE(CImageMergeDisc::IsHybridImage(Spec(merged)));
}

TEST_F(MergedDisc, SourcesAreTellApart)
{
    const fs::path text = fTemp / "plain.txt";
    WriteBytes(text, RandomBytes(70000, 9));
    // Another tool's hybrid: an ISO 9660 volume with an HFS volume beside it, found through an Apple
    // partition map in the ISO system area.
    const fs::path hybrid = fTemp / "hybrid.iso";
    ShellOutput("genisoimage -quiet -hfs -r -J -V 'BOTH SIDES' -o " + Quoted(hybrid.string()) + " " +
                Quoted((fTemp / "iso").string()));
    // A hybrid has to answer yes to all three questions, while a single-sided image is no hybrid.
    // The missing file must give a plain false three times, since an exception would fail the
    // test.
    struct Case {
        fs::path file;
        bool mac, iso, hybrid;
    } cases[] = {
        {fMac, true, false, false},
        {fISO, false, true, false},
        {hybrid, true, true, true},
        {text, false, false, false},
        {fTemp / "missing.img", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CImageMergeDisc::IsMacImage(Spec(c.file)), c.mac) << c.file;
        EXPECT_EQ(CImageMergeDisc::IsISOImage(Spec(c.file)), c.iso) << c.file;
        EXPECT_EQ(CImageMergeDisc::IsHybridImage(Spec(c.file)), c.hybrid) << c.file;
    }
}

TEST_F(MergedDisc, TheProjectKeepsBothSources)
{
    auto disc = NewMergeDisc();
    const TFSSpec mac = Spec(fMac);
    const TFSSpec iso = Spec(fISO);
    disc->ChooseData(&mac, kMacSource);
    disc->ChooseData(&iso, nullptr);
    SaveProject(*disc, fTemp / "merge.project");

    auto again = NewMergeDisc();
    auto saver = OpenProject(fTemp / "merge.project");
    again->Open(*saver);
    TFSSpec file;
    ASSERT_TRUE(again->GetMacFSSpec(file));
    EXPECT_EQ(file, mac);
    ASSERT_TRUE(again->GetISOFSSpec(file));
    EXPECT_EQ(file, iso);
    TCFString before;
    TCFString after;
    disc->GetTotalSize(before);
    again->GetTotalSize(after);
    // The sizes are compared as the text shown to the user; the two images below then settle
    // whether the content agrees too.
    EXPECT_EQ(before.UTF8(), after.UTF8());

    // The reopened disc writes the same bytes.
    ASSERT_EQ(WriteImage(*disc, fTemp / "one.img"), 0);
    ASSERT_EQ(WriteImage(*again, fTemp / "two.img"), 0);
    // Byte equality between two separate writes also means that the merge may put nothing into the
    // image that changes from one write to the next, such as the current time.
    EXPECT_TRUE(ReadBytes(fTemp / "one.img") == ReadBytes(fTemp / "two.img"));
}

TEST_F(MergedDisc, APCFormattedMacImageIsRefusedAndLeavesNoFile)
{
    // A PC boot signature in the first sector leaves no room for our map.
    {
        // Opening for both reading and writing keeps the existing contents; output mode alone
        // would truncate the image. The two bytes land at offsets 510 and 511, the end of a
        // 512-byte sector, and the closing brace flushes them before the disc reads the file.
        std::fstream file(fMac, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(510);
        file.put(char(0x55));
        file.put(char(0xAA));
    }
    auto disc = NewMergeDisc();
    const TFSSpec mac = Spec(fMac);
    const TFSSpec iso = Spec(fISO);
    disc->ChooseData(&mac, kMacSource);
    disc->ChooseData(&iso, nullptr);
    // The refusal belongs to the write: both ChooseData calls above have to accept their files,
    // and only then does the recorder return an error.
    EXPECT_NE(WriteImage(*disc, fTemp / "merged.img"), 0);
    EXPECT_FALSE(fs::exists(fTemp / "merged.img"));
}

TEST_F(MergedDisc, AFileThatIsNoImageEmptiesThatSource)
{
    auto disc = NewMergeDisc();
    const TFSSpec iso = Spec(fISO);
    disc->ChooseData(&iso, nullptr);
    const fs::path text = fTemp / "plain.txt";
    // At 70000 bytes the file reaches well past offset 32768, where an ISO volume descriptor would
    // stand, so it is turned down for its content and not for being short.
    WriteBytes(text, RandomBytes(70000, 9));
    const TFSSpec bad = Spec(text);
    EXPECT_EQ(ErrorOf([&] { disc->ChooseData(&bad, nullptr); }), kErrNotADiscImage);
    TFSSpec file;
    // The good ISO chosen earlier is gone as well: a failed choice clears the slot and does not
    // fall back to the previous file.
    EXPECT_FALSE(disc->GetISOFSSpec(file));
    EXPECT_FALSE(disc->IsReadyToWrite());
}

// ---- the data disc

TEST_F(DiscKinds, TheDataDiscHoldsItsFilesAndComesBackFromTheProject)
{
    const fs::path source = fTemp / "Data Folder";
    WriteBytes(source / "a file.bin", RandomBytes(300000, 11));
    WriteText(source / "sub" / "deeper" / "note.txt", "a note\n");
    WriteText(source / "empty", "");

    std::unique_ptr<CDisc> disc(UDisc::NewDisc(kDiscTypeData));
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->GetDiscType(), kDiscTypeData);
    // NewDisc builds this type although DiscTypeSupported denies it, so a false answer there does
    // not mean that the type cannot be created.
    EXPECT_FALSE(UDisc::DiscTypeSupported(kDiscTypeData));
    const TFSSpec folder = Spec(source);
    disc->ChooseData(&folder, nullptr);
    SaveProject(*disc, fTemp / "data.project");

    std::unique_ptr<CDisc> again(UDisc::NewDisc(kDiscTypeData));
    auto saver = OpenProject(fTemp / "data.project");
    again->Open(*saver);
    ASSERT_EQ(again->GetNumTracks(), 1);

    const fs::path image = fTemp / "data.iso";
    // The image is written from the reopened disc, not the one that was saved, so the checks below
    // cover the project file as well as the writer.
    ASSERT_EQ(WriteImage(*again, image), 0);
    const std::string info = ShellOutput("isoinfo -d -i " + Quoted(image.string()));
    // The search matches the beginning of the volume name and leaves whatever follows DATA open.
    EXPECT_NE(info.find("Volume id: DATA"), std::string::npos) << info;
    const std::string listing = ShellOutput("isoinfo -J -f -i " + Quoted(image.string()));
    EXPECT_NE(listing.find("/sub/deeper/note.txt"), std::string::npos) << listing;
    ShellOutput("7z x -y -o" + Quoted((fTemp / "out").string()) + " " + Quoted(image.string()));
    // diff -r exits with 0 only if both trees have the same names and bytes, so a lost empty file
    // or an extra one on the disc fails here.
    EXPECT_EQ(Shell("diff -r " + Quoted(source.string()) + " " + Quoted((fTemp / "out").string())).status, 0);
}

// ---- the photo disc

class PhotoDiscKind : public DiscKinds {
protected:
    void SetUp() override
    {
        DiscKinds::SetUp();
        WriteBytes(fTemp / "Holiday" / "beach.jpg", RandomBytes(4000, 1));
        WriteBytes(fTemp / "Holiday" / "hills.jpg", RandomBytes(5000, 2));
        WriteText(fResources / "Slideshow.app" / "Contents" / "Info.plist", "<plist/>");
        WriteText(fResources / "PhotoDiscBackground.png", "png");
        std::unique_ptr<CDisc> disc(UDisc::NewDisc(kDiscTypePhoto));
        fDisc.reset(dynamic_cast<CPhotoDisc*>(disc.release()));
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use fDisc
        // without checking it again.
        ASSERT_TRUE(fDisc);
        fDisc->SetResourceFolder(fResources.Path());
        fDisc->SetDiscSubtype(CPhotoDisc::kHybridSubtype);
        const TFSSpec folder = Spec(fTemp / "Holiday");
        fDisc->ChooseData(&folder, nullptr);
    }

    // The names are read from the builder at each call, so calls before, during and after a write
    // show the layout of that moment. Items count from 1, and the set makes their order
    // irrelevant.
    std::set<std::string> RootNames()
    {
        CISOBuilder* builder = fDisc->GetFilesNFolders()->GetBuilder();
        CISODir* root = builder->GetRoot();
        std::set<std::string> names;
        for (int32_t i = 1; i <= root->GetNumItems(); ++i) {
            TCFString name;
            builder->GetName(root, i, name);
            names.insert(name.UTF8());
        }
        return names;
    }

    TempFolder fResources;
    std::unique_ptr<CPhotoDisc> fDisc;
};

TEST_F(PhotoDiscKind, ASubtypeMakesTheVolumeHybridOrMacOnly)
{
    CDataFilesNFolders* data = fDisc->GetFilesNFolders();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsHybrid());
    EXPECT_TRUE(data->IsPhotoDisc());
    EXPECT_EQ(fDisc->GetImageFileType(), platform::MakeResType("HImg"));
    fDisc->SetDiscSubtype(3);
    // The pointer was taken before the subtype changed, so the change has to reach the existing
    // data object and not just a replacement. The two image types differ only in the case of their
    // first letter.
    EXPECT_FALSE(data->IsHybrid());
    EXPECT_EQ(fDisc->GetImageFileType(), platform::MakeResType("hImg"));
}

TEST_F(PhotoDiscKind, AWriteThatCannotBuildTheMacSideLeavesTheUsersLayoutAndNoFile)
{
    const std::set<std::string> before = RootNames();
    const fs::path image = fTemp / "photos.img";
    // The Mac half of the volume has no writer yet: the write says so and undoes the layout.
    EXPECT_EQ(WriteImage(*fDisc, image), kErrUnimplemented);
    EXPECT_FALSE(fs::exists(image));
    EXPECT_EQ(RootNames(), before);
    // Equal sets alone would also pass if Photos had been in the root from the start, so its
    // absence is checked separately.
    EXPECT_EQ(before.count("Photos"), 0u);
}

TEST_F(PhotoDiscKind, WhileWrittenEveryPictureIsInPhotos)
{
    CISOBuilder* builder = fDisc->GetFilesNFolders()->GetBuilder();
    // Preparation throws but leaves the disc in its writing layout, which lets the test look at
    // it. DoneWriting must follow even after this failure, because it is what puts the user's
    // layout back.
    EXPECT_THROW(fDisc->PrepareToWrite(nullptr), LException);
    EXPECT_EQ(RootNames(), (std::set<std::string>{"Photos", "Slideshow.app", "autorun.bat"}));
    CISODir* root = builder->GetRoot();
    // FindMacName returns an item's number in its folder, which GetSubDir takes. Numbers start at
    // 1, so 0 means that the name was not found.
    CISODir* photos = root->GetSubDir(root->FindMacName(UPhotoDiscLayout::PhotoFolderName()));
    ASSERT_NE(photos, nullptr);
    EXPECT_NE(photos->FindMacName(TCFString("beach.jpg")), 0);
    EXPECT_NE(photos->FindMacName(TCFString("hills.jpg")), 0);
    fDisc->DoneWriting();
    EXPECT_EQ(RootNames(), (std::set<std::string>{"beach.jpg", "hills.jpg"}));
}

TEST_F(PhotoDiscKind, TheProjectKeepsTheVolumeAndTheOpenOnMountKey)
{
    SaveProject(*fDisc, fTemp / "photo.project");
    auto saver = OpenProject(fTemp / "photo.project");
    bool found = false;
    // The found flag tells a stored value from an absent key, which the returned bool alone could
    // not do.
    EXPECT_TRUE(saver->GetConfigurationKeyBool(TCFString("AutoOpenPhotoDiscWindow"), &found));
    EXPECT_TRUE(found);

    std::unique_ptr<CDisc> disc(UDisc::NewDisc(kDiscTypePhoto));
    auto* again = dynamic_cast<CPhotoDisc*>(disc.get());
    again->Open(*saver);
    // The reopened disc was given neither a subtype nor a folder, so this value and the picture
    // found below must come from the project.
    EXPECT_EQ(again->GetDiscSubtype(), CPhotoDisc::kHybridSubtype);
    ASSERT_NE(again->GetFilesNFolders(), nullptr);
    EXPECT_TRUE(again->GetFilesNFolders()->IsPhotoDisc());
    CISOBuilder* builder = again->GetFilesNFolders()->GetBuilder();
    EXPECT_NE(builder->GetRoot()->FindMacName(TCFString("beach.jpg")), 0);
}

}  // namespace
