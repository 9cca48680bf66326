/*
 * Checks ResourceMap against the bytes of a resource fork in both directions, and the converters
 * that run when a resource is stored or loaded. A small Python tool reads and makes forks on its
 * own, so a mistake shared by Encode and Parse cannot hide behind a round trip. Sample is the
 * common map: one test compares its dump, one reads it back and changes it, and one damages its
 * encoded bytes at computed places. A change to Sample therefore means new expected text and
 * offsets in those tests.
 */
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Resources.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

namespace {

using platform::MakeResType;
using platform::ResourceMap;

constexpr platform::ResType kStrings = MakeResType("STR#");
constexpr platform::ResType kPrefs = MakeResType("PREF");

// Copies the characters without a terminating zero, so the expected lengths are those of the
// visible text.
std::vector<uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Two types, put in turn, with the corners of a resource: no name and an empty name, a negative
// id, empty data, and data whose length does not fit in one byte. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value.
ResourceMap Sample()
{
    ResourceMap map;
    map.fileAttributes = 0x0020;
    EXPECT_EQ(map.Put(kStrings, 128, Bytes("first list")), kNoErr);
    EXPECT_EQ(map.Put(kPrefs, 129, Bytes("settings"), std::string("Main settings")), kNoErr);
    EXPECT_EQ(map.Put(kStrings, -4000, Bytes("")), kNoErr);
    EXPECT_EQ(map.Put(kStrings, 130, std::vector<uint8_t>(300, 0x5A), std::string("")), kNoErr);
    EXPECT_EQ(map.SetAttributes(kPrefs, 129, platform::kResPurgeable), kNoErr);
    return map;
}

// A reader of the resource-fork layout of its own, in Python, lists what a fork holds; and makes one.
const char* kForkTool = R"(import struct, sys
def dump(data):
    data_offset, map_offset, data_length, map_length = struct.unpack('>IIII', data[:16])
    m = data[map_offset:map_offset + map_length]
    attributes, type_list, name_list = struct.unpack('>HHH', m[22:28])
    types = (struct.unpack('>H', m[type_list:type_list + 2])[0] + 1) & 0xFFFF
    print('file attributes %04x' % attributes)
    for t in range(types):
        kind, count, refs = struct.unpack('>4sHH', m[type_list + 2 + 8 * t:type_list + 10 + 8 * t])
        for r in range((count + 1) & 0xFFFF):
            at = type_list + refs + 12 * r
            rid, name_at, attr, d_hi, d_lo = struct.unpack('>hHBBH', m[at:at + 8])
            offset = data_offset + ((d_hi << 16) | d_lo)
            length = struct.unpack('>I', data[offset:offset + 4])[0]
            name = '-' if name_at == 0xFFFF else repr(m[name_list + name_at + 1:name_list + name_at + 1 + m[name_list + name_at]].decode())
            print(kind.decode(), rid, '%02x' % attr, name, data[offset + 4:offset + 4 + length].hex())
def make(path):
    # One type, two resources; data at 256 as usual, the names first in their list.
    items = [(b'TEXT', 1000, 0x20, b'Hello', b'hello world'), (b'TEXT', 1001, 0, None, b'\x00\x01')]
    data = b''; refs = b''; names = b''
    for kind, rid, attr, name, body in items:
        name_at = 0xFFFF
        if name is not None:
            name_at = len(names); names += bytes([len(name)]) + name
        refs += struct.pack('>hHBBHI', rid, name_at, attr, len(data) >> 16, len(data) & 0xFFFF, 0)
        data += struct.pack('>I', len(body)) + body
    type_list = struct.pack('>H4sHH', 0, b'TEXT', len(items) - 1, 10)
    map_length = 28 + len(type_list) + len(refs) + len(names)
    header = struct.pack('>IIII', 256, 256 + len(data), len(data), map_length)
    m = header + struct.pack('>IHHHH', 0, 0, 0x0080, 28, 28 + len(type_list) + len(refs)) + type_list + refs + names
    open(path, 'wb').write(header + bytes(240) + data + m)
if sys.argv[1] == 'dump':
    dump(open(sys.argv[2], 'rb').read())
else:
    make(sys.argv[2])
)";

