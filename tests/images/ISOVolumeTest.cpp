// The ISO 9660 tree read in the process, without the kernel: the same items as the folder the image
// came from, and errors, never a crash or an endless walk, on damaged images.
#include "support/images/ImageFixtures.h"

#include "images/CISOVolume.h"
#include "images/CImageReader.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <random>

namespace fs = std::filesystem;

namespace {

// Writes the folder in the form that WalkTree gives a volume: "/A/" for a folder and "/A/big
// 300000" for a file with its size, so that the two lists can be compared directly.
std::vector<std::string> FolderLines(const fs::path& folder)
{
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = "/" + fs::relative(it->path(), folder).string();
        lines.push_back(it->is_directory() ? path + "/" : path + " " + std::to_string(it->file_size()));
    }
    // The iterator's order is unspecified, and a volume has an order of its own, so both lists are
    // sorted.
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> TreeLines(platform::VolumeTree& tree)
{
    std::vector<std::string> lines;
    WalkTree(tree, "/", lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Reads every file of the tree to its end; answers the first error.
int32_t ReadEverything(platform::VolumeTree& tree, const std::string& path = "/", int depth = 0)
{
    std::vector<platform::VolumeItem> items;
    if (const int32_t error = tree.List(path, items))
        return error;
    for (const auto& item : items) {
        const std::string child = (path == "/" ? "" : path) + "/" + item.name;
        if (item.folder) {
            // The depth limit makes the walk end even if a damaged folder leads back to one above
            // it.
            if (depth < 32)
                ReadEverything(tree, child, depth + 1);
            continue;
        }
        std::unique_ptr<platform::VolumeFile> file;
        if (const int32_t error = tree.Open(child, file))
            return error;
        std::vector<uint8_t> buffer(65536);
        for (int64_t offset = 0;; offset += int64_t(buffer.size())) {
            size_t done = 0;
            if (const int32_t error = file->Read(offset, buffer, done))
                return error;
            // A read that does not fill the buffer marks the end of the file. A file of exactly
            // 65536 bytes therefore takes a second read, which gives 0 bytes.
            if (done < buffer.size())
                break;
        }
    }
    return kNoErr;
}

// Answers a text in parentheses where the file cannot be opened or read, so a failed comparison
// shows which step went wrong. It reads once, up to 1 MiB, which is ample for the small files
// compared with it.
std::string ReadFileOf(platform::VolumeTree& tree, const std::string& path)
{
    std::unique_ptr<platform::VolumeFile> file;
    if (tree.Open(path, file) != kNoErr)
        return "(cannot be opened)";
    std::vector<uint8_t> buffer(1 << 20);
    size_t done = 0;
    if (file->Read(0, buffer, done) != kNoErr)
        return "(cannot be read)";
    return std::string(buffer.begin(), buffer.begin() + long(done));
}

uint32_t LE32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The offset of the first directory record whose name begins with `name` in the folder whose extent
// starts at `sector`.
size_t RecordOffset(const std::vector<uint8_t>& image, uint32_t sector, const std::string& name)
{
    // A directory record begins with its own length, which leads to the next one, and a zero
    // length ends the search. The name's length is at byte 32 and the name at 33; the length is
    // compared first, so that a short name is never matched against the bytes behind it.
    for (size_t at = size_t(sector) * 2048; image[at] != 0; at += image[at])
        if (image[at + 32] >= name.size() && std::memcmp(&image[at + 33], name.data(), name.size()) == 0)
            return at;
    // The callers patch the image at the offset they get, so a name that is not there has to stop
    // the test.
    throw std::runtime_error("no record " + name);
}

class ISOVolume : public SampleFolderTest {};

TEST_F(ISOVolume, JolietAndPrimaryTreesListTheFolderWithItsSizes)
{
    // The options give a Joliet tree, a primary tree with relaxed names, and an image that also
    // holds UDF.
    for (const char* options :
         {"-J -joliet-long", "-iso-level 4 -allow-lowercase -relaxed-filenames", "-udf"}) {
        SCOPED_TRACE(options);
        auto reader = Open(MakeISO(fTemp, "image.iso", std::string(options) + " -V NAME", fTemp / "source"));
        int32_t error = 0;
        auto tree = OpenImageVolume(*reader, error);
        ASSERT_TRUE(tree) << error;
        EXPECT_EQ(tree->VolumeName(), "NAME");
        EXPECT_EQ(TreeLines(*tree), FolderLines(fTemp / "source"));
        EXPECT_EQ(ReadEverything(*tree), kNoErr);
    }
}

TEST_F(ISOVolume, AFileReadsBackItsBytesFromAnyOffsetAndStopsAtItsEnd)
{
    auto reader = Open(MakeISO(fTemp, "image.iso", "-J", fTemp / "source"));
    int32_t error = 0;
    auto tree = OpenISOVolume(*reader, error);
    ASSERT_TRUE(tree);
    const std::vector<uint8_t> expected = ReadBytes(fTemp / "source" / "VIDEO_TS" / "VTS_01_1.VOB");
    std::unique_ptr<platform::VolumeFile> file;
    ASSERT_EQ(tree->Open("/VIDEO_TS/VTS_01_1.VOB", file), kNoErr);
    // Offset 2047 leaves one byte of the first sector and then crosses into the next, the third
    // offset has 10 bytes to give, and the last stands at the end, where the read succeeds with
    // none.
    for (const int64_t offset :
         {int64_t(0), int64_t(2047), int64_t(expected.size()) - 10, int64_t(expected.size())}) {
        std::vector<uint8_t> buffer(5000);
        size_t done = 0;
        ASSERT_EQ(file->Read(offset, buffer, done), kNoErr);
        ASSERT_EQ(done, std::min<size_t>(buffer.size(), expected.size() - size_t(offset)));
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + long(done), expected.begin() + offset));
    }
    // A path of the wrong kind has its own errors: opening a folder is kErrNotAFile, and listing a
    // file is kErrFolderNotFound.
    EXPECT_EQ(tree->Open("/VIDEO_TS", file), kErrNotAFile);
    EXPECT_EQ(tree->Open("/missing", file), kErrFileNotFound);
    std::vector<platform::VolumeItem> items;
    EXPECT_EQ(tree->List("/empty file", items), kErrFolderNotFound);
    // Dots do not climb out of the volume; the path is simply not found.
    EXPECT_EQ(tree->List("/../..", items), kErrFileNotFound);
}

TEST_F(ISOVolume, TruncatedAndMutatedImagesGiveErrorsNotCrashes)
{
    const auto image = MakeISO(fTemp, "image.iso", "-J", fTemp / "source");
    const std::vector<uint8_t> bytes = ReadBytes(image);
    // A fixed seed, so that a round that fails does so again in the next run.
    std::mt19937 random(5);
    // Every third round cuts the image at a random length, possibly to nothing. The others change
    // 1 to 20 bytes somewhere in sectors 16 to 45.
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = bytes;
        if (round % 3 == 0) {
            damaged.resize(random() % damaged.size());
        } else {
            // Most of the structure lies in the first sectors after the system area.
            for (int change = 0; change < 1 + round % 20; ++change)
                damaged[16 * 2048 + random() % (30 * 2048)] = uint8_t(random());
        }
        MemoryImage memory(std::move(damaged));
        int32_t error = 0;
        // Either outcome is right: a tree that can be walked to an end, or no tree and an error
        // that says so. What the walk finds is not compared, since the damage may lie in names,
        // sizes or places that nothing uses.
        if (auto tree = OpenImageVolume(memory, error)) {
            std::vector<std::string> lines;
            WalkTree(*tree, "/", lines);
            ReadEverything(*tree);
        } else {
            EXPECT_NE(error, kNoErr);
        }
    }
}

