/*
 * Checks how failures are raised, how a code and a message index become text, and how ErrorAlert
 * chooses what a presenter shows. ErrorOf gives just the code a call raised, while Caught gives
 * the whole exception with its message. The presenter, the memory reserve and the last resource
 * and memory errors outlive a call, so each test that sets one puts it back before it ends.
 * Without a presenter the alert text goes to standard error.
 */
#include "core/Failure.h"

#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/LogFile.h"

#include <QRegularExpression>
#include <gmock/gmock.h>

namespace {

using testing::_;
using testing::Return;

// The parameter is a plain function pointer, so the lambdas passed in cannot capture anything. The
// exception is returned as a copy that outlives the handler, and a call that throws nothing gives
// a default LException.
LException Caught(void (*raise)())
{
    try {
        raise();
    } catch (const LException& failure) {
        return failure;
    }
    return LException();
}

TEST(Failure, RoutinesThrowTheirCodes)
{
    EXPECT_EQ(ErrorOf([] { Fail(kErrIO); }), kErrIO);
    // kNoErr is not thrown: ErrorOf answers kNoErr for a call that simply returns, as it does for
    // FailNIL with a pointer that is not null.
    EXPECT_EQ(ErrorOf([] { FailOSErr(kNoErr); }), kNoErr);
    EXPECT_EQ(ErrorOf([] { FailOSErr(kErrEndOfFile); }), kErrEndOfFile);
    EXPECT_EQ(ErrorOf([] { FailNIL(nullptr); }), kErrNotEnoughMemory);
    EXPECT_EQ(ErrorOf([] { FailNIL(""); }), kNoErr);
    EXPECT_EQ(ErrorOf([] { FailEvent(); }), kErrEventNotHandled);
    EXPECT_EQ(ErrorOf([] { FailResError(); }), kNoErr);
    // With no resource error pending the code falls back to kErrResourceNotFound. Once one is set,
    // as below, that more exact code is thrown instead.
    EXPECT_EQ(ErrorOf([] { FailNILRes(nullptr); }), kErrResourceNotFound);
    SetResError(kErrResourceMapDamaged);
    EXPECT_EQ(ErrorOf([] { FailNILRes(nullptr); }), kErrResourceMapDamaged);
    // Throwing the resource error does not clear it, so it is still there for this second call and
    // has to be reset by hand afterwards.
    EXPECT_EQ(ErrorOf([] { FailResError(); }), kErrResourceMapDamaged);
    SetResError(kNoErr);
    int value = 0;
    // A pointer that is not null is handed back, so the check can be wrapped around the call that
    // gets it.
    EXPECT_EQ(FailNILRes(&value), &value);
    SetMemError(kErrNotEnoughMemory);
    EXPECT_EQ(ErrorOf([] { FailMemError(); }), kErrNotEnoughMemory);
    SetMemError(kNoErr);
    EXPECT_EQ(ErrorOf([] { FailMemError(); }), kNoErr);
}

TEST(Failure, MessagesComeWithTheIndex)
{
    EXPECT_EQ(Caught([] { Fail(kErrParam); }).GetErrorString(), TCFString::Empty);
    const LException withText = Caught([] { Failure(kErrParam, 5); });
    EXPECT_EQ(withText.GetErrorCode(), kErrParam);
    EXPECT_EQ(withText.GetErrorString(), TCFString::Res(kFailureMessagesListID, 5));
    // The comparison above would also hold if the list were missing and both sides were empty, so
    // this looks for words that only the real entry has.
    EXPECT_THAT(withText.GetErrorString().UTF8(), testing::HasSubstr("32,000"));
    const LException event = Caught([] { FailEventMsg(7); });
    EXPECT_EQ(event.GetErrorCode(), kErrEventNotHandled);
    EXPECT_EQ(event.GetErrorString(), TCFString::Res(kFailureMessagesListID, 7));
}

TEST(Failure, ErrorMessageLookup)
{
    const TCFString ownText = GetErrorMsgText(kErrFileNotFound, 0);
    EXPECT_FALSE(ownText.IsEmpty());
    EXPECT_EQ(GetErrorMsgText(kNoErr, 5), TCFString::Empty);
    // An index that names an entry wins over the code's own text, while kNoErr, above, gives no
    // text whatever the index.
    EXPECT_EQ(GetErrorMsgText(kErrFileNotFound, 3), TCFString::Res(kFailureMessagesListID, 3));
    EXPECT_EQ(GetErrorMsgText(kErrFileNotFound, 999), ownText);            // no such entry
    // The upper 16 bits of the index choose the list and the lower 16 the entry, so this asks for
    // entry 1 of another list. A missing list falls back to the code's own text just as a missing
    // entry does.
    EXPECT_EQ(GetErrorMsgText(kErrFileNotFound, (7 << 16) | 1), ownText);  // no list 1031
    for (const int32_t code : {-34, -36, -39, -43, -48, -50, -54, -108, -120, -192, -42885})
        EXPECT_FALSE(GetErrorMsgText(code, 0).IsEmpty()) << code;
    // The codes of four letters, beyond 16 bits, have their sentences too: a user never sees only
    // the number they make.
    for (const int32_t code :
         {kErrNilPointer,         kErrAssertion,       kErrDigestUnavailable,  kErrTXTRecordDamaged,
          kErrNoRecorder,         kErrVerifyMismatch,  kErrMediumTooSmall,     kErrDeviceMounted,
          kErrAppleDoubleDamaged, kErrProjectDamaged,  kErrNotADiscImage,      kErrNoLayerBreak,
          kErrDriveNotReady,      kErrNoMedium,        kErrDriveBusy,          kErrMediumChanged,
          kErrDriveReadError,     kErrDriveWriteError, kErrDriveHardware,      kErrDriveRefused,
          kErrWriteAddress,       kErrCommandSequence, kErrIncompatibleMedium, kErrMediumWriteProtected,
          kErrBlankCheck,         kErrCommandAborted,  kErrUdfRevisionNotRead})
        EXPECT_FALSE(GetErrorMsgText(code, 0).IsEmpty()) << platform::FourCharText(code);
    // A code without a sentence gives an empty string, not its letters, so the caller has to bring
    // a text of its own.
    EXPECT_EQ(GetErrorMsgText(platform::FourCharCode("zzzz"), 0), TCFString::Empty);
    // What this version does not offer says so, even where the refusal carries no text of its own.
    EXPECT_THAT(GetErrorMsgText(kErrUnimplemented, 0).UTF8(), testing::HasSubstr("not available"));
}

TEST(Failure, TheErrorNumberIsANumberNeverTheLettersOfACode)
{
    EXPECT_EQ(ErrorNumberText(kErrNoLayerBreak), TCFString::CFPrintf("%d", kErrNoLayerBreak));
    EXPECT_EQ(ErrorNumberText(-36), TCFString("-36"));
    // The third byte, 0x0A, is a line feed, so these four bytes written as letters would break the
    // line.
    EXPECT_EQ(ErrorNumberText(0x41420A43), TCFString("1094847043"));
}

// Only the form with three arguments is mocked. The one with four, which DetailsPresenter
// overrides below, has a body in the base class, or this class could not be instantiated.
class MockPresenter : public IErrorPresenter {
public:
    MOCK_METHOD(bool, EventLoopRunning, (), (const, override));
    MOCK_METHOD(void, PresentErrorAlert, (int16_t, const TCFString&, const TCFString&), (override));
    MOCK_METHOD(bool, AbortInQueue, (), (override));
};

// The destructor's body runs before the members are destroyed, so the presenter is taken out while
// the mock still exists. StrictMock turns any call without an expectation into a failure, which is
// what the tests of silence rest on.
class Installed : public testing::Test {
protected:
    Installed() { SetErrorPresenter(&fPresenter); }
    ~Installed() override { SetErrorPresenter(nullptr); }
    testing::StrictMock<MockPresenter> fPresenter;
};

TEST_F(Installed, ErrorAlertPicksMessageAndAlert)
{
    const TCFString given("The disc tray is open");
    // The first answer serves the alert raised while the event loop runs, the second the one
    // raised before it does, which takes the startup form of the alert.
    EXPECT_CALL(fPresenter, EventLoopRunning()).WillOnce(Return(true)).WillOnce(Return(false));
    // An error with a text of its own needs no number; one without has it told.
    EXPECT_CALL(fPresenter, PresentErrorAlert(kKnownErrorAlertID, given, TCFString("-36")));
    ErrorAlert(kErrIO, &given);
    EXPECT_CALL(fPresenter,
                PresentErrorAlert(kKnownStartupErrorAlertID, GetErrorMsgText(kErrIO, 0), TCFString("-36")));
    ErrorAlert(LException(kErrIO));
    // A code that has no text but came with a sentence is told in that sentence alone: its number
    // ("801" from another computer) would mean nothing to the user.
    EXPECT_CALL(fPresenter, EventLoopRunning()).WillOnce(Return(true)).WillOnce(Return(false));
    EXPECT_CALL(fPresenter, PresentErrorAlert(kKnownErrorAlertID, given, TCFString("801")));
    ErrorAlert(801, &given);
    EXPECT_CALL(fPresenter, PresentErrorAlert(kKnownStartupErrorAlertID, given, TCFString("801")));
    ErrorAlert(801, &given);
    // This code has neither a text nor a sentence given with it, so the message is the general one
    // for unknown errors, and the alert is of the kind that goes with it.
    const TCFString unknown = TCFString::Res(kUnknownErrorStringID, 0);
    EXPECT_CALL(fPresenter, EventLoopRunning()).WillOnce(Return(true)).WillOnce(Return(false));
    EXPECT_CALL(fPresenter, PresentErrorAlert(kErrorAlertID, unknown, TCFString("-4243")));
    ErrorAlert(-4243, nullptr);
    EXPECT_CALL(fPresenter, PresentErrorAlert(kStartupErrorAlertID, unknown, TCFString("-4243")));
    ErrorAlert(LException(-4243));
    EXPECT_CALL(fPresenter,
                PresentErrorAlert(254, TCFString::Res(kUnknownErrorStringID, 0), TCFString("-4242")));
    // An alert ID given by the caller is used as it is. Both answers of EventLoopRunning are used
    // up by now, so asking again would fail the test.
    ErrorAlert(-4242, nullptr, 254);
}

// The alerts shown, with the details they give.
class DetailsPresenter : public IErrorPresenter {
public:
    bool EventLoopRunning() const override { return true; }
    void PresentErrorAlert(int16_t, const TCFString& message, const TCFString&) override
    {
        texts.push_back(message);
    }
    // Only this form fills `details`, so the entries of the two lists belong together only while
    // each alert arrives through it.
    void PresentErrorAlert(int16_t, const TCFString& message, const TCFString&,
                           const TCFString& shown) override
    {
        texts.push_back(message);
        details.push_back(shown.Ref());
    }
    bool AbortInQueue() override { return false; }
    std::vector<TCFString> texts;
    std::vector<QString> details;
};

// An alert speaks to the user: a drive's sense code leaves the sentence for the details, which say
// where the log is; the place in the program that raised the failure is written to that log and never
// shown, whether the failure came as a live exception or as one a worker kept.
TEST(Failure, AnAlertsDetailsNameTheDrivesAnswerAndTheLogNeverTheSource)
{
    const LogFile log;
    DetailsPresenter presenter;
    SetErrorPresenter(&presenter);
    ErrorAlert(LException(kErrIO, TCFString("The disc could not be written. (sense 3/0C/00)")));
    // Parentheses at the end of a sentence stay when they hold no sense code.
    ErrorAlert(LException(kErrIO, TCFString("The tray is open (as it says).")));
    // No exception is alive here, so the failure brings its own source location, which the log
    // line must name like the other two.
    ErrorAlert(GivenUpFailure{kErrIO, TCFString("\u201CVTS_01_1.VOB\u201D could not be read."),
                              platform::SourceLocation::current()});
    SetErrorPresenter(nullptr);
    const QString logged = QString::fromStdString(log.Text());

    // Stops here if an alert is missing, since the lines below index into the lists.
    ASSERT_EQ(presenter.texts.size(), 3u);
    EXPECT_EQ(presenter.texts[0], TCFString("The disc could not be written."));
    EXPECT_TRUE(presenter.details[0].startsWith(QStringLiteral("The drive answered sense 3/0C/00.")))
        << presenter.details[0].toStdString();
    EXPECT_EQ(presenter.texts[1], TCFString("The tray is open (as it says)."));
    for (const QString& shown : presenter.details) {
        EXPECT_TRUE(shown.contains(QString::fromStdString(log.Path().string())))
            << "where the log is: " << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral(".cpp"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("Raised"))) << shown.toStdString();
    }
    EXPECT_EQ(logged.count(QRegularExpression(QStringLiteral("raised at \\S*FailureTest\\.cpp:[0-9]+"))), 3)
        << logged.toStdString();
}

