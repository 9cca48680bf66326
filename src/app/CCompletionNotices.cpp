#include "app/CCompletionNotices.h"

#include "core/types/TCFString.h"
#include "platform/windowing/Desktop.h"
#include "platform/windowing/WindowNotice.h"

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
    QString body = TCFString(kNoticesList, int16_t(index + 1)).Ref();
    body.replace(QStringLiteral("^0"), name);
    return body;
}

}  // namespace

uint32_t CCompletionNotices::PostFinished(int16_t index, const QString& name) const
{
    return Post(TCFString(kNoticesList, index).Ref(), NoticeBody(index, name));
}

bool CCompletionNotices::PostJobEnded(QWidget* window, bool inFront, int16_t index, const QString& name) const
{
    if (inFront && window != nullptr) {
        ShowWindowNotice(window, TCFString(kNoticesList, index).Ref(), NoticeBody(index, name));
        return false;
    }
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