// Sets a both-endian 32-bit field of a record.
void SetBoth(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    // For 0x12345678 the eight bytes become 78 56 34 12 12 34 56 78. Both halves are set so that
    // the record stays consistent whichever one is read.
    for (int i = 0; i < 4; ++i) {
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));      // little-endian half
        bytes[at + 7 - size_t(i)] = uint8_t(value >> (8 * i));  // big-endian half
    }
}

bool HasLine(const std::vector<std::string>& lines, const std::string& start, const std::string& says)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with(start) && line.find(says) != std::string::npos;
    });
}

TEST_F(ISOVolume, WhatCannotBeReadIsListedNamedAndFailsToRead)
{
    const fs::path tree = fTemp / "tree";
    WriteText(tree / "A" / "B" / "inner.txt", "inner\n");
    WriteBytes(tree / "A" / "big", RandomBytes(300000, 4));
    WriteText(tree / "first.txt", "first\n");
    const std::vector<uint8_t> whole = ReadBytes(MakeISO(fTemp, "tree.iso", "-J -R", tree));
    // The primary volume descriptor is in sector 16, with the root folder's record at byte 156 and
    // its extent 2 bytes into that.
    const uint32_t root = LE32(whole, 16 * 2048 + 156 + 2);
    const uint32_t a = LE32(whole, RecordOffset(whole, root, "A") + 2);
    // The patched records belong to the primary tree, where "big" is stored as "BIG". The image
    // has a Joliet tree too, so the damage only shows if the volume is read through the primary
    // tree with its Rock Ridge names.
    const size_t b = RecordOffset(whole, a, "B");
    const size_t big = RecordOffset(whole, a, "BIG");
    const auto sectors = uint32_t(whole.size() / 2048);
    const struct {
        const char* damage;
        // Zero means that no record is patched, as in the case that only cuts the image.
        size_t field;  // 2: the extent, 10: the length
        size_t record;
        uint32_t value;
        // The last case keeps 1000 bytes of the file's first sector, so its record is whole but
        // its data is not.
        size_t cut;  // bytes kept; 0 for all
        const char* path;
        const char* says;
    } cases[] = {
        {"a folder that is the root", 2, b, root, 0, "/A/B", "a loop"},
        {"a folder past the end", 2, b, sectors + 10, 0, "/A/B", "past the end of the image"},
        {"a folder of 4 GiB", 10, b, 0xFFFFF800, 0, "/A/B", "more than a folder holds"},
        {"the image cut inside a file", 0, 0, 0, size_t(LE32(whole, big + 2)) * 2048 + 1000, "/A/big",
         "past the end of the image"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.damage);
        std::vector<uint8_t> bytes = whole;
        if (each.field)
            SetBoth(bytes, each.record + each.field, each.value);
        if (each.cut)
            bytes.resize(each.cut);
        MemoryImage memory(bytes);
        int32_t error = 0;
        auto volume = OpenISOVolume(memory, error);
        ASSERT_TRUE(volume) << error;
        // Nothing is hidden: what the damaged folder holds cannot be known, everything else is there.
        std::vector<std::string> lines = TreeLines(*volume);
        std::vector<std::string> expected = FolderLines(tree);
        // The file inside is lost only when its folder is the damaged item; its line ends in 6,
        // the length of "inner\n".
        if (std::string(each.path) == "/A/B")
            std::erase(expected, "/A/B/inner.txt 6");
        EXPECT_EQ(lines, expected);
        platform::VolumeItem item;
        ASSERT_EQ(volume->Find(each.path, item), kNoErr);
        std::vector<platform::VolumeItem> items;
        std::unique_ptr<platform::VolumeFile> file;
        if (item.folder) {
            EXPECT_EQ(volume->List(each.path, items), kErrIO);
            // A name under an unreadable folder gives kErrIO, not kErrFileNotFound, because nobody
            // can tell whether it is there.
            EXPECT_EQ(volume->Find(std::string(each.path) + "/inner.txt", item), kErrIO);
        } else {
            // Opening succeeds, as the file's record is whole; the error belongs to the read that
            // needs the lost data.
            ASSERT_EQ(volume->Open(each.path, file), kNoErr);
            std::vector<uint8_t> buffer(300000);
            size_t done = 0;
            EXPECT_EQ(file->Read(0, buffer, done), kErrIO);
        }
        // Checked last, when the volume has been both listed and read, so that a problem noticed
        // at either step is in the list.
        EXPECT_TRUE(HasLine(volume->Problems(), std::string(each.path) + ": ", each.says))
            << testing::PrintToString(volume->Problems());
        EXPECT_FALSE(HasLine(volume->Problems(), "/first.txt", ""));
        EXPECT_EQ(ReadFileOf(*volume, "/first.txt"), "first\n");
    }
}

