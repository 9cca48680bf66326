/*
 * Tests how UMMC turns a drive's answers into the program's errors, when it repeats a command, and
 * how it reports a long wait. Check builds a failing Result, ScriptedTransport plays such results
 * back in order, and UMMC::Execute or UMMC::WaitUntilReady runs against that transport, so no
 * drive is needed. The number of commands the transport has counted shows whether UMMC asked
 * again. The busy wait is a setting shared through UMMC, so the fixture shortens it for each test
 * and puts it back afterwards.
 */
#include "core/CProgressIndicator.h"
#include "platform/Errors.h"
#include "platform/scsi/Mmc.h"
#include "platform/scsi/Transport.h"
#include "recording/devices/UMMC.h"

#include <deque>
#include <gtest/gtest.h>
#include <vector>

namespace mmc = platform::mmc;
using platform::scsi::Command;
using platform::scsi::Result;
using platform::scsi::Sense;

namespace {

Result Check(uint8_t key, uint16_t code)
{
    Result result;
    result.status = mmc::kStatusCheckCondition;
    result.sense.key = key;
    // The code packs both sense bytes: 0x4400 gives asc 0x44 and ascq 0x00.
    result.sense.asc = uint8_t(code >> 8);
    result.sense.ascq = uint8_t(code);
    return result;
}

// A drive that answers from a script, then succeeds.
class ScriptedTransport : public platform::scsi::Transport {
public:
    explicit ScriptedTransport(std::deque<Result> answers) : fAnswers(std::move(answers)) {}
    Result Execute(const Command&) override
    {
        ++fCommands;
        // A spent script answers with a default Result, which UMMC takes as success. A script
        // therefore lists only the failures, and a wait ends one command after the last of them.
        if (fAnswers.empty())
            return Result();
        Result next = fAnswers.front();
        fAnswers.pop_front();
        return next;
    }
    std::string Path() const override { return "scripted"; }
    int fCommands = 0;

private:
    std::deque<Result> fAnswers;
};

class Commands : public testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before the next line replaces it, or TearDown would restore the shortened
        // wait.
        fSaved = UMMC::GetBusyWait();
        UMMC::SetBusyWait({40, 1});
    }
    void TearDown() override { UMMC::SetBusyWait(fSaved); }
    UMMC::tBusyWait fSaved;
};

TEST_F(Commands, SenseDataBecomesTheProgramsErrors)
{
    struct {
        uint8_t key;
        uint16_t code;
        int32_t error;
    } const cases[] = {
        {mmc::kNotReady, mmc::kAscMediumNotPresentTrayOpen, kErrNoMedium},
        {mmc::kNotReady, mmc::kAscLongWriteInProgress, kErrDriveBusy},
        {mmc::kNotReady, mmc::kAscBecomingReady, kErrDriveNotReady},
        {mmc::kMediumError, mmc::kAscWriteError, kErrDriveWriteError},
        {mmc::kMediumError, mmc::kAscUnrecoveredReadError, kErrDriveReadError},
        {mmc::kHardwareError, 0x4400, kErrDriveHardware},
        {mmc::kIllegalRequest, mmc::kAscInvalidAddressForWrite, kErrWriteAddress},
        {mmc::kIllegalRequest, mmc::kAscLbaOutOfRange, kErrWriteAddress},
        {mmc::kIllegalRequest, mmc::kAscCommandSequenceError, kErrCommandSequence},
        {mmc::kIllegalRequest, mmc::kAscCannotWriteIncompatibleFormat, kErrIncompatibleMedium},
        {mmc::kIllegalRequest, mmc::kAscSessionFixationError, kErrCommandSequence},
        {mmc::kIllegalRequest, mmc::kAscInvalidFieldInCdb, kErrDriveRefused},
        {mmc::kUnitAttention, mmc::kAscMediumChanged, kErrMediumChanged},
        {mmc::kDataProtect, mmc::kAscWriteProtected, kErrMediumWriteProtected},
        {mmc::kRecoveredError, 0x1700, kNoErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.key) << "/" << std::hex << c.code);
        EXPECT_EQ(UMMC::ResultToError(Check(c.key, c.code)), c.error);
        // The recovered error maps to kNoErr, so no message is asked of it.
        if (c.error != kNoErr) {
            EXPECT_NE(UMMC::SenseMessage(Check(c.key, c.code).sense).UTF8().find("sense"), std::string::npos);
        }
    }
    // A check condition whose sense data says nothing is still a failure.
    EXPECT_EQ(UMMC::ResultToError(Check(mmc::kNoSense, 0)), kErrIO);
    // No sense data here: the status alone has to give the busy error.
    Result busy;
    busy.status = mmc::kStatusBusy;
    EXPECT_EQ(UMMC::ResultToError(busy), kErrDriveBusy);
}

