/*
 * Turns a drag into drop data and hands it over later from the event loop, and runs the timer
 * behind automatic scrolling. CreateDropData is the shared step: DragIsAcceptable uses it to test
 * a drag, and DoDragReceive uses it again to build what DropData will get. Between receipt and
 * hand-over the data belongs to a CDropChore, which also holds the area's alive flag and skips an
 * area destroyed in the meantime.
 */
#include "views/dnd/CDropArea.h"

#include "views/hiview/TViewPlus.h"

#include <algorithm>

namespace {

std::vector<CDropArea*>& Areas()
{
    // Made on first use, so an area that registers during static initialisation already finds the
    // list.
    static std::vector<CDropArea*> areas;
    return areas;
}

constexpr int kAutoScrollTickMs = 16;
constexpr double kLongestStep = 0.5;

QString FlavorMime(uint32_t flavour)
{
    QString code;
    // Bytes come out from the highest to the lowest: 0x41424344 gives "ABCD". Blanks at either end
    // are trimmed from the name.
    for (int shift = 24; shift >= 0; shift -= 8)
        code += QChar(char16_t((flavour >> shift) & 0xFF));
    return QStringLiteral("application/x-quilvar-flavor-") + code.trimmed();
}

}  // namespace

int32_t CDropData::GetNumItems() const
{
    return int32_t(files.size() + tokens.size() + items.size());
}

// Clears the flag shared with queued chores, so a drop still waiting finds false and does not
// touch the dead area.
CDropArea::~CDropArea()
{
    *fAlive = false;
    if (fRegistered) {
        auto& areas = Areas();
        areas.erase(std::remove(areas.begin(), areas.end(), this), areas.end());
    }
}

void CDropArea::IDropArea(QWidget* window, bool registerArea)
{
    fDragWindow = window;
    if (registerArea && !fRegistered) {
        Areas().push_back(this);
        fRegistered = true;
    }
}

const std::vector<CDropArea*>& CDropArea::RegisteredAreas()
{
    return Areas();
}

bool CDropArea::DragIsAcceptable(const DragRef& drag)
{
    if (!drag || !drag->data || !platform::CanAcceptDrop(drag->data))
        return false;
    // The data is built just to see whether there is some, so the test and the receipt follow the
    // same rules.
    return CreateDropData(drag) != nullptr;
}

bool CDropArea::InsideDropArea(const DragRef& drag)
{
    TrackInsertionPoint(drag);
    return true;
}

std::unique_ptr<CDropData> CDropArea::CreateDropData(const DragRef& drag)
{
    if (!drag || !drag->data)
        return nullptr;
    const QMimeData* mime = drag->data.data();
    for (const uint32_t flavour : fFlavors) {
        if (!TakesFlavor(flavour, *mime))
            continue;
        auto data = std::make_unique<CDropData>();
        data->kind = flavour;
        if (flavour == flavors::kFiles) {
            for (const std::string& path : platform::ReadDraggedFiles(mime))
                data->files.push_back(TFSSpec::FromPOSIXPath(path));
        } else if (flavour == flavors::kMediaBrowserItems) {
            if (const auto token = platform::ReadDragToken(mime))
                data->tokens.push_back(*token);
        } else if (flavour == flavors::kText) {
            if (mime->hasText())
                data->items.push_back(mime->text().toUtf8());
        } else if (mime->hasFormat(FlavorMime(flavour))) {
            data->items.push_back(mime->data(FlavorMime(flavour)));
        }
        // A flavour that was taken but gave no items, such as kText without text, does not end the
        // search; the next one in order is tried.
        if (data->GetNumItems() > 0)
            return data;
    }
    return nullptr;
}

void CDropArea::DoDragReceive(const DragRef& drag)
{
    if (fFlavors.empty())
        return;
    std::unique_ptr<CDropData> data = CreateDropData(drag);
    if (!data)
        return;
    auto chore = std::make_shared<CDropChore>(this, fAlive, std::move(data));
    // The lambda shares ownership of the chore and so keeps it alive until the event loop runs it.
    QTimer::singleShot(0, [chore] {
        int32_t sleep = 0;
        chore->Perform(&sleep);
    });
}

CDropChore::CDropChore(CDropArea* area, std::shared_ptr<bool> areaAlive, std::shared_ptr<CDropData> data)
    : fArea(area), fAreaAlive(std::move(areaAlive)), fData(std::move(data))
{
}

void CDropChore::Perform(int32_t*)
{
    // The alive flag is read after this wait, so an area destroyed up to that point is still
    // noticed.
    TViewPlus::WaitForDragLeaveHandlerCalls();
    if (fData && fAreaAlive && *fAreaAlive)
        fArea->DropData(fData);
    fData.reset();
}

CAutoScrollArea::CAutoScrollArea() = default;

CAutoScrollArea::~CAutoScrollArea() = default;

void CAutoScrollArea::AutoScrollBegin()
{
    fSince.start();
}

void CAutoScrollArea::AutoScrollMouseDragged(CGPoint point)
{
    fPoint = point;
    // Covers a drag without AutoScrollBegin: Tick needs a running clock to measure from.
    if (!fSince.isValid())
        fSince.start();
    if (!fTimer) {
        fTimer = std::make_unique<QTimer>();
        fTimer->setInterval(kAutoScrollTickMs);
        QObject::connect(fTimer.get(), &QTimer::timeout, [this] { Tick(); });
    }
    if (!fTimer->isActive())
        fTimer->start();
}

void CAutoScrollArea::AutoScrollEnd()
{
    if (fTimer)
        fTimer->stop();
}

bool CAutoScrollArea::IsAutoScrolling() const
{
    return fTimer && fTimer->isActive();
}

bool CAutoScrollArea::InsideAutoScrollArea(const DragRef&, CGPoint)
{
    return false;
}

void CAutoScrollArea::Tick()
{
    // Milliseconds become seconds, with a cap: 16 ms passes 0.016, while a stall of 2000 ms passes
    // 0.5 and not a jump of two seconds.
    const double elapsed = std::min(double(fSince.restart()) / 1000.0, kLongestStep);
    TimedAutoscroll(fPoint, elapsed);
}