// A long name's Rock Ridge entries go on in a continuation area; one that points past the end leaves
// the file listed (by its primary name) and said.
TEST_F(ISOVolume, ARockRidgeContinuationPastTheEndIsSaid)
{
    // 204 characters do not fit a directory record of at most 255 bytes beside its other fields,
    // which forces the maker to use a continuation area.
    const std::string name = std::string(200, 'n') + ".txt";
    WriteText(fTemp / "long" / name, "long\n");
    std::vector<uint8_t> bytes = ReadBytes(MakeISO(fTemp, "long.iso", "-R", fTemp / "long"));
    const size_t record = RecordOffset(bytes, LE32(bytes, 16 * 2048 + 156 + 2), "NNNNNNNN");
    // The start of a continuation entry: its two-letter signature, its length of 28 and version 1.
    const std::string entry = {'C', 'E', 28, 1};
    // The search is held to this one record, since the same four bytes elsewhere would lead to
    // patching the wrong place.
    const auto end = bytes.begin() + long(record + bytes[record]);
    const auto ce = std::search(bytes.begin() + long(record), end, entry.begin(), entry.end());
    ASSERT_NE(ce, end);
    const size_t at = size_t(ce - bytes.begin());
    // The whole image goes first as a control, to show that the full name is read; the damage then
    // stays in the bytes.
    for (const bool damaged : {false, true}) {
        if (damaged)
            SetBoth(bytes, at + 4, uint32_t(bytes.size() / 2048 + 5));
        MemoryImage memory(bytes);
        int32_t error = 0;
        auto volume = OpenISOVolume(memory, error);
        ASSERT_TRUE(volume) << error;
        const std::vector<std::string> lines = TreeLines(*volume);
        ASSERT_EQ(lines.size(), 1u);
        // The file, with its 5 bytes, is listed both times, but under its long name only while the
        // continuation can be reached.
        EXPECT_EQ(lines[0] == "/" + name + " 5", !damaged) << lines[0];
        EXPECT_EQ(HasLine(volume->Problems(), "/", "Rock Ridge entries go on past the end"), damaged);
    }
}

