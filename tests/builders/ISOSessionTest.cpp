// A later session refers to the files of an earlier one: images that genisoimage and xorriso made are
// read, a session is added, and the outside tools read the result.

#include "ImageSupport.h"
#include "builders/udf/CUDFBuilder.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSector = 2048;

// Serves a session from an image held in memory. Since it owns its copy, a test can damage the
// bytes through Bytes() and leave the file on disk as it was.
class FileSessionSource : public CSessionSource {
public:
    explicit FileSessionSource(const fs::path& image) : fBytes(ReadBytes(image)) {}
    void ReadBlocks(int64_t first, int64_t count, std::span<uint8_t> out) override
    {
        ++reads;
        // A request that reaches past the end fails as a whole and copies nothing. The case of the
        // image cut off after its descriptors gets its kErrEndOfFile from here.
        if (first < 0 || (first + count) * kSector > int64_t(fBytes.size()))
            LException::Throw(kErrEndOfFile);
        std::memcpy(out.data(), fBytes.data() + first * kSector, size_t(count * kSector));
    }
    std::vector<uint8_t>& Bytes() { return fBytes; }
    int reads = 0;

private:
    std::vector<uint8_t> fBytes;
};

// The root holds four entries and Pictures holds two, Deep and exact.bin. Later tests count on
// these numbers, so a file added here changes their expected values.
void MakeFirstTree(const fs::path& root)
{
    WriteText(root / "read me.txt", "the first session\n");
    WriteText(root / "Café — ünïcødé.txt", "non-ASCII\n");
    WriteBytes(root / "Pictures" / "Deep" / "photo.jpg", RandomBytes(70000, 3));
    WriteBytes(root / "Pictures" / "exact.bin", RandomBytes(2048, 4));
    WriteBytes(root / "empty.bin", {});
}

// Writes the builder's session after the old image, and points the volume descriptors at the start of
// the file at the new session's, as a writer of overwritable media does.
void AppendSession(CISOBuilder& builder, const fs::path& old, const fs::path& combined,
                   const TempFolder& work)
{
    const fs::path session = work / "session.iso";
    // The session's image starts at its own sector 0, while the addresses inside it count from the
    // start of the disc. It therefore reads correctly only after it is placed at GetSessionStart.
    WriteImage(builder, session);
    std::vector<uint8_t> bytes = ReadBytes(old);
    // The old data must end at or before the new session's start, or the resize below would cut
    // them off.
    ASSERT_LE(int64_t(bytes.size()), builder.GetSessionStart() * kSector);
    // Zeros fill the gap. With a session start of 400, the old part grows to 819200 bytes and the
    // new session's first byte follows there.
    bytes.resize(size_t(builder.GetSessionStart() * kSector), 0);
    const std::vector<uint8_t> added = ReadBytes(session);
    bytes.insert(bytes.end(), added.begin(), added.end());
    // The descriptors begin at sector 16 and end with one of type 255, which is copied as well
    // before the loop stops. Tools that look only at the start of the file then find the new
    // session's tree.
    for (int64_t s = 16;; ++s) {
        std::memcpy(bytes.data() + s * kSector, added.data() + s * kSector, size_t(kSector));
        if (added[size_t(s * kSector)] == 255)
            break;
    }
    WriteBytes(combined, bytes);
}

void ExpectToolsRead(const fs::path& image, const fs::path& expected, const TempFolder& work)
{
    const ShellResult check =
        Shell("xorriso -abort_on NEVER -return_with FAILURE 32 -indev " + Quoted(image.string()) +
              " -check_media -- -find / -exec report_damage -- 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("SORRY"), std::string::npos) << check.output;
    const ShellResult listing = Shell("isoinfo -l -J -i " + Quoted(image.string()) + " 2>&1");
    EXPECT_EQ(listing.status, 0) << listing.output;
    EXPECT_EQ(listing.output.find("rror"), std::string::npos) << listing.output;
    const fs::path out = work / "extracted";
    // Files from an earlier extraction would otherwise count as differences.
    fs::remove_all(out);
    const ShellResult x = Shell("7z x -y -o" + Quoted(out.string()) + " " + Quoted(image.string()) + " 2>&1");
    ASSERT_EQ(x.status, 0) << x.output;
    const ShellResult diff =
        Shell("diff -r " + Quoted(expected.string()) + " " + Quoted(out.string()) + " 2>&1");
    EXPECT_EQ(diff.status, 0) << diff.output;
}

// The node's dir leads one level down, so nested calls walk a path, as in Pictures, then Deep,
// then photo.jpg. A name that is not found is reported but does not stop the test.
tISO9660Node Info(CISOBuilder& builder, CISODir* dir, const char* name)
{
    tISO9660Node node;
    EXPECT_EQ(builder.GetNodeInfo(dir, TCFString(name), node), 0) << name;
    return node;
}

}  // namespace

