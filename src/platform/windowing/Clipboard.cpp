/*
 * Puts text, an image and the program's own flavors on the clipboard through Qt, reads them back,
 * and counts changes. Every access goes through Board(), which gives null without a GUI
 * application; writes then do nothing and reads find nothing.
 */
#include "platform/windowing/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <atomic>

namespace platform {

namespace {

std::atomic<uint32_t> sChanges{0};

QClipboard* Board()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    QClipboard* board = QGuiApplication::clipboard();
    // A static is initialized once, so the signal is connected once; a second connection would
    // count each change twice.
    static const bool watching = [board] {
        QObject::connect(board, &QClipboard::dataChanged, board, [] { ++sChanges; });
        return true;
    }();
    (void)watching;
    return board;
}

QString FlavorType(uint32_t type)
{
    // Eight hex digits, padded with zeros: type 0x2a gives "application/x-quilvar-0000002a".
    return QStringLiteral("application/x-quilvar-%1").arg(type, 8, 16, QChar('0'));
}

}  // namespace

void SetClipboard(const QString& text, const std::vector<ClipboardFlavor>& own, const QImage& image)
{
    QClipboard* board = Board();
    if (board == nullptr)
        return;
    auto* data = new QMimeData;
    // Tests for null and not for empty: an empty text that is not null is still put on the
    // clipboard.
    if (!text.isNull())
        data->setText(text);
    if (!image.isNull())
        data->setImageData(image);
    for (const ClipboardFlavor& flavor : own)
        data->setData(FlavorType(flavor.type), QByteArray(reinterpret_cast<const char*>(flavor.data.data()),
                                                          qsizetype(flavor.data.size())));
    // The clipboard takes ownership of `data` and drops its former content, so all forms must go
    // in with one call.
    board->setMimeData(data);
}

std::optional<QString> GetClipboardText()
{
    QClipboard* board = Board();
    const QMimeData* data = board != nullptr ? board->mimeData() : nullptr;
    if (data == nullptr || !data->hasText())
        return std::nullopt;
    return data->text();
}

std::optional<QImage> GetClipboardImage()
{
    QClipboard* board = Board();
    const QMimeData* data = board != nullptr ? board->mimeData() : nullptr;
    if (data == nullptr || !data->hasImage())
        return std::nullopt;
    return qvariant_cast<QImage>(data->imageData());
}

std::optional<std::vector<uint8_t>> GetClipboardFlavor(uint32_t type)
{
    QClipboard* board = Board();
    const QMimeData* data = board != nullptr ? board->mimeData() : nullptr;
    if (data == nullptr || !data->hasFormat(FlavorType(type)))
        return std::nullopt;
    const QByteArray bytes = data->data(FlavorType(type));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool ClipboardHasFlavor(uint32_t type)
{
    QClipboard* board = Board();
    const QMimeData* data = board != nullptr ? board->mimeData() : nullptr;
    return data != nullptr && data->hasFormat(FlavorType(type));
}

void ClearClipboard()
{
    if (QClipboard* board = Board())
        board->clear();
}

uint32_t ClipboardChangeCount()
{
    // Called to start the counting if nothing has yet. Earlier changes are not included, so
    // compare two readings.
    Board();
    return sChanges;
}

}  // namespace platform
