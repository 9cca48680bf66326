/*
 * Raises failures as LException and turns them into alerts. The Fail routines throw with the
 * caller's place, and Failure can add a text from the message lists. The ErrorAlert overloads meet
 * in ShowErrorAlert, which settles the text, has MakeErrorAlertTexts log it and move a drive's
 * sense code to the details, and hands the result to the installed presenter, or to standard error
 * when there is none. The presenter and the memory reserve are shared by all threads, while the
 * last resource and memory errors belong to one thread each.
 */
#include "core/Failure.h"

#include <QRegularExpression>

#include "core/Log.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Resources.h"

#include <atomic>
#include <cstdio>

namespace {

// Neither object is owned or deleted here. The atomics cover the pointers alone, so an object must
// outlive any call that loaded it before it was replaced.
std::atomic<IErrorPresenter*> sPresenter{nullptr};
std::atomic<IMemoryReserve*> sReserve{nullptr};
// These keep their value until they are set again: FailResError and FailMemError throw them
// without clearing them.
thread_local int32_t sResError = 0;
thread_local int32_t sMemError = 0;

constexpr int32_t kLargeMessageIndex = 0xFFFF;

TCFString MessageListEntry(int32_t messageIndex)
{
    int32_t listID = kFailureMessagesListID, index = messageIndex;
    // An index of 0x20005 has 2 in its high half and 5 in its low half, so it means entry 5 of
    // list 1026. Up to 0xFFFF, the index is an entry of the common list.
    if (messageIndex > kLargeMessageIndex) {
        listID = (messageIndex >> 16) + kFirstFailureMessagesBlockID;
        index = messageIndex & kLargeMessageIndex;
    }
    // Both numbers must fit the int16_t casts below. An index of 40000 gives an empty text instead
    // of a negative entry, and GetErrorMsgText then falls back to the code's own text.
    if (listID > INT16_MAX || index > INT16_MAX)
        return {};
    return TCFString::Res(static_cast<int16_t>(listID), static_cast<int16_t>(index));
}

void WriteToStandardError(int32_t code, const TCFString& message)
{
    std::fprintf(stderr, "%s (error %d)\n", message.UTF8().c_str(), code);
}

}  // namespace

void Failure(int32_t code, int32_t messageIndex, const platform::SourceLocation& where)
{
    LException::Throw(code, messageIndex != 0 ? GetErrorMsgText(code, messageIndex) : TCFString(), where);
}

void Fail(int32_t code, const platform::SourceLocation& where)
{
    Failure(code, 0, where);
}

void FailOSErr(int32_t result, const platform::SourceLocation& where)
{
    if (result != kNoErr)
        LException::Throw(result, where);
}

void FailNIL(const void* pointer, const platform::SourceLocation& where)
{
    if (!pointer)
        LException::Throw(kErrNotEnoughMemory, where);
}

void FailNILRes(const void* pointer, const platform::SourceLocation& where)
{
    if (!pointer)
        LException::Throw(sResError != kNoErr ? sResError : kErrResourceNotFound, where);
}

void FailResError(const platform::SourceLocation& where)
{
    FailOSErr(sResError, where);
}

void FailMemError(const platform::SourceLocation& where)
{
    FailOSErr(sMemError, where);
}

void FailEvent(const platform::SourceLocation& where)
{
    Fail(kErrEventNotHandled, where);
}

TCFString QuotedName(const TCFString& name)
{
    return TCFString("\u201C") + name + TCFString("\u201D");
}

void FailDamaged(const std::string& path, const std::string& what, const platform::SourceLocation& where)
{
    // "/tmp/Trip.iso" gives "Trip.iso", and a path without a slash is taken whole. A path that
    // ends in a slash gives an empty name, for which the text says "The file".
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const TCFString said(what + ".", kCFStringEncodingUTF8);
    LException::Throw(kErrFileDamaged,
                      name.empty() ? TCFString("The file is damaged: ") + said
                                   : QuotedName(TCFString(name, kCFStringEncodingUTF8)) +
                                         TCFString(" is damaged: ") + said,
                      where);
}

void FailEventMsg(int32_t messageIndex, const platform::SourceLocation& where)
{
    Failure(kErrEventNotHandled, messageIndex, where);
}

int32_t ResError()
{
    return sResError;
}

void SetResError(int32_t code)
{
    sResError = code;
}

int32_t MemError()
{
    return sMemError;
}

void SetMemError(int32_t code)
{
    sMemError = code;
}

TCFString ErrorNumberText(int32_t code)
{
    // Never the four letters a code may be made of: they mean nothing to the person who reads them.
    return TCFString::CFPrintf("%d", code);
}

TCFString GetErrorMsgText(int32_t code, int32_t messageIndex)
{
    if (code == kNoErr)
        return {};
    TCFString text;
    if (messageIndex > 0)
        text = MessageListEntry(messageIndex);
    // Covers an index of 0 or less as well as a list entry that is missing or empty. The result
    // may still be empty when the code has no text either, so a caller that shows it needs a last
    // resort.
    if (text.IsEmpty()) {
        if (auto own = platform::GetErrorText(code))
            text = std::move(*own);
    }
    return text;
}

bool IsShownError(int32_t code)
{
    // An unknown code counts as shown, so a new code for a user's cancel stays silent only once it
    // is listed here.
    switch (code) {
    case kNoErr:
    case kErrQuietCancel:
    case kErrUserCanceled:
    case kErrProgressProcAborted:
    case kErrAuthorizationCanceled: return false;
    default: return true;
    }
}

