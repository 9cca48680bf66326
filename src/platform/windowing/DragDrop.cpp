/*
 * Builds and reads the data of drags and decides what a drop may take. RunDrag issues a token, has
 * MakeDragData write it into the MIME data, waits while the drag runs and then revokes it.
 * CanAcceptDrop looks for a valid token first and for local files second. A token counts only
 * while it is in the issued set, which is guarded by a mutex.
 */
#include "platform/windowing/DragDrop.h"

#include "platform/windowing/Choosers.h"

#include <QDrag>
#include <QList>
#include <QUrl>

#include <mutex>
#include <random>
#include <set>

#include <unistd.h>

namespace platform {

const char* const kDragTokenType = "application/x-quilvar-drag-token";

namespace {

std::mutex sLock;
std::set<DragToken> sIssued;
// Guarded by sLock like sIssued. It starts at 1 because 0 means no token, and it only grows, so a
// revoked number is not handed out again.
DragToken sNext = 1;

// A secret of this run, so that data copied out of another run of the program, or forged, is refused.
uint64_t RunSecret()
{
    static const uint64_t secret = [] {
        std::random_device device;
        return (uint64_t(device()) << 32) | device();
    }();
    return secret;
}

}  // namespace

DragToken IssueDragToken()
{
    std::lock_guard hold(sLock);
    const DragToken token = sNext++;
    sIssued.insert(token);
    return token;
}

void RevokeDragToken(DragToken token)
{
    std::lock_guard hold(sLock);
    sIssued.erase(token);
}

std::unique_ptr<QMimeData> MakeDragData(DragToken token, const std::vector<std::string>& files)
{
    auto data = std::make_unique<QMimeData>();
    // Three fields with single spaces between them: the process id in decimal, the secret in hex,
    // the token in decimal. ReadDragToken must split and parse the same layout.
    if (token != 0)
        data->setData(kDragTokenType, QByteArray::number(qint64(getpid())) + ' ' +
                                          QByteArray::number(RunSecret(), 16) + ' ' +
                                          QByteArray::number(token));
    QList<QUrl> urls;
    for (const std::string& file : files)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(file)));
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

std::optional<DragToken> ReadDragToken(const QMimeData* data)
{
    if (data == nullptr || !data->hasFormat(kDragTokenType))
        return std::nullopt;
    const QList<QByteArray> fields = data->data(kDragTokenType).split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    bool pidOk = false;
    bool secretOk = false;
    bool tokenOk = false;
    const qint64 pid = fields[0].toLongLong(&pidOk);
    const uint64_t secret = fields[1].toULongLong(&secretOk, 16);
    const DragToken token = fields[2].toULongLong(&tokenOk);
    if (!pidOk || !secretOk || !tokenOk || pid != qint64(getpid()) || secret != RunSecret())
        return std::nullopt;
    std::lock_guard hold(sLock);
    if (sIssued.count(token) == 0)
        return std::nullopt;
    return token;
}

Qt::DropAction RunDrag(QObject* source, const std::vector<std::string>& files, const QPixmap& picture,
                       DragToken* token)
{
    const DragToken issued = IssueDragToken();
    // Written before exec, which returns only when the drag is over, so the caller's handlers can
    // compare tokens while it runs.
    if (token != nullptr)
        *token = issued;
    auto* drag = new QDrag(source);
    // QDrag takes ownership of the data, hence release(); Qt deletes the drag object itself after
    // the drag.
    drag->setMimeData(MakeDragData(issued, files).release());
    if (!picture.isNull())
        drag->setPixmap(picture);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    RevokeDragToken(issued);
    return action;
}

bool CanAcceptDrop(const QMimeData* data)
{
    if (data == nullptr || DropsSuppressed())
        return false;
    return ReadDragToken(data).has_value() || !ReadDraggedFiles(data).empty();
}

std::vector<std::string> ReadDraggedFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (data == nullptr || !data->hasUrls())
        return files;
    // Remote URLs are skipped, so the list can be empty although hasUrls() was true.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdString());
    return files;
}

}  // namespace platform
