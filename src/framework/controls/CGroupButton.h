#pragma once

#include <cstdint>
#include <vector>

class CGroupButton;
class CView;

// What keeps the group buttons of one window, so that one turning on can turn the others off. A
// dialog is one; any other window gets one the first time a group button registers in it, which lives
// as long as the window's widget.
class CGroupButtonEnclosure {
public:
    virtual ~CGroupButtonEnclosure();
    virtual void AddGroupButton(CGroupButton* button);
    virtual void RemoveGroupButton(CGroupButton* button);
    // Tells every registered button that `button` turns on.
    virtual void TurningOn(CGroupButton* button);

    const std::vector<CGroupButton*>& GetGroupButtons() const { return fButtons; }

private:
    std::vector<CGroupButton*> fButtons;
};

// The enclosure that a view's group buttons register with: the first view up the enclosure chain that
// is an enclosure, else the one of its window; null outside a window.
CGroupButtonEnclosure* FindGroupButtonEnclosure(CView* view);

// Check boxes and radio buttons of one group number (0: no group) exclude each other where one of the
// two is a radio button.
class CGroupButton {
public:
    CGroupButton() = default;
    CGroupButton(CView* enclosure, int16_t group);
    virtual ~CGroupButton();
    CGroupButton(const CGroupButton&) = delete;
    CGroupButton& operator=(const CGroupButton&) = delete;

    void IGroupButton(CView* view);
    virtual void TurningOn(CGroupButton* other);
    virtual void TellTurningOn();
    virtual void TurnOff() {}
    virtual bool IsRadioButton() const { return false; }
    // After the button's value changed from `previous`: turning on tells the group.
    void ValueSet(int16_t previous, int16_t value)
    {
        if (value != 0 && value != previous)
            TellTurningOn();
    }

    void SetGroup(int16_t group) { fGroup = group; }
    int16_t GetGroup() const { return fGroup; }
    CGroupButtonEnclosure* GetGroupEnclosure() const { return fGroupEnclosure; }
    // The enclosure went away first.
    void ForgetEnclosure() { fGroupEnclosure = nullptr; }

protected:
    int16_t fGroup = 0;
    CGroupButtonEnclosure* fGroupEnclosure = nullptr;
};
