// Images judged by outside tools: isoinfo, xorriso and 7z read what the builder streams.

#include "ImageSupport.h"
#include "builders/CISOLayout.h"
#include "builders/udf/CUDFBuilder.h"
#include "support/ErrorOf.h"
#include "support/FailingReads.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// xorriso reads the whole image and every directory; it answers non-zero, or says so, on damage.
void ExpectXorrisoAccepts(const fs::path& image)
{
    // With NEVER xorriso carries on after a problem and reports the rest too, and its exit status
    // becomes 32 from severity FAILURE upwards. SORRY is milder than FAILURE and leaves the status
    // at zero, which is why the text is searched as well. Its messages go to standard error, so
    // both streams are captured.
    const ShellResult result =
        Shell("xorriso -abort_on NEVER -return_with FAILURE 32 -indev " + Quoted(image.string()) +
              " -check_media -- -find / -exec report_damage -- 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("SORRY"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("FAILURE"), std::string::npos) << result.output;
}

void ExpectIsoinfoAccepts(const fs::path& image, bool joliet)
{
    const ShellResult info = Shell("isoinfo -d -i " + Quoted(image.string()) + " 2>&1");
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Logical block size is: 2048"), std::string::npos) << info.output;
    // The comparison works in both directions: a missing Joliet tree fails when one is expected,
    // and so does a Joliet tree where the naming mode should give none.
    EXPECT_EQ(info.output.find("Joliet with UCS level 3 found") != std::string::npos, joliet) << info.output;
    const ShellResult listing =
        Shell("isoinfo -l " + std::string(joliet ? "-J " : "") + "-i " + Quoted(image.string()) + " 2>&1");
    EXPECT_EQ(listing.status, 0) << listing.output;
    // Leaving out the first letter matches both "Error" and "error".
    EXPECT_EQ(listing.output.find("rror"), std::string::npos) << listing.output;
}

// 7z gives back the same tree with the same bytes.
void ExpectExtractsTo(const fs::path& image, const fs::path& original, const TempFolder& work)
{
    // The folder is not emptied first, so call this once per TempFolder; files left from an
    // earlier extraction would show up as differences.
    const fs::path out = work / "extracted";
    const ShellResult x = Shell("7z x -y -o" + Quoted(out.string()) + " " + Quoted(image.string()) + " 2>&1");
    ASSERT_EQ(x.status, 0) << x.output;
    // diff -r answers zero only if both trees hold the same names with the same bytes, so missing
    // and extra files both fail.
    const ShellResult diff =
        Shell("diff -r " + Quoted(original.string()) + " " + Quoted(out.string()) + " 2>&1");
    EXPECT_EQ(diff.status, 0) << diff.output;
}

// Each entry covers an edge of the format: depth, directory size, file lengths around a sector,
// and names that the ISO 9660 tree cannot hold as they are. A new edge case added here is run
// through all three outside tools by the first test.
void MakeTree(const fs::path& root)
{
    // Eleven levels go beyond the eight that plain ISO 9660 allows.
    fs::path deep = root;
    for (int level = 1; level <= 11; ++level)
        deep /= "level " + std::to_string(level);
    WriteText(deep / "bottom.txt", "the deepest file\n");
    // A directory record takes at least 34 bytes, so 180 of them need over 6120 bytes and the
    // directory spans several sectors. The lengths run from 0 for the first file to 179 * 97 =
    // 17363 bytes for the last, so most files end in the middle of a sector.
    for (int i = 0; i < 180; ++i)
        WriteBytes(root / "many" / ("file number " + std::to_string(i) + ".dat"),
                   RandomBytes(size_t(i) * 97, unsigned(i + 1)));
    WriteBytes(root / "empty.bin", {});
    // 2048 bytes fill one sector exactly, while the 2049 of the next file need a second sector for
    // a single byte. An error in rounding up would move every file that follows.
    WriteBytes(root / "exact.bin", RandomBytes(2048, 7));
    WriteBytes(root / "one more.bin", RandomBytes(2049, 8));
    WriteText(root / "Café au lait — ünïcødé 日本語.txt", "non-ASCII name\n");
    WriteText(root / "a name longer than the thirty-one characters of ISO.text", "long\n");
    // The next two names differ only in case. They collide once the ISO tree puts them in
    // capitals, so the builder has to keep them apart there. The host's file system must tell case
    // apart too, or the second write replaces the first file.
    WriteText(root / "Mixed Case Folder" / "same.txt", "one\n");
    WriteText(root / "Mixed Case Folder" / "SAME.TXT", "two\n");
}

}  // namespace

