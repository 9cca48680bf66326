/*
 * Turns Qt's move, resize, show and hide events on a view and its watched ancestors into
 * clip-changed broadcasts. The private watcher holds the event filters and guarded pointers, while
 * the attachment chooses the ancestors in InstallClipWatcherHandlers. A parent change of the view
 * runs that choice again before it broadcasts, so listeners hear of the move once the new
 * ancestors are watched.
 */
#include "views/scroll/HIClipWatcherAttachment.h"

#include "views/scroll/TScrollingView.h"

#include <QEvent>
#include <QPointer>

namespace {

bool ChangesPlaceOrClip(QEvent::Type type)
{
    switch (type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: return true;
    default: return false;
    }
}

}  // namespace

// Qt tells of moves, sizes and visibility through each widget's own events: the watcher filters them
// on the view, its superview and the nearest scrolling view, and follows a change of parent.
class HIClipWatcherAttachment::Watcher : public QObject {
public:
    explicit Watcher(HIClipWatcherAttachment* owner) : fOwner(owner) {}
    ~Watcher() override { Unwatch(); }

    void WatchView(QWidget* view)
    {
        fView = view;
        if (view != nullptr)
            view->installEventFilter(this);
    }
    // Lets go of the ancestors but leaves the view's own filter, which must go on reporting
    // ParentChange. Both slots may hold the same widget; removing its filter a second time does
    // nothing.
    void Unwatch()
    {
        for (QPointer<QWidget>* watched : {&fSuperview, &fScrolling}) {
            if (*watched && *watched != fView)
                (*watched)->removeEventFilter(this);
            *watched = nullptr;
        }
    }
    void Watch(QPointer<QWidget>& slot, QWidget* widget)
    {
        slot = widget;
        if (widget != nullptr) {
            widget->installEventFilter(this);
            connect(widget, &QObject::destroyed, this, [this, widget] { Gone(widget); });
        }
    }
    void Gone(QWidget* widget)
    {
        if (fSuperview == widget || fScrolling == widget)
            fOwner->ControlPositionOrClipChanged();
    }

    // Returns false in every case, so the watched widgets still handle their own events.
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (target == fView && event->type() == QEvent::ParentChange) {
            fOwner->OwningWindowChanged();
            return false;
        }
        if (ChangesPlaceOrClip(event->type()) &&
            (target == fView || target == fSuperview.data() || target == fScrolling.data()))
            fOwner->ControlPositionOrClipChanged();
        return false;
    }

    HIClipWatcherAttachment* fOwner = nullptr;
    QPointer<QWidget> fView;
    QPointer<QWidget> fSuperview;
    QPointer<QWidget> fScrolling;
};

HIClipWatcherAttachment::HIClipWatcherAttachment(const CHIView& view, uint32_t signature)
    : HIViewAttachment(view, signature), fWatcher(std::make_unique<Watcher>(this))
{
    fWatcher->WatchView(view.Get());
    InstallClipWatcherHandlers();
}

HIClipWatcherAttachment::~HIClipWatcherAttachment()
{
    // Unwatch, run by the watcher's destructor, covers just the ancestors, so the view's filter
    // comes off here. fView is null if the view died first.
    if (fWatcher->fView)
        fWatcher->fView->removeEventFilter(fWatcher.get());
    fWatcher.reset();
}

void HIClipWatcherAttachment::ControlPositionOrClipChanged()
{
    BroadcastMessage(kClipChangedMessage, this);
}

void HIClipWatcherAttachment::OwningWindowChanged()
{
    InstallClipWatcherHandlers();
    ControlPositionOrClipChanged();
}

void HIClipWatcherAttachment::InstallClipWatcherHandlers()
{
    // Old ancestors go first, so a view that has become a window or lost its parent keeps none
    // when the returns below are taken.
    fWatcher->Unwatch();
    QWidget* view = GetView();
    if (view == nullptr || view->isWindow())
        return;
    QWidget* super = view->parentWidget();
    if (super == nullptr)
        return;
    fWatcher->Watch(fWatcher->fSuperview, super);
    for (QWidget* at = super; at != nullptr; at = at->isWindow() ? nullptr : at->parentWidget())
        if (GetTViewFromControl<TScrollingView>(CHIView(at), false) != nullptr) {
            // A superview that is itself the scrolling view already has the filter and the
            // destroyed connection, so recording the pointer is enough.
            if (at != super)
                fWatcher->Watch(fWatcher->fScrolling, at);
            else
                fWatcher->fScrolling = at;
            break;
        }
}

QWidget* HIClipWatcherAttachment::WatchedSuperview() const
{
    return fWatcher->fSuperview.data();
}

QWidget* HIClipWatcherAttachment::WatchedScrollingView() const
{
    return fWatcher->fScrolling.data();
}
