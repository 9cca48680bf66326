// The UDF tree read in the process: each maker's image lists and reads as 7z lists and extracts it, names
// come out as proper UTF-8 whatever they hold, and damage is named, listed and fails its reads.
#include "support/images/ImageFixtures.h"

#include "images/CISOVolume.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// A failed open is recorded with its error code but returns null and doesn't end the test, so each
// caller follows with ASSERT_TRUE on the tree. The source is taken by reference, and callers
// declare it before the tree so that it outlives it.
std::unique_ptr<platform::VolumeTree> OpenUdf(platform::ByteSource& source)
{
    int32_t error = 0;
    auto tree = platform::OpenUdfVolume(source, error);
    EXPECT_TRUE(tree) << error;
    return tree;
}

// Gives the same 19 characters that SevenZipListing keeps of 7z's time, such as "2001-02-03
// 04:05:06", so that the two can be compared as text. gmtime_r keeps the machine's time zone out
// of it. An item without a time becomes "no time".
std::string UTCText(std::optional<int64_t> seconds)
{
    if (!seconds)
        return "no time";
    const std::time_t time = *seconds;
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Reads from where the bytes so far end until a read comes back short. On failure `error` is set
// and the bytes read up to then are returned, so callers have to look at both. On success `error`
// is kNoErr.
std::vector<uint8_t> ReadWhole(platform::VolumeTree& tree, const std::string& path, int32_t& error)
{
    std::vector<uint8_t> bytes;
    std::unique_ptr<platform::VolumeFile> file;
    if ((error = tree.Open(path, file)) != kNoErr)
        return bytes;
    // Not a multiple of the 2048-byte block: 100000 is 48 blocks and 1696 bytes, so the second
    // read of a longer file starts inside a block.
    std::vector<uint8_t> buffer(100000);
    for (;;) {
        size_t done = 0;
        if ((error = file->Read(int64_t(bytes.size()), buffer, done)) != kNoErr)
            return bytes;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + long(done));
        // Only a short read ends the loop. A file of exactly 200000 bytes takes a third read that
        // delivers nothing, and an empty file ends at the first.
        if (done < buffer.size())
            return bytes;
    }
}

// Each item below a folder of the tree as "path|folder or size|modified", paths without the leading slash.
void TreeListing(platform::VolumeTree& tree, const std::string& path, std::vector<std::string>& lines)
{
    std::vector<platform::VolumeItem> items;
    // ASSERT_EQ needs a function returning void, which is why the lines go out through a
    // parameter. It leaves only this call: the callers above go on with the lines gathered so far.
    ASSERT_EQ(tree.List(path, items), kNoErr) << path;
    for (const auto& item : items) {
        // The root adds nothing of its own, so its children become "/A" and not "//A". The line
        // then drops the leading slash, as 7z writes paths without one.
        const std::string child = (path == "/" ? "" : path) + "/" + item.name;
        lines.push_back(child.substr(1) + "|" + (item.folder ? "folder" : std::to_string(item.size)) + "|" +
                        UTCText(item.modified));
        if (item.folder)
            TreeListing(tree, child, lines);
    }
}

// The same from `7z l -slt`, its times taken in UTC.
std::vector<std::string> SevenZipListing(const fs::path& image)
{
    // -tudf makes 7z read the UDF tree even where the image has an ISO 9660 tree beside it.
    const std::string text = ShellOutput("TZ=UTC 7z l -slt -tudf " + Quoted(image.string()));
    std::vector<std::string> lines;
    std::map<std::string, std::string> fields;
    // Turns the fields of one item into a line and starts the next. A group without both a path
    // and a time is dropped, and one without a "Folder" field counts as a file. The cut to 19
    // characters removes any fraction of a second.
    const auto flush = [&] {
        if (fields.count("Path") && fields.count("Modified"))
            lines.push_back(fields["Path"] + "|" + (fields["Folder"] == "+" ? "folder" : fields["Size"]) +
                            "|" + fields["Modified"].substr(0, 19));
        fields.clear();
    };
    // The text before the row of dashes describes the archive itself, with a "Path" of its own
    // that must not pass for an item. If the row is not there, substr throws and the test fails.
    std::istringstream in(text.substr(text.find("----------")));
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            flush();
            continue;
        }
        // Splits at the first " = ", so a value that itself holds " = " stays whole.
        if (const size_t equals = line.find(" = "); equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 3);
    }
    // The last item may end with the text and not with an empty line. If it was already flushed,
    // the fields are empty and nothing is added.
    flush();
    return lines;
}

// Takes a copy, so the caller's lines keep their order. Used where the order of our walk and that
// of 7z may differ.
std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// One way of making a UDF image of a folder, with the name that failures are traced by.
struct Maker {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& image)> make;
};

// The makers whose images the listing, lost-descriptor and cut-image tests go through. A maker
// added here has to pass all three.
const Maker kMakers[] = {
    {"genisoimage -udf",
     [](const fs::path& folder, const fs::path& image) {
         ShellOutput("genisoimage -quiet -udf -V GENUDF -o " + Quoted(image.string()) + " " +
                     Quoted(folder.string()) + " 2>&1");
     }},
    {"own builder", MakeOwnUDFImage},
};