TEST(IsoImage, ToolsReadTheTreeAndGiveBackTheSameBytes)
{
    TempFolder work;
    // The folder's name matters: the volume id checked at the end, DISC_NAME, comes from it.
    const fs::path tree = work / "Disc Name";
    MakeTree(tree);
    CISOBuilder builder;
    AddFolder(builder, tree);
    const fs::path image = work / "image.iso";
    const int64_t sectors = WriteImage(builder, image);
    // The count the sink received, the count the builder announces and the size of the file must
    // agree, or addresses worked out before streaming would not match what was written.
    EXPECT_EQ(sectors, builder.GetNumSectors());
    EXPECT_EQ(int64_t(fs::file_size(image)), sectors * 2048);
    ExpectIsoinfoAccepts(image, true);
    ExpectXorrisoAccepts(image);
    ExpectExtractsTo(image, tree, work);
    const std::string volume = ShellOutput("isoinfo -d -i " + Quoted(image.string()));
    EXPECT_NE(volume.find("Volume id: DISC_NAME"), std::string::npos) << volume;
}

TEST(IsoImage, EveryNamingModeGivesAReadableVolume)
{
    TempFolder work;
    const fs::path tree = work / "tree";
    // These two names become equal when case is dropped, so the modes with restricted names must
    // change one of them and still keep its extension.
    WriteText(tree / "Read Me First.txt", "a\n");
    WriteText(tree / "read me first.TXT", "b\n");
    WriteText(tree / "archive.tar.gz", "c\n");
    WriteText(tree / "sub.folder" / "x", "d\n");
    for (uint8_t naming : {kISONamingLevel1, kISONamingDOS, kISONamingLong, kISONamingJoliet}) {
        SCOPED_TRACE(int(naming));
        CISOBuilder builder;
        builder.SetNaming(naming);
        // The long names go into a Mode 2 track, whose directory records carry the XA fields.
        if (naming == kISONamingLong)
            builder.SetSectorSize(2336);
        AddFolder(builder, tree);
        const fs::path image = work / ("naming" + std::to_string(naming) + ".iso");
        WriteImage(builder, image);
        ExpectIsoinfoAccepts(image, naming == kISONamingJoliet);
        ExpectXorrisoAccepts(image);
        const std::string names = ShellOutput("isoinfo -f -i " + Quoted(image.string()));
        std::istringstream lines(names);
        int files = 0;
        int withExtension = 0;
        for (std::string line; std::getline(lines, line);) {
            // isoinfo -f prints one full path per line. The leaf is what follows the last slash,
            // and the version, such as ";1", is cut off before the extension is looked at. A name
            // without a version is taken whole.
            const std::string leaf = line.substr(line.rfind('/') + 1);
            std::string lower = leaf.substr(0, leaf.find(';'));
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            withExtension += lower.ends_with(".txt") || lower.ends_with(".gz");
            // This relies on the numeric order of the naming constants: the values below
            // kISONamingLong are the modes with strict short names. Leaves without a dot are not
            // checked.
            if (naming < kISONamingLong && leaf.find('.') != std::string::npos) {
                EXPECT_TRUE(IsISODFileName(TCFString(leaf.c_str()), naming == kISONamingDOS)) << leaf;
            }
            ++files;
        }
        // If two names had become one, or a file had been dropped, the count would fall below
        // five.
        EXPECT_EQ(files, 5) << names;          // four files and a folder, each name kept apart
        EXPECT_EQ(withExtension, 3) << names;  // every mode keeps a file's extension
    }
}

