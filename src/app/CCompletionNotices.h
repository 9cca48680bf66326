#pragma once

#include <QString>

class QWidget;

#include <cstdint>
#include <functional>
#include <string>

// Tells the user that a long job has finished: in the window, and through the desktop's notification
// service when the window is not in front. A session without that service still has the window's word.
class CCompletionNotices {
public:
    // How a notice leaves the program: a summary, a body, and the answer of the service (0 for
    // none). The default is the desktop session's notification service.
    using Sender = std::function<uint32_t(const QString& summary, const QString& body)>;

    CCompletionNotices();
    explicit CCompletionNotices(Sender sender);

    // Answers the service's id of the notice, 0 when nothing showed it.
    uint32_t Post(const QString& summary, const QString& body) const;
    // The notice of a finished job from the string list of notices: entry `index` is the summary,
    // the next one the body, with ^0 the name of what was made.
    uint32_t PostFinished(int16_t index, const QString& name) const;
    // A finished job, told where the user will see it: always in `window`, and through the desktop's
    // notification service too when the window was not in front as the job ended. With `made`, the
    // window's notice offers to show that file in the file manager, and says so if nothing could.
    // Answers true when the desktop was told.
    bool PostJobEnded(QWidget* window, bool inFront, int16_t index, const QString& name,
                      const std::string& made = {}) const;
    // How many notices were posted and answered.
    int32_t GetAnsweredCount() const { return fAnswered; }

    // The program's notices, for whoever posts one; made on first use.
    static CCompletionNotices& Get();
    // For tests: replaces the sender of the shared notices, and answers the previous one.
    static Sender ReplaceSender(Sender sender);

private:
    Sender fSender;
    mutable int32_t fAnswered = 0;
};

// The string list of the notices.
constexpr int16_t kNoticesList = 8174;
constexpr int16_t kNoticeCopyFinished = 1;
constexpr int16_t kNoticeExportFinished = 3;
constexpr int16_t kNoticeDiscWritten = 5;
constexpr int16_t kNoticeImageSaved = 7;
constexpr int16_t kNoticeImagesSaved = 9;
constexpr int16_t kNoticeImageStopped = 11;
constexpr int16_t kNoticeFolderSaved = 13;
constexpr int16_t kNoticeFolderStopped = 15;
constexpr int16_t kNoticeExportsFinished = 17;
constexpr int16_t kNoticeNotShown = 19;
constexpr int16_t kNoticeShowButton = 21;
