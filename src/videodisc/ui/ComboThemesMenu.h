#pragma once

#include "authoring/themes/UVeskoThemes.h"

#include <QComboBox>

// A pop-up of themes as the themes registry fills it: the items it holds before are kept, the
// registry's come after them.
class ComboThemesMenu : public UVeskoThemes::MenuTarget {
public:
    explicit ComboThemesMenu(QComboBox* combo) : fCombo(combo) {}
    void SetItemCount(int32_t count) override
    {
        while (fCombo->count() > count)
            fCombo->removeItem(fCombo->count() - 1);
        while (fCombo->count() < count)
            fCombo->addItem(QString());
    }
    int32_t AppendLiteralItem(const TCFString& text) override
    {
        fCombo->addItem(text.Ref());
        return 0;
    }

private:
    QComboBox* fCombo = nullptr;
};
