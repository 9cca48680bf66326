#pragma once

#include "framework/controls/CGroupButton.h"
#include "framework/views/CWindow.h"

class CButton;
class CPane;
class CPanorama;
class CScrollPane;

// What FindGophers gathers about the views that can take the keyboard, relative to `current`.
struct tGopherInfo {
    CBureaucrat* current = nullptr;
    bool passed = false;
    CView* first = nullptr;
    CView* last = nullptr;
    CView* next = nullptr;
    CView* previous = nullptr;
};

// A window that knows its default button, maps Return and Enter to it and Escape to the Cancel button,
// moves between its fields with Tab, validates its fields before it closes, and can hold a scrolling
// panorama for its items.
class CDialog : public CWindow, public CGroupButtonEnclosure {
public:
    static constexpr uint8_t kReturnKey = 13;
    static constexpr uint8_t kEnterKey = 3;
    static constexpr uint8_t kTabKey = 9;
    static constexpr uint8_t kEscapeKeyCode = 0x35;
    static constexpr uint16_t kShiftKeyBit = 0x200;
    static constexpr int32_t kScrollPaneID = int32_t(0x7363706E);  // 'scpn'
    static constexpr int32_t kPanoramaID = int32_t(0x70616E6F);    // 'pano'

    CDialog();
    ~CDialog() override;

    void INewDialog(const Rect* bounds, bool visible, int16_t procID, bool hasGoAway, CDesktop* desktop,
                    CDirector* director);

    virtual void DoTab(bool forward);
    virtual void FindGophers(tGopherInfo* info);
    // The first button, depth first, whose click command is the command; null when none.
    virtual CButton* FindButton(int32_t command);
    virtual void SetCmdEnable(int32_t command, bool enable);
    virtual void SetDefaultCmd(int32_t command);
    virtual void SetDefaultButton(CButton* button);
    virtual void ScrollToPane(CPane* pane);
    // The first field whose content is wrong keeps the keyboard, selected; false then.
    virtual bool Validate();
    virtual void MakePanorama(bool hScroll, bool vScroll, bool sizeBox);

    CButton* GetDefaultButton() const { return fDefaultButton; }
    CPanorama* GetPanorama() const { return fPanorama; }
    // Where the dialog's items go: the panorama, or the dialog itself.
    CView* GetItemsView();
    bool IsScrollable() const { return fScrollable; }

    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    void Close() override;

private:
    CButton* fDefaultButton = nullptr;
    CPanorama* fPanorama = nullptr;
    bool fScrollable = false;
};