// Two separate comparisons for each maker: our listing against 7z's, then our bytes against the
// files 7z extracts.
TEST(UdfVolume, EveryMakersImageListsAndReadsAsSevenZipHasIt)
{
    for (const Maker& maker : kMakers) {
        SCOPED_TRACE(maker.name);
        TempFolder temp;
        MakeNamesFolder(temp / "source");
        const fs::path image = temp / "image.iso";
        maker.make(temp / "source", image);
        MemoryImage memory(ReadBytes(image));
        auto tree = OpenUdf(memory);
        ASSERT_TRUE(tree);
        std::vector<std::string> lines;
        TreeListing(*tree, "/", lines);
        EXPECT_EQ(Sorted(lines), Sorted(SevenZipListing(image)));
        // Asked after the walk, so it covers what opening the volume and listing every folder came
        // upon.
        EXPECT_THAT(tree->Problems(), testing::IsEmpty());
        // Every file holds what 7z extracts from it, byte for byte.
        ShellOutput("7z x -tudf -y -o" + Quoted((temp / "out").string()) + " " + Quoted(image.string()));
        // Walks what 7z extracted, not our own tree. A file that only one side has is caught by
        // the comparison of listings above.
        for (const auto& entry : fs::recursive_directory_iterator(temp / "out")) {
            if (!entry.is_regular_file())
                continue;
            const std::string path = "/" + fs::relative(entry.path(), temp / "out").string();
            int32_t error = 0;
            EXPECT_EQ(ReadWhole(*tree, path, error), ReadBytes(entry.path())) << path;
            EXPECT_EQ(error, kNoErr) << path;
        }
    }
}

// Compares with the source folder itself and not with 7z, so a mistake that both readers shared
// would still show.
TEST(UdfVolume, TheOwnBuildersNamesAndTimesComeBackAsTheFolderHasThem)
{
    TempFolder temp;
    MakeNamesFolder(temp / "source");
    MakeOwnUDFImage(temp / "source", temp / "image.iso");
    MemoryImage memory(ReadBytes(temp / "image.iso"));
    auto tree = OpenUdf(memory);
    ASSERT_TRUE(tree);
    for (const auto& entry : fs::recursive_directory_iterator(temp / "source")) {
        const std::string path = "/" + fs::relative(entry.path(), temp / "source").string();
        platform::VolumeItem item;
        ASSERT_EQ(tree->Find(path, item), kNoErr) << path;
        EXPECT_EQ(item.folder, entry.is_directory()) << path;
        // The size is compared for files only, since what file_size gives for a folder depends on
        // the implementation.
        if (!item.folder) {
            EXPECT_EQ(item.size, int64_t(entry.file_size())) << path;
        }
        struct stat status {};
        ASSERT_EQ(::stat(entry.path().c_str(), &status), 0);
        // Both sides are whole seconds since 1970, so no time zone or text format comes into it.
        EXPECT_EQ(item.modified, int64_t(status.st_mtime)) << path;
        EXPECT_NE(item.fileNumber, 0u);
    }
}

// A fresh volume of mkudffs has no metadata partition, so one row rewrites its virtual partition's map as
// a metadata partition's, which is how a volume from revision 2.50 on keeps its folders.
// The own builder's UDF entries keep each source item's permission bits, set-ID and sticky bits too.
TEST(UdfVolume, TheOwnBuildersEntriesKeepTheSourcesModes)
{
    TempFolder temp;
    const fs::path source = temp / "source";
    // A folder stands before what lies in it. The modes cover plain bits, set-user-ID and
    // set-group-ID together (06711) and the sticky bit (01777).
    const struct {
        const char* path;
        mode_t mode;
    } items[] = {
        {"run.sh", 0755}, {"private.txt", 0600}, {"shared", 0750}, {"shared/setid", 06711}, {"drop", 01777}};
    for (const auto& item : items) {
        if (std::string(item.path) == "shared" || std::string(item.path) == "drop")
            fs::create_directories(source / item.path);
        else
            WriteText(source / item.path, item.path);
    }
    // The modes are set in a second pass once everything is written. chmod is not subject to the
    // umask, as creating a file is, and writing to a file afterwards could clear its set-ID bits.
    for (const auto& item : items)
        ASSERT_EQ(::chmod((source / item.path).c_str(), item.mode), 0) << item.path;
    MakeOwnUDFImage(source, temp / "image.iso");
    MemoryImage memory(ReadBytes(temp / "image.iso"));
    auto tree = OpenUdf(memory);
    ASSERT_TRUE(tree);
    for (const auto& item : items) {
        platform::VolumeItem found;
        ASSERT_EQ(tree->Find(std::string("/") + item.path, found), kNoErr) << item.path;
        // Compares the whole number, so file type bits mixed into the permissions would fail here
        // too.
        EXPECT_EQ(found.permissions, uint32_t(item.mode)) << item.path;
    }
}