// Each maker stores its names differently: Rock Ridge, Joliet, or both.
TEST(IsoSession, ImagesOfOtherMakersAreReadAndANewSessionAddedToThem)
{
    struct Maker {
        const char* label;
        const char* command;  // %s the image, then the folder
    };
    // The commands leave different names behind, so the import has to find the long ones in
    // whichever form the maker stored them. The paths are quoted before they are filled in.
    const Maker makers[] = {
        {"Joliet", "genisoimage -quiet -J -joliet-long -V FIRST -o %s %s"},
        {"Rock Ridge and Joliet", "genisoimage -quiet -r -J -joliet-long -V FIRST -o %s %s"},
        {"xorriso", "xorriso -outdev %s -volid FIRST -joliet on -map %s / 2>/dev/null"},
    };
    for (const Maker& maker : makers) {
        SCOPED_TRACE(maker.label);
        TempFolder work;
        const fs::path first = work / "first";
        MakeFirstTree(first);
        const fs::path old = work / "old.iso";
        char command[512];
        std::snprintf(command, sizeof command, maker.command, Quoted(old.string()).c_str(),
                      Quoted(first.string()).c_str());
        ASSERT_EQ(Shell(command).status, 0) << command;

        CISOBuilder builder;
        builder.SetNaming(kISONamingJoliet);
        FileSessionSource source(old);
        tISOScannerInfo info;
        // Import adds the session's tree to the builder and fills in info, such as the volume's
        // name. The files come in as references to their old sectors, not as data.
        builder.Import(source, info);
        EXPECT_EQ(info.sessionName.UTF8(), "FIRST");
        EXPECT_TRUE(builder.ReferencesExistingSession());
        // The start of the next session is rounded up to a multiple of 16 sectors.
        EXPECT_EQ(builder.GetSessionStart() % 16, 0);
        // xorriso pads its image beyond the volume; the writer knows where the medium's data ends.
        const int64_t written = (int64_t(fs::file_size(old)) / kSector + 15) / 16 * 16;
        EXPECT_LE(builder.GetSessionStart(), written);
        // Set before the layout, because the addresses of the new session depend on its start.
        builder.SetSessionStart(written);

        const tISO9660Node photo =
            Info(builder, Info(builder, Info(builder, nullptr, "Pictures").dir, "Deep").dir, "photo.jpg");
        EXPECT_EQ(photo.dataLength, 70000);
        // State 1 marks a node of the imported session, while the tree's own files have 0. As a
        // track reference, the photo keeps its old address and takes no sector of the new session.
        EXPECT_EQ(photo.sessionState, 1);
        EXPECT_EQ(photo.contents, tISOContents::kTrackReference);
        EXPECT_EQ(Info(builder, nullptr, "Café — ünïcødé.txt").dataLength, 10);
        EXPECT_EQ(Info(builder, nullptr, "empty.bin").dataLength, 0);

        // The new session adds a file and a folder; the old files are not written again.
        const fs::path added = work / "added";
        WriteBytes(added / "new file.bin", RandomBytes(5000, 9));
        ASSERT_EQ(builder.AddHFSNode(nullptr, TFSSpec::FromPOSIXPath((added / "new file.bin").string()),
                                     nullptr, true),
                  0);
        // The whole first tree goes into a folder that came from the old session. This time its
        // files come from disk and are written again, below Pictures/first.
        ASSERT_EQ(builder.AddHFSNode(Info(builder, nullptr, "Pictures").dir,
                                     TFSSpec::FromPOSIXPath(first.string()), nullptr, true, nullptr, nullptr),
                  0);
        builder.PrepareToBuild(nullptr);
        // The added files' data take 41 sectors: 3 for the new file, 35 for the photo, 1 for
        // exact.bin and 2 for the texts. The rest of the limit is for the volume's structures.
        EXPECT_LT(builder.GetNumSectors(), 200) << "only the new files take sectors";

        const fs::path combined = work / "combined.iso";
        AppendSession(builder, old, combined, work);
        const fs::path expected = work / "expected";
        // The expected tree is put together from the sources alone, so the comparison does not
        // depend on the builder.
        fs::copy(first, expected, fs::copy_options::recursive);
        fs::copy(added / "new file.bin", expected / "new file.bin");
        fs::copy(first, expected / "Pictures" / "first", fs::copy_options::recursive);
        ExpectToolsRead(combined, expected, work);
    }
}