// Each test gets its own folder with a fresh copy of the tool. Tool runs it with "dump", which
// prints what a fork holds, or with any other word, such as "make", which writes a fork to the
// given path.
class ResourceFork : public testing::Test {
protected:
    void SetUp() override { WriteText(fFolder / "fork.py", kForkTool); }
    std::string Tool(const std::string& action, const std::string& file)
    {
        return ShellOutput("python3 " + Quoted(fFolder / "fork.py") + " " + action + " " + Quoted(file));
    }
    TempFolder fFolder;
};

TEST_F(ResourceFork, WrittenForksFollowTheLayout)
{
    std::vector<uint8_t> bytes;
    ASSERT_EQ(Sample().Encode(bytes), kNoErr);
    WriteBytes(fFolder / "ours", bytes);
    // Types in the order they were first put, ids in their order; the changed mark is not stored.
    std::string fives;
    for (int i = 0; i < 300; ++i)
        fives += "5a";
    // Each line shows type, id, attributes, name and data in hex. A dash means that the reference
    // holds 0xFFFF, so there is no name, while '' is a name of length zero. PREF was put second
    // but comes last, because references are grouped by type.
    EXPECT_EQ(Tool("dump", fFolder / "ours"), "file attributes 0020\n"
                                              "STR# 128 00 - 6669727374206c697374\n"
                                              "STR# -4000 00 - \n"
                                              "STR# 130 00 '' " +
                                                  fives +
                                                  "\n"
                                                  "PREF 129 20 'Main settings' 73657474696e6773\n");
}

TEST_F(ResourceFork, ReadsForksMadeElsewhere)
{
    Tool("make", fFolder / "theirs");
    ResourceMap map;
    ASSERT_EQ(ResourceMap::Parse(ReadBytes(fFolder / "theirs"), map), kNoErr);
    const platform::ResType text = MakeResType("TEXT");
    EXPECT_EQ(map.fileAttributes, 0x0080);
    EXPECT_EQ(map.Types(), std::vector<platform::ResType>{text});
    EXPECT_EQ(map.Ids(text), (std::vector<int16_t>{1000, 1001}));
    const platform::Resource* named = map.GetNamed(text, "Hello");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->id, 1000);
    EXPECT_EQ(named->attributes, platform::kResPurgeable);
    EXPECT_EQ(named->data, Bytes("hello world"));
    // Indexes count from 1: with two resources, 1 and 2 are valid, and 0 and 3 give null.
    ASSERT_TRUE(map.GetIndexed(text, 2));
    EXPECT_EQ(map.GetIndexed(text, 2)->data, (std::vector<uint8_t>{0, 1}));
    // The tool stores 0xFFFF as the place of this name, which must be read as no name and not as
    // an empty one.
    EXPECT_EQ(map.GetIndexed(text, 2)->name, std::nullopt);
    EXPECT_EQ(map.GetIndexed(text, 3), nullptr);
    EXPECT_EQ(map.GetIndexed(text, 0), nullptr);
    EXPECT_EQ(map.Count(text), 2);
    EXPECT_EQ(map.Count(kPrefs), 0);
}

