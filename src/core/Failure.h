#pragma once

#include "core/GivenUpFailure.h"
#include "core/LException.h"
#include "core/types/TCFString.h"

#include "platform/SourceLocation.h"
#include <cstdint>
#include <string>

// Codes that mean the user stopped an operation; the error alert stays silent for them.
constexpr int32_t kErrQuietCancel = 1;  // an operation that has told the user already
constexpr int32_t kErrProgressProcAborted = -2019;
constexpr int32_t kErrAuthorizationCanceled = -60006;

// The string lists and texts of the failure messages.
constexpr int16_t kFailureMessagesListID = 131;
constexpr int16_t kFirstFailureMessagesBlockID = 1024;  // message index >> 16 added to it
constexpr int16_t kUnknownErrorStringID = 301;          // the text of an error without one of its own
constexpr int16_t kErrorAlertID = 251;                  // while the event loop runs
constexpr int16_t kStartupErrorAlertID = 252;           // before and after it
constexpr int16_t kKnownErrorAlertID = 253;             // the same two for an error with a text of
constexpr int16_t kKnownStartupErrorAlertID = 255;      // its own, which needs no number

// Each of these raises the failure at the caller's place, which the exception keeps.
// Throws an LException with the code and, for a message index other than 0, the text
// GetErrorMsgText(code, messageIndex).
[[noreturn]] void Failure(int32_t code, int32_t messageIndex,
                          const platform::SourceLocation& where = platform::SourceLocation::current());
[[noreturn]] void Fail(int32_t code,
                       const platform::SourceLocation& where = platform::SourceLocation::current());
// Throws a result code other than 0.
void FailOSErr(int32_t result, const platform::SourceLocation& where = platform::SourceLocation::current());
// Throws -108 (out of memory) for a null pointer.
void FailNIL(const void* pointer,
             const platform::SourceLocation& where = platform::SourceLocation::current());
// Throws the last resource error, or -192 when there is none, for a null pointer.
void FailNILRes(const void* pointer,
                const platform::SourceLocation& where = platform::SourceLocation::current());
template <class T>
T* FailNILRes(T* pointer, const platform::SourceLocation& where = platform::SourceLocation::current())
{
    FailNILRes(static_cast<const void*>(pointer), where);
    return pointer;
}
// Throw the last resource or memory error of this thread when it is not 0.
void FailResError(const platform::SourceLocation& where = platform::SourceLocation::current());
void FailMemError(const platform::SourceLocation& where = platform::SourceLocation::current());
// The event was not handled (-1708), without and with a message.
[[noreturn]] void FailEvent(const platform::SourceLocation& where = platform::SourceLocation::current());
[[noreturn]] void FailEventMsg(int32_t messageIndex,
                               const platform::SourceLocation& where = platform::SourceLocation::current());

// A name as failure texts quote it, in curly quotes: “Trip.iso”.
TCFString QuotedName(const TCFString& name);

// A file whose contents break its own format (kErrFileDamaged): the text names the file, by the last part
// of its path, and says what is wrong with it ("“Trip.iso” is damaged: its table of blocks ends early.").
[[noreturn]] void FailDamaged(const std::string& path, const std::string& what,
                              const platform::SourceLocation& where = platform::SourceLocation::current());

// The last error of this thread's resource and memory requests, which the code that makes those
// requests records.
int32_t ResError();
void SetResError(int32_t code);
int32_t MemError();
void SetMemError(int32_t code);

// The text for an error: empty for 0; else entry `messageIndex` of the failure messages (for an index
// above 65535, entry index & 0xFFFF of list 1024 + index >> 16); else the error's own text.
TCFString GetErrorMsgText(int32_t code, int32_t messageIndex);
// The error number as the user is shown it: a code of four letters as those letters in quotes.
TCFString ErrorNumberText(int32_t code);

// Shows an error to the user, unless the code is 0 or one of the cancel codes. The message is `text`
// when it is not empty, else the error's own text, else a general one. Alert 0 picks the standard
// error alert. Never throws.
void ErrorAlert(int32_t code, const TCFString* text, int16_t alertID = 0);
// The same with the exception's message; its place goes to the log, never to the alert.
void ErrorAlert(const LException& failure, int16_t alertID = 0);
// The same for a failure kept as its values, on a thread that may not hold a live exception while it
// waits for the alert.
void ErrorAlert(const GivenUpFailure& failure, int16_t alertID = 0);
// The texts of an error alert for a failure, made in this one place for every alert: its sentence without a
// drive's sense code, and the details, which give that code and where the log is. The place that raised
// the failure ("dvdcopy/WholeDisc.cpp:306 (Copy)"), when known, goes to the log with the sentence, never
// to the alert.
struct ErrorAlertTexts {
    TCFString message;
    TCFString details;
};
ErrorAlertTexts MakeErrorAlertTexts(int32_t code, const TCFString& message, const std::string& place);
// Whether ErrorAlert shows anything for the code.
bool IsShownError(int32_t code);

// Sets whether the next allocations may fail rather than draw on the memory reserve; answers the
// previous setting (true while there is no application).
bool SetAllocation(bool canFail);

// True when the user has asked to cancel (command-period or escape waiting), which also drops the
// pending key presses. False while no event layer is installed.
bool AbortInQueue();

// What the failure routines need of the window layer, which installs it.
class IErrorPresenter {
public:
    virtual ~IErrorPresenter() = default;
    // Whether the application's event loop runs; it picks the standard alert.
    virtual bool EventLoopRunning() const = 0;
    // Shows the alert with "^0" the message and "^1" the code and waits for the user, on whichever
    // thread it is called. An alert whose resources are missing is the presenter's to handle. Must not
    // throw.
    virtual void PresentErrorAlert(int16_t alertID, const TCFString& message, const TCFString& code) = 0;
    // The same with "^2" the alert's details in the user's words: what the drive answered, when it
    // did, and where the program's log (which holds the place in the program) is.
    virtual void PresentErrorAlert(int16_t alertID, const TCFString& message, const TCFString& code,
                                   const TCFString& details)
    {
        (void)details;
        PresentErrorAlert(alertID, message, code);
    }
    virtual bool AbortInQueue() = 0;
    // Shows a failure's message, with the error icon and an OK button, and waits for the user; false
    // when it cannot be shown.
    virtual bool PresentMessage(const TCFString&) { return false; }
};

// Shows the text to the user through the presenter, when one can; answers whether it was shown.
bool PostFailureMessage(const TCFString& text);

// What they need of the application object, which installs it.
class IMemoryReserve {
public:
    virtual ~IMemoryReserve() = default;
    // Sets whether allocations may fail without the reserve; answers the previous setting.
    virtual bool RequestMemory(bool canFail) = 0;
};

// Each returns the one installed before; null uninstalls.
IErrorPresenter* SetErrorPresenter(IErrorPresenter* presenter);
IMemoryReserve* SetMemoryReserve(IMemoryReserve* reserve);
