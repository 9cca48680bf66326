#pragma once

#include "core/ui/CFDraw.h"
#include "framework/views/CPane.h"

#include <QPoint>

#include <memory>

class CPopupMenu;

// A plain pane that pops its menu up when clicked and passes on the menu's selections.
class CPopupPane : public CPane {
public:
    CPopupPane();
    ~CPopupPane() override;

    // After the pane's 22 bytes: menu id, auto select (16 bits each), then a word whose bit 8 asks for
    // multiple selection and bit 9 for the radio style.
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    virtual void NewMenuSelection(int16_t) {}
    // 0 active, 1 inactive.
    virtual int16_t GetHelpBalloonState() const;
    virtual CPopupMenu* GetMenu() const { return fMenu.get(); }
    // Takes the menu; the one before is deleted.
    virtual void SetMenu(CPopupMenu* menu);
    virtual void SetFontStyle(const ControlFontStyleRec& style);
    virtual void SetThemeFont(uint16_t themeFont);
    virtual void MakePopupMenu(int16_t menuID, bool autoSelect, bool multiSelect, bool radioStyle);
    // Where the menu pops up, in global coordinates.
    virtual QPoint CalcPopupPoint(Point where, int16_t modifiers, int32_t when);
    virtual int32_t CalcPopupCmd() { return 0; }

    const ControlFontStyleRec& GetFontStyle() const { return fFontStyle; }

    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    void Draw(Rect* area) override;
    void Activate() override;
    void Deactivate() override;

protected:
    ControlFontStyleRec fFontStyle;
    std::unique_ptr<CPopupMenu> fMenu;
};
