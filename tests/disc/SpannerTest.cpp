/*
 * Drives CDiscSpanner from two sides: CreateFinalXML, which writes a gzipped property list of a
 * disc's files and folders, and CreateDiscsToWrite, which divides a tree too large for one disc
 * over a numbered set. The spanner comes from a disc with a data track and a chosen folder, or is
 * built alone and given its disc with SetOriginalDisc. For a set, the size is given first, then
 * the discs are made, and each disc's CISOBuilder writes an image through StreamSink. Python,
 * 7-Zip and diff read the results back independently of the program's own readers.
 */
#include "builders/CISOBuilder.h"
#include "disc/CDVDDisc.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CDataHFSVolume.h"
#include "disc/CDiscSpanner.h"
#include "recording/CRecorder.h"
#include "support/ErrorOf.h"
#include "support/PlantedLinks.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>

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
    // The two forms carry different facts: the catalog has sizes, modification dates and type
    // signatures, the other has ISO names and the PC labels and volumes.
    for (const bool forCatalog : {true, false}) {
        TFSSpec file;
        // The spec goes in empty and comes back naming the file that was written. The returned
        // length is that of the compressed file on disk, not of the XML inside it.
        const int64_t length = spanner->CreateFinalXML(forCatalog, file, nullptr, nullptr);
        ASSERT_GT(length, 0);
        const std::string path = file.GetPOSIXPath();
        EXPECT_EQ(int64_t(fs::file_size(path)), length);
        // Absent keys still print something, an empty field for Size and a dash for TypeSignature,
        // so a signature made of blanks can be told from a missing one. Items are sorted by name
        // because their order in the list is not under test; capitals sort first, which puts Inner
        // before one.bin.
        const std::string script = R"(
import gzip, plistlib, sys
top = plistlib.loads(gzip.open(sys.argv[1]).read())
def names(folder, depth):
    for item in sorted(folder["Contents"], key=lambda item: item["Name"]):
        print("  " * depth + item["Name"], item["Kind"], item.get("Size", ""), "ISO Name" in item,
              "Modified" in item, item.get("TypeSignature", "-"), sep="|")
        if "Contents" in item:
            names(item, depth + 1)
print(top["Version"], top["Vesko Version"][:4], top["Volumes"], repr(top["Media Type"]), sep="|")
print(sorted(top.keys()))
print(len(top["Contents"]), top["Contents"][0]["Name"], top["Contents"][0]["Kind"])
names(top["Contents"][0], 1)
)";
        const std::string out = ShellOutput("python3 -c " + Quoted(script) + " " + Quoted(path));
        // A catalog of a disc that was not split lists no volumes; without a recorder there is no
        // medium to name.
        std::string expected = forCatalog ? "1|EXP-|[]|''\n" : "1|EXP-|['Backup']|''\n";
        if (forCatalog)
            expected += "['Contents', 'Date Written', 'Media Type', 'Version', 'Vesko Version', 'Volumes']\n"
                        "1 Stuff Folder\n"
                        "  Inner|Folder||False|True|-\n"
                        "    two.bin|File|10|False|True|        \n"
                        "  one.bin|File|3000|False|True|        \n";
        else
            expected += "['Contents', 'Date Written', 'Media Type', 'PC Labels', 'PC Volumes', 'Version', "
                        "'Vesko Version', 'Volumes']\n"
                        "1 Stuff Folder\n"
                        "  Inner|Folder||True|False|-\n"
                        "    two.bin|File||True|False|-\n"
                        "  one.bin|File||True|False|-\n";
        EXPECT_EQ(out, expected) << forCatalog;
        // CreateFinalXML chose this path, so the test removes the file itself and does not count
        // on TempFolder to do it.
        fs::remove(path);
    }
}