// genisoimage keeps what of a long Rock Ridge name does not fit beside its record in a continuation area;
// the name read back is the whole name, as xorriso lists it.
TEST(IsoSession, ALongRockRidgeNameIsReadWholeFromItsContinuationArea)
{
    TempFolder work;
    const fs::path first = work / "first";
    // The accented letters take two bytes each in UTF-8, so the name has 207 bytes. A directory
    // record is limited to 255 bytes in total and also holds its fixed fields, the ISO name and
    // the other Rock Ridge entries.
    const std::string longName =
        std::string(150, 'n') + " with ünïcødé and more words " + std::string(20, 'x') + ".txt";
    ASSERT_LE(longName.size(), 255u);
    WriteText(first / longName, "a long name\n");
    WriteText(first / "Folder" / longName, "a long name in a folder\n");
    const fs::path old = work / "old.iso";
    // Without -J there is no Joliet tree, so the long name can come only from Rock Ridge.
    ASSERT_EQ(
        Shell("genisoimage -quiet -R -V FIRST -o " + Quoted(old.string()) + " " + Quoted(first.string()))
            .status,
        0);
    // First makes sure that the whole name is in the image, so a failure further down is the
    // import's.
    ASSERT_NE(ShellOutput("xorriso -indev " + Quoted(old.string()) + " -ls / 2>/dev/null").find(longName),
              std::string::npos);
    CISOBuilder builder;
    builder.SetNaming(kISONamingJoliet);
    FileSessionSource source(old);
    tISOScannerInfo info;
    builder.Import(source, info);
    // The two files share a name but have 12 and 24 bytes, so a mix-up of the folders shows in the
    // length.
    EXPECT_EQ(Info(builder, nullptr, longName.c_str()).dataLength, 12);
    EXPECT_EQ(Info(builder, Info(builder, nullptr, "Folder").dir, longName.c_str()).dataLength, 24);
}

// genisoimage's own second session lies after the first; its tree holds both sessions' files, and its
// addresses count from the disc's start.
TEST(IsoSession, ASecondSessionOfGenisoimageIsReadAtItsStart)
{
    TempFolder work;
    const fs::path first = work / "first";
    MakeFirstTree(first);
    const fs::path old = work / "s1.iso";
    ASSERT_EQ(
        Shell("genisoimage -quiet -r -J -V ONE -o " + Quoted(old.string()) + " " + Quoted(first.string()))
            .status,
        0);
    // The second session starts at the next multiple of 32 sectors: after 370 sectors that is 384.
    const int64_t next = (int64_t(fs::file_size(old)) / kSector + 31) / 32 * 32;
    const fs::path second = work / "second";
    WriteText(second / "later.txt", "the second session\n");
    const fs::path s2 = work / "s2.iso";
    // -C gives the start of the last session and of the new one, and -M the image whose tree is
    // merged. The addresses in s2.iso already count from the disc's start, so the file is of use
    // only at sector next, where the lines below put it.
    ASSERT_EQ(Shell("genisoimage -quiet -r -J -V TWO -C 0," + std::to_string(next) + " -M " +
                    Quoted(old.string()) + " -o " + Quoted(s2.string()) + " " + Quoted(second.string()))
                  .status,
              0);
    std::vector<uint8_t> disc = ReadBytes(old);
    disc.resize(size_t(next * kSector), 0);
    const std::vector<uint8_t> more = ReadBytes(s2);
    disc.insert(disc.end(), more.begin(), more.end());
    const fs::path both = work / "both.iso";
    WriteBytes(both, disc);

    CISOBuilder builder;
    FileSessionSource source(both);
    tISOScannerInfo info;
    // Import looks for the volume descriptors from this sector on. Left at 0, it would find the
    // first session, named ONE, since nothing has been copied over the start of this disc.
    info.sessionStart = next;
    builder.Import(source, info);
    EXPECT_EQ(info.sessionName.UTF8(), "TWO");
    // One tree refers to both sessions: the later file lies at or after next, the older one before
    // it.
    EXPECT_EQ(Info(builder, nullptr, "later.txt").startSector >= next, true);
    EXPECT_LT(Info(builder, nullptr, "read me.txt").startSector, next);
    // The next session must begin after all the data of the second, or it would overwrite them.
    EXPECT_GE(builder.GetSessionStart(), next + int64_t(more.size()) / kSector);

    // A third session of ours, read back by the tools with all three sessions' files.
    WriteText(work / "third.txt", "the third session\n");
    ASSERT_EQ(
        builder.AddHFSNode(nullptr, TFSSpec::FromPOSIXPath((work / "third.txt").string()), nullptr, true), 0);
    const fs::path all = work / "all.iso";
    AppendSession(builder, both, all, work);
    const fs::path expected = work / "expected";
    fs::copy(first, expected, fs::copy_options::recursive);
    fs::copy(second / "later.txt", expected / "later.txt");
    fs::copy(work / "third.txt", expected / "third.txt");
    ExpectToolsRead(all, expected, work);
}

