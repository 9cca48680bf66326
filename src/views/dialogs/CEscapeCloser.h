#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Escape closes a window that has no Cancel button, as its close box does, once nothing inside the
// window has taken the key: an open pop-up's list or menu, a completion list and a field that undoes
// its editing keep Escape for themselves. A window-wide shortcut would be wrong here: it takes the key
// even from the pop-up that closes on it, and the window went with the pop-up. Owned by the window.
class CEscapeCloser : public QObject {
public:
    // `close` is asked instead of the window's own close when given: it may refuse.
    explicit CEscapeCloser(QWidget* window, std::function<void()> close = {});

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* fWindow = nullptr;
    std::function<void()> fClose;
};