TEST_F(ResourceFork, RoundTripAndChanges)
{
    ResourceMap map = Sample();
    std::vector<uint8_t> bytes;
    ASSERT_EQ(map.Encode(bytes), kNoErr);
    ResourceMap back;
    ASSERT_EQ(ResourceMap::Parse(bytes, back), kNoErr);
    EXPECT_EQ(back.Count(kStrings), 3);
    EXPECT_EQ(back.Get(kStrings, 130)->data, std::vector<uint8_t>(300, 0x5A));
    EXPECT_EQ(back.Get(kStrings, 130)->name, std::string(""));
    EXPECT_EQ(back.Get(kPrefs, 129)->name, std::string("Main settings"));

    // Replacing keeps the place, the name and the attributes; a new id goes last in its type.
    ASSERT_EQ(back.Put(kStrings, 128, Bytes("replaced")), kNoErr);
    ASSERT_EQ(back.Put(kStrings, 1, Bytes("new")), kNoErr);
    EXPECT_EQ(back.Ids(kStrings), (std::vector<int16_t>{128, -4000, 130, 1}));
    EXPECT_EQ(back.Get(kStrings, 128)->data, Bytes("replaced"));
    // A name's length is stored in one byte, so 255 characters are the limit. The refused Put must
    // not leave a resource without its name, as the next check shows.
    EXPECT_EQ(back.Put(kStrings, 2, Bytes("x"), std::string(256, 'n')), kErrParam);
    EXPECT_EQ(back.Get(kStrings, 2), nullptr);
    ASSERT_EQ(back.Remove(kPrefs, 129), kNoErr);
    EXPECT_EQ(back.Remove(kPrefs, 129), kErrResourceNotFound);
    // With its only resource removed, the type itself goes from the list too.
    EXPECT_EQ(back.Types(), std::vector<platform::ResType>{kStrings});
    ASSERT_EQ(back.Encode(bytes), kNoErr);
    ResourceMap again;
    ASSERT_EQ(ResourceMap::Parse(bytes, again), kNoErr);
    EXPECT_EQ(again.Ids(kStrings), (std::vector<int16_t>{128, -4000, 130, 1}));
    EXPECT_EQ(again.Get(kStrings, 1)->data, Bytes("new"));

    // No bytes at all is an empty fork; an empty map writes and reads again.
    ASSERT_EQ(ResourceMap::Parse({}, again), kNoErr);
    EXPECT_TRUE(again.IsEmpty());
    // The layout stores the number of types less one, so a map without types has 0xFFFF there,
    // which must be read as none.
    ASSERT_EQ(ResourceMap().Encode(bytes), kNoErr);
    ASSERT_EQ(ResourceMap::Parse(bytes, again), kNoErr);
    EXPECT_TRUE(again.IsEmpty());
}

TEST_F(ResourceFork, DamagedForksAreRefused)
{
    std::vector<uint8_t> good;
    ASSERT_EQ(Sample().Encode(good), kNoErr);
    platform::BigEndianReader header(good);
    // The header is four 32-bit numbers: data offset, map offset, data length and map length.
    // Skipping the first leads to the map offset.
    header.Skip(4);
    const size_t map = header.U32();
    const size_t typeList = map + 28;
    // The type list is a 16-bit count followed by eight bytes for each type: four for the type,
    // two for its number of references less one, two for where they start.
    const size_t firstReferences = typeList + 2 + 2 * 8;  // two types
    const size_t secondReference = firstReferences + 12;
    // The three STR# references come first, twelve bytes each, so the fourth is PREF 129. It is
    // used for the name case because it has a name.
    const size_t preferenceReference = firstReferences + 3 * 12;
    // Works on a copy of the good fork, so each case has one damaged place. The value must fit
    // within the bytes from offset on; nothing here extends them.
    const auto patched = [&](size_t offset, std::vector<uint8_t> value) {
        std::vector<uint8_t> bytes = good;
        std::copy(value.begin(), value.end(), bytes.begin() + offset);
        return bytes;
    };
    // Within a reference the id is at 0, the name's place at 2, the attributes at 4 and the
    // three-byte data offset at 5. The data starts at 256 with the length of the first resource.
    // Setting the second offset to 0 makes it share that data, and setting the second id to 128
    // repeats the first one.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"shorter than a header", {good.begin(), good.begin() + 10}},
        {"cut short", {good.begin(), good.end() - 1}},
        {"data past the end", patched(8, {0x7F, 0, 0, 0})},
        {"map past the end", patched(4, {0x7F, 0, 0, 0})},
        {"map too short", patched(12, {0, 0, 0, 10})},
        {"type list outside the map", patched(map + 24, {0xFF, 0xF0})},
        {"more types than the list holds", patched(typeList, {0x00, 0xFF})},
        {"references outside the map", patched(typeList + 2 + 6, {0xFF, 0xF0})},
        {"more references than the map holds", patched(typeList + 2 + 4, {0x0F, 0xFF})},
        {"name outside the map", patched(preferenceReference + 2, {0xFF, 0xF0})},
        {"data offset outside the data", patched(firstReferences + 5, {0xFF, 0xFF, 0xF0})},
        {"data length past the data", patched(256, {0x7F, 0xFF, 0xFF, 0xFF})},
        {"two resources share data", patched(secondReference + 5, {0, 0, 0})},
        {"one id twice", patched(secondReference, {0, 128})},
        {"one type twice", patched(typeList + 2 + 8, {'S', 'T', 'R', '#'})},
    };
    for (const auto& [name, bytes] : cases) {
        // Starts filled, so the last check proves that a refused fork empties the map and leaves
        // nothing of the old content.
        ResourceMap map = Sample();
        EXPECT_EQ(ResourceMap::Parse(bytes, map), kErrResourceMapDamaged) << name;
        EXPECT_TRUE(map.IsEmpty()) << name;
    }
}

