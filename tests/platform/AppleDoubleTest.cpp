/*
 * Tests the "._" side file in which a file's Finder information and resource fork are kept next to
 * it. Python scripts written into a temporary folder act as the independent party: one dumps a
 * side file the platform code wrote, the other makes one for the platform code to read. The last
 * test damages an encoded file byte by byte and expects the whole-file parser and the readers of
 * single pieces to refuse the same input. Each piece is changed by a write of its own that has to
 * preserve the others.
 */
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Resources.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// Python reads the side file after the AppleDouble layout and prints its entries.
const char* kDumpSideFile = R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
magic, version, filler, count = struct.unpack('>II16sH', data[:26])
print('%08x %08x %s %d' % (magic, version, filler.hex(), count))
for i in range(count):
    entry, offset, length = struct.unpack('>III', data[26 + 12 * i:38 + 12 * i])
    print(entry, data[offset:offset + length].hex())
)";

TEST(AppleDouble, SideFileHoldsTypeCreatorAndFork)
{
    const TempFolder folder;
    const std::string item = folder / "Movie.mov";
    WriteText(item, "data fork");
    // Narrower than a usual default mode, so the 600 found on the side file below shows that it
    // follows its item.
    fs::permissions(item, fs::perms::owner_read | fs::perms::owner_write);

    platform::FinderInfo info = {};
    platform::SetFinderInfoTypeAndCreator(info, platform::MakeResType("MooV"), platform::MakeResType("TVOD"));
    info[8] = 0x40;  // Finder flags stay as given
    // This write creates the side file; the fork written next has to join the information already
    // there, not replace it.
    ASSERT_EQ(platform::WriteFinderInfo(item, info), kNoErr);
    const std::vector<uint8_t> fork = {0, 0, 1, 0, 0xAB, 0xCD};
    ASSERT_EQ(platform::WriteResourceFork(item, fork), kNoErr);

    const std::string side = folder / "._Movie.mov";
    WriteText(folder / "dump.py", kDumpSideFile);
    // Entry 9 is the Finder information and entry 2 the fork. The first is 32 bytes: 4 of type, 4
    // of creator, the flag byte 40 and 23 zero bytes, printed as 46 digits.
    EXPECT_EQ(ShellOutput("python3 " + Quoted(folder / "dump.py") + " " + Quoted(side)),
              "00051607 00020000 " + std::string(32, '0') + " 2\n" +  // magic, version, filler, 2 entries
                  "9 4d6f6f5654564f44" + "40" + std::string(46, '0') + "\n" +  // type, creator, flags
                  "2 00000100abcd\n");
    EXPECT_EQ(ShellOutput("stat -c %a " + Quoted(side)), "600\n");  // as private as its item
    // The item's own contents are untouched by both writes.
    EXPECT_EQ(ReadText(item), "data fork");

    platform::FinderInfo back = {};
    ASSERT_EQ(platform::ReadFinderInfo(item, back), kNoErr);
    EXPECT_EQ(back, info);
    EXPECT_EQ(platform::FinderInfoType(back), platform::MakeResType("MooV"));
    EXPECT_EQ(platform::FinderInfoCreator(back), platform::MakeResType("TVOD"));
    std::vector<uint8_t> forkBack;
    ASSERT_EQ(platform::ReadResourceFork(item, forkBack), kNoErr);
    EXPECT_EQ(forkBack, fork);

    // Each piece goes on its own; with nothing left the side file goes too.
    ASSERT_EQ(platform::WriteResourceFork(item, {}), kNoErr);
    // Removing the fork by writing an empty one must leave the Finder information readable.
    ASSERT_EQ(platform::ReadFinderInfo(item, back), kNoErr);
    EXPECT_EQ(back, info);
    // Finder information of all zeros counts as none, so this takes away the last piece.
    ASSERT_EQ(platform::WriteFinderInfo(item, {}), kNoErr);
    EXPECT_FALSE(fs::exists(side));
}

