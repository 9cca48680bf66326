#pragma once

#include "core/graphics/TCGImage.h"
#include "core/types/TCFString.h"
#include "platform/windowing/EventHandlers.h"
#include "views/graphics/Geometry.h"
#include "views/hiview/ControlData.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

class TViewPlus;
class QMenu;

// A view's identifier: a four-character signature and a signed number. In a nib (.ui file) it is the
// widget's "viewSignature" and "viewID" properties, or an object name "SIGN" or "SIGN_number".
struct THIViewID {
    uint32_t signature = 0;
    int32_t id = 0;
    friend bool operator==(const THIViewID&, const THIViewID&) = default;
};

// The identifier of a window's content view.
constexpr THIViewID kHIViewWindowContentID{uint32_t(platform::FourCharCode("wind")), 1};

// Control kind codes the handle looks at.
namespace kinds {
using platform::FourCharCode;
constexpr uint32_t kSystemSignature = uint32_t(FourCharCode("appl"));
constexpr uint32_t kEditText = uint32_t(FourCharCode("etxt"));
constexpr uint32_t kEditUnicodeText = uint32_t(FourCharCode("eutx"));
constexpr uint32_t kSearchField = uint32_t(FourCharCode("srfd"));
constexpr uint32_t kTextView = uint32_t(FourCharCode("hitx"));
constexpr uint32_t kStaticText = uint32_t(FourCharCode("stxt"));
constexpr uint32_t kPopupButton = uint32_t(FourCharCode("popb"));
constexpr uint32_t kPushButton = uint32_t(FourCharCode("push"));
constexpr uint32_t kCheckBox = uint32_t(FourCharCode("cbox"));
constexpr uint32_t kRadioButton = uint32_t(FourCharCode("rdio"));
constexpr uint32_t kSlider = uint32_t(FourCharCode("sldr"));
constexpr uint32_t kTabs = uint32_t(FourCharCode("tabs"));
constexpr uint32_t kProgressBar = uint32_t(FourCharCode("prgb"));
constexpr uint32_t kImageView = uint32_t(FourCharCode("imag"));
constexpr uint32_t kUserPane = uint32_t(FourCharCode("upan"));
constexpr uint32_t kPicture = uint32_t(FourCharCode("V6Pi"));
constexpr uint32_t kCellSignature = uint32_t(FourCharCode("C3LL"));
}  // namespace kinds

// View features.
namespace features {
constexpr uint32_t kHandlesTracking = 1u << 5;
constexpr uint32_t kSupportsDataAccess = 1u << 6;
constexpr uint32_t kGetsFocusOnClick = 1u << 8;
constexpr uint32_t kRadioBehavior = 1u << 11;
constexpr uint32_t kSupportsRegionRequests = 1u << 17;
constexpr uint32_t kSupportsClickActivation = 1u << 22;
constexpr uint32_t kIgnoresClicks = 1u << 29;
constexpr uint32_t kSupportsEmbedding = 2;
}  // namespace features

// Z-order operations.
constexpr int32_t kHIViewZOrderAbove = 1;
constexpr int32_t kHIViewZOrderBelow = 2;

// The value handle on a view: a Qt widget, plain or one of the toolkit's own. It follows the widget
// (a handle on a widget that is gone is null) and holds one reference on it: a view that no parent
// owns and that was made or detached by the toolkit goes when its last reference does.
//
// Subviews are in front-to-back order: the first subview is the frontmost. Failures are thrown as
// LException with the status, except where an operation says otherwise.
class CHIView {
public:
    static const CHIView Null;

    CHIView() = default;
    explicit CHIView(QWidget* view);
    CHIView(const CHIView& other);
    CHIView& operator=(const CHIView& other);
    ~CHIView();

    QWidget* Get() const { return fView.data(); }
    QWidget* operator->() const { return fView.data(); }
    explicit operator bool() const { return !fView.isNull(); }
    friend bool operator==(const CHIView& a, const CHIView& b) { return a.fView == b.fView; }
    friend bool operator!=(const CHIView& a, const CHIView& b) { return !(a == b); }

    // The references the toolkit counts on the view (handles and a creation reference), 0 for null.
    int RetainCount() const;
    // Drops one reference; the handle is cleared when it was the last.
    void Release();
    // The creation reference of a view the toolkit made; the handle that made it keeps it.
    static void AdoptCreationReference(QWidget* view);

    // Identity, kind and owner.
    QObject* GetEventTarget() const { return Get(); }
    THIViewID GetHIViewID() const;
    void SetHIViewID(const THIViewID& id);
    ControlKind GetControlKind() const;
    bool IsControlKind(uint32_t kind) const { return GetControlKind().kind == kind; }
    uint32_t GetCommandID() const;
    void SetCommandID(uint32_t command);
    // The window, or null for a view in none.
    QWidget* GetOwner() const;
    bool OwnerIsSheet() const;
    bool OwnerIsDrawer() const;
    bool OwnerIsCompositing() const;
    TViewPlus* GetTViewPlus(bool throwIfNone) const;
    CGPoint GetViewMouse() const;

