#include "mainwindow/CCompareDropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

namespace {

// The compare window's strings: what an empty target shows.
constexpr int16_t kStrings = 8116;
constexpr int16_t kEmptyText = 10;

// The one local item of a drag, or nothing when it carries none or several.
QString DroppedPath(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1)
        return QString();
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

CCompareDropTarget::CCompareDropTarget(QWidget* parent) : QFrame(parent)
{
    setAcceptDrops(true);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    fText = new QLabel(this);
    fText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(fText);
    ShowItem();
}

bool CCompareDropTarget::SetItem(const TFSSpec& item)
{
    const bool changed = !(item == fItem) || item.IsValid() != fItem.IsValid();
    fItem = item;
    ShowItem();
    if (fChanged)
        fChanged();
    return changed;
}

void CCompareDropTarget::ShowItem()
{
    if (!fItem.IsValid()) {
        fText->setText(TCFString(kStrings, kEmptyText).Ref());
        fText->setEnabled(false);
        setToolTip(QString());
        return;
    }
    const QString path = fItem.GetFullPath().Ref();
    fText->setEnabled(true);
    // The name matters most; a long path loses its middle.
    fText->setText(fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(40, fText->width())));
    setToolTip(path);
}

void CCompareDropTarget::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        ShowItem();
}

void CCompareDropTarget::dragEnterEvent(QDragEnterEvent* event)
{
    if (isEnabled() && !DroppedPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CCompareDropTarget::dropEvent(QDropEvent* event)
{
    const QString path = DroppedPath(event->mimeData());
    if (path.isEmpty() || !isEnabled())
        return;
    event->acceptProposedAction();
    SetItem(TFSSpec::FromPOSIXPath(path.toStdString()));
}
