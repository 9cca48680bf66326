/*
 * Checks the two stored forms of an item's settings: the 244-byte big-endian record, and the
 * "Task" resource, which holds the same fields in the machine's own order. Unusual supplies one
 * set of values and PythonPacked builds the same bytes independently, so a change to a value, its
 * order or its size has to be made in both. The remaining tests carry the record through a file
 * into a second item, damage it one value at a time, and write the resource twice.
 */
#include "MemorySource.h"

#include "audio/items/CSoundItem.h"
#include "audio/items/Qel6SoundItemParams.h"
#include "core/types/CResFile.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kSecond = KDuration::kTicksPerSecond;
const CSoundTraits kCD(CSampleType::k16Bit, 2, 44100);

// Settings with something of their own in every field.
Qel6SoundItemParams Unusual()
{
    Qel6SoundItemParams p;
    p.trimStart = KDuration{0.5 * kSecond};
    p.trimEnd = KDuration{0.25 * kSecond};
    p.overlap = KDuration{2 * kSecond};
    p.boundary = KDuration{0.75 * kSecond};
    // The gains run 1, 1/2, 1/3 and so on, no two alike, so channels stored in the wrong order
    // would show.
    for (int c = 0; c < KGainArray::kChannels; ++c)
        p.gains[c] = 1.0 / (c + 1);
    p.fades.fadeInStart = KDuration{0};
    p.fades.fadeInEnd = KDuration{1.5 * kSecond};
    p.fades.fadeOutStart = KDuration{-2 * kSecond};
    p.fades.fadeOutEnd = KDuration{-0.5 * kSecond};
    p.fades.fadeInCurve = 2.5;
    p.fades.fadeOutCurve = -1.25;
    // The flags read 1, 0, 0, 1 in stored order, so exchanging a marker flag with the circular
    // flag beside it changes the bytes.
    p.fades.fadeInMarker = 1;
    p.fades.fadeInCircular = 0;
    p.fades.fadeOutMarker = 0;
    p.fades.fadeOutCircular = 1;
    return p;
}

// The same values packed by Python, in the byte order given ('>' or '<').
std::vector<uint8_t> PythonPacked(const std::string& order)
{
    const std::filesystem::path folder = SoxFiles::Shared().Folder();
    const std::string script = "import struct, sys\n"
                               "s = 28224000.0\n"
                               "o = sys.argv[1]\n"
                               "data = struct.pack(o + '4d', 0.5 * s, 0.25 * s, 2 * s, 0.75 * s)\n"
                               "data += struct.pack(o + '16d', *[1.0 / (c + 1) for c in range(16)])\n"
                               "data += struct.pack(o + '6d', 0.0, 1.5 * s, -2 * s, -0.5 * s, 2.5, -1.25)\n"
                               "data += struct.pack(o + '4B32x', 1, 0, 0, 1)\n"
                               "open(sys.argv[2], 'wb').write(data)\n";
    WriteBytes(folder / "pack.py", std::span(reinterpret_cast<const uint8_t*>(script.data()), script.size()));
    const std::filesystem::path out = folder / ("packed" + std::string(order == ">" ? "BE" : "LE"));
    ShellOutput("python3 " + Quoted((folder / "pack.py").string()) + " " + Quoted(order) + " " +
                Quoted(out.string()));
    return ReadBytes(out);
}

TEST(SoundItemRecords, TheStoredRecordIsPythonsBigEndianPack)
{
    const Qel6SoundItemParams p = Unusual();
    const std::array<uint8_t, 244> stored = p.Store();
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), PythonPacked(">"));
    EXPECT_TRUE(Qel6SoundItemParams::Load(stored) == p);
    // The default fade record: -1 s first, curves of 1.0.
    const std::array<uint8_t, 244> plain = Qel6SoundItemParams().Store();
    // The fades start at byte 160, after 32 bytes of times and 128 of gains. Four fade times of 8
    // bytes follow, which puts the fade-in curve at 192.
    EXPECT_THAT(std::vector<uint8_t>(plain.begin() + 160, plain.begin() + 168),
                testing::ElementsAre(0xC1, 0x7A, 0xEA, 0xA0, 0, 0, 0, 0));
    EXPECT_THAT(std::vector<uint8_t>(plain.begin() + 192, plain.begin() + 200),
                testing::ElementsAre(0x3F, 0xF0, 0, 0, 0, 0, 0, 0));
}

TEST(SoundItemRecords, AnItemReadsBackItsStoredSettings)
{
    TRackPtr<MemorySource> source = SoxSource(kCD, "synth 6.1 pinknoise sine 300 gain -10", "stored");
    TRackPtr<CSoundItem> item(new CSoundItem(TRackPtr<CSoundItemSource>(source), kCD));
    const Qel6SoundItemParams settings = Unusual();
    item->SetSoundItemParams(&settings);
    Qel6SoundItemParams written;
    // The bytes written to the file come from what the item reports, not from the settings given
    // to it, so a field the item loses is lost in the file too.
    item->GetSoundItemParams(&written);
    const std::filesystem::path file = SoxFiles::Shared().Folder() / "item.record";
    const std::array<uint8_t, 244> bytes = written.Store();
    WriteBytes(file, bytes);

    // As the project opens again: a new item over the same source.
    TRackPtr<CSoundItem> reopened(new CSoundItem(TRackPtr<CSoundItemSource>(source), kCD));
    // Apart from the shared source, these bytes are all that the second item gets from the first.
    const Qel6SoundItemParams read = Qel6SoundItemParams::Load(ReadBytes(file));
    reopened->SetSoundItemParams(&read);
    Qel6SoundItemParams again;
    reopened->GetSoundItemParams(&again);
    EXPECT_TRUE(again == Unusual());
    EXPECT_TRUE(reopened->PrepareJointInfo() == item->PrepareJointInfo());
    EXPECT_EQ(reopened->ItemDuration().ticks, item->ItemDuration().ticks);
}

