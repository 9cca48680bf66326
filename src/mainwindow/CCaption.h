#pragma once

#include "core/types/TCFString.h"
#include "core/ui/CFDraw.h"
#include "framework/views/CPane.h"

#include <cstdint>
#include <memory>

class CPopupMenu;

// A one-line text pane: a counter, a time, or a label that can send a command when clicked or pop up a
// menu. Drawn in the window's font and palette.
class CCaption : public CPane {
public:
    // The truncation code that draws the whole text.
    static constexpr int16_t kNoTruncation = -1;

    CCaption();
    ~CCaption() override;

    void ICaption(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                  int16_t vEncl, SizingOption hSizing, SizingOption vSizing);
    void IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length) override;

    // The text read as a decimal number; 0 when it is none.
    virtual int64_t GetValue() const;
    virtual void SetValue(int64_t value);
    virtual int16_t GetTruncCode() const { return fTruncCode; }
    virtual void SetTruncCode(int16_t code);
    virtual TCFString GetDescriptor() const { return fText; }
    virtual void SetDescriptor(const TCFString& text);
    virtual void SetTextInfo(int16_t font, int16_t size, int16_t style, int16_t mode, bool theme);
    // -1 right, 0 left (the system's direction), 1 centre.
    virtual void SetJustification(int16_t justification);
    // Palette roles of the window for the active and the inactive state; -1 for none (inactive: as active).
    virtual void SetPmTextColor(int16_t active, int16_t inactive);
    virtual void SetImmediateUpdate(bool immediate) { fImmediateUpdate = immediate; }
    // Clicks send the command; 0 takes no clicks.
    virtual void SetClickCmd(int32_t command);
    // Replaces the popup menu; 0 removes it. Answers the new menu, owned by the caption.
    virtual CPopupMenu* AddPopupMenu(int16_t menuID);
    // Fits the frame to the text; a maximum other than 0 truncates the text at its end to fit.
    virtual void AdjustWidth(int16_t maximum);
    virtual void SetThemeFont(uint16_t themeFont);
    virtual void UpdateFontStyle(const ControlFontStyleRec& style);

    const ControlFontStyleRec& GetFontStyle() const { return fStyle; }
    int32_t GetClickCmd() const { return fClickCmd; }
    CPopupMenu* GetPopupMenu() const { return fPopup.get(); }
    // The text as it is drawn into the width now, truncated by the truncation code.
    QString DisplayedText(int width) const;

    void Activate() override;
    void Deactivate() override;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    void AdjustCursor(Point where) override;
    void Draw(Rect* area) override;

private:
    void Changed();
    QFont Font() const;

    TCFString fText;
    bool fImmediateUpdate = false;
    int16_t fTruncCode = kTruncEnd;
    int32_t fClickCmd = 0;
    std::unique_ptr<CPopupMenu> fPopup;
    ControlFontStyleRec fStyle;
    int16_t fActiveColor = -1;
    int16_t fInactiveColor = -1;
    bool fWasActive = true;
};
