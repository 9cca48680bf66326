/*
 * Checks the stored form of the preferences record, 174 bytes long, against an independent reader
 * and writer. One record, Distinctive, runs through most of it: encoded and then unpacked by a
 * Python script, packed by a script and then decoded, and flipped in place between file and host
 * order. The offsets, the expected text and the packed values are written out by hand, so a
 * changed field has to change in the record, the layout, the text and the script together.
 */
#include "core/prefs/PrefRecord.h"
#include "platform/Errors.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <string>

namespace {

// Python's struct module reads and writes the record as the stored format lays it out: big-endian
// fields, little-endian rectangles.
constexpr char kLayout[] =
    "layout = [('>h', 0), ('>h', 2), ('>i', 4), ('>h', 8), ('>h', 10), ('>i', 12), ('>I', 16), ('>h', 20),"
    " ('>h', 22), ('>h', 24), ('>h', 26), ('>i', 28), ('4s', 32), ('>h', 36), ('>H', 38), ('>H', 40),"
    " ('>H', 42), ('<4h', 58), ('>H', 136), ('B', 139), ('B', 140), ('B', 141), ('B', 144), ('<4h', 146),"
    " ('B', 158), ('B', 159), ('B', 160), ('B', 161), ('<4h', 162), ('>i', 170)]\n";

// Uneven bytes make a mistake visible: markerSettings holds 0x0102, read as 258, but with its
// bytes swapped it would be 0x0201, or 513. Negative values test the signs.
tVeskoPrefsRecord Distinctive()
{
    tVeskoPrefsRecord record;
    record.version = 4;
    record.markerSettings = 0x0102;
    record.defaultPause = -150000;
    record.startupAction = 0x0304;
    record.fadeSetting = -2;
    record.framesPerSecond = 0x05060708;
    // The top bit is set, so a signed read would come out negative instead of 2712847316.
    record.reserved16 = 0xA1B2C3D4;
    record.previewEndSeconds = 7;
    record.previewStartSeconds = 9;
    record.diskCacheVolume = -3;
    record.diskCacheLocation = 3;
    record.ramCacheSetting = -2;
    record.defaultWriter = {1, 2, 3, 4};
    record.discType = 13;
    record.reserved38 = 0xBEEF;
    record.leftVolume = 300;
    record.rightVolume = 0x1234;
    // 0x0405 is 1029 and shows whether the rectangle really is little-endian, since the other
    // order gives 0x0504, or 1284.
    record.reservedRect58 = {1, -2, 3, 0x0405};
    record.reserved136 = 0x0607;
    record.preferDAO = 0;
    record.bufferUnderrunProtection = 2;
    record.disableQuilvarCompression = 3;
    record.defaultFileSystemType = 4;
    record.reservedRect146 = {-1, 0x7FFF, -32768, 5};
    record.ditherAudio = 5;
    record.showTattoMenuItem = 6;
    record.writeCDText = 7;
    record.hideAdvancedMasteringOptions = 8;
    record.xfadeRect = {100, 200, 300, 0x0190};
    record.quickFadeTime = 441000;
    return record;
}

// The values of Distinctive as Python prints them, in the order of kLayout; 0x05060708, for one,
// appears as 84281096.
constexpr char kDistinctiveFields[] =
    "4 258 -150000 772 -2 84281096 2712847316 7 9 -3 3 -2 b'\\x01\\x02\\x03\\x04' 13 48879 300 4660 "
    "(1, -2, 3, 1029) 1543 0 2 3 4 (-1, 32767, -32768, 5) 5 6 7 8 (100, 200, 300, 400) 441000";

}  // namespace

TEST(PrefRecord, StoredLayoutIsWhatPythonReads)
{
    const TempFolder folder;
    const auto bytes = EncodePrefRecord(Distinctive(), PrefLayout::kFile);
    ASSERT_EQ(bytes.size(), kLegacyPrefsSize);
    WriteBytes(folder / "record", bytes);
    // kLayout ends in a line break, so the next statement starts on a line of its own. A rectangle
    // unpacks to four values and is printed as a tuple, a field with one value bare.
    const std::string script = std::string("import struct, sys\n") + kLayout +
                               "data = open(sys.argv[1], 'rb').read()\n"
                               "assert len(data) == 174\n"
                               "values = [struct.unpack_from(f, data, o) for f, o in layout]\n"
                               "print(' '.join(str(v[0]) if len(v) == 1 else str(v) for v in values))\n";
    EXPECT_EQ(ShellOutput("python3 -c " + Quoted(script) + " " + Quoted((folder / "record").string())),
              std::string(kDistinctiveFields) + "\n");
}