TEST(IsoImage, SizeArithmeticOfAFileOver4GBWithoutWritingIt)
{
    TempFolder work;
    const fs::path tree = work / "tree";
    MakeTreeWithAFileOver4GB(tree);
    const int64_t big = kFileOver4GB;
    CISOBuilder builder;
    AddFolder(builder, tree);
    // PrepareToBuild works out every position without streaming a byte, so sizes over 4 GB can be
    // checked quickly and without room for an image.
    builder.PrepareToBuild(nullptr);
    int64_t start = 0, length = 0;
    // A null folder stands for the root in the builder's calls.
    ASSERT_EQ(builder.GetNodePosition(nullptr, TCFString("big.vob"), start, length), 0);
    EXPECT_EQ(length, big);
    int64_t smallStart = 0, smallLength = 0;
    ASSERT_EQ(builder.GetNodePosition(nullptr, TCFString("small.txt"), smallStart, smallLength), 0);
    // The big file occupies its length rounded up to whole sectors, and the next file begins right
    // after it. The sum is done in 64 bits; in 32 bits a length over 4 GB would wrap and put
    // small.txt inside big.vob.
    EXPECT_EQ(smallStart, start + (big + 2047) / 2048);
    // The small file takes one sector, the last of the volume.
    EXPECT_EQ(builder.GetNumSectors(), smallStart + 1);
}

TEST(IsoImage, FileOver4GBStreamsFromASparseSourceIntoASparseImage)
{
    TempFolder work;
    const fs::path tree = work / "tree";
    fs::create_directories(tree);
    const fs::path source = tree / "big.bin";
    // A directory record holds the length in 32 bits, at most 4294967295, so these 4294971397
    // bytes need more than one record. The odd 5 bytes at the end make the last sector a partial
    // one.
    const int64_t big = 4LL * 1024 * 1024 * 1024 + 4096 + 5;
    ASSERT_EQ(Shell("truncate -s " + std::to_string(big) + " " + Quoted(source.string())).status, 0);
    // Markers beyond 4 GB, so a wrong offset in the second extent shows.
    ASSERT_EQ(Shell("printf 'MARKER-AT-4GB' | dd of=" + Quoted(source.string()) +
                    " bs=1 seek=4294967296 conv=notrunc status=none")
                  .status,
              0);
    ASSERT_EQ(int64_t(fs::file_size(source)), big);
    CISOBuilder builder;
    AddFolder(builder, tree);
    const fs::path image = work / "big.iso";
    const int64_t sectors = WriteImage(builder, image);
    EXPECT_EQ(int64_t(fs::file_size(image)), sectors * 2048);
    ExpectIsoinfoAccepts(image, true);
    ExpectXorrisoAccepts(image);
    // xorriso joins the records of one file, so the listing must show the full length and not that
    // of a single piece.
    const std::string listing = ShellOutput("xorriso -indev " + Quoted(image.string()) +
                                            " -find / -type f -exec lsdl -- 2>/dev/null");
    EXPECT_NE(listing.find(std::to_string(big)), std::string::npos) << listing;
    int64_t start = 0, length = 0;
    ASSERT_EQ(builder.GetNodePosition(nullptr, TCFString("big.bin"), start, length), 0);
    // The image is read directly, past any tool's view of the directory: the file's first sector
    // times 2048, plus 4 GB, is where the marker must lie. The count of 13 is the marker's length.
    const std::string marker =
        ShellOutput("dd if=" + Quoted(image.string()) +
                    " bs=1 skip=" + std::to_string(start * 2048 + 4294967296LL) + " count=13 status=none");
    EXPECT_EQ(marker, "MARKER-AT-4GB");
}

