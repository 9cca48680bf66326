/*
 * Turning on one button of a group turns off others through a registry shared within a window.
 * IGroupButton finds the registry by walking up the enclosures and joins it. After that, ValueSet
 * leads to TellTurningOn, the registry passes the news on, and TurningOn in each receiver decides
 * whether to call TurnOff. Buttons and registry hold plain pointers to each other, so whichever
 * dies first unhooks itself from the other.
 */
#include "framework/controls/CGroupButton.h"

#include "framework/views/CWindow.h"

#include <QObject>
#include <QWidget>

#include <algorithm>

namespace {

// The group buttons of a window that is not an enclosure itself, kept with its widget.
class WindowGroupButtons : public QObject, public CGroupButtonEnclosure {
public:
    explicit WindowGroupButtons(QWidget* window) : QObject(window) {}
};

}  // namespace

CGroupButtonEnclosure::~CGroupButtonEnclosure()
{
    // A button that outlives its registry would otherwise call RemoveGroupButton on a dead object
    // from its own destructor.
    for (CGroupButton* button : fButtons)
        button->ForgetEnclosure();
}

void CGroupButtonEnclosure::AddGroupButton(CGroupButton* button)
{
    fButtons.push_back(button);
}

void CGroupButtonEnclosure::RemoveGroupButton(CGroupButton* button)
{
    std::erase(fButtons, button);
}

void CGroupButtonEnclosure::TurningOn(CGroupButton* button)
{
    // A button turned off may remove others; walk a copy.
    for (CGroupButton* each : std::vector<CGroupButton*>(fButtons)) {
        if (std::find(fButtons.begin(), fButtons.end(), each) != fButtons.end())
            each->TurningOn(button);
    }
}

CGroupButtonEnclosure* FindGroupButtonEnclosure(CView* view)
{
    for (CView* each = view; each != nullptr; each = each->GetEnclosure()) {
        if (auto* enclosure = dynamic_cast<CGroupButtonEnclosure*>(each))
            return enclosure;
        auto* window = dynamic_cast<CWindow*>(each);
        if (window == nullptr)
            continue;
        QWidget* widget = window->GetMacWindow();
        if (widget == nullptr)
            return nullptr;
        for (QObject* child : widget->children()) {
            if (auto* buttons = dynamic_cast<WindowGroupButtons*>(child))
                return buttons;
        }
        // The widget owns the new object as its child, so the search above finds it for the next
        // button and Qt deletes it with the widget.
        return new WindowGroupButtons(widget);
    }
    return nullptr;
}

CGroupButton::CGroupButton(CView* enclosure, int16_t group) : fGroup(group)
{
    if (enclosure != nullptr)
        IGroupButton(enclosure);
}

CGroupButton::~CGroupButton()
{
    if (fGroupEnclosure != nullptr)
        fGroupEnclosure->RemoveGroupButton(this);
}

void CGroupButton::IGroupButton(CView* view)
{
    // The first registration stands; joining again would list the button twice.
    if (fGroupEnclosure != nullptr)
        return;
    fGroupEnclosure = FindGroupButtonEnclosure(view);
    if (fGroupEnclosure != nullptr)
        fGroupEnclosure->AddGroupButton(this);
}

void CGroupButton::TellTurningOn()
{
    if (fGroup != 0 && fGroupEnclosure != nullptr)
        fGroupEnclosure->TurningOn(this);
}

void CGroupButton::TurningOn(CGroupButton* other)
{
    if (fGroup == 0 || other == this || other->GetGroup() != fGroup)
        return;
    // Two check boxes of group 3 leave each other alone; a radio button of group 3 turning on
    // clears both, and either of them turning on clears it.
    if (other->IsRadioButton() || IsRadioButton())
        TurnOff();
}