TEST(PrefRecord, ReadsWhatPythonWrites)
{
    const TempFolder folder;
    // The bytearray starts as zeros, so the bytes that the layout does not name, such as 44 to 57,
    // reach the decoder as zero.
    const std::string script =
        std::string("import struct, sys\n") + kLayout +
        "values = [4, 258, -150000, 772, -2, 84281096, 2712847316, 7, 9, -3, 3, -2,"
        " b'\\x01\\x02\\x03\\x04', 13, 48879, 300, 4660, (1, -2, 3, 1029), 1543, 0, 2, 3,"
        " 4, (-1, 32767, -32768, 5), 5, 6, 7, 8, (100, 200, 300, 400), 441000]\n"
        "data = bytearray(174)\n"
        "for (f, o), v in zip(layout, values):\n"
        "    struct.pack_into(f, data, o, *(v if isinstance(v, tuple) else (v,)))\n"
        "open(sys.argv[1], 'wb').write(data)\n";
    ShellOutput("python3 -c " + Quoted(script) + " " + Quoted((folder / "record").string()));
    EXPECT_EQ(DecodePrefRecord(ReadBytes(folder / "record"), PrefLayout::kFile), Distinctive());
}

TEST(PrefRecord, FlipperTurnsTheRecordBetweenFileAndHostOrder)
{
    const tVeskoPrefsRecord record = Distinctive();
    // The flip works on this buffer in place, so the second flip starts from the result of the
    // first.
    std::vector<uint8_t> bytes = EncodePrefRecord(record, PrefLayout::kFile);
    ASSERT_EQ(Flip_PREF(kLegacyPrefsID, bytes, platform::FlipDirection::kToHost), kNoErr);
    EXPECT_EQ(bytes, EncodePrefRecord(record, PrefLayout::kHost));
    EXPECT_EQ(DecodePrefRecord(bytes, PrefLayout::kHost), record);
    ASSERT_EQ(Flip_PREF(kLegacyPrefsID, bytes, platform::FlipDirection::kToFile), kNoErr);
    EXPECT_EQ(bytes, EncodePrefRecord(record, PrefLayout::kFile));

    // A short record keeps its length; the other ids are left alone or refused.
    std::vector<uint8_t> shortRecord(bytes.begin(), bytes.begin() + 5);
    // Five bytes end inside defaultPause, which takes offsets 4 to 7.
    EXPECT_EQ(Flip_PREF(kLegacyPrefsID, shortRecord, platform::FlipDirection::kToHost), kNoErr);
    EXPECT_EQ(shortRecord.size(), 5u);
    std::vector<uint8_t> driver(kCDDriverIdentificationSize, 0x5A);
    EXPECT_EQ(Flip_PREF(kDefaultWriterDriverID, driver, platform::FlipDirection::kToHost), kNoErr);
    EXPECT_EQ(driver, std::vector<uint8_t>(kCDDriverIdentificationSize, 0x5A));
    EXPECT_EQ(Flip_PREF(131, driver, platform::FlipDirection::kToHost), kErrParam);
}

TEST(PrefRecord, ShortRecordsReadAsIfPaddedWithZeros)
{
    const auto bytes = EncodePrefRecord(tVeskoPrefsRecord(), PrefLayout::kFile);
    // Ten bytes hold offsets 0 to 9, up to the end of startupAction; fadeSetting is the first
    // field cut off.
    const tVeskoPrefsRecord cut = DecodePrefRecord(std::span(bytes).first(10), PrefLayout::kFile);
    EXPECT_EQ(cut.version, kLegacyPrefsVersion);
    EXPECT_EQ(cut.fadeSetting, 0);  // bytes 10 and 11 are missing
    EXPECT_EQ(cut.quickFadeTime, 0);
}
