/*
 * Checks that PlistValue trees survive the way to XML and binary property lists and back, with
 * Python's plistlib as a second opinion. One sample tree exists twice, in C++ and as Python text,
 * and the two must be changed together. The parameterised tests take it through both directions
 * and a round trip in each format. The remaining tests feed the reader damaged, too deep or
 * out-of-range input, follow dates around the epoch and at the ends of their range, and check what
 * the writer refuses. The tests that use plistlib need python3 to run.
 */
#include "platform/Plist.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>

namespace {

using platform::PlistArray;
using platform::PlistData;
using platform::PlistDate;
using platform::PlistDictionary;
using platform::PlistFormat;
using platform::PlistValue;

// Seconds from 1970 to 2001, the epoch of property-list dates.
constexpr double kEpochOffset = 978307200;

// A tree with every kind of value and the corners of each: what our lists hold.
PlistValue Sample()
{
    // Each empty value must come back as an empty value of its own kind, not as a missing key.
    PlistDictionary nested;
    nested["empty array"] = PlistArray{};
    nested["empty dictionary"] = PlistDictionary{};
    nested["empty string"] = std::string();
    nested["empty data"] = PlistData{};
    PlistDictionary root;
    root["string"] = "Grüße, <&> \"quoted\"\nline";
    root["integer"] = int64_t(42);
    root["negative"] = int64_t(-7);
    // The cast has to come before the shift: shifting a 32-bit int by 40 is undefined. The result,
    // 1099511627776, needs more than 32 bits.
    root["large"] = int64_t(1) << 40;
    root["smallest"] = std::numeric_limits<int64_t>::min();
    root["largest"] = std::numeric_limits<int64_t>::max();
    // 0.1 has no exact binary form, and ExpectSample compares reals exactly, so the XML text must
    // carry enough digits to give the same double again.
    root["real"] = 0.1;
    root["negative real"] = -1234.5678e-9;
    root["true"] = true;
    root["false"] = false;
    root["date"] = PlistDate{694224000};  // 2023-01-01 00:00:00 UTC; XML keeps whole seconds
    // Holds a zero byte and bytes above 0x7F. Five bytes are no multiple of three, so the base64
    // text in XML also needs padding.
    root["data"] = PlistData{0x00, 0xFF, 0x10, 0x80, 'a'};
    root["array"] = PlistArray{int64_t(1), "two", 3.0, PlistArray{PlistValue(false)}};
    root["nested"] = nested;
    return root;
}

// The Python text of the same tree, as plistlib gives it back.
const char* kSamplePython = R"(import datetime
sample = {
    "string": "Grüße, <&> \"quoted\"\nline",
    "integer": 42, "negative": -7, "large": 1 << 40,
    "smallest": -(1 << 63), "largest": (1 << 63) - 1,
    "real": 0.1, "negative real": -1234.5678e-9,
    "true": True, "false": False,
    "date": datetime.datetime(2023, 1, 1),
    "data": b"\x00\xff\x10\x80a",
    "array": [1, "two", 3.0, [False]],
    "nested": {"empty array": [], "empty dictionary": {}, "empty string": "", "empty data": b""},
}
)";

// Compares a tree that was read with Sample, key by key. Dates may differ by a microsecond; other
// kinds must be equal. A failed ASSERT returns from this function only, and the calling test goes
// on.
void ExpectSample(const PlistValue& value)
{
    // Kept in a variable because the loop below walks a dictionary inside it; a temporary would be
    // gone before the first step.
    const PlistValue expected = Sample();
    ASSERT_TRUE(value.Dictionary());
    for (const auto& [key, member] : *expected.Dictionary()) {
        const PlistValue* found = value.Find(key);
        ASSERT_TRUE(found) << key;
        if (member.Date()) {
            ASSERT_TRUE(found->Date()) << key;
            EXPECT_NEAR(found->Date()->seconds, member.Date()->seconds, 1e-6) << key;
        } else {
            EXPECT_EQ(*found, member) << key;
        }
    }
    // Every expected key was found above, so an equal size rules out extra keys.
    EXPECT_EQ(value.Dictionary()->size(), expected.Dictionary()->size());
}

// The parameter is the format under test, so each test of this fixture runs once for XML and once
// for binary, with a temporary folder of its own. PythonFormat gives the name of plistlib's
// constant for the same format; it goes into one script as text and to the other as an argument.
class PlistFormats : public testing::TestWithParam<PlistFormat> {
protected:
    std::string PythonFormat() const { return GetParam() == PlistFormat::kXml ? "FMT_XML" : "FMT_BINARY"; }
    TempFolder fFolder;
};

