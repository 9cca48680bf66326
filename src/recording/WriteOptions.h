#pragma once

#include "core/types/TCFString.h"
#include "platform/SourceLocation.h"

#include <cstdint>
#include <string>

class CProgressIndicator;

// What happens to the medium after a good write (the "after writing" preference).
enum EAfterWriting : int32_t {
    kAfterWritingEject = 1,
    kAfterWritingMount = 2,
    kAfterWritingAsk = 3,
};

// The answer of the disc-written dialog.
enum EDiscWrittenResult : int32_t {
    kDiscWrittenVerify = 1,
    kDiscWrittenMount = 2,
    kDiscWrittenEject = 3,
};

// The options of one write, a plain record copied by value.
struct tWriteOptions {
    CProgressIndicator* fProgress = nullptr;  // the progress display of the write; may be null
    bool fVerify = false;                     // read the disc back and compare after writing
    bool fShowDiscWrittenDialog = false;
    bool fEject = false;   // eject after writing; also set by the writer
    bool fSeries = false;  // one of several discs written in a row
    bool fQuitAfterWriting = false;
    bool fAsynchronous = false;
    bool fBlankFirst = false;
    uint8_t fBlankKind = 0;
    int32_t fAfterWriting = kAfterWritingEject;  // an EAfterWriting
    bool fCloseDisc = true;                      // close the disc rather than leave it appendable
};

// The dialogs and alerts of a write, which the window layer implements. Without one, the write
// decides from the options and tells nobody.
class IWriteNotices {
public:
    virtual ~IWriteNotices() = default;
    // On the main thread: the disc-written dialog; the message names the disc.
    virtual EDiscWrittenResult DoDiscWrittenDialog(int32_t afterWriting, const TCFString& message,
                                                   bool canVerify) = 0;
    // The write of the disc named `discName` (empty for a disc without a name) ended (code 0) or failed,
    // with the failure's text when it had one and the place that raised it (as an exception tells its
    // place; no file when nothing did); never throws. A write runs on its own thread: the place is
    // handed on here because the thread's exception is not.
    virtual void PostWriteResult(int32_t code, const TCFString& discName, const TCFString& message,
                                 const platform::SourceLocation& where) = 0;
    // Verification found a difference at `sector`.
    virtual void ReportVerifyMismatch(int64_t sector) = 0;
    // The media are encoded: the pause button of encoding has no use any more.
    virtual void EncodingStageOver() {}
};

IWriteNotices* GetWriteNotices();
// Answers the notices installed before; null uninstalls.
IWriteNotices* SetWriteNotices(IWriteNotices* notices);

// While it lives, keeps the text and the place of the last write that failed, so that a caller told only
// a code can say what happened and where; every notice goes on to the notices installed before it.
class StWriteFailureText : public IWriteNotices {
public:
    StWriteFailureText();
    ~StWriteFailureText() override;
    StWriteFailureText(const StWriteFailureText&) = delete;
    StWriteFailureText& operator=(const StWriteFailureText&) = delete;

    EDiscWrittenResult DoDiscWrittenDialog(int32_t afterWriting, const TCFString& message,
                                           bool canVerify) override;
    void PostWriteResult(int32_t code, const TCFString& discName, const TCFString& message,
                         const platform::SourceLocation& where) override;
    void ReportVerifyMismatch(int64_t sector) override;
    void EncodingStageOver() override;

    // Empty after a write that succeeded or failed without a text of its own.
    const TCFString& LastMessage() const { return fMessage; }
    // The place that raised that failure, as LException::GetPlace tells it; empty when not known.
    std::string LastPlace() const;
    // Raises `code` again on the waiting side with the last failure's text and, when the write thread
    // knew it, the place that raised it there; else the caller's place.
    [[noreturn]] void Throw(int32_t code,
                            const platform::SourceLocation& here = platform::SourceLocation::current()) const;

private:
    IWriteNotices* fPrevious = nullptr;
    TCFString fMessage;
    platform::SourceLocation fWhere;
};