TEST_F(Commands, ABusyDriveIsAskedAgainUntilTheBoundAndAResetOnce)
{
    ScriptedTransport recovering({Check(mmc::kUnitAttention, mmc::kAscPowerOnReset),
                                  Check(mmc::kNotReady, mmc::kAscLongWriteInProgress),
                                  Check(mmc::kNotReady, mmc::kAscBecomingReady)});
    EXPECT_EQ(UMMC::Execute(recovering, Command::Make(mmc::kTestUnitReady)), kNoErr);
    // Three refusals and the success that follows make four commands. The refusals met on the way
    // leave no error message behind.
    EXPECT_EQ(recovering.fCommands, 4);
    EXPECT_TRUE(UMMC::LastErrorMessage().UTF8().empty());

    // The first unit attention is forgiven and the command repeated; the second is returned,
    // although a third try would have succeeded.
    ScriptedTransport resetTwice({Check(mmc::kUnitAttention, mmc::kAscMediumChanged),
                                  Check(mmc::kUnitAttention, mmc::kAscMediumChanged)});
    EXPECT_EQ(UMMC::Execute(resetTwice, Command::Make(mmc::kTestUnitReady)), kErrMediumChanged);

    // Far more answers than the shortened wait can use up. If the script ran out, the transport
    // would report success and the busy error expected below would not come.
    std::deque<Result> forever(5000, Check(mmc::kNotReady, mmc::kAscFormatInProgress));
    ScriptedTransport stuck(forever);
    EXPECT_EQ(UMMC::Execute(stuck, Command::Make(mmc::kTestUnitReady)), kErrDriveBusy);
    EXPECT_LT(stuck.fCommands, 5000);
    EXPECT_FALSE(UMMC::LastErrorMessage().UTF8().empty());
    ScriptedTransport stillStuck(forever);
    EXPECT_EQ(UMMC::WaitUntilReady(stillStuck), kErrDriveBusy);

    // The transport itself fails here, with no sense data. A repeat would find the script empty
    // and succeed, so getting this error back shows that the command was sent once.
    Result gone;
    gone.error = kErrNoSuchDrive;
    ScriptedTransport unplugged({gone});
    EXPECT_EQ(UMMC::Execute(unplugged, Command::Make(mmc::kTestUnitReady)), kErrNoSuchDrive);
}

// The drive's own stages (a close, a format) count in its units: the bar follows its count, and the
// pace of that count gives a time left that shrinks as the count goes on.
TEST_F(Commands, AWaitForTheDriveShowsItsCountAndATimeLeftFromItsPace)
{
    struct Progress : public CProgressIndicator {
        void SetTotalToDo(int64_t total) override { this->total = total; }
        void SetProgress(int64_t done) override { shown.push_back(done); }
        // Seconds left are the remaining count divided by the rate: at 32768 of 65536, 32768 units
        // remain. It reads the latest shown count, so SetProgress has to come before SetTimer.
        void SetTimer(double rate) override { left.push_back(double(total - shown.back()) / rate); }
        int64_t total = 0;
        std::vector<int64_t> shown;
        std::vector<double> left;
    } progress;
    std::deque<Result> closing;
    // Stops at three quarters: a fourth step would be 65536, which wraps to 0 in the 16-bit
    // progress field.
    for (int quarter = 1; quarter <= 3; ++quarter) {
        Result busy = Check(mmc::kNotReady, mmc::kAscLongWriteInProgress);
        busy.sense.hasProgress = true;
        busy.sense.progress = uint16_t(quarter * 16384);
        closing.push_back(busy);
        closing.push_back(busy);  // a count that stands still for a poll moves nothing
    }
    ScriptedTransport drive(closing);
    EXPECT_EQ(UMMC::WaitUntilReady(drive, &progress), kNoErr);
    EXPECT_EQ(progress.total, 65536);
    // Six busy answers yield three entries, since a repeated count is not shown again.
    EXPECT_EQ(progress.shown, (std::vector<int64_t>{16384, 32768, 49152}));
    // The first count has no earlier one to measure a pace from, so three counts give two times.
    // The assertion also guards the indexing below.
    ASSERT_EQ(progress.left.size(), 2u) << "a time left from the second count on";
    for (const double seconds : progress.left)
        EXPECT_GT(seconds, 0);
    // The remainder halves from 32768 to 16384 between the two times.
    EXPECT_LT(progress.left[1], progress.left[0]);
}

}  // namespace
