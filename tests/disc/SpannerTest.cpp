#include "disc/CDVDDisc.h"
#include "disc/CDataHFSVolume.h"
#include "disc/CDiscSpanner.h"
#include "recording/CRecorder.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(DiscSpanner, FinalXMLIsAGzippedPropertyListOfTheTree)
{
    TempFolder temp;
    WriteBytes(temp / "Stuff" / "one.bin", RandomBytes(3000));
    WriteBytes(temp / "Stuff" / "Inner" / "two.bin", RandomBytes(10));
    CDVDDisc disc(kDiscTypeCopyFolder);
    disc.AddTrack(disc.CreateNewDataTrack(), 1);
    const TFSSpec folder = TFSSpec::FromPOSIXPath((temp / "Stuff").string());
    disc.ChooseData(&folder, nullptr);
    disc.SetDiscName("Backup");

    CDiscSpanner* spanner = disc.GetDiscSpanner();
    EXPECT_TRUE(spanner->CanSpanDisc());
    for (const bool forCatalog : {true, false}) {
        TFSSpec file;
        const int64_t length = spanner->CreateFinalXML(forCatalog, file, nullptr, nullptr);
        ASSERT_GT(length, 0);
        const std::string path = file.GetPOSIXPath();
        EXPECT_EQ(int64_t(fs::file_size(path)), length);
        const std::string script = R"(
import gzip, plistlib, sys
top = plistlib.loads(gzip.open(sys.argv[1]).read())
def names(folder, depth):
    for item in sorted(folder["Items"], key=lambda item: item["Name"]):
        print("  " * depth + item["Name"], item.get("Size", ""), "ISO Name" in item, sep="|")
        if "Items" in item:
            names(item, depth + 1)
print(top["Version"], top["Vesko Version"][:4], top["Volumes"], top["Media Type"], sep="|")
print(sorted(top.keys()))
print(top["Contents"]["Name"])
names(top["Contents"], 1)
)";
        const std::string out = ShellOutput("python3 -c " + Quoted(script) + " " + Quoted(path));
        std::string expected = "1|EXP-|['Backup']|255\n";
        if (forCatalog)
            expected += "['Contents', 'Date Written', 'Media Type', 'Version', 'Vesko Version', 'Volumes']\n"
                        "Stuff\n"
                        "  Inner||False\n"
                        "    two.bin|10|False\n"
                        "  one.bin|3000|False\n";
        else
            expected += "['Contents', 'Date Written', 'Media Type', 'PC Labels', 'PC Volumes', 'Version', "
                        "'Vesko Version', 'Volumes']\n"
                        "Stuff\n"
                        "  Inner||True\n"
                        "    two.bin||True\n"
                        "  one.bin||True\n";
        EXPECT_EQ(out, expected) << forCatalog;
        fs::remove(path);
    }
}

TEST(DiscSpanner, OnlyFilesAndFoldersDiscsHaveACatalogue)
{
    CDisc disc(kTOCTypeData, kDiscTypeCDROM, true);
    disc.AddTrack(new CCDROMTrack(new CDataHFSVolume()), 1);
    CDiscSpanner spanner;
    spanner.SetOriginalDisc(&disc);
    EXPECT_FALSE(spanner.CanSpanDisc());
    TFSSpec file;
    EXPECT_EQ(spanner.CreateFinalXML(true, file, nullptr, nullptr), 0);
    EXPECT_EQ(spanner.GetSpannedDisc(0), nullptr);
}