TEST(UdfVolume, MkudffsVolumesOfEachRevisionOpenAndThoseNotReadSayWhichAndWhy)
{
    // The two rows for revision 2.50 differ only in `metadata`, and each expects a message of its
    // own: a volume with a metadata partition and one with a virtual partition are refused in
    // different words.
    const struct {
        const char* options;
        int32_t error;
        const char* says;
        bool metadata = false;
    } cases[] = {
        {"--media-type=hd --udfrev=1.02", kNoErr, ""},
        {"--media-type=hd --udfrev=1.50", kNoErr, ""},
        {"--media-type=hd --udfrev=2.01", kNoErr, ""},
        {"--media-type=dvdrw --udfrev=2.01", kNoErr, ""},  // a sparable partition
        {"--media-type=bdr --udfrev=2.50", kErrUdfRevisionNotRead, "UDF revision 2.50 is not read", true},
        {"--media-type=bdr --udfrev=2.60", kErrUdfRevisionNotRead, "UDF revision 2.60 is not read", true},
        {"--media-type=bdr --udfrev=2.50", kErrUdfRevisionNotRead, "(revision 2.50) is not read"},
        {"--media-type=cdr --udfrev=2.01", kErrUdfRevisionNotRead, "virtual allocation table"},
    };
    if (Shell("command -v mkudffs").status != 0)
        GTEST_SKIP() << "mkudffs is not installed";
    TempFolder temp;
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.options) + (each.metadata ? " with a metadata partition" : ""));
        const fs::path image = temp / "udf.img";
        // mkudffs formats a file that already has its size, so truncate comes first: 4 MiB is 2048
        // blocks of 2048 bytes. The label has a letter outside ASCII to check how the volume name
        // is decoded.
        MakeImageBy("truncate -s 4M $I && mkudffs --utf8 " + std::string(each.options) +
                        " -b 2048 --label=Räume --mode=0750 $I",
                    image);
        std::vector<uint8_t> bytes = ReadBytes(image);
        if (each.metadata) {
            // The new name is one character longer, 23 against 22. It still fits, since an
            // identifier field in UDF is 23 bytes, padded with zeros.
            const std::string from = "*UDF Virtual Partition", to = "*UDF Metadata Partition";
            // Replaces every occurrence, as the descriptor sequence is on the volume twice and
            // both copies have to agree. The search goes on behind each replaced name.
            for (auto at = bytes.begin();
                 (at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end();)
                at = std::copy(to.begin(), to.end(), at);
        }
        MemoryImage memory(bytes);
        int32_t error = 0;
        std::string message;
        auto tree = platform::OpenUdfVolume(memory, error, message);
        EXPECT_EQ(error, each.error);
        EXPECT_THAT(message, HasSubstr(each.says));
        // A refused volume must give no tree at all, so nothing below applies to it.
        if (each.error != kNoErr) {
            EXPECT_FALSE(tree);
            continue;
        }
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->VolumeName(), "Räume");
        platform::VolumeItem root;
        ASSERT_EQ(tree->Find("/", root), kNoErr);
        EXPECT_TRUE(root.folder);
        // The mode comes from --mode on the command line, so it shows that the root's entry was
        // really read and not filled in with a default.
        EXPECT_EQ(root.permissions, 0750u);
        EXPECT_TRUE(root.modified.has_value());
        std::vector<platform::VolumeItem> items;
        EXPECT_EQ(tree->List("/", items), kNoErr);
        EXPECT_THAT(items, testing::IsEmpty());
    }
}

