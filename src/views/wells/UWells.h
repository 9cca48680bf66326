#pragma once

#include "views/hiview/TViewPlus.h"

// What the image and icon wells share: focus by parts, Delete and Backspace, the ring's room, and what
// may be dropped on them.
namespace wells {

// Both take the keyboard, also on a click, and drops.
constexpr uint32_t kWellBehaviors =
    features::kGetsFocusOnClick | features::kSupportsClickActivation | TViewPlus::kDragAndDropBehavior;

// A relative move (next or previous part) on a focused well gives the focus away; one on an unfocused
// well focuses its own part; any other request is taken as it is.
int16_t FocusPartFor(int16_t current, int16_t requested, int16_t ownPart);
// The key of the event is Backspace or forward Delete.
bool IsClearKey(TCarbonEvent& event);
// A well that goes inactive while it holds the keyboard gives the keyboard up.
void GiveUpFocusWhenInactive(TView& view);
// The bounds grown by the focus ring's room on every side.
QRegion StructureRegion(const TRect& bounds);
// One file, or one media-browser item of a source that holds files.
bool IsOneDroppableItem(const CDropData& drop);
// The focus ring drawn around a shape.
void DrawFocusRing(CGContext* context, const QWidget* view, const QPainterPath& shape);

// The behaviour both wells add to their base view: focus by parts with their own part, the ring's
// room, giving up the keyboard when inactive, and Delete or Backspace clearing the custom content (the
// key still goes on to the window).
template <class Base, int16_t kOwnFocusPart>
class TWellView : public Base {
public:
    using Base::Base;

    virtual void DoClear() = 0;
    int16_t FocusPart() const { return fFocusPart; }

    void ActiveStateChanged() override { GiveUpFocusWhenInactive(*this); }
    OSStatus GetRegion(int16_t part, QRegion& region) override
    {
        constexpr int16_t kStructurePart = -1;
        if (part != kStructurePart)
            return Base::GetRegion(part, region);
        region = StructureRegion(this->Bounds());
        return noErr;
    }
    OSStatus SetFocusPart(int16_t part, bool, int16_t* outPart) override
    {
        fFocusPart = FocusPartFor(fFocusPart, part, kOwnFocusPart);
        *outPart = fFocusPart;
        this->Invalidate();
        return noErr;
    }
    OSStatus TextInput(TCarbonEvent& event) override
    {
        if (IsClearKey(event))
            DoClear();
        return eventNotHandledErr;
    }

protected:
    int16_t fFocusPart = 0;
};

}  // namespace wells
