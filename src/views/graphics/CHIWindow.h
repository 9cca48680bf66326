#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

// A window held by value: the wrapper follows the window and becomes null when it is gone.
class CHIWindow {
public:
    CHIWindow() = default;
    explicit CHIWindow(QWidget* window) : fWindow(window) {}
    QWidget* Get() const { return fWindow.data(); }
    // The window's attribute bits; a window that cannot answer throws its status.
    uint32_t GetAttributes() const;

private:
    QPointer<QWidget> fWindow;
};