TEST(Flippers, ConvertOnLoadAndStore)
{
    constexpr platform::ResType kType = MakeResType("tEsT");
    EXPECT_FALSE(platform::HasFlipper(kType));
    platform::RegisterFlipper(kType,
                              [](int16_t id, std::span<uint8_t> bytes, platform::FlipDirection direction) {
                                  // One id is made to fail, so that the refusal can be tested
                                  // below with the same converter.
                                  if (id == 999)
                                      return kErrParam;
                                  // A record of a count and that many 16-bit values: the count is read in
                                  // host order.
                                  const auto count = [&] { return size_t(bytes[0]) | size_t(bytes[1]) << 8; };
                                  // The count can be read only while it is in host order: before
                                  // the swap on the way to the file, after it on the way back. For
                                  // the file bytes 0, 2 a read before the swap would give 512
                                  // instead of 2, and the loop would run far past the six bytes.
                                  size_t values = direction == platform::FlipDirection::kToFile ? count() : 0;
                                  platform::SwapField<uint16_t>(bytes, 0);
                                  if (direction == platform::FlipDirection::kToHost)
                                      values = count();
                                  // The values follow the count, so with a count of 2 the swaps
                                  // are at offsets 2 and 4.
                                  for (size_t i = 0; i < values; ++i)
                                      platform::SwapField<uint16_t>(bytes, 2 + 2 * i);
                                  return kNoErr;
                              });
    EXPECT_TRUE(platform::HasFlipper(kType));

    ResourceMap map;
    const std::vector<uint8_t> host = {2, 0, 0x34, 0x12, 0x78, 0x56};  // little-endian: 2, 0x1234, 0x5678
    ASSERT_EQ(map.Store(kType, 128, host), kNoErr);
    // The map holds the file's byte order, so Encode needs no conversion for this type.
    EXPECT_EQ(map.Get(kType, 128)->data, (std::vector<uint8_t>{0, 2, 0x12, 0x34, 0x56, 0x78}));
    std::vector<uint8_t> loaded;
    ASSERT_EQ(map.Load(kType, 128, loaded), kNoErr);
    EXPECT_EQ(loaded, host);
    // Load converts a copy: the stored bytes are as before, and a second Load would give the same
    // result.
    EXPECT_EQ(map.Get(kType, 128)->data, (std::vector<uint8_t>{0, 2, 0x12, 0x34, 0x56, 0x78}));

    // A converter's refusal stores nothing; a type without one is kept as it is.
    EXPECT_EQ(map.Store(kType, 999, host), kErrParam);
    EXPECT_EQ(map.Get(kType, 999), nullptr);
    ASSERT_EQ(map.Store(kStrings, 1, host), kNoErr);
    EXPECT_EQ(map.Get(kStrings, 1)->data, host);
    // The vector still holds the earlier result here, so the next check proves that a failed Load
    // clears it.
    EXPECT_EQ(map.Load(kType, 5, loaded), kErrResourceNotFound);
    EXPECT_TRUE(loaded.empty());
}

}  // namespace