TEST_P(PlistFormats, WeReadWhatPlistlibWrites)
{
    const auto file = fFolder / "python.plist";
    WriteText(fFolder / "write.py", std::string(kSamplePython) +
                                        "import plistlib, sys\n"
                                        "with open(sys.argv[1], 'wb') as out:\n"
                                        "    plistlib.dump(sample, out, fmt=plistlib." +
                                        PythonFormat() + ", sort_keys=True)\n");
    ShellOutput("python3 " + Quoted(fFolder / "write.py") + " " + Quoted(file));
    PlistValue value;
    // Starts as XML, so in the binary run the check below passes only if ReadPlist has set it.
    PlistFormat format = PlistFormat::kXml;
    ASSERT_EQ(platform::ReadPlist(ReadBytes(file), value, &format), kNoErr);
    EXPECT_EQ(format, GetParam());
    ExpectSample(value);
}

TEST_P(PlistFormats, PlistlibReadsWhatWeWrite)
{
    std::vector<uint8_t> bytes;
    ASSERT_EQ(platform::WritePlist(Sample(), GetParam(), bytes), kNoErr);
    const auto file = fFolder / "ours.plist";
    WriteBytes(file, bytes);
    // The script prints a line for each difference before "checked", so the comparison of its
    // output fails and shows the keys concerned. Types are compared too, because in Python True
    // equals 1 and 3 equals 3.0. A failed assert or load ends the script before "checked" is
    // printed.
    WriteText(fFolder / "check.py",
              std::string(kSamplePython) +
                  "import plistlib, sys\n"
                  "with open(sys.argv[1], 'rb') as source:\n"
                  "    data = source.read()\n"
                  "assert data.startswith(b'bplist00') == (sys.argv[2] == 'FMT_BINARY')\n"
                  "value = plistlib.loads(data)\n"
                  "for key in sample:\n"
                  "    if value[key] != sample[key] or type(value[key]) != type(sample[key]):\n"
                  "        print('differs:', key, repr(value[key]), repr(sample[key]))\n"
                  "if set(value) != set(sample): print('keys differ')\n"
                  "print('checked')\n");
    EXPECT_EQ(
        ShellOutput("python3 " + Quoted(fFolder / "check.py") + " " + Quoted(file) + " " + PythonFormat()),
        "checked\n");
}

TEST_P(PlistFormats, RoundTripKeepsEveryValue)
{
    std::vector<uint8_t> bytes;
    ASSERT_EQ(platform::WritePlist(Sample(), GetParam(), bytes), kNoErr);
    PlistValue value;
    // No format is passed in: ReadPlist has to recognise it from the bytes.
    ASSERT_EQ(platform::ReadPlist(bytes, value), kNoErr);
    ExpectSample(value);
}

// The last argument names the runs, which gives test names ending in /Xml and /Binary instead of
// /0 and /1.
INSTANTIATE_TEST_SUITE_P(Both, PlistFormats, testing::Values(PlistFormat::kXml, PlistFormat::kBinary),
                         [](const auto& info) { return info.param == PlistFormat::kXml ? "Xml" : "Binary"; });

TEST(Plist, DamagedInputGivesAClearCode)
{
    std::vector<uint8_t> xml, binary;
    ASSERT_EQ(platform::WritePlist(Sample(), PlistFormat::kXml, xml), kNoErr);
    ASSERT_EQ(platform::WritePlist(Sample(), PlistFormat::kBinary, binary), kNoErr);
    const auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // A binary list ends in a 32-byte trailer that leads to everything else. Cutting 10 bytes
    // leaves the last 32 bytes misaligned with it, and the bare header has no trailer at all.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"not a list", text("hello")},
        {"xml cut short", {xml.begin(), xml.begin() + xml.size() / 2}},
        {"binary cut short", {binary.begin(), binary.end() - 10}},
        {"binary header only", text("bplist00")},
        {"unclosed tag", text("<plist version=\"1.0\"><dict><key>a</key><string>b</dict></plist>")},
    };
    for (const auto& [name, bytes] : cases) {
        // Starts with content, so the second check proves that a failed read resets the value
        // instead of leaving the old one.
        PlistValue value = PlistArray{PlistValue(true)};
        EXPECT_EQ(platform::ReadPlist(bytes, value), kErrPropertyListDamaged) << name;
        EXPECT_EQ(value, PlistValue()) << name;
    }
}

