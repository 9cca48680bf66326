#include "views/attachments/HIViewBroadcaster.h"

#include "views/events/PlainViewEvents.h"

HIEditTextBroadcaster::HIEditTextBroadcaster(const CHIView& field, int32_t message)
    : HIViewAttachment(field, kSignature), fMessage(message)
{
    for (uint32_t kind : {ev::kTextUpdateActiveInputArea, ev::kTextUnicodeForKeyEvent, ev::kTextUnicodeText})
        AddEventType(ev::kClassText, kind);
    views::WatchPlainEvents(field.Get());
}

OSStatus HIEditTextBroadcaster::ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event)
{
    if (event.GetClass() != ev::kClassText)
        return eventNotHandledErr;
    const CHIView field = GetCHIView();
    const TCFString before = field.GetDescriptor();
    const OSStatus status = views::CallNextEventHandler(call, event);
    if (fMessage != 0 && field && field.GetDescriptor() != before)
        BroadcastMessage(fMessage, field.Get());
    return status;
}

HIViewBroadcaster::HIViewBroadcaster(const CHIView& view, int32_t message)
    : HIViewAttachment(view, kSignature), fMessage(message)
{
    AddEventType(ev::kClassControl, ev::kControlHit);
    views::WatchPlainEvents(view.Get());
}

void HIViewBroadcaster::AddOneType(uint32_t eventClass, uint32_t eventKind)
{
    AddEventType(eventClass, eventKind);
}

OSStatus HIViewBroadcaster::ProcessOtherEvent(views::HICallRef, TCarbonEvent&)
{
    int32_t value = GetCHIView().GetValue();
    BroadcastMessage(fMessage, &value);
    return eventNotHandledErr;
}

CHIStaticTextClickerAttachment::CHIStaticTextClickerAttachment(const CHIView& text)
    : HIViewAttachment(text, kSignature)
{
    AddEventType(ev::kClassControl, ev::kControlHitTest);
    text->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    views::WatchPlainEvents(text.Get());
}

OSStatus CHIStaticTextClickerAttachment::ProcessOtherEvent(views::HICallRef, TCarbonEvent& event)
{
    if (event.GetClass() == ev::kClassControl && event.GetKind() == ev::kControlHitTest)
        return ProcessControlHitTest(event);
    return eventNotHandledErr;
}

OSStatus CHIStaticTextClickerAttachment::ProcessControlHitTest(TCarbonEvent& event)
{
    CGPoint where;
    event.GetParameter(ev::kParamMouseLocation, where);
    event.SetPartParameter(ev::kParamPart, GetCHIView().Bounds().Contains(where) ? 1 : 0);
    return noErr;
}

CHIClickableStaticText::CHIClickableStaticText(const CHIView& text) : fText(text)
{
    if (GetHIViewAttachmentFromControl<CHIStaticTextClickerAttachment>(text) == nullptr)
        new CHIStaticTextClickerAttachment(text);
}