// Writes the low byte first, so 0x7FFFFF00 becomes 00 FF FF 7F. Nothing else changes: whoever
// alters one of the 16 bytes of a descriptor tag has to renew the tag's checksum, unless a bad one
// is wanted.
void PutLE32(std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The first block of the image whose descriptor tag has `id` and, when given, names `location`.
size_t TaggedBlock(const std::vector<uint8_t>& image, uint16_t id, int64_t location = -1)
{
    // The tag starts with its number, low byte first (266 is 0A 01), and holds its own block
    // number at byte 12. Only these are compared, so a data block beginning with the same two
    // bytes would match as well. Naming a location narrows that down.
    for (size_t at = 0; at + 2048 <= image.size(); at += 2048)
        if ((image[at] | image[at + 1] << 8) == id && (location < 0 || GetLE32(image, at + 12) == location))
            return at / 2048;
    // The failure is recorded but the function has to return something. Block 0 keeps the caller's
    // offsets within the image.
    ADD_FAILURE() << "no descriptor " << id;
    return 0;
}

// A rewritable disc's volume whose root packet has gone bad and was moved to the spare area, as a drive
// does it: the packet is copied to the spare place the sparing table offers, the table records it, and
// the packet's first place holds nothing of it any more.
TEST(UdfVolume, APacketMovedToTheSpareAreaIsReadWhereItLiesNow)
{
    if (Shell("command -v mkudffs").status != 0)
        GTEST_SKIP() << "mkudffs is not installed";
    TempFolder temp;
    const fs::path file = temp / "rw.img";
    MakeImageBy("truncate -s 4M $I && mkudffs --media-type=dvdrw -b 2048 --mode=0750 $I", file);
    std::vector<uint8_t> image = ReadBytes(file);
    // Tag 6 is the logical volume descriptor. Its partition maps start at byte 440, and a sparable
    // one has type 2 and its packet length in blocks at bytes 40 and 41 of the map.
    const size_t logical = TaggedBlock(image, 6) * 2048;
    ASSERT_EQ(image[logical + 440], 2) << "no sparable partition map";
    const uint32_t packet = uint32_t(image[logical + 440 + 40] | image[logical + 440 + 41] << 8);
    // Tag 256 is the file set descriptor, whose root reference is at byte 400: four bytes of
    // length, then the block. That block counts from the start of the partition, not of the image.
    const uint32_t root = GetLE32(image, TaggedBlock(image, 256) * 2048 + 400 + 4);
    // Looks for the root's extended file entry by its partition block, which gives the block of
    // the image where it lies.
    const size_t rootBlock = TaggedBlock(image, 266, root);
    // Packets start at multiples of their length. With packets of 16 blocks, a root at block 35
    // belongs to the packet at 32, and `from` then lies 3 blocks before the root's place in the
    // image.
    const uint32_t packetStart = root - root % packet;
    const size_t from = (rootBlock - (root - packetStart)) * 2048;
    std::optional<uint32_t> spare;
    for (size_t at = 0; at + 2048 <= image.size(); at += 2048) {
        // The identifier's text starts at byte 17, behind the 16 bytes of the tag and one byte of
        // flags.
        if (std::memcmp(&image[at + 17], "*UDF Sparing Table", 18) != 0)
            continue;
        // The table has several copies on the volume. The spare place is taken from the first one
        // found, and all of them get the same entry, so it doesn't matter which copy the reader
        // uses.
        if (!spare)
            spare = GetLE32(image, at + 60);
        // The first entry of the table: the packet's original place within the partition at byte
        // 56, the place that now holds it at byte 60.
        PutLE32(image, at + 56, packetStart);
        PutLE32(image, at + 60, *spare);
    }
    ASSERT_TRUE(spare);
    // The spare place is a block of the whole image, so no partition start is added. The copy has
    // to come before the next line clears the original.
    std::copy_n(image.begin() + long(from), packet * 2048, image.begin() + long(*spare) * 2048);
    std::fill_n(image.begin() + long(from), packet * 2048, uint8_t(0));

    MemoryImage memory(image);
    auto tree = OpenUdf(memory);
    ASSERT_TRUE(tree);
    platform::VolumeItem item;
    ASSERT_EQ(tree->Find("/", item), kNoErr);
    // The root's entry now exists only in the spare area. A reader that ignored the table would
    // find zeros at its old place.
    EXPECT_EQ(item.permissions, 0750u);
    std::vector<platform::VolumeItem> items;
    EXPECT_EQ(tree->List("/", items), kNoErr);
    EXPECT_THAT(tree->Problems(), testing::IsEmpty());
}

// Several readers at once, as the mount helper's threads are: each walks the tree while its folders are
// still being read for the first time, and each file holds what the folder had.
TEST(UdfVolume, ReadersOnSeveralThreadsSeeTheSameTreeAndBytes)
{
    TempFolder temp;
    // Ten files in each of four folders, each of a different size, so a mix-up between files shows
    // in the length as well as in the bytes.
    for (int i = 0; i < 40; ++i)
        WriteBytes(temp / "source" / ("folder " + std::to_string(i % 4)) / ("file " + std::to_string(i)),
                   RandomBytes(30000 + size_t(i) * 100, unsigned(i)));
    MakeOwnUDFImage(temp / "source", temp / "image.iso");
    MemoryImage memory(ReadBytes(temp / "image.iso"));
    auto tree = OpenUdf(memory);
    ASSERT_TRUE(tree);
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int reader = 0; reader < 4; ++reader)
        readers.emplace_back([&, reader] {
            for (int k = 0; k < 40; ++k) {
                // Each thread reads all 40 files but starts 10 further on than the one before: the
                // fourth begins at 30 and at k = 15 has come round to file 5. So the threads meet
                // in the same folders while reading different files.
                const int i = (k + reader * 10) % 40;
                const std::string name = "folder " + std::to_string(i % 4) + "/file " + std::to_string(i);
                int32_t error = 0;
                if (ReadWhole(*tree, "/" + name, error) != ReadBytes(temp / "source" / name) ||
                    error != kNoErr)
                    ++wrong;
            }
        });
    // The threads use the tree, the folder and the counter by reference, so they are joined before
    // the counter is checked and before any of these goes away.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

// The anchor and the main descriptor sequence have copies for when they are damaged: a volume whose
// first ones are gone is read through the others, as whole.
TEST(UdfVolume, AVolumeWhoseFirstDescriptorsAreGoneIsReadThroughTheirCopies)
{
    TempFolder temp;
    MakeNamesFolder(temp / "source");
    for (const Maker& maker : kMakers) {
        SCOPED_TRACE(maker.name);
        maker.make(temp / "source", temp / "image.iso");
        const std::vector<uint8_t> image = ReadBytes(temp / "image.iso");
        MemoryImage whole(image);
        auto wholeTree = OpenUdf(whole);
        ASSERT_TRUE(wholeTree);
        std::vector<std::string> expected;
        TreeListing(*wholeTree, "/", expected);
        // The anchor at block 256 gives the main descriptor sequence as a length in bytes at byte
        // 16 and a first block at byte 20.
        const size_t mainStart = GetLE32(image, 256 * 2048 + 20);
        const size_t mainBlocks = GetLE32(image, 256 * 2048 + 16) / 2048;
        const struct {
            const char* what;
            size_t from, blocks;
        } cases[] = {{"the anchor at block 256", 256, 1},
                     {"the main descriptor sequence", mainStart, mainBlocks}};
        for (const auto& each : cases) {
            SCOPED_TRACE(each.what);
            // Each case starts from the undamaged image, so only one of the two is missing at a
            // time and the other cannot hide or cause a failure.
            std::vector<uint8_t> damaged = image;
            std::fill_n(damaged.begin() + long(each.from * 2048), each.blocks * 2048, uint8_t(0));
            MemoryImage memory(damaged);
            auto tree = OpenUdf(memory);
            ASSERT_TRUE(tree);
            std::vector<std::string> lines;
            TreeListing(*tree, "/", lines);
            // Not sorted: the same reader walks both trees, so the order has to be the same too.
            EXPECT_EQ(lines, expected);
        }
    }
}

// The first allocation descriptor of an entry.
size_t FirstExtentOffset(const std::vector<uint8_t>& image, size_t entry)
{
    // Tag 266, an extended file entry, is stored as 10 and 1. Such an entry has longer fixed
    // fields than a plain file entry, so its descriptors start at byte 216 and not 176, in both
    // cases behind the extended attributes.
    const bool extended = image[entry] == 266 - 256 && image[entry + 1] == 1;
    const uint32_t eaLength = GetLE32(image, entry + (extended ? 208 : 168));
    // The low three bits of the flags tell how the data is recorded. The value 3 means that it
    // lies in the entry itself, where there would be no descriptor to change.
    EXPECT_LT(image[entry + 34] & 7, 3) << "the entry's data is not in an extent";
    return entry + (extended ? 216 : 176) + eaLength;
}

// Gives each test a fresh image of a small tree, three folders deep, with a file at every level.
// Tests damage a copy of fImage or make a further image in fTemp, so none sees the changes of
// another.
class HandDamaged : public testing::Test {
protected:
    void SetUp() override
    {
        const fs::path source = fTemp / "source";
        WriteBytes(source / "A" / "B" / "C" / "deepest.bin", RandomBytes(5000, 1));
        WriteBytes(source / "A" / "B" / "inner.bin", RandomBytes(7000, 2));
        WriteBytes(source / "A" / "file.bin", RandomBytes(9000, 3));
        WriteBytes(source / "top.bin", RandomBytes(11000, 4));
        MakeOwnUDFImage(source, fTemp / "image.iso");
        fImage = ReadBytes(fTemp / "image.iso");
    }

    TempFolder fTemp;
    std::vector<uint8_t> fImage;
};

// Each kind of damage leaves its item listed, fails reading it with kErrIO, is named in the problems,
// and leaves every other item as it was.
TEST_F(HandDamaged, EachDamageIsNamedListedAndFailsOnlyItsOwnItem)
{
    // Each row damages one item. `path` is the item that must be named, which for a folder
    // pointing at its parent is the child /A/B/C and not /A/B.
    const struct {
        const char* what;
        const char* path;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* says;
        int64_t size = 0;  // what the item still says of itself when its entry reads
    } cases[] = {
        {"a folder's extent past the end", "/A/B",
         [](std::vector<uint8_t>& image) {
             // Within a descriptor the length comes first and the block 4 bytes on, so only the
             // place changes and the length stays valid.
             PutLE32(image, FirstExtentOffset(image, EntryOffset(image, IdentifierOffset(image, u"B"))) + 4,
                     0x7FFFFF00);
         },
         "beyond"},
        {"a 4 GiB folder", "/A/B",
         [](std::vector<uint8_t>& image) {
             const size_t entry = EntryOffset(image, IdentifierOffset(image, u"B"));
             // The size in an entry is 64 bits at byte 56. Zero in the low half and 1 in the high
             // half make 4294967296, the number the message has to give.
             PutLE32(image, entry + 56, 0);
             PutLE32(image, entry + 60, 1);
         },
         "4294967296"},
        {"a folder pointing at its parent", "/A/B/C",
         [](std::vector<uint8_t>& image) {
             // Byte 24 of an identifier is the block of the entry it names. Once C has B's block,
             // walking into C would reach B again without end.
             const uint32_t b = GetLE32(image, IdentifierOffset(image, u"B") + 24);
             PutLE32(image, IdentifierOffset(image, u"C") + 24, b);
         },
         "contains itself"},
        {"a file's bad tag", "/A/file.bin",
         [](std::vector<uint8_t>& image) {
             image[EntryOffset(image, IdentifierOffset(image, u"file.bin")) + 4] ^= 0x5A;
         },
         "checksum"},
        {"a file's extent past the end", "/top.bin",
         [](std::vector<uint8_t>& image) {
             PutLE32(image,
                     FirstExtentOffset(image, EntryOffset(image, IdentifierOffset(image, u"top.bin"))) + 4,
                     0x7FFFFF00);
         },
         "beyond", 11000},
    };
    MemoryImage whole(fImage);
    auto wholeTree = OpenUdf(whole);
    ASSERT_TRUE(wholeTree);
    std::vector<std::string> wholeLines;
    WalkTree(*wholeTree, "/", wholeLines);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        std::vector<uint8_t> bytes = fImage;
        each.damage(bytes);
        MemoryImage memory(bytes);
        auto tree = OpenUdf(memory);
        ASSERT_TRUE(tree);
        std::vector<std::string> lines;
        WalkTree(*tree, "/", lines);
        platform::VolumeItem item;
        ASSERT_EQ(tree->Find(each.path, item), kNoErr);
        // A file whose entry can be read keeps its size, here 11000 for /top.bin, though its data
        // can't be reached. The other damaged items say 0.
        EXPECT_EQ(item.size, each.size);
        int32_t error = 0;
        if (item.folder) {
            std::vector<platform::VolumeItem> items;
            EXPECT_EQ(tree->List(each.path, items), kErrIO);
        } else {
            ReadWhole(*tree, each.path, error);
            EXPECT_EQ(error, kErrIO);
        }
        // Exactly one problem is expected, although the walk, Find and the failing read have all
        // touched the item. The ": " after the path rules out a problem reported for something
        // below it.
        EXPECT_THAT(tree->Problems(),
                    testing::ElementsAre(testing::AllOf(testing::StartsWith(std::string(each.path) + ": "),
                                                        HasSubstr(each.says))));
        // Whatever lies outside the damaged item is listed and reads as before.
        for (const std::string& line : wholeLines) {
            // Cuts at the last slash or space, which leaves the path: it takes the ending slash
            // from a folder's line and what follows the name from a file's.
            const std::string path = line.substr(0, line.find_last_of(" /"));
            // What lies below a damaged folder can't be reached, so it is left out. The slash
            // added to the path keeps a sibling whose name merely begins the same from being
            // skipped.
            if (path.starts_with(std::string(each.path) + "/") || path == each.path)
                continue;
            EXPECT_THAT(lines, testing::Contains(line));
            if (line.back() != '/') {
                int32_t other = 0;
                EXPECT_EQ(ReadWhole(*tree, path, other), ReadWhole(*wholeTree, path, error)) << path;
                EXPECT_EQ(other, kNoErr) << path;
            }
        }
    }
}

