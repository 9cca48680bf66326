/*
 * Checks time text of the form minutes:seconds:frames from two sides: sample counts turned into
 * text, and a CTimeDialogTextCore driven by key codes. Time builds the start values, and Keys
 * types a string of keys and returns the text that results, so a table row reads as start, field,
 * keys and outcome. No window is shown; beeps are read from a running count.
 */
#include "audio/items/ui/CTimeDialogTextAttachment.h"

#include "views/skins/UAlertSound.h"

#include <QThread>
#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int64_t kRate = 44100;

KDuration Time(int minutes, int seconds, int frames, int scale = 75)
{
    return KDuration{(minutes * 60.0 + seconds) * KDuration::kTicksPerSecond +
                     KDuration::Frames(frames, scale).ticks};
}

TEST(TimeField, SampleCountsFormatAsMinutesSecondsAndFrames)
{
    // At 75 frames a second and 44100 Hz a frame is 588 samples, so kRate / 2 is 37.5 frames and
    // shows as 38. A minus sign takes the place of a leading zero in the minutes: -1:02:03, but
    // -12:00:00.
    const struct {
        int64_t samples;
        int32_t scale;
        const char* text;
    } cases[] = {
        {(62 * kRate) + 3 * kRate / 75, 75, "01:02:03"},
        {100 * 60 * kRate, 75, "100:00:00"},
        {44099, 75, "00:01:00"},  // rounds to 75 frames, which carry
        {59 * kRate + 44099, 75, "01:00:00"},
        {kRate / 2, 0, "00:00:38"},  // a scale of 0 is 75; halves round up
        {kRate / 2, 30, "00:00:15"},
        {-(62 * kRate + 3 * kRate / 75), 75, "-1:02:03"},
        {-(12 * 60 * kRate), 75, "-12:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetStringWithNewTimeScale(c.samples, int32_t(kRate), c.scale).UTF8(), c.text) << c.samples;
    EXPECT_EQ(DurationToCDSamples(KDuration{-640.5}), -1);
}

std::string Keys(CTimeDialogTextCore& core, const std::string& keys)
{
    // What KeyDown returns is dropped here, so ignored or refused keys may stand in the string;
    // only the final text counts.
    for (char key : keys)
        core.KeyDown(key);
    return core.GetTextString().UTF8();
}

constexpr char kUp = CTimeDialogTextCore::kUpArrowKey;
constexpr char kDown = CTimeDialogTextCore::kDownArrowKey;
constexpr char kLeft = CTimeDialogTextCore::kLeftArrowKey;
constexpr char kRight = CTimeDialogTextCore::kRightArrowKey;

TEST(TimeField, KeysEditOneNumberWithCarriesAndLimits)
{
    // Two digits fill a field, so the third of "123" starts over and leaves 3. Typed values carry:
    // 80 frames are 1 second and 5 frames. The arrows wrap from minutes left to frames and from
    // frames right to minutes.
    const struct {
        KDuration start;
        FieldSelectionT field;
        std::string keys;
        const char* text;
        int beeps;
    } cases[] = {
        {Time(0, 59, 74), kFieldFrames, {kUp}, "01:00:00", 0},
        {Time(1, 0, 0), kFieldFrames, {kDown}, "00:59:74", 0},
        {Time(99, 59, 74), kFieldFrames, {kUp}, "99:59:74", 1},
        {Time(99, 59, 74), kFieldMinutes, {kUp}, "99:59:74", 1},
        {Time(0, 0, 0), kFieldSeconds, {kDown}, "00:00:00", 1},
        {Time(0, 0, 0), kFieldSeconds, "75", "01:15:00", 0},
        {Time(0, 0, 0), kFieldFrames, "12", "00:00:12", 0},
        {Time(0, 0, 0), kFieldFrames, "123", "00:00:03", 0},
        {Time(0, 0, 0), kFieldFrames, "80", "00:01:05", 0},
        {Time(0, 0, 0), kFieldMinutes, "99", "99:00:00", 0},
        {Time(99, 59, 0), kFieldFrames, "80", "99:59:08", 1},  // 8, then 80 frames would carry to 100 minutes
        {Time(1, 2, 3), kFieldMinutes, {kLeft, kUp}, "01:02:04", 0},
        {Time(1, 2, 3), kFieldFrames, {kRight, kUp}, "02:02:03", 0},
        {Time(1, 2, 3), kFieldSeconds, {'x', '\n'}, "01:02:03", 0},
    };
    for (const auto& c : cases) {
        // A new core for each row keeps a half-typed number from running into the next one.
        CTimeDialogTextCore core;
        core.InitTimeValue(c.start, 75, true);
        core.SetFieldSelection(c.field);
        // Taken before the keys, since the count goes on from row to row.
        const int beeps = AlertSoundCount();
        EXPECT_EQ(Keys(core, c.keys), c.text) << c.start.ticks << " " << c.keys;
        EXPECT_EQ(AlertSoundCount() - beeps, c.beeps) << c.text;
    }
}

TEST(TimeField, ValuesSelectionsAndClosingKeys)
{
    CTimeDialogTextCore core;
    core.InitTimeValue(Time(2, 30, 40), 75, true);
    EXPECT_EQ(core.GetTimeValue(), Time(2, 30, 40));
    EXPECT_EQ(core.GetDTimeValue(), KDuration::Hertz(75));
    // The result tells whether the value changed, so setting the same time gives false.
    EXPECT_FALSE(core.SetTimeValue(Time(2, 30, 40)));
    EXPECT_TRUE(core.SetTimeValue(Time(0, 1, 0)));
    core.SetFieldSelection(kFieldSeconds);
    EXPECT_TRUE(core.KeyDown('4'));
    // Moving to the frames leaves the text as it was, hence false; the selection below then covers
    // characters 6 and 7.
    EXPECT_FALSE(core.KeyDown(kRight));
    int16_t start = 0;
    int16_t end = 0;
    core.GetTextSelection(&start, &end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 8);
    EXPECT_FALSE(core.WantsClose());
    EXPECT_FALSE(core.KeyDown(CTimeDialogTextCore::kReturnKey));
    EXPECT_TRUE(core.WantsClose());

    // Read-only: keys do nothing and nothing is selected.
    CTimeDialogTextCore shown;
    shown.InitTimeValue(Time(0, 5, 0), 75, false);
    EXPECT_FALSE(shown.KeyDown('7'));
    EXPECT_EQ(shown.GetTextString().UTF8(), "00:05:00");
    shown.GetTextSelection(&start, &end);
    // Both still held 6 and 8 from the first core, so equal values show that the call wrote an
    // empty selection.
    EXPECT_EQ(start, end);
}

TEST(TimeField, APauseOfMoreThanASecondStartsANewNumber)
{
    CTimeDialogTextCore core;
    core.InitTimeValue(KDuration{}, 75, true);
    core.SetFieldSelection(kFieldSeconds);
    core.KeyDown('4');
    // Without the wait the 2 would join the 4 and give 42 seconds.
    QThread::msleep(1150);
    EXPECT_EQ(Keys(core, "2"), "00:02:00");
}

}  // namespace