// A binary list of `depth` arrays, each holding the next, around one integer.
std::vector<uint8_t> NestedBinary(uint32_t depth, bool cycle)
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.Bytes(std::vector<uint8_t>{'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < depth; ++i) {
        offsets.push_back(uint32_t(bytes.size()));
        // An array with one member: the marker, then the member's number as four bytes. Array i
        // refers to object i + 1, or with cycle to itself. For depth 20 the arrays start at 8, 13
        // and so on up to 103, and the integer, object 20, is at 108.
        out.U8(0xA1);
        out.U32(cycle ? i : i + 1);
    }
    offsets.push_back(uint32_t(bytes.size()));
    out.U8(0x10);
    out.U8(5);
    // Taken before the offsets are written, since the writer appends to the same bytes. For depth
    // 20 this is 110.
    const uint64_t table = bytes.size();
    for (const uint32_t offset : offsets)
        out.U32(offset);
    // The 32-byte trailer starts here: six zeros, the two sizes, then the number of objects, the
    // number of the top object and the place of the offset table. Both sizes must match the U32
    // calls above. Object 0, the outermost array, is the top.
    out.Zeros(6);
    out.U8(4);  // offset size
    out.U8(4);  // reference size
    out.U64(offsets.size());
    out.U64(0);
    out.U64(table);
    return bytes;
}

// Inputs that the library would crash on, or read as other values, are refused before it sees them.
TEST(Plist, InputTheLibraryCannotTakeIsRefused)
{
    const TempFolder folder;
    WriteText(folder / "make.py", R"(import datetime, plistlib, sys
cases = {'zero in a string': {'a': 'one\0two'}, 'zero in a key': {'a\0b': 1},
         'date after 2069': {'when': datetime.datetime(2100, 1, 1)},
         'date before 1933': {'when': datetime.datetime(1900, 1, 1)}}
for name, value in cases.items():
    for fmt, suffix in ((plistlib.FMT_XML, 'xml'), (plistlib.FMT_BINARY, 'bin')):
        try:
            open(sys.argv[1] + '/' + name + '.' + suffix, 'wb').write(plistlib.dumps(value, fmt=fmt))
        except ValueError:
            pass  # XML cannot hold a zero character
)");
    ShellOutput("python3 " + Quoted(folder / "make.py") + " " + Quoted(folder.Path()));
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        // The script lies in the same folder as its output and is no case itself.
        if (entry.path().extension() == ".py")
            continue;
        PlistValue value;
        EXPECT_EQ(platform::ReadPlist(ReadBytes(entry.path()), value), kErrPropertyListDamaged)
            << entry.path();
        ++cases;
    }
    // Four cases in binary and the two dates in XML make six lists that can be written. Without
    // this check, a script that wrote nothing would let the loop pass with no case tried.
    EXPECT_GE(cases, 6);

    // The arrays are never closed, so the text is damaged in any case. The depth is what matters:
    // a parser that calls itself for each level could run out of stack before it finds the missing
    // end.
    std::string deepXml = "<plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i)
        deepXml += "<array>";
    PlistValue value;
    EXPECT_EQ(platform::ReadPlist({reinterpret_cast<const uint8_t*>(deepXml.data()), deepXml.size()}, value),
              kErrPropertyListDamaged);
    EXPECT_EQ(platform::ReadPlist(NestedBinary(100000, false), value), kErrPropertyListDamaged);
    // One array that holds itself: following its reference would never end, although the input is
    // only a few bytes long.
    EXPECT_EQ(platform::ReadPlist(NestedBinary(1, true), value), kErrPropertyListDamaged);
    // Nesting as deep as our lists go is fine.
    ASSERT_EQ(platform::ReadPlist(NestedBinary(20, false), value), kNoErr);
    EXPECT_TRUE(value.Array());
}