// The sector of the Joliet root's records.
uint32_t JolietRoot(const std::vector<uint8_t>& image)
{
    for (size_t sector = 16; sector < 32; ++sector) {
        const size_t at = sector * 2048;
        // Type 2 alone would also match other supplementary descriptors. The escape sequence "%/"
        // at byte 88 marks the one whose names are Joliet's UTF-16.
        if (image[at] == 2 && image[at + 88] == 0x25 && image[at + 89] == 0x2F)
            return LE32(image, at + 156 + 2);
    }
    throw std::runtime_error("no Joliet descriptor");
}

// Overwrites UTF-16 big-endian units of the Joliet name that starts with `name` (ASCII) from unit `from`.
void PatchJolietName(std::vector<uint8_t>& image, const std::string& name, size_t from,
                     std::initializer_list<uint16_t> units)
{
    // Puts a zero before each ASCII character, which is its UTF-16 big-endian form and thus how
    // the record holds the name.
    std::string stored;
    for (char c : name)
        stored += {'\0', c};
    // The name begins 33 bytes into the record and each unit takes 2 bytes. For "emoji __" from
    // unit 6, the two underscores are replaced. The record's lengths are not touched, so the units
    // have to fit within the old name.
    size_t at = RecordOffset(image, JolietRoot(image), stored) + 33 + 2 * from;
    for (const uint16_t unit : units) {
        image[at++] = uint8_t(unit >> 8);
        image[at++] = uint8_t(unit);
    }
}

