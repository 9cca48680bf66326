#pragma once

#include <QDialog>

class QTextBrowser;

// The Help menu's help: the user's help page in a window of its own that the user can scroll, search
// with the keyboard and copy from. One window serves every request; it stays open beside the others.
class CReadmeWindow : public QDialog {
public:
    explicit CReadmeWindow(QWidget* parent = nullptr);

    // The application's one window, made on first use, brought forward.
    static CReadmeWindow& ShowShared();

private:
    QTextBrowser* fText = nullptr;
};
