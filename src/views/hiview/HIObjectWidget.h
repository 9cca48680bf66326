#pragma once

#include "core/types/TCFString.h"
#include "views/events/TCarbonEvent.h"
#include "views/hiview/ControlData.h"

#include <QWidget>

#include <memory>

class TObject;

// The widget of a view of the toolkit's own classes. It owns the instance object and turns Qt's
// events into the view events that the object's handlers receive; what the handlers leave is done
// the standard way. Mouse tracking follows the presses, moves and releases as they come: nothing
// waits in a loop of its own.
class HIObjectWidget : public QWidget {
public:
    explicit HIObjectWidget(QWidget* parent = nullptr);
    ~HIObjectWidget() override;

    TObject* Object() const { return fObject.get(); }
    void SetObject(std::unique_ptr<TObject> object);
    // Ends the object now (a failed creation).
    void DropObject();

    // The state a plain control would keep.
    TCFString title;
    int32_t value = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;

    // Sends a control event of `kind` to the view, with the parameters `fill` sets.
    OSStatus SendControlEvent(uint32_t kind, const std::function<void(TCarbonEvent&)>& fill = {});

protected:
    // A nib's "title" property is the view's title.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void childEvent(QChildEvent* event) override;

public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void Press(QMouseEvent* event, uint32_t clicks);
    void BoundsChanged(uint32_t attributes, const QRect& before);
    std::shared_ptr<DragContext> Drag(QDropEvent* event);

    std::unique_ptr<TObject> fObject;
    QRect fLastGeometry;
    QPointer<QWidget> fLastWindow;
    // The mouse-down being followed: the part pressed, and whether the view follows it itself.
    int16_t fTrackPart = 0;
    bool fTracking = false;
    bool fCustomTracking = false;
    std::shared_ptr<DragContext> fDrag;
};

// Phases of the track event, in its 'Trak' parameter.
constexpr uint32_t kTrackMouseDown = 1;
constexpr uint32_t kTrackMouseDragged = 2;
constexpr uint32_t kTrackMouseUp = 3;