// Without its root folder a UDF volume has nothing to serve: the image is read through its ISO 9660 side.
// A bridge image whose UDF tree is damaged under /DATA, its ISO 9660 tree intact: the folder's entry, one
// of its identifiers, one of its files' entries. Every reader of images reads each file through the tree
// that holds it whole, as 7z does, and the problems say which paths the ISO 9660 tree served.
TEST(BridgeImage, WhatItsUDFTreeLosesIsReadThroughItsISOTree)
{
    TempFolder temp;
    const fs::path source = temp / "source";
    for (int i = 0; i < 47; ++i)
        WriteBytes(source / "DATA" / ("file " + std::to_string(i)), RandomBytes(3000 + 100 * i, unsigned(i)));
    WriteBytes(source / "top.bin", RandomBytes(11000, 99));
    // The damages reach less and less: the folder's whole content is lost, then its list has one
    // bad identifier, then only one file's entry is bad.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } damages[] = {
        {"the folder's file entry",
         [](std::vector<uint8_t>& image) {
             image[EntryOffset(image, IdentifierOffset(image, u"DATA")) + 4] ^= 0x5A;
         }},
        {"an identifier in the folder",
         [](std::vector<uint8_t>& image) { image[IdentifierOffset(image, u"file 20") + 4] ^= 0x5A; }},
        {"a file's entry",
         [](std::vector<uint8_t>& image) {
             image[EntryOffset(image, IdentifierOffset(image, u"file 7")) + 4] ^= 0x5A;
         }},
    };
    // These makers must give an ISO 9660 side that keeps names such as "file 20". Plain ISO 9660
    // names allow no spaces, so genisoimage is run with -J for a Joliet tree here.
    const Maker bridges[] = {
        {"genisoimage -udf -J",
         [](const fs::path& folder, const fs::path& image) {
             ShellOutput("genisoimage -quiet -udf -J -o " + Quoted(image.string()) + " " +
                         Quoted(folder.string()) + " 2>&1");
         }},
        {"own builder", MakeOwnUDFImage},
    };
    for (const Maker& maker : bridges) {
        const fs::path whole = temp / "whole.iso";
        maker.make(source, whole);
        for (const auto& each : damages) {
            SCOPED_TRACE(std::string(maker.name) + ", " + each.what);
            std::vector<uint8_t> bytes = ReadBytes(whole);
            each.damage(bytes);
            const fs::path image = temp / "damaged.iso";
            // The same bytes are read twice, by our readers from memory and by 7z from this file.
            WriteBytes(image, bytes);
            MemoryImage memory(bytes);
            int32_t error = 0;
            auto udf = platform::OpenUdfVolume(memory, error);
            ASSERT_TRUE(udf) << error;
            // Checks that the damage took effect in the UDF tree alone. Otherwise the reads below
            // would pass without ever needing the other tree.
            EXPECT_TRUE(udf->IsDamaged("/DATA") || udf->IsDamaged("/DATA/file 7")) << "the damage is in UDF";
            auto tree = OpenImageVolume(memory, error);
            ASSERT_TRUE(tree) << error;
            std::vector<platform::VolumeItem> items;
            EXPECT_EQ(tree->List("/DATA", items), kNoErr);
            EXPECT_EQ(items.size(), 47u);
            const fs::path extracted = temp / "7z";
            // No type is given here, unlike in the other tests, so 7z chooses for itself how to
            // read the image.
            ShellOutput("7z x -y -o" + Quoted(extracted.string()) + " " + Quoted(image.string()));
            for (int i = 0; i < 47; ++i) {
                const std::string name = "file " + std::to_string(i);
                platform::VolumeItem item;
                ASSERT_EQ(tree->Find("/DATA/" + name, item), kNoErr) << name;
                const std::vector<uint8_t> expected = ReadBytes(source / "DATA" / name);
                EXPECT_EQ(item.size, int64_t(expected.size())) << name;
                EXPECT_EQ(ReadWhole(*tree, "/DATA/" + name, error), expected) << name;
                EXPECT_EQ(error, kNoErr) << name;
                EXPECT_EQ(ReadBytes(extracted / "DATA" / name), expected) << "7z reads " << name;
            }
            EXPECT_EQ(ReadWhole(*tree, "/top.bin", error), ReadBytes(source / "top.bin"));
            // The same path that was damaged in UDF is whole in the combined tree, where the
            // problems only tell how it was served.
            EXPECT_FALSE(tree->IsDamaged("/DATA"));
            const std::vector<std::string> problems = tree->Problems();
            EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const std::string& line) {
                return line.find("read through the ISO 9660 tree") != std::string::npos;
            })) << testing::PrintToString(problems);
            // Removed after each round, so a file extracted from one damaged image cannot pass for
            // one from the next.
            fs::remove_all(extracted);
        }
    }
}