TEST(IsoSession, AppendingMergesFoldersKeepsTheTreesItemsAndCanBeUndone)
{
    TempFolder work;
    const fs::path first = work / "first";
    MakeFirstTree(first);
    const fs::path old = work / "old.iso";
    ASSERT_EQ(
        Shell("genisoimage -quiet -r -J -V OLD -o " + Quoted(old.string()) + " " + Quoted(first.string()))
            .status,
        0);
    const fs::path mine = work / "Mine";
    WriteText(mine / "read me.txt", "a newer text\n");
    WriteText(mine / "Pictures" / "mine.txt", "x\n");
    CISOBuilder builder;
    AddFolder(builder, mine);
    FileSessionSource source(old);
    tISOScannerInfo info;
    // Merges the old tree into the builder's root. Folders of the same name become one, and where
    // two files clash the tree's own file wins.
    builder.AppendTo(source, info, nullptr, false);

    const tISO9660Node readMe = Info(builder, nullptr, "read me.txt");
    EXPECT_EQ(readMe.sessionState, 0) << "the tree's own file stays";
    EXPECT_EQ(readMe.contents, tISOContents::kDiskFile);
    CISODir* pictures = Info(builder, nullptr, "Pictures").dir;
    EXPECT_EQ(builder.GetNumSubnodes(pictures), 3);  // mine.txt, exact.bin and Deep
    EXPECT_EQ(Info(builder, pictures, "exact.bin").sessionState, 1);

    // Into a folder made for the session.
    CISODir* folder = nullptr;
    // A folder made with AddDirectory belongs to the user's tree, not to the session, and this
    // decides what RemoveOldSession leaves standing.
    ASSERT_EQ(builder.AddDirectory(nullptr, TCFString("OLD"), nullptr, &folder), 0);
    builder.AppendTo(source, info, folder, true);
    // The four entries of the old root, now below the folder. The same source is read a second
    // time, so the first merge has not used it up.
    EXPECT_EQ(builder.GetNumSubnodes(folder), 4);
    EXPECT_EQ(builder.GetReferencedSessionName().UTF8(), "OLD");

    // Takes out the imported nodes from both places at once, the root and the folder.
    builder.RemoveOldSession();
    EXPECT_FALSE(builder.ReferencesExistingSession());
    EXPECT_EQ(builder.GetSessionStart(), 0);
    // Only mine.txt is left. Pictures itself stays because it was in the tree before the merge.
    EXPECT_EQ(builder.GetNumSubnodes(Info(builder, nullptr, "Pictures").dir), 1);
    EXPECT_EQ(builder.GetNumSubnodes(folder), 0) << "the folder the user made stays";
    tISO9660Node gone;
    // This file came only from the old session, so its name must be gone.
    EXPECT_NE(builder.GetNodeInfo(nullptr, TCFString("empty.bin"), gone), 0);

    // UDF counts its addresses from the disc's start in structures of its own: no later session of it.
    CUDFBuilder udf;
    // The import itself is accepted; it is the layout that refuses to combine UDF with an earlier
    // session.
    udf.Import(source, info);
    EXPECT_EQ(ErrorOf([&] { udf.PrepareToBuild(nullptr); }), kErrParam);
}