TEST_F(Installed, CancelCodesAreSilent)
{
    // The mock has no expectations in this test, so even a question about the event loop would
    // fail it. Text carried by the exception does not make a cancel code visible.
    for (const int32_t code : {0, 1, -128, -2019, -60006}) {
        ErrorAlert(code, nullptr);
        ErrorAlert(LException(code, "not shown"));
    }
}

TEST_F(Installed, AbortInQueueAsksThePresenter)
{
    EXPECT_CALL(fPresenter, AbortInQueue()).WillOnce(Return(true));
    EXPECT_TRUE(AbortInQueue());
    SetErrorPresenter(nullptr);
    // With no presenter to ask, the answer is false.
    EXPECT_FALSE(AbortInQueue());
}

TEST(Failure, WithoutPresenterTheAlertGoesToStandardError)
{
    testing::internal::CaptureStderr();
    ErrorAlert(kErrDiskFull, nullptr);
    // Written between the same capture calls, yet the expected text holds one line: a cancel is
    // silent here too.
    ErrorAlert(kErrUserCanceled, nullptr);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, GetErrorMsgText(kErrDiskFull, 0).UTF8() + " (error -34)\n");
}

TEST(Failure, SetAllocationAsksTheApplication)
{
    EXPECT_TRUE(SetAllocation(false));
    struct Reserve : IMemoryReserve {
        // std::exchange answers with the flag of the call before and keeps the new one. So
        // SetAllocation(true) gets the initial false, and the next call gets that true, which
        // shows that the argument goes in and the answer comes out unchanged.
        bool RequestMemory(bool canFail) override { return std::exchange(fCanFail, canFail); }
        bool fCanFail = false;
    } reserve;
    EXPECT_EQ(SetMemoryReserve(&reserve), nullptr);
    EXPECT_FALSE(SetAllocation(true));
    EXPECT_TRUE(SetAllocation(false));
    // Setting a reserve returns the one it replaces. It is removed here because `reserve` is a
    // local that ends with the test.
    EXPECT_EQ(SetMemoryReserve(nullptr), &reserve);
}

}  // namespace
