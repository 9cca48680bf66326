/*
 * Checks that resources written to disk can be read back, through CResFile and UResource and
 * through the platform layer beneath them. A file is given its path by Specify before it is
 * created, opened or saved to; SaveOne and LoadOne use a fresh CResFile for each call, so that
 * what is read comes from disk and not from an object kept in memory. The later tests look at
 * where the resource map lies, in the file itself or in a "._" side file. A last test covers small
 * utilities that have no tie to resource files.
 */
#include "core/types/CResFile.h"

#include "core/types/UResource.h"
#include "core/types/Utilities.h"
#include "platform/Files.h"
#include "platform/ResourceFiles.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <array>

namespace {

constexpr uint32_t kTestType = platform::FourCharCode("TEST");

TFSSpec SpecOf(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

TEST(CResFile, ResourcesSurviveClosingAndReopening)
{
    TempFolder folder;
    CResFile file;
    file.Specify(SpecOf(folder / "settings"));
    file.CreateNew(platform::FourCharCode("Qlvr"), platform::FourCharCode("pref"));
    EXPECT_TRUE(file.HasResFork());  // an empty map
    const std::array<uint8_t, 5> bytes{1, 2, 3, 4, 5};
    // A Pascal string: the first byte holds the length, 4. The hex escape ends at M because M is
    // not a hex digit; a name starting with A to F would be drawn into it.
    const unsigned char name[] = "\x04Main";
    UResource::SaveAsResource(file, bytes.data(), 5, kTestType, 128, name);
    // SaveAsResource takes a file that is specified but not open, and leaves it closed again.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.HasResFork());

    CResFile again;
    again.Specify(SpecOf(folder / "settings"));
    // Filled with 9 so that untouched bytes would show. The resource has 5 bytes and the buffer 8,
    // and the last three come back as zeros: the rest of the buffer is cleared.
    std::array<uint8_t, 8> into{9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(UResource::GetAResource(again, into.data(), 8, kTestType, 128, false));
    EXPECT_EQ(into, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 0, 0, 0}));
    // The last argument chooses how a missing resource is reported: false gives a plain false
    // result, true raises kErrResourceNotFound.
    EXPECT_FALSE(UResource::GetAResource(again, into.data(), 8, kTestType, 129, false));
    EXPECT_EQ(ErrorOf([&] { UResource::GetAResource(again, into.data(), 8, kTestType, 129, true); }),
              kErrResourceNotFound);
    again.Close();
}

TEST(CResFile, AFileWithoutResourcesCannotBeOpenedForReading)
{
    TempFolder folder;
    WriteText(folder / "plain", "data");
    CResFile file;
    file.Specify(SpecOf(folder / "plain"));
    // Opening for reading needs a map to read, and these four bytes of text are none. The failed
    // call must leave the file closed.
    EXPECT_EQ(ErrorOf([&] { file.Open(kFileReadPermission); }), kErrResourceNotFound);
    EXPECT_FALSE(file.IsOpen());
    std::array<uint8_t, 2> into{};
    // The same lack of a map is only a false result here, since the last argument does not ask for
    // an error.
    EXPECT_FALSE(UResource::GetAResource(file, into.data(), 2, kTestType, 1, false));
}

TEST(CResFile, EachThreadHasItsOwnCurrentFileAndGuardsRestoreIt)
{
    TempFolder folder;
    CResFile file;
    file.Specify(SpecOf(folder / "strings"));
    file.CreateNew(0, 0);
    file.Open(kFileReadWritePermission);
    const int16_t before = UResFiles::CurResFile();
    {
        // The guard makes 0 current for this block only, and its destructor puts back whatever was
        // current before.
        const StCurResFile guard(0);
        EXPECT_EQ(UResFiles::CurResFile(), 0);
    }
    EXPECT_EQ(UResFiles::CurResFile(), before);
    // The calls below name no file: they store into and read from the current one, so this has to
    // come first.
    file.MakeCurrent();
    RegisterUnicodeStringListFlipper();
    // The second string has a letter that takes two bytes in UTF-8, so the list must bring back
    // text beyond ASCII unchanged.
    const std::vector<uint8_t> list =
        UUnicodeResources::BuildUnicodeStringList({TCFString("One"), TCFString("Tw\xC3\xB6")});
    UResFiles::Store(kUnicodeStringListType, 300, list);
    EXPECT_EQ(UUnicodeResources::GetUniCodeStringCount(300), 2);
    EXPECT_EQ(UUnicodeResources::GetUnicodeIndString(300, 2).UTF8(), "Tw\xC3\xB6");
    // String indexes start at 1. With two strings, 3 lies past the end and 0 before the start, and
    // both answer an empty string instead of an error.
    EXPECT_TRUE(UUnicodeResources::GetUnicodeIndString(300, 3).IsEmpty());
    EXPECT_TRUE(UUnicodeResources::GetUnicodeIndString(300, 0).IsEmpty());
    StResource held(kUnicodeStringListType, 300);
    EXPECT_FALSE(held.IsEmpty());
    // Unlike the string lookups, constructing a StResource for something absent raises an error.
    EXPECT_EQ(ErrorOf([] { StResource missing(kTestType, 1); }), kErrResourceNotFound);
    file.Close();
}

// One resource of TEST type in a resource file.
void SaveOne(const std::filesystem::path& path, int16_t id, const std::vector<uint8_t>& bytes)
{
    CResFile file;
    file.Specify(SpecOf(path));
    UResource::SaveAsResource(file, bytes.data(), int32_t(bytes.size()), kTestType, id, nullptr);
}

// Opens the file for reading, so a file without any map fails here with an error before the
// resource is looked for.
std::optional<std::vector<uint8_t>> LoadOne(const std::filesystem::path& path, int16_t id)
{
    CResFile file;
    file.Specify(SpecOf(path));
    file.Open(kFileReadPermission);
    // Get1Resource takes no file argument, so the opened file is made current for the lookup.
    StCurResFile current(file.GetRefNum());
    auto data = UResFiles::Get1Resource(kTestType, id);
    file.Close();
    return data;
}

// A map as an earlier version wrote it: an empty file (or the given data) and the map in "._name".
void WriteOldForm(const std::filesystem::path& path, const std::string& data, int16_t id,
                  const std::vector<uint8_t>& bytes)
{
    WriteText(path, data);
    platform::ResourceMap map;
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(map.Put(kTestType, id, bytes), kNoErr);
    platform::AppleDouble side;
    side.finderInfo = platform::FinderInfo{};
    // 'pref' comes before 'Qlvr' here, the reverse of the order in which the tests pass them to
    // CreateNew.
    platform::SetFinderInfoTypeAndCreator(*side.finderInfo, platform::FourCharCode("pref"),
                                          platform::FourCharCode("Qlvr"));
    // The fork is optional and has to exist before Encode can write into it.
    side.resourceFork.emplace();
    ASSERT_EQ(map.Encode(*side.resourceFork), kNoErr);
    ASSERT_EQ(platform::WriteAppleDouble(path.string(), side), kNoErr);
}

TEST(CResFile, TheResourcesAreInTheFileItselfSoAPlainCopyKeepsThem)
{
    TempFolder folder;
    const std::vector<uint8_t> bytes{7, 7, 0, 1, 2};
    CResFile made;
    made.Specify(SpecOf(folder / "Settings"));
    made.CreateNew(platform::FourCharCode("Qlvr"), platform::FourCharCode("pref"));
    SaveOne(folder / "Settings", 300, bytes);
    EXPECT_THAT(SortedNames(folder.Path()), testing::ElementsAre("Settings")) << "no side file";
    platform::ResourceMap map;
    // The bytes of the file parse as a map just as they are, with nothing wrapped around them.
    ASSERT_EQ(platform::ResourceMap::Parse(ReadBytes(folder / "Settings"), map), kNoErr);
    ASSERT_NE(map.Get(kTestType, 300), nullptr);

    TempFolder elsewhere;
    // A plain cp of the one name carries no side file along, so the resource can only arrive
    // inside the file.
    ShellOutput("cp " + Quoted((folder / "Settings").string()) + " " + Quoted(elsewhere.Path().string()));
    EXPECT_EQ(LoadOne(elsewhere / "Settings", 300), bytes);
}

TEST(CResFile, AFileOfTheOldFormOpensAndItsNextWriteTakesTheMapIn)
{
    TempFolder folder;
    const auto path = folder / "Settings";
    WriteOldForm(path, "", 128, {1, 2, 3});
    EXPECT_EQ(LoadOne(path, 128), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_THAT(SortedNames(folder.Path()), testing::ElementsAre("._Settings", "Settings"))
        << "reading changes nothing";

    // The write has to start from the map in the side file: it adds 129 to the 128 found there,
    // puts both into the file and removes the side file.
    SaveOne(path, 129, {4, 5});
    EXPECT_THAT(SortedNames(folder.Path()), testing::ElementsAre("Settings"))
        << "the stale side file is gone";
    EXPECT_EQ(LoadOne(path, 128), (std::vector<uint8_t>{1, 2, 3})) << "what the old file held stays";
    EXPECT_EQ(LoadOne(path, 129), (std::vector<uint8_t>{4, 5}));
    std::vector<uint8_t> map;
    // Preset to the other place, so that kDataFork can only come from the call.
    platform::ResourcePlace place = platform::ResourcePlace::kSideFile;
    ASSERT_EQ(platform::ReadResourceFile(path.string(), map, place), kNoErr);
    EXPECT_EQ(place, platform::ResourcePlace::kDataFork);
    EXPECT_EQ(map, ReadBytes(path));
}

TEST(CResFile, AForeignFileKeepsItsDataAndItsResourcesStayInTheSideFile)
{
    TempFolder folder;
    const auto path = folder / "Picture.pict";
    // The file has contents of its own, so the map may not move in as it does with an empty file.
    // Resource 130 joins 128 in the side file instead.
    WriteOldForm(path, "the file's own data", 128, {9});
    SaveOne(path, 130, {8, 8});
    EXPECT_EQ(ReadText(path), "the file's own data");
    EXPECT_THAT(SortedNames(folder.Path()), testing::ElementsAre("._Picture.pict", "Picture.pict"));
    EXPECT_EQ(LoadOne(path, 128), (std::vector<uint8_t>{9}));
    EXPECT_EQ(LoadOne(path, 130), (std::vector<uint8_t>{8, 8}));
}

TEST(Utilities, SmallServices)
{
    EXPECT_EQ(UISO639Languages::GetLanguage1('d', 'E').UTF8(), "German");
    EXPECT_EQ(UISO639Languages::GetLanguage1('q', 'q').UTF8(), "Unknown language");
    // The flag is static, so each call has to set it afresh: (6, 1) turns it off, (2, 0) on and
    // (0, 0) off again. The last call also leaves it off for tests that run later in the process.
    UYUVConversion::InitYUVFilter(6, 1);
    EXPECT_FALSE(UYUVConversion::sDoYUVFilter);
    UYUVConversion::InitYUVFilter(2, 0);
    EXPECT_TRUE(UYUVConversion::sDoYUVFilter);
    UYUVConversion::InitYUVFilter(0, 0);
    EXPECT_FALSE(UYUVConversion::sDoYUVFilter);
    unsigned char first[16];
    unsigned char second[16];
    SmartCreateGuid(first);
    SmartCreateGuid(second);
    // Copied into vectors to compare the 16 bytes; the bare arrays would compare by address.
    EXPECT_NE(std::vector<unsigned char>(first, first + 16), std::vector<unsigned char>(second, second + 16));
    std::array<uint8_t, 4> bytes{1, 2, 3, 4};
    // A length of 0 must leave the buffer as it is.
    ClearMem(bytes.data(), 0);
    EXPECT_EQ(bytes[0], 1);
    ClearMem(bytes.data(), 4);
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{}));
}

}  // namespace