TEST(IsoImage, MemoryVirtualAndTrackReferenceFiles)
{
    TempFolder work;
    const fs::path tree = work / "tree";
    WriteText(tree / "VIDEO_TS" / "VIDEO_TS.IFO", "original ifo bytes");
    CISOBuilder builder;
    AddFolder(builder, tree);
    CISODir* videoTS = builder.GetRoot()->GetSubDir(builder.GetRoot()->FindMacName(TCFString("VIDEO_TS")));
    ASSERT_NE(videoTS, nullptr);
    // The returned vector is the file's content from now on. The builder streams these bytes
    // instead of the ones on disk, so edits made through the pointer reach the image.
    std::vector<uint8_t>* ifo = builder.LoadFileIntoMemory(videoTS, TCFString("VIDEO_TS.IFO"));
    ASSERT_NE(ifo, nullptr);
    EXPECT_EQ(std::string(ifo->begin(), ifo->end()), "original ifo bytes");
    // Only the first eight bytes, the word "original", are overwritten; the length stays at 18.
    std::fill(ifo->begin(), ifo->begin() + 8, uint8_t('P'));
    // A second load gives back the same vector. A fresh read from disk would lose the edits made
    // so far.
    EXPECT_EQ(builder.LoadFileIntoMemory(videoTS, TCFString("VIDEO_TS.IFO")), ifo);
    EXPECT_EQ(builder.LoadFileIntoMemory(videoTS, TCFString("missing")), nullptr);

    class Counting : public VirtualNodeContents {
    public:
        // The letter depends only on the absolute offset, so the content comes out the same
        // however the builder divides its reads. Byte 2600 is 100 * 26 and therefore an "a", which
        // is checked after extraction.
        void Read(int64_t offset, std::span<uint8_t> out) override
        {
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = uint8_t('a' + (offset + int64_t(i)) % 26);
        }
    };
    ASSERT_EQ(builder.AddVirtualFile(nullptr, TCFString("alphabet.txt"), 5000, std::make_unique<Counting>()),
              0);
    ASSERT_EQ(builder.AddMemoryFile(nullptr, TCFString("note.txt"), {'h', 'i'}), 0);
    ASSERT_EQ(builder.AddTrackReference(nullptr, TCFString("elsewhere.dat"), 200000, 4096, 0), 0);
    // A name already taken is refused and the first file stays: the extracted note still reads
    // "hi".
    EXPECT_EQ(builder.AddMemoryFile(nullptr, TCFString("note.txt"), {'x'}), kErrDuplicateName);

    const fs::path image = work / "image.iso";
    WriteImage(builder, image);
    ExpectIsoinfoAccepts(image, true);
    const fs::path out = work / "out";
    // xorriso copies files out to disk only once osirrox is switched on.
    ASSERT_EQ(Shell("xorriso -osirrox on -indev " + Quoted(image.string()) + " -extract /VIDEO_TS " +
                    Quoted((out / "VIDEO_TS").string()) + " -extract /alphabet.txt " +
                    Quoted((out / "a").string()) + " -extract /note.txt " + Quoted((out / "n").string()) +
                    " 2>&1")
                  .status,
              0);
    EXPECT_EQ(ReadText(out / "VIDEO_TS" / "VIDEO_TS.IFO"), "PPPPPPPP ifo bytes");
    EXPECT_EQ(ReadText(out / "n"), "hi");
    const std::string alphabet = ReadText(out / "a");
    ASSERT_EQ(alphabet.size(), 5000u);
    EXPECT_EQ(alphabet.substr(2600, 3), "abc");
    // The reference points into the other track and takes no sector of this one.
    const std::string lba = ShellOutput("xorriso -indev " + Quoted(image.string()) +
                                        " -find /elsewhere.dat -exec report_lba -- 2>&1");
    EXPECT_NE(lba.find("200000"), std::string::npos) << lba;
    EXPECT_LT(builder.GetNumSectors(), 200000);

    // Bytes patched after the layout are written; a new length is refused.
    int64_t start = 0, length = 0;
    ASSERT_EQ(builder.GetNodePosition(nullptr, TCFString("note.txt"), start, length), 0);
    // This file's content came from a generator and not from a disk file, yet it can be loaded
    // too, even after the layout is made.
    EXPECT_NE(builder.LoadFileIntoMemory(nullptr, TCFString("alphabet.txt")), nullptr);
    EXPECT_TRUE(builder.IsPrepared());  // taking a file into memory keeps the layout
    (*ifo)[0] = 'Q';
    {
        // The block ends the sink's life before xorriso opens the image it wrote.
        FileSink patched(work / "patched.iso");
        builder.Build(patched, nullptr);
    }
    ASSERT_EQ(Shell("xorriso -osirrox on -indev " + Quoted((work / "patched.iso").string()) +
                    " -extract /VIDEO_TS/VIDEO_TS.IFO " + Quoted((out / "patched.ifo").string()) + " 2>&1")
                  .status,
              0);
    // The pointer taken before the layout still leads to the bytes that are streamed, so one
    // changed byte shows without a new layout.
    EXPECT_EQ(ReadText(out / "patched.ifo"), "QPPPPPPP ifo bytes");
    // The vector now has 19 bytes where the layout reserved 18. Streaming it would contradict the
    // length already fixed for the directory, so Build throws instead.
    ifo->push_back('!');
    FileSink grown(work / "grown.iso");
    EXPECT_EQ(ErrorOf([&] { builder.Build(grown, nullptr); }), kErrParam);
}

