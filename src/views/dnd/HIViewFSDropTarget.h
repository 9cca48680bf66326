#pragma once

#include "core/types/TFSSpec.h"
#include "views/hiview/CHIView.h"
#include "views/hiview/TView.h"

#include <QPointer>

// A view that holds one file or folder chosen by dragging it in, a file from the desktop or an item
// from the media browser, and shows the item's icon and full path. Each change goes up to the window
// as the event 'VAd3'/'FSic' with the view ('Who ') and, for a valid item, whether it is a folder
// ('Fold').
class HIViewFSDropTarget : public TView {
public:
    static constexpr const char* kClassID = "com.belka.chiview.fsdroptarget";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("FSdt"))};
    static constexpr uint32_t kEventClass = uint32_t(platform::FourCharCode("VAd3"));
    static constexpr uint32_t kEventItemChanged = uint32_t(platform::FourCharCode("FSic"));
    static constexpr uint32_t kParamWho = uint32_t(platform::FourCharCode("Who "));
    static constexpr uint32_t kParamFolder = uint32_t(platform::FourCharCode("Fold"));
    // The strings of the view, and the text shown when it holds nothing.
    static constexpr int16_t kStrings = 8116;
    static constexpr int16_t kEmptyText = 10;
    // The part at the left that the nib fills; the text and the icon follow it.
    static constexpr int kLeftPart = 148;
    static constexpr int kIconSize = 16;
    static constexpr OSStatus kDragNotAccepted = -1857;

    // Once per process; later calls answer the first status.
    static OSStatus RegisterClass();
    static OSStatus Construct(QWidget* view, TObject** outObject);
    // A new view in `parent` at `frame`, registered first when needed.
    static HIViewFSDropTarget* Create(QWidget* parent, const TRect& frame);

    explicit HIViewFSDropTarget(QWidget* view);

    OSStatus Initialize(TCarbonEvent& event) override;
    ControlKind GetKind() override { return kControlKind; }
    uint32_t GetBehaviors() override;
    bool DragEnter(const DragRef& drag) override;
    bool DragWithin(const DragRef&) override { return false; }
    bool DragLeave(const DragRef& drag) override;
    OSStatus DragReceive(const DragRef& drag) override;
    void Draw(const QRegion& region, CGContext* context) override;
    virtual void DrawDragHighlight(const QRegion& region, CGContext* context);

    const TFSSpec& GetFSSpec() const { return fItem; }
    // A new item is kept, announced and drawn; the same item again changes nothing.
    void SetFSSpec(const TFSSpec& item);
    bool IsDragHighlighted() const { return fHighlighted; }

private:
    OSStatus Receive(const DragRef& drag);
    void SetHighlighted(bool on);

    TFSSpec fItem;
    bool fHighlighted = false;
};

// Whether a drag holds exactly one acceptable item: one local file, or one media-browser item of this
// process.
bool AcceptableURL(const DragRef& drag);

// The handle on such a view that its owner keeps.
class CHIViewFSDropTarget {
public:
    CHIViewFSDropTarget() = default;
    // A view that is not a drop target throws 'nilP'.
    explicit CHIViewFSDropTarget(QWidget* control);
    virtual ~CHIViewFSDropTarget() = default;

    const TFSSpec& GetFSSpec() const;
    void SetFSSpec(const TFSSpec& item);
    // Null once the view has gone.
    HIViewFSDropTarget* Get() const;

private:
    CHIView fControl;  // one reference on the view, so its object stays with it
    HIViewFSDropTarget* fObject = nullptr;
};
