#include "views/attachments/HIMouseTrackingAttachment.h"

#include "views/hiview/TViewPlus.h"

#include <QEvent>

class HIMouseTrackingAttachment::Watcher : public QObject {
public:
    Watcher(QWidget* view, CMouseTrackingTarget* target, void* userData)
        : fView(view), fTarget(target), fUserData(userData)
    {
        view->setAttribute(Qt::WA_Hover, true);
        view->installEventFilter(this);
    }
    ~Watcher() override
    {
        if (fView)
            fView->removeEventFilter(this);
    }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (target != fView || fTarget == nullptr)
            return false;
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            const bool entered = event->type() == QEvent::Enter;
            TCarbonEvent notice(kEventClassMouse, entered ? kMouseEntered : kMouseExited);
            entered ? fTarget->HandleMouseEntered(nullptr, notice, fUserData)
                    : fTarget->HandleMouseExited(nullptr, notice, fUserData);
        }
        return false;
    }

private:
    static constexpr uint32_t kMouseEntered = 8;
    static constexpr uint32_t kMouseExited = 9;
    QPointer<QWidget> fView;
    CMouseTrackingTarget* fTarget = nullptr;
    void* fUserData = nullptr;
};

HIMouseTrackingAttachment::HIMouseTrackingAttachment(const CHIView& view, CMouseTrackingTarget* target,
                                                     void* userData)
    : HIViewAttachment(view, kSignature), fWatcher(std::make_unique<Watcher>(view.Get(), target, userData))
{
}

HIMouseTrackingAttachment::~HIMouseTrackingAttachment() = default;
