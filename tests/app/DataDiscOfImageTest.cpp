// The data disc that carries a disc as one image file: written as an image, the file it holds is the
// disc's image, mounts, and reads as the copy.
#include "CopyDocument.h"

#include "disc/CDisc.h"
#include "recording/CDemoRecorder.h"
#include "support/Shell.h"

#include "support/images/ImageFixtures.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(DataDiscOfImage, CarriesTheDiscAsOneImageThatMountsAsTheCopy)
{
    if (const std::string missing = WhyNoFuseMounts(); !missing.empty())
        GTEST_SKIP() << missing;
    CopyDocument copy;
    const fs::path source = GeneratedDisc(2, 6);
    copy.fDocument->SetDiscType(kDiscTypeCopyFolder);
    copy.fDocument->OpenFile(TFSSpec::FromPOSIXPath(source.string()));
    CDisc* disc = copy.fDocument->GetDisc();
    ASSERT_NE(disc, nullptr);

    std::unique_ptr<CDisc> data = copy.fDocument->CreateCompressedAndEncryptedDiscImageDisc(disc);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetDiscType(), kDiscTypeData);
    TFSSpec carried;
    ASSERT_TRUE(disc->GetImageFile(carried));
    // Named after the disc, visible, with the image suffix.
    EXPECT_EQ(carried.GetName().UTF8(), disc->GetDiscName().UTF8() + ".dmg");

    CImageFileRecorder recorder(true);
    DiskImageOptions options;
    const fs::path image = copy.fWork / "data.iso";
    ASSERT_EQ(recorder.CreateDiscImage(data.get(), nullptr, TFSSpec::FromPOSIXPath(image.string()), options),
              0);
    data->DoneWriting();

    // The volume holds exactly the one image file, under the image's name.
    const std::string info = ShellOutput("isoinfo -d -i " + Quoted(image.string()));
    EXPECT_NE(info.find("Volume id:"), std::string::npos) << info;
    const fs::path out = copy.fWork / "out";
    ShellOutput("7z x -y -o" + Quoted(out.string()) + " " + Quoted(image.string()));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(out))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string(), fs::path(carried.GetPOSIXPath()).filename().string());
    EXPECT_EQ(ReadBytes(files[0]), ReadBytes(carried.GetPOSIXPath()));

    const fs::path point = copy.fWork / "point";
    fs::create_directories(point);
    const ShellResult mounted = Shell(Quoted((ProgramFolder() / "quilvar-mount").string()) + " " +
                                      Quoted(files[0].string()) + " " + Quoted(point.string()) + " 2>&1");
    ASSERT_EQ(mounted.status, 0) << mounted.output;
    // Our mount of the carried image and 7z's reading of the image the disc was saved as agree, and the
    // DVD tools read the titles of the copy.
    const fs::path unpacked = copy.fWork / "unpacked";
    ShellOutput("7z x -y -o" + Quoted(unpacked.string()) + " " + Quoted(carried.GetPOSIXPath()));
    const ShellResult same =
        Shell("diff -r " + Quoted(unpacked.string()) + " " + Quoted(point.string()) + " 2>&1");
    EXPECT_EQ(same.status, 0) << same.output;
    EXPECT_TRUE(fs::exists(point / "VIDEO_TS" / "VIDEO_TS.IFO"));
    EXPECT_NE(ShellOutput("lsdvd " + Quoted(point.string()) + " 2>/dev/null").find("Title: 02"),
              std::string::npos);
    EXPECT_EQ(UnmountWithFusermount(point.string()), 0);
}

// A disc image saved onto a volume mounted read-only is refused for being read-only, not for a lack of
// room, however much room the volume has, and nothing is left there.
TEST(DataDiscOfImage, ASaveOntoAReadOnlyVolumeSaysItIsReadOnly)
{
    CopyDocument copy;
    const fs::path shelf = copy.fWork / "Shelf";
    const SmallFileSystem mounted(shelf, "64m", "ro");
    if (!mounted.Mounted())
        GTEST_SKIP() << "no read-only file system can be mounted here";
    copy.fDocument->SetDiscType(kDiscTypeCopyFolder);
    copy.fDocument->OpenFile(TFSSpec::FromPOSIXPath(GeneratedDisc(1, 2).string()));
    CDisc* disc = copy.fDocument->GetDisc();
    ASSERT_NE(disc, nullptr);
    std::unique_ptr<CDisc> data = copy.fDocument->CreateCompressedAndEncryptedDiscImageDisc(disc);
    ASSERT_NE(data, nullptr);

    AlertsSeen alerts;
    CImageFileRecorder recorder(true);
    DiskImageOptions options;
    std::string said;
    int32_t result = 0;
    try {
        result = recorder.CreateDiscImage(data.get(), nullptr,
                                          TFSSpec::FromPOSIXPath((shelf / "data.iso").string()), options);
        // The write answers a code; its words stay with the recorder.
        said = recorder.GetFailureMessage().UTF8();
    } catch (const LException& failure) {
        result = failure.GetErrorCode();
        said = failure.GetErrorString().UTF8();
    }
    data->DoneWriting();
    for (const QString& text : alerts.fTexts)
        said += text.toStdString();
    EXPECT_NE(result, 0);
    EXPECT_NE(said.find("is read-only"), std::string::npos) << result << ": " << said;
    EXPECT_EQ(said.find("too full"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(shelf));
}