TEST(AppleDouble, ReadsSideFilesOfOtherSystems)
{
    const TempFolder folder;
    WriteText(folder / "Song", "");
    // Written by Python as another system lays it out: an entry we do not use before the Finder
    // information, which carries more than its 32 bytes, and the fork.
    WriteText(folder / "make.py", R"(import struct, sys
fork = bytes(range(200))
info = b'AIFFhook' + bytes(24) + b'ATTR extra'
comment = b'a comment'
entries = [(4, comment), (9, info), (2, fork)]
offset = 26 + 12 * len(entries)
head = struct.pack('>II16sH', 0x00051607, 0x00020000, b'Mac OS X        ', len(entries))
body = b''
for entry, data in entries:
    head += struct.pack('>III', entry, offset + len(body), len(data))
    body += data
open(sys.argv[1], 'wb').write(head + body)
)");
    // The information entry is 8 + 24 + 10 = 42 bytes long, so 10 bytes lie beyond the 32 that
    // make up the Finder information.
    ShellOutput("python3 " + Quoted(folder / "make.py") + " " + Quoted(folder / "._Song"));
    platform::AppleDouble contents;
    ASSERT_EQ(platform::ReadAppleDouble(folder / "Song", contents), kNoErr);
    // Both pieces are optional, so their presence is asserted before they are dereferenced.
    ASSERT_TRUE(contents.finderInfo);
    EXPECT_EQ(platform::FinderInfoType(*contents.finderInfo), platform::MakeResType("AIFF"));
    EXPECT_EQ(platform::FinderInfoCreator(*contents.finderInfo), platform::MakeResType("hook"));
    ASSERT_TRUE(contents.resourceFork);
    EXPECT_EQ(contents.resourceFork->size(), 200u);
    // Entries other than the two known kinds are kept with their id and data, here the comment
    // with id 4, so that a rewrite can put them back.
    ASSERT_EQ(contents.others.size(), 1u);
    EXPECT_EQ(contents.others[0].id, 4u);

    // Changing the type keeps what we do not use.
    platform::FinderInfo info = *contents.finderInfo;
    // The setter takes type and creator together, so the creator is passed again to stay the same.
    platform::SetFinderInfoTypeAndCreator(info, platform::MakeResType("AIFC"), platform::MakeResType("hook"));
    ASSERT_EQ(platform::WriteFinderInfo(folder / "Song", info), kNoErr);
    platform::AppleDouble again;
    ASSERT_EQ(platform::ReadAppleDouble(folder / "Song", again), kNoErr);
    EXPECT_EQ(platform::FinderInfoType(*again.finderInfo), platform::MakeResType("AIFC"));
    // The bytes beyond the 32 have to survive although WriteFinderInfo was given only the 32.
    EXPECT_EQ(again.finderInfoTail, contents.finderInfoTail);
    EXPECT_EQ(again.resourceFork, contents.resourceFork);
    ASSERT_EQ(again.others.size(), 1u);
    EXPECT_EQ(again.others[0].data, contents.others[0].data);
}

