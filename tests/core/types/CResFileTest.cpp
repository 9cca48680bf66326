#include "core/types/CResFile.h"

#include "core/types/UResource.h"
#include "core/types/Utilities.h"
#include "support/ErrorOf.h"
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
    const unsigned char name[] = "\x04Main";
    UResource::SaveAsResource(file, bytes.data(), 5, kTestType, 128, name);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.HasResFork());

    CResFile again;
    again.Specify(SpecOf(folder / "settings"));
    std::array<uint8_t, 8> into{9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(UResource::GetAResource(again, into.data(), 8, kTestType, 128, false));
    EXPECT_EQ(into, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 0, 0, 0}));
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
    EXPECT_EQ(ErrorOf([&] { file.Open(kFileReadPermission); }), kErrResourceNotFound);
    EXPECT_FALSE(file.IsOpen());
    std::array<uint8_t, 2> into{};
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
        const StCurResFile guard(0);
        EXPECT_EQ(UResFiles::CurResFile(), 0);
    }
    EXPECT_EQ(UResFiles::CurResFile(), before);
    file.MakeCurrent();
    RegisterUnicodeStringListFlipper();
    const std::vector<uint8_t> list =
        UUnicodeResources::BuildUnicodeStringList({TCFString("One"), TCFString("Tw\xC3\xB6")});
    UResFiles::Store(kUnicodeStringListType, 300, list);
    EXPECT_EQ(UUnicodeResources::GetUniCodeStringCount(300), 2);
    EXPECT_EQ(UUnicodeResources::GetUnicodeIndString(300, 2).UTF8(), "Tw\xC3\xB6");
    EXPECT_TRUE(UUnicodeResources::GetUnicodeIndString(300, 3).IsEmpty());
    EXPECT_TRUE(UUnicodeResources::GetUnicodeIndString(300, 0).IsEmpty());
    StResource held(kUnicodeStringListType, 300);
    EXPECT_FALSE(held.IsEmpty());
    EXPECT_EQ(ErrorOf([] { StResource missing(kTestType, 1); }), kErrResourceNotFound);
    file.Close();
}

TEST(Utilities, SmallServices)
{
    EXPECT_EQ(UISO639Languages::GetLanguage1('d', 'E').UTF8(), "German");
    EXPECT_EQ(UISO639Languages::GetLanguage1('q', 'q').UTF8(), "Unknown language");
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
    EXPECT_NE(std::vector<unsigned char>(first, first + 16), std::vector<unsigned char>(second, second + 16));
    std::array<uint8_t, 4> bytes{1, 2, 3, 4};
    ClearMem(bytes.data(), 0);
    EXPECT_EQ(bytes[0], 1);
    ClearMem(bytes.data(), 4);
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{}));
}

}  // namespace
