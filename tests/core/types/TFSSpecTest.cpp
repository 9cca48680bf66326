/*
 * Checks how a TFSSpec is built from paths, URLs, HFS paths and volume and node numbers, and what
 * it reports back. Each test makes its own TempFolder, so the expected paths are formed from that
 * folder. Specs compare with ==, which lets a test show that two ways of naming one item lead to
 * the same value. ErrorOf turns a throwing call into a code that can be compared.
 */
#include "core/types/TFSSpec.h"

#include "core/types/TCFURL.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace {

TFSSpec SpecOf(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

TEST(TFSSpec, NamesAFileThatDoesNotExistYet)
{
    TempFolder folder;
    // Forty characters are more than the classic FSSpec holds: there name[0], the length byte,
    // says 31, while GetName still gives all 40.
    const std::string longName(40, 'n');
    const TFSSpec spec = SpecOf(folder / longName);
    EXPECT_TRUE(spec.IsValid());
    EXPECT_FALSE(spec.Exists());
    EXPECT_EQ(ErrorOf([&] { spec.GetFSRef(); }), kErrFileNotFound);
    EXPECT_EQ(spec.GetFullPath().UTF8(), (folder / longName).string());
    EXPECT_EQ(spec.GetName().UTF8(), longName);
    const FSSpec classic = spec.GetFSSpec();
    EXPECT_EQ(classic.name[0], 31);
    // Just the last component may be missing. Here the parent is missing too, so building the spec
    // already throws.
    EXPECT_EQ(ErrorOf([&] { SpecOf(folder / "missing" / "new.mov"); }), kErrFileNotFound);
}

// A mount point listed a moment before may be gone, folder and all, by the time it is described.
TEST(TFSSpec, AnItemThatShouldExistIsInvalidOnceGone)
{
    TempFolder folder;
    std::filesystem::create_directories(folder / "mnt" / "disc");
    EXPECT_TRUE(TFSSpec::FromExistingPOSIXPath((folder / "mnt" / "disc").string()).IsFolder());
    EXPECT_FALSE(TFSSpec::FromExistingPOSIXPath((folder / "mnt" / "other").string()).IsValid());
    std::filesystem::remove_all(folder / "mnt");
    // The path that was valid above is invalid now, so the answer follows the disk at the time of
    // the call.
    EXPECT_FALSE(TFSSpec::FromExistingPOSIXPath((folder / "mnt" / "disc").string()).IsValid());
    EXPECT_FALSE(TFSSpec::FromExistingPOSIXPath("").IsValid());
}

TEST(TFSSpec, AFolderBecomesTheFolderForm)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "Photos");
    const TFSSpec byPath = SpecOf(folder / "Photos");
    const TFSSpec parent = SpecOf(folder.Path());
    const TFSSpec byName(parent.GetVolume(), parent.GetNodeID(), TCFString("Photos"));
    EXPECT_EQ(byName, byPath);
    EXPECT_EQ(byName.GetName().UTF8(), "Photos");
    EXPECT_EQ(byName.GetFileType(), kFolderType);
    EXPECT_EQ(byName.GetParentID(), parent.GetNodeID());
    EXPECT_TRUE(byName.IsFolder());
    EXPECT_FALSE(byName.IsVolume());
    EXPECT_TRUE(TFSSpec("/").IsVolume());
    // Numbers alone find a folder that was seen before.
    EXPECT_EQ(TFSSpec(byPath.GetVolume(), byPath.GetNodeID()).GetPOSIXPath(), (folder / "Photos").string());
}

TEST(TFSSpec, TextFormsConvertExactly)
{
    TempFolder folder;
    // Space, #, % and the two accented letters must be percent-encoded in a URL. Python's as_uri
    // serves as an independent reference; its print adds the newline expected below.
    const std::filesystem::path path = folder / "A film #1 100% \xC3\xA9t\xC3\xA9.mov";
    WriteText(path, "x");
    const TFSSpec spec = SpecOf(path);
    const std::string expected =
        ShellOutput("python3 -c " + Quoted("import pathlib,sys; print(pathlib.Path(sys.argv[1]).as_uri())") +
                    " " + Quoted(path.string()));
    EXPECT_EQ(spec.GetURLText().UTF8() + "\n", expected);
    EXPECT_EQ(TFSSpec(spec.GetURLText().UTF8().c_str()), spec);
    EXPECT_EQ(TFSSpec(TCFURL(spec)), spec);
    EXPECT_EQ(TFSSpec::FromHFSPath(spec.GetFullPath(kCFURLHFSPathStyle)), spec);

    const std::string missing = "file://" + (folder / "new.mov").string();
    EXPECT_EQ(TFSSpec(missing.c_str()).GetName().UTF8(), "new.mov");
    EXPECT_EQ(ErrorOf([] { TFSSpec(""); }), kErrParam);
    EXPECT_EQ(ErrorOf([] { TFSSpec("http://example.invalid/a"); }), kErrParam);
    // A URL with a missing parent folder gives kErrParam, where FromPOSIXPath gives
    // kErrFileNotFound for the same situation.
    EXPECT_EQ(ErrorOf([&] { TFSSpec(("file://" + (folder / "gone" / "x").string()).c_str()); }), kErrParam);
}

TEST(TFSSpec, APathIsNormalisedBeforeItIsLookedUp)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "a");
    WriteText(folder / "a" / "f", "x");
    const std::string root = folder.Path().string();
    const std::string file = root + "/a/f";
    // There is no folder b, yet /b/../a/f is found: the dots are removed from the text before the
    // disk is asked. For the same reason a/f/. works although f is a file.
    for (const std::string& path :
         {file, root + "/a//f", root + "/./a/f", root + "/b/../a/f", root + "/a/f/."})
        EXPECT_EQ(SpecOf(path).GetPOSIXPath(), file) << path;
    EXPECT_EQ(SpecOf(root + "/a/").GetPOSIXPath(), root + "/a");
    EXPECT_EQ(SpecOf(root + "/a/..").GetPOSIXPath(), root);
    EXPECT_EQ(SpecOf("/").GetPOSIXPath(), "/");
}

TEST(TFSSpec, NamesNeverStepOutOfTheirFolder)
{
    TempFolder folder;
    TFSSpec spec = SpecOf(folder / "x");
    spec.SetName(TCFString(".."));
    EXPECT_EQ(spec.GetPOSIXPath(), (folder / "__").string());
    spec.SetName(TCFString("a/b"));
    EXPECT_EQ(spec.GetPOSIXPath(), (folder / "a:b").string());
}

TEST(TFSSpec, InvisibilityAndOrder)
{
    TempFolder folder;
    EXPECT_TRUE(SpecOf(folder / ".hidden").IsInvisible());
    EXPECT_FALSE(SpecOf(folder / "visible").IsInvisible());
    std::vector<TFSSpec> clips{SpecOf(folder / "Clip 10"), SpecOf(folder / "Clip 9"),
                               SpecOf(folder / "Clip 1")};
    // Digits compare as numbers, giving 1, 9, 10. A plain comparison by character would put Clip
    // 10 before Clip 9.
    std::sort(clips.begin(), clips.end(), FinderCompareNames());
    EXPECT_EQ(clips[0].GetName().UTF8(), "Clip 1");
    EXPECT_EQ(clips[1].GetName().UTF8(), "Clip 9");
}

}  // namespace