TEST(AppleDouble, DamagedSideFilesAndMissingItems)
{
    // The base for the damage below: a 26-byte header, then 12 bytes for each entry holding id,
    // offset and length, 4 bytes apiece with the highest first. The first entry thus has its id at
    // 26, its offset at 30 and its length at 34.
    std::vector<uint8_t> good =
        platform::EncodeAppleDouble({platform::FinderInfo{}, {}, std::vector<uint8_t>(10), {}});
    // Works on a copy, so each case differs from the good file in one byte only.
    const auto changed = [&](size_t at, uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Byte 25 is the low byte of the entry count; nine entries would need 26 + 12 * 9 = 134 bytes
    // for the table alone. Byte 5 turns version 00020000 into 00010000, and 0x7F in the top byte
    // of an offset or length points far past the end. The last two cases are well formed entry by
    // entry but hold the same kind twice, once as a known piece and once among the others.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"short header", {good.begin(), good.begin() + 20}},
        {"wrong magic", changed(0, 0x01)},
        {"version 1", changed(5, 0x01)},
        {"more entries than there is room for", changed(25, 9)},
        {"entry past the end", changed(26 + 4, 0x7F)},
        {"length past the end", changed(26 + 8, 0x7F)},
        {"cut short", {good.begin(), good.end() - 1}},
        {"entry id 0", changed(26 + 3, 0)},
        {"resource fork twice",
         platform::EncodeAppleDouble({std::nullopt, {}, std::vector<uint8_t>{1}, {{2, {1, 2}}}})},
        {"Finder information twice",
         platform::EncodeAppleDouble({platform::FinderInfo{}, {}, {}, {{9, {1, 2}}}})},
    };
    const TempFolder folder;
    WriteText(folder / "item", "data");
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // anything reads it. Opening it also empties what the previous case left.
    const auto writeSide = [&](const std::vector<uint8_t>& bytes) {
        std::ofstream(folder / "._item", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    for (const auto& [name, bytes] : cases) {
        platform::AppleDouble contents;
        EXPECT_EQ(platform::ParseAppleDouble(bytes, contents), kErrAppleDoubleDamaged) << name;
        EXPECT_TRUE(contents.IsEmpty()) << name;
        // The pieces read one at a time, which look only at what they need, refuse the same files.
        writeSide(bytes);
        // The outputs start out non-zero, so the checks below show that a refused file clears them
        // instead of leaving old contents.
        platform::FinderInfo info = {1};
        std::vector<uint8_t> fork = {1};
        uint64_t length = 1;
        EXPECT_EQ(platform::ReadFinderInfo(folder / "item", info), kErrAppleDoubleDamaged) << name;
        EXPECT_EQ(info, platform::FinderInfo{}) << name;
        EXPECT_EQ(platform::ReadResourceFork(folder / "item", fork), kErrAppleDoubleDamaged) << name;
        EXPECT_TRUE(fork.empty()) << name;
        EXPECT_EQ(platform::GetResourceForkLength(folder / "item", length), kErrAppleDoubleDamaged) << name;
    }
    platform::AppleDouble contents;
    // The undamaged file parses, so the refusals above come from the changes made to it.
    EXPECT_EQ(platform::ParseAppleDouble(good, contents), kNoErr);
    // A fork after other entries, and a short Finder information, read alone as they read whole.
    std::vector<uint8_t> mixed =
        platform::EncodeAppleDouble({std::nullopt,
                                     {},
                                     std::vector<uint8_t>{5, 6, 7},
                                     {{9, {'W', 'A', 'V', 'E'}}, {3, {'n', 'a', 'm', 'e'}}}});
    // The Finder information here is a 4-byte entry, passed among the others because the regular
    // member has a fixed size.
    writeSide(mixed);
    platform::FinderInfo info = {};
    std::vector<uint8_t> fork;
    uint64_t length = 0;
    ASSERT_EQ(platform::ReadFinderInfo(folder / "item", info), kNoErr);
    EXPECT_EQ(platform::FinderInfoType(info), platform::MakeResType("WAVE"));
    EXPECT_EQ(info[4], 0) << "what the entry lacks reads as zeros";
    ASSERT_EQ(platform::ReadResourceFork(folder / "item", fork), kNoErr);
    EXPECT_EQ(fork, (std::vector<uint8_t>{5, 6, 7}));
    ASSERT_EQ(platform::GetResourceForkLength(folder / "item", length), kNoErr);
    EXPECT_EQ(length, 3u);
    fs::remove(folder / "._item");
    ASSERT_EQ(platform::GetResourceForkLength(folder / "item", length), kNoErr);
    EXPECT_EQ(length, 0u) << "no side file, no fork";
    // An item that is itself missing is an error, unlike an existing item without a side file,
    // which simply has a fork of length 0.
    EXPECT_EQ(platform::GetResourceForkLength(folder / "gone", length), kErrFileNotFound);

    info = {};
    // Writing must not leave a side file behind for an item that does not exist.
    EXPECT_EQ(platform::WriteFinderInfo(folder / "missing", info), kErrFileNotFound);
    EXPECT_FALSE(fs::exists(folder / "._missing"));
    WriteText(folder / "plain", "");
    // Having no side file is a success too, but it still empties what the caller passed in.
    fork = {1};
    ASSERT_EQ(platform::ReadResourceFork(folder / "plain", fork), kNoErr);
    EXPECT_TRUE(fork.empty());
    WriteText(folder / "._plain", "not a side file at all");
    EXPECT_EQ(platform::ReadFinderInfo(folder / "plain", info), kErrAppleDoubleDamaged);
    // A damaged side file is not overwritten by a change of one piece.
    EXPECT_EQ(platform::WriteResourceFork(folder / "plain", std::vector<uint8_t>{1, 2}),
              kErrAppleDoubleDamaged);
    // The refused write leaves the file's text exactly as it was.
    EXPECT_EQ(ReadText(folder / "._plain"), "not a side file at all");
    // The prefix goes on the last part of the path, after trailing slashes are dropped. A path
    // whose last part is no name of its own, such as the root or "..", has no side file and gives
    // an empty string.
    EXPECT_EQ(platform::AppleDoublePath("/a/b/c.txt"), "/a/b/._c.txt");
    EXPECT_EQ(platform::AppleDoublePath("/a/folder/"), "/a/._folder");
    EXPECT_EQ(platform::AppleDoublePath("/"), "");
    EXPECT_EQ(platform::AppleDoublePath("c.txt//"), "._c.txt");
    EXPECT_EQ(platform::AppleDoublePath("/a/.."), "");
}

}  // namespace