// Joliet holds UTF-16: a pair of surrogates is one character, and what no Linux name can hold is shown
// by a stand-in rather than losing the file. Names made alike stay apart.
TEST_F(ISOVolume, JolietNamesComeOutAsUTF8WithStandInsAndNoneIsLost)
{
    const fs::path tree = fTemp / "names";
    // Each file holds the name it was made with, so after the patches its contents still tell
    // which file a path leads to.
    for (const char* name :
         {"emoji __.txt", "back_slash.txt", "null.txt", "lone.txt", "CASE.TXT", "Case.txt"})
        WriteText(tree / name, std::string(name) + "\n");
    const auto image = fTemp / "names.iso";
    // Rock Ridge is off so that the names come from Joliet.
    MakeImageBy("xorriso -outdev $I -rockridge off -joliet on -map " + Quoted(tree) + " /", image);
    std::vector<uint8_t> bytes = ReadBytes(image);
    // The pair D83C DFAC is one character: 0x10000 + (0x3C << 10) + 0x3AC = 0x1F3AC, which is F0
    // 9F 8E AC in UTF-8.
    PatchJolietName(bytes, "emoji __", 6, {0xD83C, 0xDFAC});
    // A slash would split the path and a null would end the name, so these come out as U+2215 and
    // U+2400. The lone surrogate patched in below has no UTF-8 form and becomes U+FFFD.
    PatchJolietName(bytes, "back_slash", 4, {'/'});
    PatchJolietName(bytes, "null", 0, {0});
    PatchJolietName(bytes, "lone", 0, {0xDC01});
    // Makes the name equal to that of the other file. The first record keeps "Case.txt", and the
    // second gets a number before its extension.
    PatchJolietName(bytes, "CASE.TXT", 1, {'a', 's', 'e', '.', 't', 'x', 't'});
    MemoryImage memory(bytes);
    int32_t error = 0;
    auto volume = OpenISOVolume(memory, error);
    ASSERT_TRUE(volume) << error;
    const struct {
        const char* path;
        const char* holds;
    } cases[] = {
        {"/emoji \xF0\x9F\x8E\xAC.txt", "emoji __.txt\n"},
        {"/back\xE2\x88\x95slash.txt", "back_slash.txt\n"},
        {"/\xE2\x90\x80ull.txt", "null.txt\n"},
        {"/\xEF\xBF\xBDone.txt", "lone.txt\n"},
        {"/Case.txt", "CASE.TXT\n"},
        {"/Case (2).txt", "Case.txt\n"},
    };
    for (const auto& each : cases)
        EXPECT_EQ(ReadFileOf(*volume, each.path), each.holds) << each.path;
    // The count shows that no file was dropped and none was listed twice.
    EXPECT_EQ(TreeLines(*volume).size(), std::size(cases)) << testing::PrintToString(TreeLines(*volume));
    // An outside reader of Joliet agrees on the joined pair.
    WriteBytes(image, bytes);
    EXPECT_THAT(ShellOutput("7z l -slt " + Quoted(image) + " 2>&1"),
                testing::HasSubstr("Path = emoji \xF0\x9F\x8E\xAC.txt"));
}