// A catalog written to a name of the caller's goes through the one aside file: a link at that name is
// replaced by the catalog, links at the names writers have used beside it are never followed, and
// python's gzip and plistlib read what was written.
TEST(DiscSpanner, ACatalogAtAGivenNameNeverFollowsAPlantedLink)
{
    TempFolder temp;
    WriteBytes(temp / "Stuff" / "one.bin", RandomBytes(300));
    CDVDDisc disc(kDiscTypeCopyFolder);
    disc.AddTrack(disc.CreateNewDataTrack(), 1);
    const TFSSpec folder = TFSSpec::FromPOSIXPath((temp / "Stuff").string());
    disc.ChooseData(&folder, nullptr);
    disc.SetDiscName("Backup");
    const fs::path out = temp / "out";
    fs::create_directories(out);
    const PlantedLinks planted(out, "Backup.veskocat");
    const PlantedLinks atTarget(out, std::vector<std::string>{"Backup.veskocat"});
    TFSSpec file = TFSSpec::FromPOSIXPath((out / "Backup.veskocat").string());
    ASSERT_GT(disc.GetDiscSpanner()->CreateFinalXML(true, file, nullptr, nullptr), 0);
    EXPECT_EQ(file.GetPOSIXPath(), (out / "Backup.veskocat").string());
    EXPECT_TRUE(planted.Untouched());
    // The link at the target name is meant to be replaced, so its bait is compared with the bait
    // just found untouched. Had the catalog been written through the link, the two texts would
    // differ.
    EXPECT_EQ(ReadText(atTarget.Bait()), ReadText(planted.Bait()));
    EXPECT_FALSE(fs::is_symlink(out / "Backup.veskocat"));
    // The planted names plus the catalog account for the whole folder, so a leftover aside file
    // would raise the count.
    EXPECT_EQ(SortedNames(out).size(), planted.Names().size() + 1);
    const std::string read = ShellOutput(
        "python3 -c 'import gzip, plistlib, sys; print(plistlib.loads(gzip.open(sys.argv[1]).read())"
        "[\"Contents\"][0][\"Name\"])' " +
        Quoted((out / "Backup.veskocat").string()));
    EXPECT_EQ(read, "Stuff\n");
}

TEST(DiscSpanner, OnlyFilesAndFoldersDiscsHaveACatalogue)
{
    CDisc disc(kTOCTypeData, kDiscTypeCDROM, true);
    disc.AddTrack(new CCDROMTrack(new CDataHFSVolume()), 1);
    CDiscSpanner spanner;
    spanner.SetOriginalDisc(&disc);
    EXPECT_FALSE(spanner.CanSpanDisc());
    TFSSpec file;
    // A disc without a catalogue yields length 0 and no error, so callers have to look at the
    // result.
    EXPECT_EQ(spanner.CreateFinalXML(true, file, nullptr, nullptr), 0);
    EXPECT_EQ(spanner.GetSpannedDisc(0), nullptr);
}

namespace {

// Appends sectors to a file in the order they arrive. The stream is flushed and closed by the
// destructor, so the sink must go out of scope before another program reads the image.
class StreamSink : public CSectorSink {
public:
    explicit StreamSink(const fs::path& file) : fOut(file, std::ios::binary) {}
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        fOut.write(reinterpret_cast<const char*>(sectors.data()), std::streamsize(sectors.size()));
    }

private:
    std::ofstream fOut;
};

// The disc's data track must hold a CDataFilesNFolders; for other data the cast gives null and
// there is no builder to return.
CISOBuilder& BuilderOf(CDisc& disc)
{
    return *dynamic_cast<CDataFilesNFolders*>(disc.GetDataTrackData())->GetBuilder();
}

// Member order matters: tree is built from temp, and the disc is destroyed before the temporary
// folder its files lie in.
struct SpannedSource {
    TempFolder temp;
    CDVDDisc disc{kDiscTypeCopyFolder};
    fs::path tree = temp / "Stuff";

    SpannedSource()
    {
        // Ten files go into each of four folders, from 37000 to 232039 bytes. Each has its own
        // seed, so files swapped or mixed up on the discs would show in the comparison.
        for (int i = 0; i < 40; ++i)
            WriteBytes(tree / ("folder " + std::to_string(i % 4)) / ("file " + std::to_string(i) + ".bin"),
                       RandomBytes(size_t(37000 + i * 5001), unsigned(i + 1)));
        // At 2048 bytes a sector this file takes 4608 sectors, more than two whole discs of 2000,
        // so it has to be split into at least three parts.
        WriteBytes(tree / "huge.bin", RandomBytes(9 * 1024 * 1024, 99));
        // A folder without files must reach a disc too; diff -r reports it if it is lost.
        fs::create_directories(tree / "empty folder");
        disc.AddTrack(disc.CreateNewDataTrack(), 1);
        const TFSSpec folder = TFSSpec::FromPOSIXPath(tree.string());
        disc.ChooseData(&folder, nullptr);
        disc.SetDiscName("Backup");
    }
};

}  // namespace