TEST_F(HandDamaged, AnUnreadableRootGivesWayToTheISOSide)
{
    std::vector<uint8_t> image = fImage;
    const size_t fileSet = TaggedBlock(image, 256);
    // A tag's location counts from the partition, while TaggedBlock counts from the image. A
    // descriptor at image block 300 that names block 43 puts the partition's start at 257.
    const size_t partitionStart = fileSet - GetLE32(image, fileSet * 2048 + 12);
    const uint32_t root = GetLE32(image, fileSet * 2048 + 400 + 4);
    image[(partitionStart + root) * 2048 + 4] ^= 0x5A;  // the root entry's tag checksum
    MemoryImage memory(image);
    int32_t error = 0;
    std::string message;
    EXPECT_FALSE(platform::OpenUdfVolume(memory, error, message));
    // Damage further down is found while the tree is in use and gives kErrIO. Without a root the
    // open itself fails, with this error and a message saying why.
    EXPECT_EQ(error, kErrNotADiscImage);
    EXPECT_THAT(message, HasSubstr("root folder cannot be read"));
    auto tree = OpenImageVolume(memory, error);
    ASSERT_TRUE(tree) << error;
    platform::VolumeItem item;
    EXPECT_EQ(tree->Find("/A/B/inner.bin", item), kNoErr);
}

