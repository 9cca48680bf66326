#pragma once

#include "core/types/LongRect.h"
#include "framework/app/CDirector.h"

#include <cstdint>

class CWindow;
class QWidget;

// The small window that pops up beside a click in a list and lives while the button is held: the trim
// info and the gain sliders. The window is made hidden, with a close box and no grow box.
class CPopupWindowDir : public CDirector {
public:
    static constexpr int16_t kInitialSize = 50;

    explicit CPopupWindowDir(CDirectorOwner* owner);
    ~CPopupWindowDir() override;

    // Moves the window's top-left to the point (global coordinates), sizes it and brings it forward.
    virtual void ShowPopupWindow(Point topLeft, int16_t width, int16_t height);
    // Hides the window again.
    virtual void HidePopupWindow();

    // The owner must be a document; else -15,778.
    CDirectorOwner* CheckDocumentOwner() const;
    // A point in the coordinates of `port` (global ones when null) in global coordinates.
    static Point LocalToGlobal(Point where, const QWidget* port);

    static constexpr int32_t kErrNotADocument = -15778;
};
