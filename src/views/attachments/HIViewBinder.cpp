#include "views/attachments/HIViewBinder.h"

#include "core/Log.h"
#include "framework/app/CApplication.h"

#include <QEvent>
#include <QMoveEvent>
#include <QResizeEvent>

namespace {

constexpr int32_t kPlayerLatencyMs = 1000;

}  // namespace

// Hears the parent's moves and resizes.
class HIViewBinder::ParentWatcher : public QObject {
public:
    ParentWatcher(HIViewBinder* binder, QWidget* parent)
        : fBinder(binder), fParent(parent), fLast(parent->geometry())
    {
        parent->installEventFilter(this);
    }
    ~ParentWatcher() override
    {
        if (fParent)
            fParent->removeEventFilter(this);
    }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (target == fParent && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
            const QRect before = fLast;
            fLast = fParent->geometry();
            if (fParent->isWindow())
                fLast.moveTo(0, 0);
            fBinder->ParentChanged(before.isValid() ? before : fLast, fLast);
        }
        return false;
    }

private:
    HIViewBinder* fBinder = nullptr;
    QPointer<QWidget> fParent;
    QRect fLast;
};

HIViewBinder::HIViewBinder(const CHIView& view, uint32_t edgeFlags, int32_t farEdgeFlags,
                           const CHIView& reference)
    : HIViewAttachment(view, kSignature), fEdgeFlags(edgeFlags),
      fFarEdgeFlags(farEdgeFlags == -1 ? edgeFlags : uint32_t(farEdgeFlags)), fHasReference(bool(reference))
{
    QWidget* parent = reference ? reference.Get() : view->parentWidget();
    if (parent != nullptr)
        fWatcher = std::make_unique<ParentWatcher>(this, parent);
}

HIViewBinder::~HIViewBinder() = default;

void HIViewBinder::BindView(const CHIView& view, uint32_t edgeFlags, int32_t farEdgeFlags,
                            const CHIView& reference)
{
    HIViewBinder* binder = GetHIViewAttachmentFromControl<HIViewBinder>(view);
    if (reference) {
        delete binder;
    } else if (binder != nullptr) {
        binder->fEdgeFlags = edgeFlags;
        binder->fFarEdgeFlags = farEdgeFlags == -1 ? edgeFlags : uint32_t(farEdgeFlags);
        return;
    }
    new HIViewBinder(view, edgeFlags, farEdgeFlags, reference);
}

void HIViewBinder::UnbindView(const CHIView& view)
{
    delete GetHIViewAttachmentFromControl<HIViewBinder>(view);
}

void HIViewBinder::ParentChanged(const QRect& before, const QRect& after)
{
    try {
        if (GetCHIView().GetOwner() == nullptr) {
            delete this;  // the view has left its window
            return;
        }
        if (!fHasReference && before.size() == after.size())
            return;
        if (before.size() != after.size())
            CApplication::AnticipateSoundPlayerLatency(kPlayerLatencyMs);
        Resize(before, after);
    } catch (...) {
        LogCaught();
    }
}

void HIViewBinder::Resize(const QRect& before, const QRect& after)
{
    QWidget* view = GetView();
    if (view == nullptr)
        return;
    QRect frame = view->geometry();
    if (fHasReference) {
        const int dx = after.left() - before.left();
        const int dy = after.top() - before.top();
        const int sign = (fEdgeFlags & kMoveAgainstReference) != 0 ? -1 : 1;
        frame.translate(sign * dx, sign * dy);
        view->setGeometry(frame);
        return;
    }
    const int16_t dh = int16_t(after.height() - before.height());
    const int16_t dw = int16_t(after.width() - before.width());
    int x = frame.x(), y = frame.y(), width = frame.width(), height = frame.height();
    const auto follow = [](uint32_t near, uint32_t far, uint32_t center, int16_t delta, int& origin,
                           int& size, uint32_t edges, uint32_t farEdges) {
        if (delta == 0)
            return;
        if ((edges & near) != 0) {
            origin += delta;
            if ((farEdges & far) == 0)
                size -= delta;
        } else if ((farEdges & far) != 0) {
            size += delta;
        }
        if ((edges & center) != 0)
            origin += delta / 2;
    };
    follow(kTopFollowsBottom, kBottomFollowsBottom, kCenterVertically, dh, y, height, fEdgeFlags,
           fFarEdgeFlags);
    follow(kLeftFollowsRight, kRightFollowsRight, kCenterHorizontally, dw, x, width, fEdgeFlags,
           fFarEdgeFlags);
    view->setGeometry(x, y, std::max(0, width), std::max(0, height));
}
