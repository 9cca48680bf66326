#pragma once

// The DivX settings of a video disc's items: which DivX profile they are encoded for. A window-modal
// sheet over the window, with the profiles in a menu and what the chosen one makes of the first item.

#include "core/types/TCFString.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;

class CDivXProfileDialog : public QDialog {
public:
    // What a profile makes of the item, as a line under the menu.
    using Describe = std::function<TCFString(int32_t profile)>;

    CDivXProfileDialog(QWidget* parent, const TCFString& itemName, int32_t profile, Describe describe);

    int32_t Profile() const;
    // The profile chosen, or -1 when the user cancelled.
    static int32_t Run(QWidget* parent, const TCFString& itemName, int32_t profile, Describe describe);

private:
    void ShowDescription();

    QComboBox* fProfiles = nullptr;
    QLabel* fDescription = nullptr;
    Describe fDescribe;
};