TEST(IsoImage, LayoutOrderAndPaddingDecideWhereFilesLie)
{
    TempFolder work;
    const fs::path tree = work / "tree";
    WriteBytes(tree / "A.BIN", RandomBytes(5000, 1));
    WriteBytes(tree / "B.BIN", RandomBytes(3000, 2));
    WriteBytes(tree / "C.BIN", RandomBytes(100, 3));
    CISOBuilder builder;
    AddFolder(builder, tree);
    // The layout object holds an order of files that can be edited apart from the builder;
    // StoreLayout hands the result back and must come before the image is written.
    std::unique_ptr<CISOLayout> layout = builder.CreateLayout();
    ASSERT_EQ(layout->GetNumEntries(), 3);
    // Positions count from 1, so C.BIN goes to the front and A.BIN and B.BIN move back by one.
    layout->SetFilePosition(nullptr, TCFString("C.BIN"), 1);
    // Ten empty sectors go in before the file now at position 2, which is A.BIN.
    layout->InsertPaddingSectors(2, 10, 0);
    // An unknown name throws and leaves the order set so far in place, as the positions below
    // show.
    EXPECT_EQ(ErrorOf([&] { layout->SetFilePosition(nullptr, TCFString("none"), 1); }), kErrFileNotFound);
    layout->StoreLayout();
    const fs::path image = work / "image.iso";
    WriteImage(builder, image);
    int64_t a = 0, b = 0, c = 0, length = 0;
    ASSERT_EQ(builder.GetNodePosition(nullptr, TCFString("C.BIN"), c, length), 0);
    ASSERT_EQ(builder.GetNodePosition(nullptr, TCFString("A.BIN"), a, length), 0);
    ASSERT_EQ(builder.GetNodePosition(nullptr, TCFString("B.BIN"), b, length), 0);
    // The first file begins directly after the directory sectors. C.BIN fills one sector with its
    // 100 bytes, ten sectors of padding follow, and A.BIN takes three for its 5000 bytes. With
    // C.BIN at sector 200, A.BIN would lie at 211 and B.BIN at 214.
    EXPECT_EQ(c, builder.GetNumDirectorySectors());
    EXPECT_EQ(a, c + 1 + 10);
    EXPECT_EQ(b, a + 3);
    EXPECT_EQ(builder.GetNodePosition(nullptr, TCFString("D.BIN"), a, length), kErrFileNotFound);
    ExpectXorrisoAccepts(image);
    // Padding belongs to no file, so the extracted tree is the same as without it.
    ExpectExtractsTo(image, tree, work);
}