TEST_F(HandDamaged, ACutImageListsEveryFileAndFailsThoseItCannotHold)
{
    for (const Maker& maker : kMakers) {
        SCOPED_TRACE(maker.name);
        const fs::path source = fTemp / maker.name;
        for (int i = 0; i < 30; ++i)
            WriteBytes(source / ("folder " + std::to_string(i % 3)) / ("file " + std::to_string(i)),
                       RandomBytes(200000 + size_t(i), unsigned(i)));
        const fs::path image = fTemp / "whole.iso", cut = fTemp / "cut.iso";
        maker.make(source, image);
        // Keeps the first half of the image, so the data of many files lies past the end while
        // their entries are still expected to be there.
        ShellOutput("head -c " + std::to_string(fs::file_size(image) / 2) + " " + Quoted(image.string()) +
                    " > " + Quoted(cut.string()));
        MemoryImage memory(ReadBytes(cut));
        auto tree = OpenUdf(memory);
        ASSERT_TRUE(tree);
        std::vector<std::string> lines;
        WalkTree(*tree, "/", lines);
        // 30 files and the 3 folders they are in. A file is listed even if none of its data is
        // left.
        EXPECT_EQ(lines.size(), 33u);
        size_t failed = 0;
        for (int i = 0; i < 30; ++i) {
            const std::string name = "folder " + std::to_string(i % 3) + "/file " + std::to_string(i);
            int32_t error = 0;
            const std::vector<uint8_t> bytes = ReadWhole(*tree, "/" + name, error);
            // A file either reads whole or fails. Bytes that stop short without an error would
            // fail the comparison.
            if (error == kNoErr)
                EXPECT_EQ(bytes, ReadBytes(source / name)) << name;
            else
                EXPECT_EQ(error, kErrIO) << name;
            const std::vector<std::string> problems = tree->Problems();
            // Asked after each read, since a file must be named once its read has failed and must
            // not be if it succeeded. With the ": " included, "file 1" is not taken for "file 10".
            const bool named = std::any_of(problems.begin(), problems.end(), [&](const std::string& line) {
                return line.starts_with("/" + name + ": ");
            });
            EXPECT_EQ(named, error != kNoErr) << name;
            failed += error != kNoErr;
        }
        // At least six files have to fail and at least one has to read, so neither a cut that hit
        // nothing nor a reader that refuses everything gets through.
        EXPECT_GT(failed, 5u);
        EXPECT_LT(failed, 30u) << testing::PrintToString(tree->Problems());
    }
}

// Names the builder cannot make, written over those it can: a slash, a NUL, a lone half of a surrogate
// pair and two entries of one name, in the 8-bit and the 16-bit form.
TEST_F(HandDamaged, NamesALinuxNameCannotHoldGetStandInsAndDuplicatesStayReachable)
{
    const fs::path source = fTemp / "names";
    for (const char* name : {"plain_slash", "日_slash", "日_nul", "日x", "日dup1", "日dup2", "dupA", "dupB"})
        WriteText(source / name, name);
    // Two names of 200 characters that are 400 bytes once each becomes "é" in UTF-8.
    WriteText(source / (std::string(199, 'L') + "1"), "long 1");
    WriteText(source / (std::string(199, 'L') + "2"), "long 2");
    MakeOwnUDFImage(source, fTemp / "names.iso");
    std::vector<uint8_t> image = ReadBytes(fTemp / "names.iso");
    // Replaces one character of a name in place. The name follows the 38 fixed bytes of the
    // identifier and its implementation use, behind a byte giving its form: 16 means two bytes a
    // character, high byte first, otherwise one.
    const auto patch = [&](const std::u16string& name, size_t unit, char16_t to) {
        const size_t identifier = IdentifierOffset(image, name);
        const size_t at = identifier + 38 + image[identifier + 36] + 1;
        if (image[at - 1] == 16) {
            image[at + 2 * unit] = uint8_t(to >> 8);
            image[at + 2 * unit + 1] = uint8_t(to);
        } else {
            image[at + unit] = uint8_t(to);
        }
    };
    patch(u"plain_slash", 5, u'/');
    patch(u"日_slash", 1, u'/');
    patch(u"日_nul", 1, 0);
    patch(u"日x", 1, 0xD800);
    // Counting from 0, character 4 of "日dup2" is the "2", so there are now two entries "日dup1".
    // Identifiers are looked up by name, so each has to be found before its own change.
    patch(u"日dup2", 4, u'1');
    patch(u"dupB", 3, u'A');
    for (const char16_t last : {u'1', u'2'}) {
        const size_t identifier = IdentifierOffset(image, std::u16string(199, u'L') + last);
        // Only the 199 letters are overwritten and the digit behind them stays. As UTF-8 the
        // letters alone take 398 bytes, more than the 255 a Linux name may have, so both names
        // have to be cut before the digit that tells them apart.
        std::fill_n(image.begin() + long(identifier + 38 + image[identifier + 36] + 1), 199, uint8_t(0xE9));
    }
    MemoryImage memory(image);
    auto tree = OpenUdf(memory);
    ASSERT_TRUE(tree);
    std::vector<platform::VolumeItem> items;
    ASSERT_EQ(tree->List("/", items), kNoErr);
    // Each file holds its original name as text, so this map shows which entry got which name. Two
    // items listed under one name would fall together here and fail the comparison.
    std::map<std::string, std::string> contents;
    for (const auto& item : items) {
        int32_t error = 0;
        const std::vector<uint8_t> bytes = ReadWhole(*tree, "/" + item.name, error);
        EXPECT_EQ(error, kNoErr) << item.name;
        contents[item.name] = std::string(bytes.begin(), bytes.end());
    }
    std::map<std::string, std::string> expected = {
        {"plain∕slash", "plain_slash"}, {"日∕slash", "日_slash"}, {"日␀nul", "日_nul"}, {"日\uFFFD", "日x"},
        {"日dup1", "日dup1"},           {"日dup1 (2)", "日dup2"}, {"dupA", "dupA"},     {"dupA (2)", "dupB"},
    };
    // Cut to what a Linux name holds, between characters, and both still there.
    std::string cut;
    // Stops at 252 bytes, which is 126 letters, and the 3 bytes of "…" fill the name to 255. The
    // second name also needs 4 bytes for " (2)", so it keeps 248: 248 + 3 + 4 is 255 again.
    while (cut.size() + 2 <= 252)
        cut += "é";
    expected[cut + "…"] = "long 1";
    expected[cut.substr(0, 248) + "… (2)"] = "long 2";
    EXPECT_EQ(contents, expected);
}

