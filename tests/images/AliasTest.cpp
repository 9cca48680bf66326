// Alias records read back field by field, big-endian, as the Finder reads them.
#include "images/CAlias.h"

#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <gmock/gmock.h>

namespace {

using Reader = platform::Reader<platform::ByteOrder::kBigEndian>;

struct ParsedEntry {
    uint16_t tag = 0;
    size_t offset = 0;  // of the tag
    std::string data;
};

// The strings own copies of the bytes, so a parsed record can outlive the temporary CAlias it was
// read from. Entries stay in stored order and include the closing 0xFFFF one.
struct ParsedRecord {
    uint16_t length = 0;
    uint16_t version = 0;
    uint16_t kind = 0;
    std::string volumeName;
    uint32_t volumeDate = 0;
    uint32_t parentID = 0;
    std::string itemName;
    uint32_t itemID = 0;
    uint32_t itemDate = 0;
    std::vector<ParsedEntry> entries;
};

std::string Bytes(std::span<const uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The field always takes its full width from the outer reader, whatever the name's length. Its
// first byte is the count, so 28 bytes hold at most 27 characters of name; the bytes after the
// name are not checked.
std::string LengthPrefixed(Reader& in, size_t field)
{
    Reader name = in.Sub(field);
    return Bytes(name.Bytes(name.U8()));
}

// Reads the fixed header, then tagged entries until 0xFFFF. The fields must be read in this order,
// since each read moves the same reader on. The checks are EXPECT ones because ASSERT can't be
// used in a function that returns a value, so parsing goes on after a mismatch.
ParsedRecord Parse(std::span<const uint8_t> bytes)
{
    Reader in(bytes);
    ParsedRecord record;
    EXPECT_EQ(in.U32(), 0u);
    record.length = in.U16();
    record.version = in.U16();
    record.kind = in.U16();
    record.volumeName = LengthPrefixed(in, 28);
    record.volumeDate = in.U32();
    EXPECT_EQ(in.U16(), 0x482B);
    EXPECT_EQ(in.U16(), 5);
    record.parentID = in.U32();
    record.itemName = LengthPrefixed(in, 64);
    record.itemID = in.U32();
    record.itemDate = in.U32();
    in.Skip(4 + 4 + 2 + 2);
    EXPECT_EQ(in.U32(), 0x902u);
    in.Skip(2 + 10);
    for (;;) {
        ParsedEntry entry;
        entry.offset = in.Position();
        entry.tag = in.U16();
        const uint16_t length = in.U16();
        entry.data = Bytes(in.Bytes(length));
        // The stored length leaves out the pad byte: "odd" has length 3 but takes 2 + 2 + 3 + 1 =
        // 8 bytes.
        if (length & 1) {
            EXPECT_EQ(in.U8(), 0) << "pad after tag " << entry.tag;
        }
        // Stored before the end test, so that Tags() also shows the terminator.
        record.entries.push_back(entry);
        if (entry.tag == 0xFFFF)
            break;
    }
    // The stored length must match both where the terminator ends and the size of the whole
    // buffer, so no bytes may follow the last entry.
    EXPECT_EQ(in.Position(), record.length);
    EXPECT_EQ(bytes.size(), record.length);
    return record;
}

// Gives the first entry with this tag, or null if there is none. The pointer leads into the record
// and is valid only as long as that lives.
const ParsedEntry* Tag(const ParsedRecord& record, uint16_t tag)
{
    for (const ParsedEntry& entry : record.entries)
        if (entry.tag == tag)
            return &entry;
    return nullptr;
}

std::vector<uint16_t> Tags(const ParsedRecord& record)
{
    std::vector<uint16_t> tags;
    for (const ParsedEntry& entry : record.entries)
        tags.push_back(entry.tag);
    return tags;
}

// The expected form of a Unicode entry: a 16-bit count of UTF-16 units, not bytes, then each unit
// high byte first. "Bild.png" gives 00 08 and 16 more bytes.
std::string Unicode(const std::u16string& text)
{
    std::string bytes = {char(text.size() >> 8), char(text.size() & 0xFF)};
    for (char16_t c : text) {
        bytes += char(c >> 8);
        bytes += char(c & 0xFF);
    }
    return bytes;
}

TEST(Alias, AFileOnAVolumeGivesTheHeaderAndEveryEntryInOrder)
{
    AliasParams params;
    params.fileType = 0x504E4746;  // 'PNGf'
    const std::vector<AliasPathComponent> path = {{TCFString("Disc"), 2}, {TCFString("Bild.png"), 17}};
    const CAlias alias(path, params);
    const ParsedRecord record = Parse(alias.Record());
    EXPECT_EQ(record.version, 2);
    EXPECT_EQ(record.volumeName, "Disc");
    EXPECT_EQ(record.parentID, 2u);
    EXPECT_EQ(record.itemName, "Bild.png");
    EXPECT_EQ(record.itemID, 17u);
    // No dates set: no date entries.
    EXPECT_THAT(Tags(record), testing::ElementsAre(0, 1, 2, 14, 15, 18, 19, 0xFFFF));
    EXPECT_EQ(Tag(record, 0)->data, "Disc");
    // No folder lies between volume and file, so the list of folder IDs is present but empty.
    EXPECT_EQ(Tag(record, 1)->data, "");
    EXPECT_EQ(Tag(record, 2)->data, "Disc:Bild.png");
    EXPECT_EQ(Tag(record, 14)->data, Unicode(u"Bild.png"));
    EXPECT_EQ(Tag(record, 18)->data, "/Bild.png");
    EXPECT_EQ(Tag(record, 19)->data, "/Volumes/Disc");
    EXPECT_EQ(alias.CopyAliasHandle(), std::vector<uint8_t>(alias.Record().begin(), alias.Record().end()));
}

TEST(Alias, LongNamesAreCutInTheHeaderAndKeptWholeInTheUnicodeEntries)
{
    // 29 characters, two more than the header field holds; the file name below has 40 and is cut
    // to 31.
    const std::u16string volume = u"A volume name of thirty chars";
    const std::u16string file = u"a file name that is forty characters lon";
    const std::vector<AliasPathComponent> path = {{TCFString(volume.data(), volume.size()), 2},
                                                  {TCFString("Folder"), 20},
                                                  {TCFString("odd"), 21},
                                                  {TCFString(file.data(), file.size()), 22}};
    const ParsedRecord record = Parse(CAlias(path, AliasParams()).Record());
    EXPECT_EQ(record.volumeName.size(), 27u);
    EXPECT_EQ(record.itemName.size(), 31u);
    EXPECT_EQ(Tag(record, 14)->data, Unicode(file));
    EXPECT_EQ(Tag(record, 15)->data, Unicode(volume));
    EXPECT_EQ(record.parentID, 21u);
    EXPECT_EQ(Tag(record, 0)->data, "odd");  // odd length: padded, the next entry at an even offset
    // 0x15 is 21, the innermost folder, and 0x14 is 20; the volume's 2 and the file's 22 are left
    // out. The explicit 8 keeps the string from ending at its first zero byte.
    EXPECT_EQ(Tag(record, 1)->data, std::string("\0\0\0\x15\0\0\0\x14", 8));  // n-2 down to 1
    for (const ParsedEntry& entry : record.entries)
        EXPECT_EQ(entry.offset % 2, 0u) << entry.tag;
}

TEST(Alias, TheVolumeAloneHasParentOneNoIDsAndAnEmptyPath)
{
    const ParsedRecord record = Parse(CAlias({{TCFString("Disc"), 2}}, AliasParams()).Record());
    EXPECT_EQ(record.parentID, 1u);
    // The entry is missing altogether here, unlike the empty one of a file directly on the volume.
    EXPECT_EQ(Tag(record, 1), nullptr);
    EXPECT_EQ(Tag(record, 18)->data, "");
    EXPECT_EQ(Tag(record, 0)->data, "Disc");
}

TEST(Alias, DatesOfZeroAndAllOnesPassUnchangedAndOthersGetTheirEntries)
{
    // Both values count as no date: they reach the header unconverted and add no entry 16 or 17.
    for (const uint32_t unset : {0u, 0xFFFFFFFFu}) {
        AliasParams params;
        params.volumeCreated.lowSeconds = unset;
        params.itemCreated.lowSeconds = unset;
        const ParsedRecord record =
            Parse(CAlias({{TCFString("V"), 2}, {TCFString("f"), 3}}, params).Record());
        EXPECT_EQ(record.volumeDate, unset);
        EXPECT_EQ(record.itemDate, unset);
        EXPECT_EQ(Tag(record, 16), nullptr);
        EXPECT_EQ(Tag(record, 17), nullptr);
    }
    AliasParams params;
    params.itemCreated = {0, 3700000000u, 0x8000};
    const ParsedRecord record = Parse(CAlias({{TCFString("V"), 2}, {TCFString("f"), 3}}, params).Record());
    // Ends the test on a missing entry, before the next line dereferences the pointer.
    ASSERT_NE(Tag(record, 17), nullptr);
    // The entry keeps the UTC value in full: 16 bits of high seconds, 32 of low seconds
    // (3700000000 is 0xDC898500) and 16 of fraction. The header has only 32 bits and holds local
    // time.
    EXPECT_EQ(Tag(record, 17)->data, std::string("\0\0\xDC\x89\x85\x00\x80\0", 8));
    EXPECT_EQ(record.itemDate, UTCToLocal(params.itemCreated));
}

TEST(Alias, AnEmptyPathOrOneTooLongForTheRecordIsRefused)
{
    const auto code = [](const std::vector<AliasPathComponent>& path) {
        try {
            CAlias alias(path, AliasParams());
            return kNoErr;
        } catch (const LException& failure) {
            return failure.GetErrorCode();
        }
    };
    EXPECT_EQ(code({}), kErrParam);
    std::vector<AliasPathComponent> deep = {{TCFString("V"), 2}};
    // With a separator each name adds 24 characters, so a single path entry would need about 4800
    // bytes.
    for (uint32_t i = 0; i < 200; ++i)
        deep.push_back({TCFString("a folder of some length"), 100 + i});
    EXPECT_EQ(code(deep), kErrFileTooLarge);
}

}  // namespace
