/*
 * Checks the texts made from byte counts, disc addresses, version strings and durations, mostly
 * through tables whose rows run through one loop. The two Text overloads bring both string forms
 * to std::string, so expectations can be plain literals and a failure prints readable text. Disc
 * addresses are converted to sector numbers and back, so the two directions vouch for each other.
 * Times are tested apart as formatting, parsing and dates.
 */
#include "core/types/Formatting.h"
#include "core/types/UTimeConversion.h"

#include <gmock/gmock.h>

#include <QTimeZone>

namespace {

std::string Text(const TCFString& text)
{
    return text.UTF8();
}

// A Str255 keeps its length in byte 0 and its characters from byte 1 on, with no closing zero
// promised, so the length has to be passed along.
std::string Text(const Str255 text)
{
    return {reinterpret_cast<const char*>(text + 1), text[0]};
}

// Sizes are told in decimal units, as media are sold.
constexpr int64_t kKB = 1000, kMB = kKB * 1000, kGB = kMB * 1000, kTB = kGB * 1000;

TEST(Formatting, SmartSizes)
{
    // With `exact` set, counts below 10000 stay in bytes and 10000 is the first to read as KB.
    // Without it even 999 is given in KB, rounded down to 0. MB keeps up to one decimal and GB up
    // to two, with closing zeros dropped: 8437760000 becomes 8.44 GB, but 1.50 becomes 1.5 GB.
    struct Case {
        int64_t bytes;
        bool exact;
        const char* text;
    };
    for (const Case& c : {
             Case{9999, true, "9999 bytes"},
             Case{10000, true, "10 KB"},
             Case{999, false, "0 KB"},
             Case{-5, true, "-5 bytes"},
             Case{kMB, true, "1 MB"},
             Case{kMB * 3 / 2, true, "1.5 MB"},
             Case{kGB * 3 / 2, true, "1.5 GB"},
             Case{kGB * 5 / 4, true, "1.25 GB"},
             Case{kGB, true, "1 GB"},
             Case{kGB * 10, true, "10 GB"},
             Case{kTB, true, "1 TB"},
             Case{kTB * 5 / 2, true, "2.5 TB"},
             // What the media are sold as: a single-layer DVD, a dual-layer one, the sectors of a DVD.
             Case{4700000256, true, "4.7 GB"},
             Case{8437760000, true, "8.44 GB"},
             Case{int64_t(2294922) * 2048, true, "4.7 GB"},
             Case{int64_t(30972) * 2048, true, "63.4 MB"},
         }) {
        EXPECT_EQ(Text(BytesToSmartMBString(c.bytes, c.exact)), c.text) << c.bytes;
    }
    // Called without the second argument, 9999 still reads as bytes, as it does in the exact form.
    EXPECT_EQ(Text(BytesToSmartMBString(uint32_t(9999))), "9999 bytes");
    EXPECT_EQ(Text(BytesToSmartMBString(uint32_t(20 * kKB))), "20 KB");
    EXPECT_EQ(Text(BytesToSmartMBString(uint32_t(3 * kMB))), "3 MB");
}

TEST(Formatting, PlainSizes)
{
    // Here the second argument fixes the number of decimals, so closing zeros stay: 2.50 GB, where
    // the smart text would drop the last digit.
    EXPECT_EQ(Text(BytesToString(kGB * 5 / 2, 2, kUnitGigabytes)), "2.50 GB");
    EXPECT_EQ(Text(BytesToString(kTB * 3, 1, kUnitTerabytes)), "3.0 TB");
    EXPECT_EQ(Text(BytesToMBString(Int64(kMB * 5), 0)), "5 MB");
    EXPECT_EQ(Text(BytesToMBString(uint32_t(kMB / 2), 1)), "0.5 MB");
    EXPECT_EQ(Text(BytesToString(kMB << 33, 0, kUnitMegabytes)), "8589934592 MB");  // past 32 bits
    EXPECT_EQ(Text(BytesToKBString(-2000)), "-2 KB");
    // 4000 blocks of 512 bytes are 2048000 bytes, or 2.048 MB, shown with one decimal as 2.0.
    EXPECT_EQ(Text(Blocks512ToMBString(4000, 1)), "2.0 MB");
    EXPECT_EQ(Text(BytesDoubleToString(1.234, 2, kUnitBytes)), "1.23 bytes");

    // Each step makes the smart text differ, also where the text rounds up.
    for (const int64_t bytes : {int64_t(5), int64_t(20000), int64_t(20999), 3 * kMB, kMB * 105 / 100, 3 * kGB,
                                kGB * 1005 / 1000, 3 * kTB, kTB * 105 / 100}) {
        // The result has to be larger and also read differently, so a step too small to move the
        // last shown digit fails.
        const Int64 next = IncreaseBytesIfStringsAreEqual(bytes);
        EXPECT_GT(next, bytes);
        EXPECT_NE(Text(BytesToSmartMBString(next, true)), Text(BytesToSmartMBString(bytes, true))) << bytes;
    }
    // At 1 TB the step is a tenth of a terabyte, from "1 TB" to "1.1 TB". A negative count moves
    // by a single byte.
    EXPECT_EQ(IncreaseBytesIfStringsAreEqual(kTB), kTB + kTB / 10);
    EXPECT_EQ(IncreaseBytesIfStringsAreEqual(-7), -6);
}

TEST(Formatting, DiscAddresses)
{
    // The three bytes are minutes, seconds and frames, with 75 frames to a second. Sector 0 lies
    // at 0:02:00, so 150 is taken off: 89:59:74 is 404999 frames and gives 404849. From minute 90
    // on, another 450000 is taken off, which makes the address negative: 405000 - 150 - 450000 =
    // -45150.
    struct Case {
        unsigned char msf[3];
        int32_t lba;
    };
    for (const Case& c : {Case{{0, 2, 0}, 0}, Case{{89, 59, 74}, 404849}, Case{{90, 0, 0}, -45150},
                          Case{{0, 1, 74}, -1}, Case{{99, 59, 74}, -151}}) {
        EXPECT_EQ(MSF2Long(c.msf), c.lba);
        unsigned char back[3];
        Long2MSF(c.lba, back);
        EXPECT_THAT(back, testing::ElementsAreArray(c.msf)) << c.lba;
        unsigned char bcd[3];
        Long2BCD(c.lba, bcd);
        const unsigned char expected[3] = {Decimal2BCD(c.msf[0]), Decimal2BCD(c.msf[1]),
                                           Decimal2BCD(c.msf[2])};
        EXPECT_THAT(bcd, testing::ElementsAreArray(expected));
    }
    // A first byte of 0xFF gives address 0 in each of the three readers, without the rest being
    // computed into the result.
    const unsigned char missing[3] = {0xFF, 1, 2};
    EXPECT_EQ(MSF2Long(missing), 0);
    EXPECT_EQ(BCD2Long(missing), 0);
    EXPECT_EQ(HMSF2Long(missing, 3), 0);
    const unsigned char hour[3] = {0, 0, 0};
    // One hour is 60 minutes of 4500 frames; the same 150 frames are taken off as in the form
    // without hours.
    EXPECT_EQ(HMSF2Long(hour, 1), 60 * 4500 - 150);
    const unsigned char bcd[3] = {0x12, 0x34, 0x56};
    EXPECT_EQ(BCD2Long(bcd), (12 * 60 + 34) * 75 + 56 - 150);
    EXPECT_EQ(BCD2Decimal(0x99), 99);
    unsigned char offset[3];
    // An offset is a distance, not an address: the sign is dropped and no 150 is added. 4578
    // frames are 1 minute, 1 second and 3 frames.
    Long2BCDOffset(-(4500 + 75 + 3), offset);
    EXPECT_THAT(offset, testing::ElementsAre(0x01, 0x01, 0x03));

    // A location includes the two seconds before sector 0, a time does not. Minutes may pass 99
    // without turning into hours: 450000 / 4500 = 100.
    EXPECT_EQ(Text(SectorsToDiscLocation(0, false)), "00:02");
    EXPECT_EQ(Text(SectorsToTime(450000, false)), "100:00");
    EXPECT_EQ(Text(SectorsToTime(4500 + 75 * 3 + 7, true)), "01:03:07");
    Str255 text;
    SectorsToDiscLocation(-150, text, true);
    EXPECT_EQ(Text(text), "00:00:00");
    // AddTwoDigits appends to what is there, so the length byte must start at zero. Two digits are
    // the least it writes: 7 becomes "07", while 123 keeps its three.
    Str255 digits = {0};
    AddTwoDigits(7, digits);
    AddTwoDigits(123, digits);
    EXPECT_EQ(Text(digits), "07123");
}

TEST(Formatting, Versions)
{
    // The top byte is the major number in binary, so 10 is 0x0A and 300 keeps just its low eight
    // bits, 0x2C. The next two hex digits hold the minor and third numbers, then comes the stage:
    // d is 0x20, a is 0x40, b is 0x60, and no letter is 0x80. In "1.2a.12" the last byte holds 12
    // as the decimal digits 0x12.
    struct Case {
        const char* text;
        uint32_t packed;
    };
    for (const Case& c : {Case{"8.0.3b2", 0x08036002}, Case{"10.4", 0x0A408000}, Case{"10.4.11", 0x0A418001},
                          Case{"", 0x8000}, Case{"v2.1d", 0x02102000}, Case{"1.2a.12", 0x01204012},
                          Case{"300", 0x2C008000}}) {
        EXPECT_EQ(VersionStrToNum(c.text), c.packed) << c.text;
    }
    // A null pointer counts as an empty text, which leaves just the stage value of a text without
    // a letter.
    EXPECT_EQ(VersionStrToNum(nullptr), 0x8000u);
}

TEST(Formatting, StandardStrings)
{
    std::string out = "old";
    // This overload replaces what the string held and returns the number of characters written.
    EXPECT_EQ(sprintf(out, "%s %04d", "track", 7), 10);
    EXPECT_EQ(out, "track 0007");
}

TEST(UTimeConversion, TimeTexts)
{
    struct Case {
        HMSF time;
        bool seconds, frames;
        const char* text;
    };
    // The hour appears unpadded, and is left out when zero. Turning seconds off drops the frames
    // too, even when those are asked for, and 60 minutes is out of range and gives an empty text.
    for (const Case& c :
         {Case{{0, 5, 3, 0}, true, false, "05:03"}, Case{{1, 0, 0, 12}, true, false, "1:00:00"},
          Case{{1, 0, 0, 12}, true, true, "1:00:00:12"}, Case{{1, 0, 0, 12}, false, true, "1:00"},
          Case{{0, 60, 0, 0}, true, false, ""}, Case{{100, 1, 2, 0}, true, false, "100:01:02"}}) {
        EXPECT_EQ(Text(UTimeConversion::HMSFToString(c.time, c.seconds, c.frames)), c.text);
    }
    EXPECT_EQ(Text(UTimeConversion::SecondsToString(3725)), "1:02:05");
    EXPECT_EQ(Text(UTimeConversion::SecondsToString(-5)), "");
    // 256 hours come out as hour 0, which is then left out, so just the 61 seconds remain visible.
    EXPECT_EQ(Text(UTimeConversion::SecondsToString(256 * 3600 + 61)), "01:01");

    // Durations count 90000 ticks to the second and the second argument is the length of a frame
    // in ticks. 3723 seconds are 1:02:03, and the remaining 15015 ticks are 5 frames of 3003.
    EXPECT_EQ(Text(UTimeConversion::Duration90000ToString(90000LL * 3723 + 3003 * 5, 3003, true, true)),
              "1:02:03:05");
    // A frame length of 0 is not divided by; the 7 ticks left over land in the frames field as
    // they are.
    EXPECT_EQ(UTimeConversion::Duration90000ToHMSF(90000 + 7, 0), (HMSF{0, 0, 1, 7}));
}

TEST(UTimeConversion, ParsingTimes)
{
    struct Case {
        const char* text;
        bool parsed;
        HMSF time;
    };
    // Two fields are read as minutes and seconds, not hours and minutes. The shape is checked but
    // not the range, so 99:99 passes, while a blank in front, a trailing letter or a one-digit
    // second is refused.
    for (const Case& c :
         {Case{"1:02:03.04", true, {1, 2, 3, 4}}, Case{"12:34", true, {0, 12, 34, 0}},
          Case{"12:34:56", true, {12, 34, 56, 0}}, Case{"99:99", true, {0, 99, 99, 0}},
          Case{"12:34.07", true, {0, 12, 34, 7}}, Case{"12:34:5", false, {}}, Case{" 1:02:03", false, {}},
          Case{"1:02:03x", false, {}}, Case{"", false, {}}, Case{"1:2", false, {}}}) {
        // Starting from nines shows that the result is written either way: a refused text leaves
        // zeros, not the old values.
        HMSF time = {9, 9, 9, 9};
        EXPECT_EQ(UTimeConversion::StringToHMSF(c.text, time), c.parsed) << c.text;
        EXPECT_EQ(time, c.time) << c.text;
    }
}

TEST(UTimeConversion, Dates)
{
    // The three fields hold 16, 32 and 16 bits and are laid end to end, high part first, to make
    // one 64-bit number.
    const UTCDateTime date = {0x0001, 0x00020003, 0x0004};
    EXPECT_EQ(UTimeConversion::UTCDateTimeToInt64(date), 0x0001000200030004LL);

    // 2001-02-03 04:05:06 UTC, as seconds since 1904.
    const int64_t seconds = 3064032306LL;
    const UTCDateTime when = {uint16_t(seconds >> 32), uint32_t(seconds), 0};
    TCFString day, time;
    UTimeConversion::UTCToLocalString(when, &day, &time, UTimeConversion::kLongDate, true);
    const QDateTime local = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), QTimeZone::utc()).toLocalTime();
    EXPECT_THAT(Text(day), testing::HasSubstr(std::to_string(local.date().year())));
    EXPECT_THAT(Text(time),
                testing::HasSubstr(
                    QStringLiteral(":%1").arg(local.time().second(), 2, 10, QChar(u'0')).toStdString()));
    TCFString shortTime;
    // The pointer for the day may be null when just the time is wanted. The last argument must
    // make a visible difference: with false the text is shorter than with true.
    UTimeConversion::UTCToLocalString(when, nullptr, &shortTime, UTimeConversion::kShortDate, false);
    EXPECT_LT(shortTime.Length(), time.Length());
}

}  // namespace