// Entries that the builder does not make, made by rewriting those it does: a link, an extent that is not
// recorded, a second name of one entry, and extents listed in a chained allocation extent descriptor.
TEST_F(HandDamaged, LinksUnrecordedExtentsSecondNamesAndChainedExtentsReadAsRecorded)
{
    const fs::path source = fTemp / "entries";
    // Path components: the parent, then "A", then "tx" (each named one with its compression byte).
    const std::vector<uint8_t> components = {3, 0, 0, 0, 5, 2, 0, 0, 8, 'A', 5, 3, 0, 0, 8, 't', 'x'};
    // Written as the content of an ordinary file. Once its entry says that it is a link, the same
    // bytes are read as the path "../A/tx".
    WriteBytes(source / "link", components);
    WriteBytes(source / "sparse", RandomBytes(10000, 5));
    WriteBytes(source / "first", RandomBytes(3000, 6));
    WriteBytes(source / "second", RandomBytes(4000, 7));
    WriteBytes(source / "chained", RandomBytes(50000, 8));
    MakeOwnUDFImage(source, fTemp / "entries.iso");
    std::vector<uint8_t> image = ReadBytes(fTemp / "entries.iso");

    // The file type is byte 11 of the ICB tag, which starts at byte 16 of the entry. Type 12 is a
    // symbolic link.
    image[EntryOffset(image, IdentifierOffset(image, u"link")) + 16 + 11] = 12;
    const size_t sparse = FirstExtentOffset(image, EntryOffset(image, IdentifierOffset(image, u"sparse")));
    // The top two bits of an extent's length are its type, and 1 means allocated but not recorded.
    // The length in the lower 30 bits stays, so the file still has 10000 bytes, all read as zeros.
    PutLE32(image, sparse, GetLE32(image, sparse) | 1u << 30);
    // Both names now lead to one entry, so "second" must give the bytes of "first" and the same
    // file number.
    PutLE32(image, IdentifierOffset(image, u"second") + 24,
            GetLE32(image, IdentifierOffset(image, u"first") + 24));

    // The chained file's descriptors move to the block the sparse file no longer uses, and its entry keeps
    // one that points there.
    const size_t entry = EntryOffset(image, IdentifierOffset(image, u"chained"));
    const size_t partitionStart = entry / 2048 - GetLE32(image, entry + 12);
    // No reader needs this block any more, since an unrecorded extent reads as zeros whatever lies
    // there.
    const uint32_t freeBlock = GetLE32(image, sparse + 4);
    const size_t free = (partitionStart + freeBlock) * 2048;
    const bool extended = image[entry] == 10;
    const size_t lengthField = entry + (extended ? 212 : 172);
    const size_t descriptors = FirstExtentOffset(image, entry);
    const uint32_t count = GetLE32(image, lengthField);
    const size_t adSize = (image[entry + 34] & 7) == 0 ? 8 : 16;
    // An allocation extent descriptor has 24 bytes of its own before the list. The descriptors are
    // copied before they are cleared in the entry below.
    std::copy_n(image.begin() + long(descriptors), count, image.begin() + long(free) + 24);
    // Tag number 258, stored as 2 and 1, followed by version 2. The checksum at byte 4 and the
    // location at byte 12 are filled in afterwards.
    const uint8_t tag[16] = {2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy_n(tag, 16, image.begin() + long(free));
    PutLE32(image, free + 12, freeBlock);
    PutLE32(image, free + 20, count);
    // The checksum is the sum of the other 15 bytes of the tag modulo 256, so it is taken only
    // after the location has been written.
    uint8_t sum = 0;
    for (size_t at = 0; at < 16; ++at)
        sum = uint8_t(sum + (at == 4 ? 0 : image[free + at]));
    image[free + 4] = sum;
    std::fill_n(image.begin() + long(descriptors), count, uint8_t(0));
    // Extent type 3 means that the list goes on elsewhere. The length covers the 24 bytes in front
    // and the descriptors that were moved.
    PutLE32(image, descriptors, uint32_t(24 + count) | 3u << 30);
    PutLE32(image, descriptors + 4, freeBlock);
    // The entry now holds a single descriptor. Its old length was read into `count` before this
    // overwrites it.
    PutLE32(image, lengthField, uint32_t(adSize));

    MemoryImage memory(image);
    auto tree = OpenUdf(memory);
    ASSERT_TRUE(tree);
    platform::VolumeItem link, first, second;
    ASSERT_EQ(tree->Find("/link", link), kNoErr);
    EXPECT_TRUE(link.link);
    EXPECT_EQ(link.linkTarget, "../A/tx");
    ASSERT_EQ(tree->Find("/first", first), kNoErr);
    ASSERT_EQ(tree->Find("/second", second), kNoErr);
    EXPECT_EQ(second.fileNumber, first.fileNumber);
    const struct {
        const char* path;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"/sparse", std::vector<uint8_t>(10000, 0)},
        {"/second", ReadBytes(source / "first")},
        {"/chained", ReadBytes(source / "chained")},
    };
    for (const auto& file : files) {
        int32_t error = 0;
        EXPECT_EQ(ReadWhole(*tree, file.path, error), file.bytes) << file.path;
        EXPECT_EQ(error, kNoErr) << file.path;
    }
    // These are all valid ways to record a file, so none of them may be reported as damage.
    EXPECT_THAT(tree->Problems(), testing::IsEmpty());
}

}  // namespace