TEST(IsoImage, FailuresReportThemselves)
{
    TempFolder work;
    const fs::path tree = work / "tree";
    WriteBytes(tree / "data.bin", RandomBytes(100000, 1));
    {
        // A source that shrinks after the layout.
        CISOBuilder builder;
        AddFolder(builder, tree);
        builder.PrepareToBuild(nullptr);
        // The layout has recorded 100000 bytes. The stream runs out after 5000 and must fail,
        // because the directory already promises the full length.
        fs::resize_file(tree / "data.bin", 5000);
        FileSink sink(work / "shrunk.iso");
        EXPECT_EQ(ErrorOf([&] { builder.Build(sink, nullptr); }), kErrEndOfFile);
    }
    {
        // A source that is gone before the layout.
        CISOBuilder builder;
        AddFolder(builder, tree);
        // The file goes after AddFolder has taken it into the tree, so it is PrepareToBuild that
        // finds it missing, and the builder must not count as prepared afterwards.
        fs::remove(tree / "data.bin");
        EXPECT_EQ(ErrorOf([&] { builder.PrepareToBuild(nullptr); }), kErrFileNotFound);
        EXPECT_FALSE(builder.IsPrepared());
    }
    {
        // A sink that cancels stops the stream with its code.
        WriteBytes(tree / "data.bin", RandomBytes(100000, 1));
        CISOBuilder builder;
        AddFolder(builder, tree);
        builder.PrepareToBuild(nullptr);
        FileSink sink(work / "cancelled.iso");
        // The data file alone needs 49 sectors, so the limit of 20 is reached while the stream is
        // still running. Exactly 20 sectors are counted: none is taken after the cancel.
        sink.cancelAfter = 20;
        EXPECT_EQ(ErrorOf([&] { builder.Build(sink, nullptr); }), kErrUserCanceled);
        EXPECT_EQ(sink.Sectors(), 20);
        // Sectors count from 0, so the number of sectors is itself the first address past the end,
        // and even a single sector from there is refused.
        EXPECT_EQ(ErrorOf([&] { builder.BuildSectors(sink, builder.GetNumSectors(), 1, nullptr); }),
                  kErrParam);
        // A change after the layout must be laid out again before it streams.
        ASSERT_EQ(builder.AddMemoryFile(nullptr, TCFString("late.txt"), {'x'}), 0);
        EXPECT_EQ(ErrorOf([&] { builder.BuildSectors(sink, 0, 1, nullptr); }), kErrParam);
    }
}

// A file with several names (hard links) is stored once, in the ISO 9660 and Joliet trees and in the
// UDF one: xorriso finds every name at the same sector, 7z gives back every name with its bytes, and the
// image holds the bytes once. A copy that only looks alike stays a file of its own.
TEST(IsoImage, AFileWithSeveralNamesIsStoredOnce)
{
    constexpr int64_t kBytes = 3'000'000;
    struct Case {
        const char* kind;
        // Lambdas without captures convert to this plain function pointer. The UDF one has to
        // spell out its return type, since a lambda returning a unique_ptr to the derived class
        // would not convert.
        std::unique_ptr<CISOBuilder> (*make)();
        const char* sevenZipType;
    } cases[] = {
        {"ISO 9660 and Joliet", [] { return std::make_unique<CISOBuilder>(); }, "iso"},
        {"UDF bridge", []() -> std::unique_ptr<CISOBuilder> { return std::make_unique<CUDFBuilder>(); },
         "udf"},
    };
    for (const Case& c : cases) {
        TempFolder work;
        const fs::path tree = work / "tree";
        WriteBytes(tree / "a" / "recording.dat", RandomBytes(size_t(kBytes), 11));
        WriteText(tree / "notes.txt", "a small file between the names\n");
        // ln gives the same file two more names, while cp makes a separate file with equal bytes.
        // Sharing must follow the file's identity on disk and not its content, so the copy is the
        // counterexample.
        ShellOutput("cd " + Quoted(tree.string()) +
                    " && mkdir b && ln a/recording.dat b/same.dat && ln a/recording.dat third.dat"
                    " && cp a/recording.dat copy.dat");
        std::unique_ptr<CISOBuilder> builder = c.make();
        AddFolder(*builder, tree);
        const fs::path image = work / "linked.iso";
        WriteImage(*builder, image);
        // How many names each extent of the four ".dat" names has: the copy's one, the linked file's three.
        const std::string namesPerExtent =
            ShellOutput("xorriso -indev " + Quoted(image.string()) +
                        " -find / -type f -exec report_lba -- 2>/dev/null | awk -F, '/[.]dat/ {print $2}'"
                        " | sort | uniq -c | sort -n | awk '{printf \"%s \", $1}'");
        // The second comma-separated field of report_lba is the start sector. Counting equal
        // values gives the names per sector, and the numeric sort puts the counts in a fixed
        // order. The text file is left out by the ".dat" pattern.
        EXPECT_EQ(namesPerExtent, "1 3 ") << c.kind;
        const int64_t size = int64_t(fs::file_size(image));
        // The linked file and the copy make 6,000,000 bytes. Storing one of the links a second
        // time would pass 9,000,000, so the two bounds allow exactly two copies.
        EXPECT_GT(size, 2 * kBytes) << c.kind;
        EXPECT_LT(size, 3 * kBytes) << c.kind;
        const fs::path out = work / "out";
        // The type is given explicitly because a bridge volume holds both kinds of tree, and 7z
        // must read the one this case is about.
        ShellOutput(std::string("7z x -t") + c.sevenZipType + " -y -o" + Quoted(out.string()) + " " +
                    Quoted(image.string()));
        EXPECT_EQ(Shell("diff -r " + Quoted(tree.string()) + " " + Quoted(out.string())).status, 0) << c.kind;
    }
}

