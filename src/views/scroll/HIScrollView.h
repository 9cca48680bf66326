#pragma once

#include "views/events/ViewEventTarget.h"
#include "views/hiview/CHIView.h"

#include <QScrollBar>
#include <QWidget>

// The scrollable protocol between a scroll view and the one content view it scrolls.
namespace scrl {
constexpr uint32_t kClassScrollable = ev::Code("scrl");
constexpr uint32_t kGetInfo = 1;
constexpr uint32_t kInfoChanged = 2;
constexpr uint32_t kScrollTo = 10;
constexpr uint32_t kParamImageSize = ev::Code("imsz");
constexpr uint32_t kParamViewSize = ev::Code("vwsz");
constexpr uint32_t kParamLineSize = ev::Code("lnsz");
constexpr uint32_t kParamOrigin = ev::Code("orgn");
}  // namespace scrl

// Scroll bars around one content view. The content answers 'scrl' 1 with its image size, view size,
// line size and origin, and is told to move by 'scrl' 10; it sends 'scrl' 2 to the scroll view when
// those change. The bars are children of kind 'sbar'; with auto-hide a bar shows only while there is
// something to scroll.
class HIScrollView : public QWidget {
public:
    static constexpr uint32_t kOptionVertical = 1;
    static constexpr uint32_t kOptionHorizontal = 2;
    static constexpr uint32_t kScrollBarKind = ev::Code("sbar");

    explicit HIScrollView(uint32_t options, QWidget* parent = nullptr);
    ~HIScrollView() override;

    // The system's call: a new scroll view with the options, as a handle.
    static OSStatus Create(uint32_t options, CHIView* outView);

    bool GetScrollBarAutoHide() const { return fAutoHide; }
    void SetScrollBarAutoHide(bool autoHide);
    bool IsSmall() const { return fSmall; }
    void SetSmall(bool small);
    QScrollBar* VerticalBar() const { return fVertical; }
    QScrollBar* HorizontalBar() const { return fHorizontal; }
    // The view it scrolls: the frontmost child that is not one of its bars.
    QWidget* Content() const;
    // Asks the content again and sets the bars from its answer.
    void RefreshFromContent();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    OSStatus HandleEvent(views::HICallRef call, TCarbonEvent& event);
    void Layout();
    void ScrollContentTo(CGPoint origin);

    QScrollBar* fVertical = nullptr;
    QScrollBar* fHorizontal = nullptr;
    bool fAutoHide = true;
    bool fSmall = false;
    bool fRefreshing = false;
    views::TViewEventHandler<HIScrollView> fHandler{this, &HIScrollView::HandleEvent};
};

// Whether a view is a scroll bar of a scroll view, by its kind.
bool IsScrollBar(const CHIView& view);
// The width of a vertical bar (the height of a horizontal one), small or standard.
int BarThickness(bool small);
