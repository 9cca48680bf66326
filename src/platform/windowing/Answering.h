#pragma once

#include <QString>
#include <QWidget>

// Choosers, sheets, alerts and contextual menus run modally. A test answers them through this
// interface: once such a window is up, the answerer is called with it and acts on it as a user would
// (choosing a file and accepting, clicking a button, picking a menu item).
enum class ModalKind {
    kOpenChooser,
    kSaveChooser,
    kFolderChooser,
    kSheet,
    kAlert,
    kDialog,
    kContextMenu,
};

struct ModalRequest {
    ModalKind kind = ModalKind::kDialog;
    QString title;
    QString message;
    QWidget* parent = nullptr;
};

class IModalAnswerer {
public:
    virtual ~IModalAnswerer() = default;
    // Called on the main thread once `window` is shown and its modal loop runs. The answerer may also
    // leave it be and answer later.
    virtual void Answer(QWidget& window, const ModalRequest& request) = 0;
};

// Installs the answerer (null: the user answers) and returns the one before. Main thread only.
IModalAnswerer* SetModalAnswerer(IModalAnswerer* answerer);
IModalAnswerer* GetModalAnswerer();

// Hands `window` to the answerer, when one is installed, at the next turn of the event loop; the
// window layer's modal calls do so themselves, and so do higher layers that run their own.
void OfferToAnswerer(QWidget* window, const ModalRequest& request);
