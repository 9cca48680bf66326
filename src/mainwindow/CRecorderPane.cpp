/*
 * Shows the current recorder as one line of text and lets the user change it by a click. DoScan
 * searches again and shows a searching text meanwhile, Line composes what Draw paints, and DoClick
 * asks the fChooser callback for a recorder and makes it current. ChooseFromMenu offers the
 * available recorders in a popup menu. The pane keeps no recorder itself: it reads gRecorder at
 * each drawing, so a change needs only a refresh.
 */
#include "mainwindow/CRecorderPane.h"

#include "core/threads/EventRecord.h"
#include "core/ui/UCarbon.h"
#include "mainwindow/IDiscPaneDocument.h"
#include "platform/windowing/Graphics.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/UDevices.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QWidget>

namespace {

constexpr int kTop = 7;
// Recorders on this bus describe themselves fully in their name.
constexpr uint8_t kBusWithoutDetail = 1;

}  // namespace

CRecorderPane::CRecorderPane() = default;

CRecorderPane::~CRecorderPane() = default;

void CRecorderPane::IRecorderPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                                  int16_t hEncl, int16_t vEncl, IDiscPaneDocument* document)
{
    fDocument = document;
    IPane(enclosure, supervisor, width, height, hEncl, vEncl, kSizingStretch, kSizingKeepTop);
    SetWantsClicks(true);
}

void CRecorderPane::DoScan()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Taken before the search, so the search itself counts towards the time the text is shown and
    // a slow one needs no extra wait.
    const uint32_t start = TickCount();
    fScanning = true;
    // Paints at once: the search runs in this same call, and a queued update would not be drawn
    // before it ended.
    if (ReallyVisible() && GetWidget() != nullptr)
        GetWidget()->repaint();
    URecorder::FindRecorder();
    fScanning = false;
    if (ReallyVisible() && GetWidget() != nullptr) {
        // The searching text stays long enough to be read.
        UEvents::WaitUntil(start + kScanShownTicks);
        GetWidget()->repaint();
    }
    QApplication::restoreOverrideCursor();
}

QString CRecorderPane::Line() const
{
    if (fScanning)
        return TCFString(kStringsID, kStrScanning).Ref();
    if (gRecorder == nullptr)
        return TCFString(kStringsID, kStrNoRecorder).Ref();
    TCFString name, detail;
    gRecorder->GetDescription(name, detail);
    // The separator's own blanks are trimmed and one is put on each side, so the spacing does not
    // depend on the string resource.
    const QString separator =
        QStringLiteral(" %1 ").arg(TCFString(kStringsID, kStrSeparator).Ref().trimmed());
    QString line = name.Ref();
    if (UDevices::GetDeviceBusType(gRecorder->GetDeviceRef()) != kBusWithoutDetail)
        line = Describe(name.Ref(), detail.Ref(), separator);
    // The note appears only when the mode is on and this recorder can simulate.
    if (CRecorder::GetSimulationMode() && gRecorder->HasSimulationMode())
        line += separator + TCFString(kStringsID, kStrSimulation).Ref();
    return line;
}

// Avoids saying the name twice: "Drive" with "Drive 1.0" gives "Drive 1.0", while "Drive" with
// "Rev 2" gives both, joined by the separator. An empty detail leaves the name alone.
QString CRecorderPane::Describe(const QString& name, const QString& detail, const QString& separator)
{
    if (detail.isEmpty())
        return name;
    if (detail.startsWith(name))
        return detail;
    return name + separator + detail;
}

void CRecorderPane::Activate()
{
    // Draw picks the text colour by the active state, so a change of state needs a new drawing.
    Refresh();
    CPane::Activate();
}

void CRecorderPane::Deactivate()
{
    Refresh();
    CPane::Deactivate();
}

void CRecorderPane::DoClick(Point, int16_t, int32_t)
{
    // The recorder must not be exchanged while the document is writing with it.
    if ((fDocument != nullptr && fDocument->IsWriting()) || !fChooser || GetWidget() == nullptr)
        return;
    // The point is the pane's lower left corner on the screen, so a menu opens below the line.
    std::unique_ptr<CRecorder> chosen = fChooser(GetWidget()->mapToGlobal(QPoint(0, fHeight)));
    if (chosen == nullptr)
        return;
    // Ownership passes on here, and fChanged is called only once the new recorder is in place.
    URecorder::SetCurrentRecorder(std::move(chosen));
    Refresh();
    if (fChanged)
        fChanged();
}

void CRecorderPane::Draw(Rect*)
{
    QPainter* painter = GetPort();
    QWidget* widget = GetWidget();
    if (painter == nullptr || widget == nullptr)
        return;
    painter->setPen(
        widget->palette().color(IsActive() ? QPalette::Active : QPalette::Inactive, QPalette::WindowText));
    // A line too wide for the pane loses its middle, which keeps the start of the name and the end
    // with the simulation note.
    const QString shown = painter->fontMetrics().elidedText(Line(), Qt::ElideMiddle, fWidth);
    painter->drawText(QRect(0, kTop, fWidth, fHeight - kTop), Qt::AlignHCenter | Qt::AlignTop, shown);
}

std::unique_ptr<CRecorder> CRecorderPane::ChooseFromMenu(QPoint global)
{
    // Owns the candidates while the menu is open; those not chosen are deleted on return.
    std::vector<std::unique_ptr<CRecorder>> recorders;
    QMenu menu;
    for (const DeviceRef& device : URecorder::GetRecorderDevices()) {
        int32_t id = 0;
        if (!URecorder::GetDriveID(device, nullptr, &id))
            continue;
        std::unique_ptr<CRecorder> recorder = URecorder::CreateRecorder(device, id);
        if (recorder == nullptr)
            continue;
        TCFString name, detail;
        recorder->GetDescription(name, detail);
        QAction* item = menu.addAction(Describe(name.Ref(), detail.Ref(), QStringLiteral(" – ")));
        // The index counts only recorders that were created. If the second of three devices is
        // skipped, the third gets index 1, which is its place in the vector.
        item->setData(int(recorders.size()));
        recorders.push_back(std::move(recorder));
    }
    if (recorders.empty())
        menu.addAction(TCFString(kStringsID, kStrNoRecorder).Ref())->setEnabled(false);
    QAction* chosen = menu.exec(global);
    // Null when the menu was dismissed. The line for no recorder carries no data, so it cannot be
    // taken for index 0.
    if (chosen == nullptr || !chosen->data().isValid())
        return nullptr;
    return std::move(recorders[size_t(chosen->data().toInt())]);
}
