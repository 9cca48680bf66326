/*
 * Lets a view carry a colour and have the person pick a new one. Draw and command events reach the
 * attachment through ProcessOtherEvent; a command hands the well's colour and prompt to PickColor,
 * which asks the installed answerer or a QColorDialog and writes the answer into that same colour.
 * The static helpers go through GetColorWellAttachment, so even reading the colour of a plain view
 * makes it a well.
 */
#include "views/controls/UColorPicker.h"

#include "views/graphics/CGContext.h"
#include "views/helpers/UHIView.h"

#include <QColorDialog>

namespace {

UColorPicker::Answerer& CurrentAnswerer()
{
    // Starts empty, and an empty std::function tests false in PickColor. Setting an empty answerer
    // therefore brings the dialog back.
    static UColorPicker::Answerer answerer;
    return answerer;
}

std::optional<QColor> AskTheDesktop(const QColor& start, CGPoint where, const TCFString& prompt)
{
    QColorDialog dialog(start);
    dialog.setWindowTitle(prompt.Ref());
    dialog.move(int(where.x), int(where.y));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

uint16_t To16Bits(float component)
{
    // The clamp keeps the product within uint16_t, as converting a float beyond that range is
    // undefined. The fraction is cut off: 0.5 gives 32767.5 and so 32767.
    return uint16_t(std::clamp(component, 0.0f, 1.0f) * 65535.0f);
}

}  // namespace

HIColorWellAttachment::HIColorWellAttachment(const CHIView& view) : HIViewAttachment(view, kSignature)
{
    AddEventType(ev::kClassControl, ev::kControlDraw);
    AddEventType(ev::kClassCommand, kEventCommandProcess);
}

OSStatus HIColorWellAttachment::ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event)
{
    if (event.GetClass() == ev::kClassCommand && event.GetKind() == kEventCommandProcess)
        return DoCommandProcess(call, event);
    if (event.GetClass() == ev::kClassControl && event.GetKind() == ev::kControlDraw)
        return DoDraw(call, event);
    return eventNotHandledErr;
}

void HIColorWellAttachment::SetWellColor(const TRGBColor& colour)
{
    fWellColor = colour;
    GetCHIView().Invalidate();
}

OSStatus HIColorWellAttachment::DoDraw(views::HICallRef call, TCarbonEvent& event)
{
    // The next handler draws first, or it would paint over the swatch. Its status is the answer on
    // every path, with or without a swatch.
    const OSStatus drawn = views::CallNextEventHandler(call, event);
    EventParamValue value;
    if (event.GetParameter(ev::kParamContext, ev::kTypeContext, value) != noErr)
        return drawn;
    const auto* context = std::get_if<std::shared_ptr<CGContext>>(&value);
    if (context == nullptr || !*context || GetView() == nullptr)
        return drawn;
    TRect swatch = GetCHIView().Bounds();
    // A view of 40 by 20 points leaves a swatch of 32 by 12.
    swatch.Inset(kSwatchInset, kSwatchInset);
    if (!swatch.IsNull())
        (*context)->Painter().fillRect(swatch.ToQRectF(), fWellColor.ToQColor());
    return drawn;
}

OSStatus HIColorWellAttachment::DoCommandProcess(views::HICallRef, TCarbonEvent& event)
{
    HICommandExtended command;
    if (event.GetParameter(ev::kParamDirectObject, command) != noErr || GetView() == nullptr ||
        command.commandID != GetCHIView().GetCommandID())
        return eventNotHandledErr;
    // The view's own origin, turned into global coordinates, is where the picker is asked to
    // appear.
    CGPoint where{0, 0};
    UHIView::ConvertFromViewToGlobal(&where, GetCHIView());
    if (!UColorPicker::PickColor(fWellColor, where, fPrompt))
        return noErr;
    GetCHIView().Invalidate();
    return eventNotHandledErr;  // the window's handlers read the new colour
}

void UColorPicker::SetAnswerer(Answerer answerer)
{
    CurrentAnswerer() = std::move(answerer);
}

HIColorWellAttachment* UColorPicker::GetColorWellAttachment(const CHIView& view)
{
    if (auto* well = GetHIViewAttachmentFromControl<HIColorWellAttachment>(view))
        return well;
    auto* well = new HIColorWellAttachment(view);  // the view owns it
    view.Invalidate();
    return well;
}

void UColorPicker::SetWellPrompt(const CHIView& view, const TCFString& prompt)
{
    GetColorWellAttachment(view)->SetPrompt(prompt);
}

TRGBColor UColorPicker::GetWellColor(const CHIView& view)
{
    return GetColorWellAttachment(view)->GetWellColor();
}

void UColorPicker::SetWellColor(const CHIView& view, const TRGBColor& colour)
{
    GetColorWellAttachment(view)->SetWellColor(colour);
}

bool UColorPicker::PickColor(TRGBColor& colour, CGPoint where, const TCFString& prompt)
{
    const QColor start =
        QColor::fromRgba64(To16Bits(colour.red), To16Bits(colour.green), To16Bits(colour.blue), 65535);
    const Answerer& answerer = CurrentAnswerer();
    const std::optional<QColor> picked =
        answerer ? answerer(start, where, prompt) : AskTheDesktop(start, where, prompt);
    // An answerer may also hand back an invalid QColor, which counts as a cancel.
    if (!picked || !picked->isValid())
        return false;
    const QRgba64 components = picked->rgba64();
    colour = TRGBColor(components.red(), components.green(), components.blue(), 1.0f);
    return true;
}
