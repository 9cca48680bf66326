/*
 * Announces finished jobs in the job's window and, through a replaceable sender, on the desktop.
 * PostJobEnded decides which of the two is told, and both take their words from one string list,
 * where the body follows its summary. Get hands out the shared instance whose sender ReplaceSender
 * swaps.
 */
#include "app/CCompletionNotices.h"

#include "core/types/TCFString.h"
#include "platform/windowing/Desktop.h"
#include "platform/windowing/WindowNotice.h"

#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace {

uint32_t PostToDesktop(const QString& summary, const QString& body)
{
    return platform::PostNotification(summary, body, QStringLiteral("quilvar"));
}

}  // namespace

CCompletionNotices::CCompletionNotices() : fSender(&PostToDesktop) {}

CCompletionNotices::CCompletionNotices(Sender sender) : fSender(std::move(sender)) {}

uint32_t CCompletionNotices::Post(const QString& summary, const QString& body) const
{
    // Calling an empty std::function would throw, so a missing sender counts as a notice that
    // nothing showed.
    if (!fSender)
        return 0;
    const uint32_t id = fSender(summary, body);
    if (id != 0)
        ++fAnswered;
    return id;
}

namespace {

QString NoticeBody(int16_t index, const QString& name)
{
    // For index 3 the summary is entry 3 and the body entry 4, in which each ^0 becomes the name.
    QString body = TCFString(kNoticesList, int16_t(index + 1)).Ref();
    body.replace(QStringLiteral("^0"), name);
    return body;
}

}  // namespace

uint32_t CCompletionNotices::PostFinished(int16_t index, const QString& name) const
{
    return Post(TCFString(kNoticesList, index).Ref(), NoticeBody(index, name));
}

namespace {

void ShowInWindow(QWidget* window, int16_t index, const QString& name, const std::string& made)
{
    const QString summary = TCFString(kNoticesList, index).Ref();
    if (made.empty()) {
        ShowWindowNotice(window, summary, NoticeBody(index, name));
        return;
    }
    // The button may be pressed, or the file manager's failure reported, after the window is gone.
    // The QPointer then reads null and no notice is attempted.
    QPointer<QWidget> shown(window);
    const QString madeName = QFileInfo(QString::fromStdString(made)).fileName();
    ShowWindowNotice(window, summary, NoticeBody(index, name),
                     {TCFString(kNoticesList, kNoticeShowButton).Ref(), [shown, made, madeName] {
                          platform::ShowInFileManager(made, [shown, madeName] {
                              if (shown)
                                  ShowWindowNotice(shown, TCFString(kNoticesList, kNoticeNotShown).Ref(),
                                                   NoticeBody(kNoticeNotShown, madeName));
                          });
                      }});
}

}  // namespace

bool CCompletionNotices::PostJobEnded(QWidget* window, bool inFront, int16_t index, const QString& name,
                                      const std::string& made) const
{
    if (window != nullptr)
        ShowInWindow(window, index, name, made);
    // A window in front has already told the user. With a null window the desktop is told even if
    // inFront is true, as nothing else was.
    if (inFront && window != nullptr)
        return false;
    PostFinished(index, name);
    return true;
}

CCompletionNotices& CCompletionNotices::Get()
{
    static CCompletionNotices notices;
    return notices;
}

CCompletionNotices::Sender CCompletionNotices::ReplaceSender(Sender sender)
{
    return std::exchange(Get().fSender, std::move(sender));
}