// Rock Ridge times come in a short and a long form; makers write the short one, which is rewritten here
// in the long one (a time the short form cannot hold, to the hundredth) in the same entry.
TEST_F(ISOVolume, ARockRidgeTimeOfEitherFormIsTheFilesDate)
{
    const fs::path tree = fTemp / "dated";
    WriteText(tree / "dated.txt", "dated\n");
    ShellOutput("touch -d '2001-02-03 04:05:06 UTC' " + Quoted(tree / "dated.txt"));
    const auto image = fTemp / "dated.iso";
    MakeImageBy("xorriso -outdev $I -map " + Quoted(tree) + " /", image);
    std::vector<uint8_t> bytes = ReadBytes(image);
    // Finds the name in lower case, as Rock Ridge stores it. The end is moved back by one to leave
    // out the null that ends the literal.
    const auto nm =
        std::search(bytes.begin(), bytes.end(), std::begin("dated.txt"), std::end("dated.txt") - 1);
    ASSERT_NE(nm, bytes.end());
    const std::string marker = "TF";
    // Takes the last time entry before the name, the nearest one. When there is none, find_end
    // answers nm, which the next check catches.
    auto tf = std::find_end(bytes.begin(), nm, marker.begin(), marker.end());
    ASSERT_NE(tf, nm);
    const size_t at = size_t(tf - bytes.begin());
    // An entry has 5 bytes before its times: signature, length, version and flags. Short times
    // take 7 bytes each, and a long one takes 17, so the entry must be at least 22 bytes long.
    ASSERT_GE(bytes[at + 2], 5 + 17u) << "the short entry has room for one long time";
    const int64_t expected[2] = {981173106, 4102444799};
    for (int form = 0; form < 2; ++form) {
        if (form == 1) {
            // Bit 7 of the flags says that the times are in the long form, and bit 1 that the
            // modification time is there. The entry's length stays the same, so the entries after
            // it are still found.
            bytes[at + 4] = 0x82;  // the modification time alone, in the long form
            // Year, month, day, hour, minute, second and hundredths as digits. The hundredths are
            // dropped from the date, which is 4102444799 and not rounded up.
            const std::string stamp = "2099123123595999";
            std::copy(stamp.begin(), stamp.end(), bytes.begin() + long(at) + 5);
            bytes[at + 5 + 16] = 0;  // UTC
        }
        MemoryImage memory(bytes);
        int32_t error = 0;
        auto volume = OpenISOVolume(memory, error);
        ASSERT_TRUE(volume) << error;
        platform::VolumeItem item;
        ASSERT_EQ(volume->Find("/dated.txt", item), kNoErr);
        EXPECT_EQ(item.modified, expected[form]) << form;
    }
}

TEST_F(ISOVolume, DamagedContainersAreNamedAndRefused)
{
    std::vector<uint8_t> compressed(4096, 0);
    // The trailer of such an image fills its last 512 bytes. Here it has the right mark but
    // nothing else, so the image is recognised and then found damaged.
    std::memcpy(&compressed[compressed.size() - 512], "koly", 4);
    WriteBytes(fTemp / "image.dmg", compressed);
    // The cue sheet itself can be read, but the data file it names is never made.
    WriteText(fTemp / "image.cue", "FILE \"image.bin\" BINARY\n");
    const struct {
        const char* name;
        int32_t error;
        const char* says;
    } cases[] = {
        {"image.dmg", kErrFileDamaged,
         "\u201Cimage.dmg\u201D is damaged: its trailer"},  // read, found damaged
        {"image.cue", kErrFileNotFound, "data file its cue sheet needs"},
        {"missing.iso", kErrFileNotFound, "no such image"},
        {"source", kErrNotAFile, "not a file"},
    };
    for (const auto& each : cases) {
        std::unique_ptr<CImageReader> reader;
        std::string message;
        // Each failure has to give a code for the program and a message for the user, and must
        // leave the reader empty.
        EXPECT_EQ(OpenImageReader((fTemp / each.name).string(), reader, message), each.error) << each.name;
        EXPECT_THAT(message, testing::HasSubstr(each.says));
        EXPECT_FALSE(reader);
    }
}

}  // namespace
