/*
 * Gathers the contents of a drag, packs them into MIME data and runs the drag through Qt.
 * Flavours, files and the image must be added before DoDrag, which builds the data when it starts.
 * The token lives exactly as long as the task, so the task has to outlast the drag.
 */
#include "views/tables/CDragTask.h"

#include <QDrag>
#include <QPixmap>

namespace {

// Flavours of our own travel under a MIME type each.
constexpr const char* kFlavorPrefix = "application/x-quilvar-flavor-";

}  // namespace

CDragTask::CDragTask(QWidget* source) : fSource(source), fToken(platform::IssueDragToken()) {}

CDragTask::~CDragTask()
{
    platform::RevokeDragToken(fToken);
}

// The four bytes become characters, highest first, and blanks used as padding are trimmed off.
QString CDragTask::FlavorMime(uint32_t flavor)
{
    QString code;
    for (int shift = 24; shift >= 0; shift -= 8)
        code += QChar(char16_t((flavor >> shift) & 0xFF));
    return QString::fromLatin1(kFlavorPrefix) + code.trimmed();
}

void CDragTask::AddFlavor(uint32_t itemRef, uint32_t flavor, const QByteArray& data, uint32_t flags)
{
    fItems.push_back(Item{itemRef, flavor, data, flags});
}

namespace {

// The bytes are in the machine's own order, without a byte order mark or a closing zero.
QByteArray UTF16Bytes(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

}  // namespace

void CDragTask::AddTextFlavors(uint32_t itemRef, const QString& clippingName, const QString& text)
{
    static constexpr uint32_t kClippingNameFlavor = uint32_t(platform::FourCharCode("ucln"));
    static constexpr uint32_t kUnicodeTextFlavor = uint32_t(platform::FourCharCode("utxt"));
    // The name goes out even when there is no text to follow it.
    AddFlavor(itemRef, kClippingNameFlavor, UTF16Bytes(clippingName), 0);
    if (text.isEmpty())
        return;
    AddFlavor(itemRef, kUnicodeTextFlavor, UTF16Bytes(text), 0);
    AddFlavor(itemRef, kTextFlavor, text.toUtf8(), 0);
}

void CDragTask::SetDragImage(const QImage& image, CGPoint offset)
{
    fImage = image;
    fOffset = offset;
}

std::unique_ptr<QMimeData> CDragTask::MakeMimeData() const
{
    std::unique_ptr<QMimeData> mime = platform::MakeDragData(fToken, fFiles);
    // Several items of one flavour go out as one list, one line each, in the order they were added.
    std::map<uint32_t, QByteArray> byFlavor;
    for (const Item& item : fItems) {
        QByteArray& data = byFlavor[item.flavor];
        if (!data.isEmpty())
            data += '\n';
        data += item.data;
    }
    for (const auto& [flavor, data] : byFlavor)
        mime->setData(FlavorMime(flavor), data);
    if (const auto text = byFlavor.find(kTextFlavor); text != byFlavor.end())
        mime->setText(QString::fromUtf8(text->second));
    return mime;
}

Qt::DropAction CDragTask::DoDrag()
{
    // The source is held by a QPointer, so a widget destroyed in the meantime reads as null.
    if (!fSource)
        return Qt::IgnoreAction;
    auto* drag = new QDrag(fSource.data());
    drag->setMimeData(MakeMimeData().release());
    if (!fImage.isNull()) {
        drag->setPixmap(QPixmap::fromImage(fImage));
        // The offset runs from the mouse to the image and the hot spot from the image to the
        // mouse: (-10, -5) becomes (10, 5).
        drag->setHotSpot(QPoint(int(-fOffset.x), int(-fOffset.y)));
    }
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Cleared first, so that an earlier drag's result does not remain. The search then climbs from
    // the drop target through its parents to the first marked one; Qt gives no target for a drop
    // in another program.
    fToTrash = false;
    if (action == Qt::MoveAction)
        for (QObject* at = drag->target(); at != nullptr && !fToTrash; at = at->parent())
            fToTrash = at->property(kTrashProperty).toBool();
    drag->deleteLater();
    return action;
}
