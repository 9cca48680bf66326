#pragma once

#include "core/types/LBroadcaster.h"
#include "views/attachments/HIViewAttachment.h"

#include <memory>

// Watches a view for anything that can change where it is or how it is clipped: its own geometry and
// visibility, its window, its superview's geometry, visibility and end, and the same of the nearest
// enclosing scrolling view (so a view inside a table cell hears the table scroll). Each of them
// broadcasts one message, 'clpW', with the attachment as parameter.
class HIClipWatcherAttachment : public HIViewAttachment, public LBroadcaster {
public:
    static constexpr int32_t kClipChangedMessage = int32_t(platform::FourCharCode("clpW"));

    HIClipWatcherAttachment(const CHIView& view, uint32_t signature);
    ~HIClipWatcherAttachment() override;

    virtual void ControlPositionOrClipChanged();
    virtual void OwningWindowChanged();
    void InstallClipWatcherHandlers();

    // What is watched besides the view itself: its superview and the nearest scrolling view above it.
    QWidget* WatchedSuperview() const;
    QWidget* WatchedScrollingView() const;

private:
    class Watcher;
    std::unique_ptr<Watcher> fWatcher;
};