// A source that grows or shrinks after its first sectors have gone out: the volume would hold a cut or
// zero-padded copy under the length laid out, so the stream fails and names the file.
TEST(IsoImage, ASourceThatChangesWhileItIsReadFailsNamingIt)
{
    struct Case {
        const char* change;
        // The layout is made with 4,000,000 bytes, so the three cases lie above it, below it and
        // at nothing at all.
        int64_t newLength;
    } cases[] = {{"grows", 6'000'000}, {"shrinks", 1'000'000}, {"is emptied", 0}};
    for (const Case& c : cases) {
        TempFolder work;
        const fs::path tree = work / "tree";
        const fs::path file = tree / "recording.dat";
        WriteBytes(file, RandomBytes(4'000'000, 3));
        CISOBuilder builder;
        AddFolder(builder, tree);
        builder.PrepareToBuild(nullptr);
        int64_t start = 0, length = 0;
        ASSERT_EQ(builder.GetNodePosition(builder.GetRoot(), TCFString("recording.dat"), start, length), 0);
        // Changed once the sink has taken the file's first sectors, in the middle of its read.
        struct ChangingSink : FileSink {
            using FileSink::FileSink;
            void PutSectors(std::span<const uint8_t> sectors) override
            {
                // The sectors are passed on first, so the count already includes them when it is
                // compared.
                FileSink::PutSectors(sectors);
                // True as soon as at least one sector of the file has gone out, because the file
                // begins at the sector number in at. Clearing the function afterwards makes the
                // change happen once.
                if (change && Sectors() > at) {
                    change();
                    change = nullptr;
                }
            }
            int64_t at = 0;
            std::function<void()> change;
        } sink(work / "image.iso");
        // The start is known only after PrepareToBuild, so it is set here and not when the sink is
        // made.
        sink.at = start;
        sink.change = [&] { fs::resize_file(file, uintmax_t(c.newLength)); };
        std::string message;
        // The message is needed here, not just the code. If Build throws nothing, the message
        // stays empty, the path is not found in it and the check below fails.
        try {
            builder.Build(sink, nullptr);
        } catch (const LException& failure) {
            message = failure.GetErrorString().UTF8();
        }
        EXPECT_NE(message.find(file.string()), std::string::npos) << c.change << ": " << message;
    }
}

