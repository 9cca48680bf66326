#pragma once

#include <QLineEdit>

#include <functional>

class QKeyEvent;

// The line edit of the framework's text fields. Tab, Return, Enter and Escape go to `dialogKey`, which
// answers whether it took the key; the field learns when the keyboard focus arrives.
class FieldLineEdit : public QLineEdit {
public:
    explicit FieldLineEdit(QWidget* parent) : QLineEdit(parent) {}

    std::function<bool(QKeyEvent*)> dialogKey;
    std::function<void()> focusArrived;

    // Tab, Backtab, Return, Enter and Escape.
    static bool IsDialogKey(const QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};