// Binary dates are seconds from 2001 as a double: one before 2001 with a fraction must come back
// with that fraction on the right side of the second.
TEST(Plist, BinaryDatesBeforeTheEpochKeepTheirFraction)
{
    TempFolder folder;
    const auto file = folder / "dates.plist";
    WriteText(folder / "write.py",
              "import datetime, plistlib, sys\n"
              "d = datetime.datetime\n"
              "dates = [d(2000, 12, 31, 23, 59, 31, 178924), d(2000, 12, 31, 23, 59, 59, 500000),\n"
              "         d(1970, 1, 1, 0, 0, 0, 250000), d(2001, 1, 1, 0, 0, 0, 750000),\n"
              "         d(2000, 12, 31, 23, 59, 58)]\n"
              "with open(sys.argv[1], 'wb') as out:\n"
              "    plistlib.dump(dates, out, fmt=plistlib.FMT_BINARY)\n");
    ShellOutput("python3 " + Quoted(folder / "write.py") + " " + Quoted(file));
    PlistValue value;
    ASSERT_EQ(platform::ReadPlist(ReadBytes(file), value), kNoErr);
    // The first date is 28.821076 seconds before 2001, which is second -29 plus 0.178924. Taking
    // the fraction away instead of adding it would give -29.178924. The last date has no fraction
    // and must stay exactly on its second.
    const double expected[] = {-28.821076, -0.5, 0.25 - kEpochOffset, 0.75, -2};
    ASSERT_TRUE(value.Array());
    ASSERT_EQ(value.Array()->size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const PlistDate* date = (*value.Array())[i].Date();
        ASSERT_TRUE(date) << i;
        // Python's dates hold microseconds, so the tolerance is two of their steps.
        EXPECT_NEAR(date->seconds, expected[i], 2e-6) << i;
        // And what we read writes back as the same date.
        std::vector<uint8_t> bytes;
        PlistValue again;
        // The date is written alone, as the top value: a list need not have a dictionary or an
        // array around it.
        ASSERT_EQ(platform::WritePlist((*value.Array())[i], PlistFormat::kBinary, bytes), kNoErr);
        ASSERT_EQ(platform::ReadPlist(bytes, again), kNoErr);
        ASSERT_TRUE(again.Date()) << i;
        EXPECT_NEAR(again.Date()->seconds, expected[i], 2e-6) << i;
    }
}

// The library keeps dates as 32-bit seconds from 2001. The first and last seconds it can keep are read
// from either format, and what was read from one reads back from the other; a second beyond is refused.
TEST(Plist, DatesAtTheEdgesOfTheRangeReadTheSameInEitherFormat)
{
    TempFolder folder;
    WriteText(folder / "write.py",
              "import datetime, plistlib, sys\n"
              "d = datetime.datetime\n"
              "cases = {'first': d(1932, 12, 13, 20, 45, 52), 'last': d(2069, 1, 19, 3, 14, 6),\n"
              "         'before': d(1932, 12, 13, 20, 45, 51), 'after': d(2069, 1, 19, 3, 14, 7)}\n"
              "for name, when in cases.items():\n"
              "    for fmt, suffix in ((plistlib.FMT_XML, 'xml'), (plistlib.FMT_BINARY, 'bin')):\n"
              "        open(sys.argv[1] + '/' + name + '.' + suffix, 'wb').write(plistlib.dumps([when], "
              "fmt=fmt))\n");
    ShellOutput("python3 " + Quoted(folder / "write.py") + " " + Quoted(folder.Path()));
    const struct {
        const char* name;
        // The range is not even at its ends: -2147483648 is read, but at the top 2147483646 is the
        // last, and the "after" case, 2147483647, is refused. Zero can mark a refusal because no
        // case lies on the epoch itself.
        double seconds;  // from 2001, or 0 where the date is refused
    } cases[] = {{"first", -2147483648.0}, {"last", 2147483646.0}, {"before", 0}, {"after", 0}};
    for (const auto& c : cases) {
        for (const char* suffix : {".xml", ".bin"}) {
            SCOPED_TRACE(std::string(c.name) + suffix);
            PlistValue value;
            const int32_t read =
                platform::ReadPlist(ReadBytes(folder / (std::string(c.name) + suffix)), value);
            if (c.seconds == 0) {
                EXPECT_EQ(read, kErrPropertyListDamaged);
                continue;
            }
            ASSERT_EQ(read, kNoErr);
            ASSERT_TRUE(value.Array() && value.Array()->size() == 1 && (*value.Array())[0].Date());
            // Compared exactly, since a double holds whole seconds of this size without rounding.
            EXPECT_EQ((*value.Array())[0].Date()->seconds, c.seconds);
            // Both formats are written from each source, so every accepted date crosses to the
            // other format and also returns through its own.
            for (const PlistFormat format : {PlistFormat::kXml, PlistFormat::kBinary}) {
                std::vector<uint8_t> bytes;
                PlistValue again;
                ASSERT_EQ(platform::WritePlist(value, format, bytes), kNoErr);
                ASSERT_EQ(platform::ReadPlist(bytes, again), kNoErr);
                EXPECT_TRUE(again == value);
            }
        }
    }
}

TEST(Plist, RefusesWhatTheFormatsCannotHold)
{
    std::vector<uint8_t> bytes;
    // The length is needed: without it the string would end at the zero and be "cut", which XML
    // can hold.
    EXPECT_EQ(platform::WritePlist(PlistValue(std::string("cut\0here", 8)), PlistFormat::kXml, bytes),
              kErrParam);
    // 1e12 seconds lies far beyond the 32-bit range of dates.
    EXPECT_EQ(platform::WritePlist(PlistValue(PlistDate{1e12}), PlistFormat::kBinary, bytes), kErrParam);
    // Neither refused write may leave part of a list behind.
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