TEST(IsoImage, SectorRangesStreamTheSameBytesAsTheWhole)
{
    TempFolder work;
    const fs::path tree = work / "tree";
    WriteBytes(tree / "one.bin", RandomBytes(700000, 4));
    WriteBytes(tree / "two.bin", RandomBytes(9000, 5));
    CISOBuilder builder;
    AddFolder(builder, tree);
    WriteImage(builder, work / "whole.iso");
    const std::vector<uint8_t> whole = ReadBytes(work / "whole.iso");
    // The range starts one sector after the first volume descriptor and ends 13 sectors before the
    // end of the volume (17 + N - 30 = N - 13). Neither border is that of the volume, so the
    // builder has to begin and stop in the middle of its structures and files.
    const int64_t first = 17, count = builder.GetNumSectors() - 30;
    {
        FileSink sink(work / "part.iso");
        builder.BuildSectors(sink, first, count, nullptr);
    }
    const std::vector<uint8_t> part = ReadBytes(work / "part.iso");
    ASSERT_EQ(int64_t(part.size()), count * 2048);
    // The part must equal the whole image from byte 17 * 2048 = 34816 on; the result may not
    // depend on where a stream starts.
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + first * 2048));
}

// A folder on a disk that fails its reads over 64 KB at the start, middle and end of a grainy file:
// the ISO 9660 and the UDF builders each stop, naming the file, the bytes and the read error, and
// never stream the file's damaged bytes as zeros.
TEST(IsoImage, AFolderOnADiskThatFailsItsReadsStopsTheVolumeNamingTheFileAndBytes)
{
    if (!FailingReads::Available())
        GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
    TempFolder work;
    const fs::path tree = work / "tree";
    // The file has 3145728 bytes, which puts the damage at byte 0, at 1572864 and at 3080192, the
    // last one reaching exactly to the end of the file.
    constexpr int64_t kFileBytes = 3 << 20, kDamage = 65536;
    WriteBytes(tree / "before.txt", RandomBytes(5000, 1));
    WriteBytes(tree / "film" / "grain.mpg", RandomBytes(size_t(kFileBytes), 2));
    const std::function<std::unique_ptr<CISOBuilder>()> builders[] = {
        [] { return std::make_unique<CISOBuilder>(); },
        [] { return std::make_unique<CUDFBuilder>(); },
    };
    for (const auto& make : builders)
        for (const int64_t offset : {int64_t(0), kFileBytes / 2, kFileBytes - kDamage}) {
            // The tree is mounted again with these reads failing. The builder must be given the
            // path of the mount, since the original folder still reads without errors.
            FailingReads damaged(tree, {{"film/grain.mpg", offset, kDamage}});
            std::unique_ptr<CISOBuilder> builder = make();
            AddFolder(*builder, damaged.Path());
            builder->PrepareToBuild(nullptr);
            FileSink sink(work / "image.iso");
            // PrepareToBuild passes, because the layout needs only names and lengths. The damage
            // appears once the content is read, so only Build is watched for the failure.
            const CaughtFailure failure = FailureOf([&] { builder->Build(sink, nullptr); });
            SCOPED_TRACE("damage at byte " + std::to_string(offset) + ": " + failure.message);
            EXPECT_EQ(failure.code, kErrIO);
            EXPECT_NE(failure.message.find((damaged / "film" / "grain.mpg").string()), std::string::npos);
            EXPECT_NE(failure.message.find("read error"), std::string::npos);
            // The byte named is in the failed read, which began at most one streamed piece before the
            // damage.
            std::smatch m;
            // The first number after "byte" or "bytes" is taken together with its thousands
            // separators. They are removed before the conversion, since stoll would read
            // "1,572,864" as 1.
            ASSERT_TRUE(std::regex_search(failure.message, m, std::regex("bytes? ([0-9,]+)")));
            std::string digits = m[1];
            std::erase(digits, ',');
            const int64_t first = std::stoll(digits);
            // For the damage at 1572864, the number named must lie between 524289 and 1572864,
            // which allows a read of up to 1 MB that starts before the damage and reaches into it.
            EXPECT_LE(first, offset);
            EXPECT_GT(first + int64_t(1 << 20), offset);
            // This proves that the mount refused a read, so the error does not come from somewhere
            // else.
            EXPECT_GT(damaged.FailedReads(), 0);
        }
}