TEST(IsoSession, ADamagedSessionIsRefusedAndTheTreeKept)
{
    TempFolder work;
    const fs::path first = work / "first";
    MakeFirstTree(first);
    const fs::path old = work / "old.iso";
    ASSERT_EQ(Shell("genisoimage -quiet -J -o " + Quoted(old.string()) + " " + Quoted(first.string())).status,
              0);
    const std::vector<uint8_t> good = ReadBytes(old);
    // ISO 9660 stores such numbers twice, with the little-endian form first, and this reads that
    // form.
    auto le32 = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    // The root's directory record lies at byte 156 of the volume descriptor, and its extent at
    // byte 2 of the record.
    const size_t rootExtent = size_t(le32(good, 16 * kSector + 156 + 2));

    struct Damage {
        const char* label;
        std::function<void(std::vector<uint8_t>&)> apply;
        int32_t error;
    };
    // Byte 5 of a record is the top byte of its extent, so 0x7F there puts the root beyond two
    // billion sectors. In the third case, the two records of 34 bytes for the folder itself and
    // its parent are skipped, and the first real record gets length 20, less than its 33 fixed
    // bytes. The last case keeps the descriptors in sectors 16 to 18 and nothing more, so the
    // fault appears when the root is read.
    const Damage cases[] = {
        {"no volume", [](auto& b) { std::memset(b.data() + 16 * kSector, 0, kSector); }, kErrNotISOImage},
        {"root outside the volume", [](auto& b) { b[16 * kSector + 156 + 5] = 0x7F; }, kErrParam},
        {"record shorter than its fields",
         [&](auto& b) { b[le32(b, 17 * kSector + 156 + 2) * kSector + 34 + 34] = 20; }, kErrParam},
        {"folder that holds itself",
         [&](auto& b) {
             // Every folder record of the Joliet and primary roots points back at the root.
             for (size_t at = 0; at < size_t(kSector);) {
                 // The first byte of a record is its length and leads to the next one; a zero
                 // means that no further record follows in this sector.
                 uint8_t* record = b.data() + rootExtent * kSector + at;
                 if (record[0] == 0)
                     break;
                 // Bit 2 of the flags marks a folder. Only the little-endian half of the extent is
                 // replaced. Pictures then leads back to the root, and an import that follows
                 // folders without checking would never come to an end.
                 if (record[25] & 2)
                     std::memcpy(record + 2, b.data() + 16 * kSector + 156 + 2, 4);
                 at += record[0];
             }
             // The Joliet tree has a root directory of its own, so both trees are damaged and the
             // result does not depend on which one the import reads.
             const size_t jolietRoot = size_t(le32(b, 17 * kSector + 156 + 2));
             for (size_t at = 0; at < size_t(kSector);) {
                 uint8_t* record = b.data() + jolietRoot * kSector + at;
                 if (record[0] == 0)
                     break;
                 if (record[25] & 2)
                     std::memcpy(record + 2, b.data() + 17 * kSector + 156 + 2, 4);
                 at += record[0];
             }
         },
         kErrParam},
        {"image that ends after its descriptors", [](auto& b) { b.resize(19 * kSector); }, kErrEndOfFile},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.label);
        FileSessionSource source(old);
        // Each case begins with a fresh copy of the image, so the damages do not add up.
        damage.apply(source.Bytes());
        CISOBuilder builder;
        // The folder gives the tree two entries, Deep and exact.bin, before the import. The same
        // two must still be there after the failure, with no part of the damaged session among
        // them.
        AddFolder(builder, work / "first" / "Pictures");
        tISOScannerInfo info;
        EXPECT_EQ(ErrorOf([&] { builder.Import(source, info); }), damage.error);
        EXPECT_FALSE(builder.ReferencesExistingSession());
        EXPECT_EQ(builder.GetNumSubnodes(nullptr), 2);
        EXPECT_EQ(builder.GetSessionStart(), 0);
    }
}