// Every disc of the set fits, and the discs' volumes, read back by 7-Zip and put together, are the tree.
TEST(DiscSpanner, TheDiscsOfASetHoldTheWholeTreeAndEachFits)
{
    SpannedSource source;
    constexpr int32_t kDiscSectors = 2000;  // 4 MB
    CDiscSpanner* spanner = source.disc.GetDiscSpanner();
    // There is no recorder to ask for a medium's size, so it has to be set before
    // CreateDiscsToWrite, which otherwise fails with kErrParam.
    spanner->SetDestinationDiscSizeSectors(kDiscSectors);
    spanner->CreateDiscsToWrite(nullptr);
    const int32_t discs = spanner->GetNumSpannedDiscs();
    EXPECT_GE(discs, 5);  // 15 MB of files
    EXPECT_LE(discs, 7);
    const fs::path joined = source.temp / "joined";
    // Discs are taken in rising order because the parts of huge.bin are appended to one file as
    // they are met. Sorting the names orders only the parts within one disc.
    for (int32_t i = 0; i < discs; ++i) {
        SCOPED_TRACE(i);
        CDisc* disc = spanner->GetSpannedDisc(i);
        ASSERT_NE(disc, nullptr);
        EXPECT_EQ(disc->GetDiscName().UTF8(), "Backup " + std::to_string(i + 1));
        CISOBuilder& builder = BuilderOf(*disc);
        builder.PrepareToBuild(nullptr);
        EXPECT_LE(builder.GetNumSectors(), kDiscSectors);
        const fs::path image = source.temp / ("disc" + std::to_string(i) + ".iso");
        {
            // The inner scope closes the image before 7-Zip opens it.
            StreamSink sink(image);
            builder.Build(sink, nullptr);
        }
        const fs::path out = source.temp / ("out" + std::to_string(i));
        const ShellResult x =
            Shell("7z x -y -o" + Quoted(out.string()) + " " + Quoted(image.string()) + " 2>&1");
        ASSERT_EQ(x.status, 0) << x.output;
        // Parts of the large file are joined in their order; everything else is copied over.
        ASSERT_EQ(Shell("cd " + Quoted(out.string()) + " && find . -type d -exec mkdir -p " +
                        Quoted(joined.string()) +
                        "/{} \\; && find . -type f ! -name 'huge.bin.*' -exec cp {} " +
                        Quoted(joined.string()) +
                        "/{} \\; && for p in $(ls huge.bin.* 2>/dev/null | sort); do cat $p >> " +
                        Quoted((joined / "huge.bin").string()) + "; done")
                      .status,
                  0);
    }
    // The question is the window layer's; without it nothing is confirmed.
    EXPECT_FALSE(spanner->GetUserConfirmation());
    // Records the size of the set it is asked about, which shows that the question was put once
    // the discs existed, and answers yes for a set that is not empty.
    struct Yes : CSpanningQuestion {
        int32_t asked = 0;
        bool ConfirmSpannedSet(const CDiscSpanner& set) override
        {
            return (asked = set.GetNumSpannedDiscs()) > 0;
        }
    } yes;
    CDiscSpanner::SetQuestion(&yes);
    EXPECT_TRUE(spanner->GetUserConfirmation());
    EXPECT_EQ(yes.asked, discs);
    // The question is shared by all spanners and points at a local object, so it is cleared before
    // that object goes away.
    CDiscSpanner::SetQuestion(nullptr);

    // The comparison runs both ways, so missing, extra and changed files all fail it. The joined
    // folder matches the chosen folder itself because each disc's root stands for that folder.
    const ShellResult diff =
        Shell("diff -r " + Quoted(source.tree.string()) + " " + Quoted(joined.string()) + " 2>&1");
    EXPECT_EQ(diff.status, 0) << diff.output;
}

TEST(DiscSpanner, ASetThatCannotBeMadeLeavesNoDiscs)
{
    SpannedSource source;
    CDiscSpanner* spanner = source.disc.GetDiscSpanner();
    EXPECT_EQ(ErrorOf([&] { spanner->CreateDiscsToWrite(nullptr); }), kErrParam) << "no size, no recorder";
    // Thirty sectors are 61440 bytes. The error now differs from the one above because a size is
    // known but is too small.
    spanner->SetDestinationDiscSizeSectors(30);  // not even the volume's own structures
    EXPECT_EQ(ErrorOf([&] { spanner->CreateDiscsToWrite(nullptr); }), kErrMediumTooSmall);
    EXPECT_EQ(spanner->GetNumSpannedDiscs(), 0);

    CDisc other(kTOCTypeData, kDiscTypeCDROM, true);
    other.AddTrack(new CCDROMTrack(new CDataHFSVolume()), 1);
    CDiscSpanner plain;
    plain.SetOriginalDisc(&other);
    // With a usable size set, kErrParam can only come from the disc's kind of data and not from a
    // missing size.
    plain.SetDestinationDiscSizeSectors(2000);
    EXPECT_EQ(ErrorOf([&] { plain.CreateDiscsToWrite(nullptr); }), kErrParam);
    EXPECT_EQ(plain.GetNumSpannedDiscs(), 0);
}