    // The view tree.
    void AddSubview(const CHIView& view) const;
    void RemoveFromSuperview(bool release);
    CHIView GetSuperview() const;
    CHIView GetFirstSubview() const;  // the frontmost
    CHIView GetLastSubview() const;   // the backmost
    CHIView GetNextView() const;      // the next one behind
    CHIView GetPreviousView() const;  // the next one in front
    static CHIView GetRootView(QWidget* window);
    static CHIView FindContentView(QWidget* window, bool throwIfMissing);
    CHIView FindContentView(bool throwIfMissing) const;
    // The whole subtree; -30584 when missing and asked to throw, else a null handle.
    CHIView FindSubview(const THIViewID& id, bool throwIfMissing) const;
    CHIView FindSubviewFlat(const THIViewID& id, bool throwIfMissing) const;
    CHIView FindSibling(const THIViewID& id, bool throwIfMissing) const;
    // The direct subview under the point that does not ignore clicks.
    CHIView FindSubviewHitThatCaresAboutClicks(CGPoint point) const;
    void SetZOrder(int32_t operation, const CHIView& other) const;
    void MoveToFront() const { SetZOrder(kHIViewZOrderAbove, Null); }
    void MoveToBack() const { SetZOrder(kHIViewZOrderBelow, Null); }

    // Geometry; the frame is in the superview's coordinates.
    TRect Frame() const;
    TRect Bounds() const;
    void SetFrame(const TRect& rect) const;
    void MoveBy(float dx, float dy) const;
    void MoveTo(CGPoint point) const;
    void ResizeTo(float width, float height) const;
    void ResizeFrame(const Rect& offsets) const;
    void FitToEnclosure(bool horizontally, bool vertically) const;
    bool ReallyVisible() const;
    TRect GetVisibleBounds() const;
    // Binds the view's edges to its parent's (or the reference's).
    void Bind(uint32_t edgeFlags, int32_t farEdgeFlags, const CHIView& reference) const;

    // Visibility, state and drawing.
    bool IsVisible() const;
    bool IsLatentlyVisible() const;
    bool IsEnabled() const;
    bool IsActive() const;
    void Show() const { SetVisible(true); }
    void Hide() const { SetVisible(false); }
    void SetVisible(bool visible) const;
    void Enable() const { SetEnabled(true); }
    void Disable() const { SetEnabled(false); }
    void SetEnabled(bool enabled) const;
    void Activate() const { SetActive(true); }
    void Deactivate() const { SetActive(false); }
    void SetActive(bool active) const;
    int16_t GetHilite() const;
    void Hilite(int16_t part) const;
    void Invalidate() const;
    void RegionChanged(int16_t part) const;
    void Render(bool invalidateFirst) const;
    uint32_t GetViewFeatures() const;
    void ChangeFeatures(uint32_t set, uint32_t clear) const;
    bool GetWantsClicks() const;
    bool HasKeyboardFocus() const;
    OSStatus SetKeyboardFocus() const;
    void SimulateClick(uint32_t modifiers) const;
    // -1 sends the view's own command, or its signature when it has none.
    void SendCommand(int32_t commandID) const;
    TCGImage CreateOffscreenImage(TRect* frameOut, uint32_t options) const;

    // Values and control data. GetData with an error out-argument stores the status instead of
    // throwing; `buffer` holds the type asked for.
    void GetData(uint32_t tag, int16_t part, ControlDataValue& buffer, OSStatus* outError = nullptr) const;
    void SetData(uint32_t tag, int16_t part, const ControlDataValue& data) const;
    template <class T>
    void SetData(uint32_t tag, const T& value, bool invalidate, int16_t part = 0) const
    {
        SetData(tag, part, ControlDataValue(value));
        if (invalidate)
            Invalidate();
    }
    int32_t GetValue() const;
    void SetValue(int32_t value, bool uncheckPopupItem = false) const;
    int32_t GetMinimum() const;
    int32_t GetMaximum() const;
    void SetMinimum(int32_t value) const;
    void SetMaximum(int32_t value) const;
    QMenu* GetControlMenuRef(int16_t part) const;
    void AdjustMenuMinMax() const;
    ControlFontStyleRec GetFontStyle() const;
    void SetFontStyle(const ControlFontStyleRec& style) const;
    void SetAlignment(int16_t justification) const;
    void SetControlContentInfo(const ControlButtonContentInfo& info, int16_t part = 0) const;

    // Text.
    TCFString GetDataAsCFString(uint32_t tag, int16_t part) const;
    void SetDataAsCFString(uint32_t tag, const TCFString& text, bool invalidate, int16_t part = 0) const;
    TCFString GetEditText() const { return GetDataAsCFString(cd::kText, 0); }
    void SetEditText(const TCFString& text) const { SetDataAsCFString(cd::kText, text, true); }
    TCFString GetStaticText() const { return GetDataAsCFString(cd::kText, 0); }
    void SetStaticText(const TCFString& text) const { SetDataAsCFString(cd::kText, text, true); }
    // The title as it is stored.
    TCFString GetTitle() const;
    void SetTitle(const TCFString& text) const;
    TCFString GetDescriptor() const;
    void SetDescriptor(const TCFString& text) const;
    void SelectTextRange(int16_t start, int16_t end) const;
    void SelectAllText() const;
    void Truncate(int16_t mode) const;
    TCFString GetHITextViewText() const;
    void SetHITextViewText(const TCFString& text, int32_t start, int32_t end) const;
    void ResetHITextViewUndoStack() const;

    // Help tags: the view's tooltip attachment takes both texts, made when it has none.
    void SetTooltips(const TCFString& shortText, const TCFString& longText) const;

private:
    void Retain();
    void Drop();
    QWidget* Required() const;

    QPointer<QWidget> fView;
};

inline bool EqualPointers(const void* a, const void* b)
{
    return a == b;
}

// Throws a status other than noErr as LException.
void ThrowIfOSErr(OSStatus status);