TEST(SoundItemRecords, ADamagedRecordIsRefused)
{
    const std::array<uint8_t, 244> good = Unusual().Store();
    // Returns a copy of the good record with one double replaced, so each case has a single wrong
    // value. The shift runs from 56 down to 0, which puts the highest byte first, as the record
    // stores it.
    const auto withDouble = [&](size_t at, double value) {
        std::vector<uint8_t> bytes(good.begin(), good.end());
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        for (int i = 0; i < 8; ++i)
            bytes[at + size_t(i)] = uint8_t(bits >> (56 - 8 * i));
        return bytes;
    };
    // Offsets follow the stored layout: 16 is the overlap, 32 + 8 * 5 = 72 the sixth gain, 160 +
    // 24 = 184 the end of the fade-out and 200 its curve. A record of 243 bytes fails for its
    // length, not for a value. 1e300 is finite and still refused, so Load has to check the range
    // as well as for NaN and infinity.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t error;
    } cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.end() - 1), kErrEndOfFile},
        {"empty", {}, kErrEndOfFile},
        {"trim not a number", withDouble(0, std::numeric_limits<double>::quiet_NaN()), kErrParam},
        {"endless overlap", withDouble(16, std::numeric_limits<double>::infinity()), kErrParam},
        {"gain not a number", withDouble(32 + 8 * 5, std::numeric_limits<double>::quiet_NaN()), kErrParam},
        {"fade beyond any sound", withDouble(160 + 24, 1e300), kErrParam},
        {"curve endless", withDouble(160 + 40, -std::numeric_limits<double>::infinity()), kErrParam},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { Qel6SoundItemParams::Load(c.bytes); }), c.error) << c.what;
    // A longer block (the record inside a larger one) reads its first 244 bytes.
    std::vector<uint8_t> longer(good.begin(), good.end());
    // The filler is not zero, so bytes past the record would be noticed if they found their way
    // into a field.
    longer.resize(300, 0xEE);
    EXPECT_TRUE(Qel6SoundItemParams::Load(longer) == Unusual());
}

TEST(SoundItemRecords, TheTaskResourceHoldsTheSettingsInTheMachinesOrder)
{
    TRackPtr<MemorySource> source = SoxSource(kCD, "synth 4 sine 500 gain -10", "task");
    // Longer than the 31 bytes the resource has for a name, so that the cut is tested too.
    source->fName = TCFString("A name of forty characters, far too long", kCFStringEncodingUTF8);
    TRackPtr<CSoundItem> item(new CSoundItem(TRackPtr<CSoundItemSource>(source), kCD));
    const Qel6SoundItemParams settings = Unusual();
    item->SetSoundItemParams(&settings);

    TempFolder folder;
    CResFile file;
    file.Specify(TFSSpec::FromPOSIXPath((folder / "project").string()));
    file.CreateNew(platform::FourCharCode("Qlvr"), platform::FourCharCode("proj"));
    file.Open(kFileReadWritePermission);
    item->WriteParamsToResFile(128);
    // Bytes the record does not set are kept when it is written again.
    std::vector<uint8_t> first = UResFiles::Get1Resource(platform::FourCharCode("Task"), 128).value();
    // Two bytes outside the settings are altered between the writes. The second write must set
    // byte 0 back to zero and leave byte 5 alone, as the checks below show.
    first[5] = 0x5A;
    first[0] = 0x77;
    UResFiles::Store(platform::FourCharCode("Task"), 128, first);
    item->WriteParamsToResFile(128);
    file.Close();

    CResFile again;
    again.Specify(TFSSpec::FromPOSIXPath((folder / "project").string()));
    again.Open(kFileReadPermission);
    // The second write replaced the resource with the same ID and did not add another.
    EXPECT_EQ(UResFiles::Count1Resources(platform::FourCharCode("Task")), 1);
    const std::vector<uint8_t> task = UResFiles::Get1Resource(platform::FourCharCode("Task"), 128).value();
    again.Close();
    ASSERT_EQ(task.size(), 328u);
    EXPECT_EQ(task[0], 0);
    EXPECT_EQ(task[5], 0x5A);
    const std::vector<uint8_t> packed = PythonPacked(std::endian::native == std::endian::big ? ">" : "<");
    // The settings lie behind an 8-byte head: 8 + 244 = 252.
    EXPECT_EQ(std::vector<uint8_t>(task.begin() + 8, task.begin() + 252), packed);
    int32_t type = 0;
    std::memcpy(&type, task.data() + 284, 4);
    EXPECT_EQ(type, kAiffFileType);
    // The name is stored with its length in front: the byte at 288 says 31, the text fills 289 to
    // 319, and the duration follows directly at 320.
    EXPECT_EQ(task[288], 31);
    EXPECT_EQ(std::string(task.begin() + 289, task.begin() + 320), "A name of forty characters, far");
    double duration = 0;
    std::memcpy(&duration, task.data() + 320, 8);
    // This is the source's full length, 4 s or 112,896,000 ticks. The trims of 0.5 s and 0.25 s
    // are not taken off.
    EXPECT_EQ(duration, KDuration::Frames(4 * 44100, 44100).ticks);
}

}  // namespace
