#include "mainwindow/CCompareDropTarget.h"

#include "core/LException.h"
#include "platform/windowing/Choosers.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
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

// An item whose folder has gone since it was chosen (a disc taken out, a folder removed) has no path to
// show; that is no failure of the window's.
QString PathOf(const TFSSpec& item)
{
    try {
        return item.GetFullPath().Ref();
    } catch (const LException&) {
        return QString();
    }
}

}  // namespace

CCompareDropTarget::CCompareDropTarget(QWidget* parent) : QFrame(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fText = new QLineEdit(this);
    fText->setPlaceholderText(TCFString(kStrings, kEmptyText).Ref());
    // The field takes drops itself: one over it must reach this target.
    fText->setAcceptDrops(false);
    layout->addWidget(fText);
    QObject::connect(fText, &QLineEdit::editingFinished, this, [this] { TakeTypedPath(); });
    QObject::connect(fText, &QLineEdit::textEdited, this, [this] { fText->setStyleSheet(QString()); });
    ShowItem();
}

bool CCompareDropTarget::SetItem(const TFSSpec& item, const QString& shownName)
{
    const bool changed = !(item == fItem) || item.IsValid() != fItem.IsValid() || shownName != fShownName;
    fItem = item;
    fShownName = item.IsValid() ? shownName : QString();
    ShowItem();
    if (fChanged)
        fChanged();
    return changed;
}

void CCompareDropTarget::ShowItem()
{
    fText->setStyleSheet(QString());
    if (!fItem.IsValid()) {
        fText->clear();
        setToolTip(QString());
        return;
    }
    const QString path = PathOf(fItem);
    const QString shown = fShownName.isEmpty() ? path : fShownName;
    fText->setText(shown);
    // The name matters most: a long path shows its end.
    fText->setCursorPosition(int(shown.size()));
    setToolTip(path);
}

void CCompareDropTarget::TakeTypedPath()
{
    if (fItem.IsValid() && !fShownName.isEmpty() && fText->text() == fShownName)
        return;
    const QString typed = WithHomeExpanded(fText->text().trimmed());
    if (fItem.IsValid() && typed == PathOf(fItem))
        return;
    if (typed.isEmpty()) {
        if (fItem.IsValid())
            SetItem(TFSSpec());
        return;
    }
    const QFileInfo file(typed);
    if (!file.exists()) {
        // The typed text stays for the user to mend; nothing is compared with it.
        const bool hadItem = fItem.IsValid();
        fItem = TFSSpec();
        fText->setStyleSheet(QStringLiteral("color: #b00020;"));
        setToolTip(QObject::tr("There is no file or folder at this path."));
        if (hadItem && fChanged)
            fChanged();
        return;
    }
    SetItem(TFSSpec::FromPOSIXPath(file.absoluteFilePath().toStdString()));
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