namespace {

// What an alert's details say under its sentence: the drive's answer ("sense 3/11/00") when it gave one,
// and where the program's log is, which holds the place in the program that raised the failure.
TCFString AlertDetails(const std::string& driveAnswer = std::string())
{
    std::string details;
    if (!driveAnswer.empty())
        details = "The drive answered " + driveAnswer + ". ";
    return TCFString(details + "The program's log, " + platform::LogPath() + ", holds what led to this.");
}

}  // namespace

ErrorAlertTexts MakeErrorAlertTexts(int32_t code, const TCFString& message, const std::string& place)
{
    // On one line, so that the place stays with the sentence it raised.
    QString sentence = message.Ref();
    // Changes the log's copy only; the message that is returned keeps its line breaks.
    sentence.replace(QRegularExpression(QStringLiteral("\\s*\n\\s*")), QStringLiteral(" "));
    platform::Log("failure shown: error " + std::to_string(code) + ": " + sentence.toStdString() +
                  (place.empty() ? std::string() : ", raised at " + place));
    // A drive's sense code tells the user nothing in the sentence: it goes under the details.
    static const QRegularExpression kSense(
        QStringLiteral(R"(\s*\((sense [0-9A-F]{1,2}/[0-9A-F]{2}/[0-9A-F]{2})\)\s*$)"));
    // The pattern is anchored to the end, so only a closing code is cut off. "Writing failed
    // (sense 3/11/00)" becomes "Writing failed", and "sense 3/11/00" goes to the details.
    const QRegularExpressionMatch sense = kSense.match(message.Ref());
    if (!sense.hasMatch())
        return {message, AlertDetails()};
    return {TCFString(message.Ref().left(sense.capturedStart())),
            AlertDetails(sense.captured(1).toStdString())};
}

namespace {

void ShowErrorAlert(int32_t code, const TCFString* text, int16_t alertID, const std::string& place)
{
    // Returns ahead of MakeErrorAlertTexts, so a cancelled operation puts no "failure shown" line
    // in the log.
    if (!IsShownError(code))
        return;
    try {
        TCFString message = text ? *text : TCFString();
        if (message.IsEmpty())
            message = GetErrorMsgText(code, 0);
        if (message.IsEmpty())
            message = TCFString::Res(kUnknownErrorStringID, 0);
        const ErrorAlertTexts texts = MakeErrorAlertTexts(code, message, place);
        message = texts.message;
        // Loaded once, so that a SetErrorPresenter on another thread cannot change the pointer
        // between the null test and the calls.
        IErrorPresenter* const presenter = sPresenter.load();
        if (!presenter) {
            WriteToStandardError(code, message);
            return;
        }
        // A caller's own alert number is kept. For 0, the choice tests `text` and not `message`,
        // because `message` may by now hold the general sentence, which must still appear with the
        // number.
        if (alertID == 0) {
            // A failure with a sentence of its own, the code's or the one it came with, says what
            // happened; a number helps only with one that has none. A code from another computer or a
            // library ("801") tells the user nothing.
            const bool ownText =
                platform::GetErrorText(code).has_value() || (text != nullptr && !text->IsEmpty());
            if (presenter->EventLoopRunning())
                alertID = ownText ? kKnownErrorAlertID : kErrorAlertID;
            else
                alertID = ownText ? kKnownStartupErrorAlertID : kStartupErrorAlertID;
        }
        presenter->PresentErrorAlert(alertID, message, ErrorNumberText(code), texts.details);
    } catch (...) {
        LogCaught();
        // The alert is the last word on a failure; it cannot raise another.
        WriteToStandardError(code, text ? *text : TCFString());
    }
}

}  // namespace

void ErrorAlert(int32_t code, const TCFString* text, int16_t alertID)
{
    ShowErrorAlert(code, text, alertID, std::string());
}

void ErrorAlert(const LException& failure, int16_t alertID)
{
    const TCFString& message = failure.GetErrorString();
    ShowErrorAlert(failure.GetErrorCode(), &message, alertID, failure.GetPlace());
}

void ErrorAlert(const GivenUpFailure& failure, int16_t alertID)
{
    // An empty file name means that the place is not known, and the log line then leaves it out.
    ShowErrorAlert(failure.code, &failure.message, alertID,
                   *failure.where.file_name() != '\0' ? platform::SourcePlace(failure.where) : std::string());
}

bool SetAllocation(bool canFail)
{
    IMemoryReserve* const reserve = sReserve.load();
    // Without a reserve the request has no effect, and `canFail` is dropped.
    return reserve ? reserve->RequestMemory(canFail) : true;
}

bool AbortInQueue()
{
    IErrorPresenter* const presenter = sPresenter.load();
    return presenter && presenter->AbortInQueue();
}

bool PostFailureMessage(const TCFString& text)
{
    IErrorPresenter* const presenter = sPresenter.load();
    // False without a presenter, so the caller can tell that nobody saw the text.
    return presenter && presenter->PresentMessage(text);
}

IErrorPresenter* SetErrorPresenter(IErrorPresenter* presenter)
{
    // The exchange swaps and answers in one step, so a temporary presenter can be installed and
    // the former one put back afterwards.
    return sPresenter.exchange(presenter);
}

IMemoryReserve* SetMemoryReserve(IMemoryReserve* reserve)
{
    return sReserve.exchange(reserve);
}
