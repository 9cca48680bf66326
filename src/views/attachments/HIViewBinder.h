#pragma once

#include "views/attachments/HIViewAttachment.h"

#include <QObject>
#include <QRect>

#include <memory>

// Keeps a view's edges in place relative to its superview (or a reference view) as that one changes
// size or moves.
class HIViewBinder : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("viBi"));
    // Edge flags.
    static constexpr uint32_t kTopFollowsBottom = 1;
    static constexpr uint32_t kLeftFollowsRight = 2;
    static constexpr uint32_t kCenterHorizontally = 4;
    static constexpr uint32_t kCenterVertically = 8;
    static constexpr uint32_t kMoveAgainstReference = 16;
    // Far-edge flags; -1 takes the edge flags.
    static constexpr uint32_t kBottomFollowsBottom = 1;
    static constexpr uint32_t kRightFollowsRight = 2;

    HIViewBinder(const CHIView& view, uint32_t edgeFlags, int32_t farEdgeFlags, const CHIView& reference);
    ~HIViewBinder() override;

    // A bound view only changes its flags, unless a reference is given, which makes a new binder.
    static void BindView(const CHIView& view, uint32_t edgeFlags, int32_t farEdgeFlags,
                         const CHIView& reference);
    static void UnbindView(const CHIView& view);

    uint32_t EdgeFlags() const { return fEdgeFlags; }
    uint32_t FarEdgeFlags() const { return fFarEdgeFlags; }
    bool IsActive() const { return fWatcher != nullptr; }

    // Moves and sizes the view for the parent's change from `before` to `after`.
    virtual void Resize(const QRect& before, const QRect& after);

private:
    class ParentWatcher;
    void ParentChanged(const QRect& before, const QRect& after);

    uint32_t fEdgeFlags = 0;
    uint32_t fFarEdgeFlags = 0;
    bool fHasReference = false;
    std::unique_ptr<ParentWatcher> fWatcher;
};