namespace {

// Keeps the first sectors streamed, which hold every structure of a volume whose files come after.
class HeadSink : public CSectorSink {
public:
    void PutSectors(std::span<const uint8_t> sectors) override
    {
        bytes.insert(bytes.end(), sectors.begin(), sectors.end());
    }
    std::vector<uint8_t> bytes;
};

// Answers zeros beyond the sectors it holds, as a file's data would be to this reader.
class HeadSource : public CSessionSource {
public:
    explicit HeadSource(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}
    // Works sector by sector: those it holds are copied and the others stay zero. Unlike
    // FileSessionSource it does not throw past its end, because the volume described here is far
    // longer than the bytes kept.
    void ReadBlocks(int64_t first, int64_t count, std::span<uint8_t> out) override
    {
        std::fill(out.begin(), out.end(), 0);
        for (int64_t s = 0; s < count; ++s)
            if ((first + s + 1) * kSector <= int64_t(fBytes.size()))
                std::memcpy(out.data() + s * kSector, fBytes.data() + (first + s) * kSector, size_t(kSector));
    }

private:
    std::vector<uint8_t> fBytes;
};

}  // namespace

// A file of more than 4 GB is stored as several records over one extent; it is read back as one file.
TEST(IsoSession, AFileOver4GBInSeveralRecordsIsOneFile)
{
    TempFolder work;
    const fs::path tree = work / "tree";
    MakeTreeWithAFileOver4GB(tree);
    const int64_t big = kFileOver4GB;
    CISOBuilder written;
    written.SetNaming(kISONamingJoliet);
    AddFolder(written, tree);
    written.PrepareToBuild(nullptr);
    HeadSink head;
    // Only the directory sectors are streamed, so the content of the file over 4 GB is neither
    // read nor stored.
    written.BuildSectors(head, 0, written.GetNumDirectorySectors(), nullptr);
    int64_t start = 0, length = 0;
    ASSERT_EQ(written.GetNodePosition(nullptr, TCFString("big.vob"), start, length), 0);

    // The bytes are moved into the source, so head is empty of use from here on.
    HeadSource source(std::move(head.bytes));
    CISOBuilder builder;
    tISOScannerInfo info;
    builder.Import(source, info);
    const tISO9660Node node = Info(builder, nullptr, "big.vob");
    // The full length is the sum over all the file's records, and the start must be that of the
    // first. Taking a single record would give less than 4 GB.
    EXPECT_EQ(node.dataLength, big);
    EXPECT_EQ(node.startSector, start);
    EXPECT_EQ(Info(builder, nullptr, "small.txt").dataLength, 1);
    // The source holds only the volume's head, so the end of its data has to come from what the
    // volume says about itself.
    EXPECT_GE(builder.GetSessionStart(), written.GetNumSectors());
}

// xorriso appends to an image file by writing the new session after the old one and copying its
// descriptors to the start: the tree read from either place holds both sessions' files.
TEST(IsoSession, XorrisoSessionsOfAnImageFileAreReadFromEitherPlace)
{
    TempFolder work;
    WriteText(work / "d1" / "one.txt", "one\n");
    WriteText(work / "d2" / "two.txt", "two\n");
    const fs::path image = work / "img.iso";
    // Each entry packs two things at fixed places: characters 0 and 1 name the folder on disk, and
    // the path in the image starts at character 3. The second run opens the image made by the
    // first and so adds a session to it.
    for (const char* folder : {"d1 /a", "d2 /b"}) {
        const std::string from = std::string(folder).substr(0, 2);
        ASSERT_EQ(Shell("xorriso -dev " + Quoted(image.string()) + " -volid SESSIONS -map " +
                        Quoted((work / from).string()) + " " + std::string(folder).substr(3) + " 2>&1")
                      .status,
                  0);
    }
    const std::string toc = ShellOutput("xorriso -indev " + Quoted(image.string()) + " -toc 2>&1");
    // The search text is 20 characters long, so second + 20 is just behind its comma. stoll skips
    // the spaces there and reads the start sector up to the next character that is not a digit.
    const size_t second = toc.find("ISO session  :   2 ,");
    ASSERT_NE(second, std::string::npos) << toc;
    const int64_t secondStart = std::stoll(toc.substr(second + 20));
    // Start 0 uses the descriptors copied to the front, the other start those of the second
    // session itself. Both lead to the same tree, so the file of each session must be found both
    // times.
    for (const int64_t start : {int64_t(0), secondStart}) {
        SCOPED_TRACE(start);
        CISOBuilder builder;
        FileSessionSource source(image);
        tISOScannerInfo info;
        info.sessionStart = start;
        builder.Import(source, info);
        EXPECT_EQ(Info(builder, Info(builder, nullptr, "a").dir, "one.txt").dataLength, 4);
        EXPECT_EQ(Info(builder, Info(builder, nullptr, "b").dir, "two.txt").dataLength, 4);
    }
}
