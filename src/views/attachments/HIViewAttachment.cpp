#include "views/attachments/HIViewAttachment.h"

HIViewAttachment::HIViewAttachment(const CHIView& view, uint32_t signature)
    : fView(view.Get()), fSignature(signature)
{
    ThrowIfOSErr(fHandler.Install(view.Get(), {{ev::kClassControl, ev::kControlDispose},
                                               {ev::kClassAttachment, ev::kAttachmentFind},
                                               {ev::kClassAttachment, ev::kAttachmentDump}}));
}

HIViewAttachment::~HIViewAttachment()
{
    fHandler.Remove();
}

OSStatus HIViewAttachment::ProcessOtherEvent(views::HICallRef, TCarbonEvent&)
{
    return eventNotHandledErr;
}

void HIViewAttachment::AddEventType(uint32_t eventClass, uint32_t eventKind)
{
    ThrowIfOSErr(fHandler.AddOneType(eventClass, eventKind));
}

OSStatus HIViewAttachment::ProcessEvent(views::HICallRef call, TCarbonEvent& event)
{
    if (event.GetClass() == ev::kClassControl && event.GetKind() == ev::kControlDispose) {
        ViewRef disposed;
        event.GetControlParameter(ev::kParamDirectObject, disposed);
        if (disposed.data() == fView.data() || !fView) {
            delete this;
            return views::CallNextEventHandler(call, event);
        }
    }
    if (event.GetClass() == ev::kClassAttachment) {
        if (event.GetKind() == ev::kAttachmentDump) {
            uint32_t level = 0;
            event.GetParameter(ev::kParamLevel, level);
            DumpThis(int32_t(level));
            return views::CallNextEventHandler(call, event);
        }
        if (event.GetKind() == ev::kAttachmentFind) {
            uint32_t wanted = 0;
            event.GetParameter(ev::kParamSignature, wanted);
            // Another attachment of the view may have it: the query goes on down the chain.
            if (wanted != fSignature)
                return views::CallNextEventHandler(call, event);
            // The answer stays in this process's memory; the event carries only that one was found.
            sAnswer = this;
            event.SetParameter(ev::kParamAttachment, ev::kTypeAttachment, fSignature);
            return noErr;
        }
        return views::CallNextEventHandler(call, event);
    }
    // What an attachment leaves goes on to the view's older handlers, the toolkit's own among them.
    const OSStatus status = ProcessOtherEvent(call, event);
    return status == eventNotHandledErr ? views::CallNextEventHandler(call, event) : status;
}

HIViewAttachment* HIViewAttachment::GetHIViewAttachmentFromControlBySignature(const CHIView& view,
                                                                              uint32_t signature)
{
    if (!view)
        return nullptr;
    TCarbonEvent query(ev::kClassAttachment, ev::kAttachmentFind);
    query.SetParameter(ev::kParamSignature, signature);
    sAnswer = nullptr;
    if (views::SendEventToEventTarget(query, view.Get(), views::kEventTargetDontPropagate) != noErr)
        return nullptr;
    HIViewAttachment* found = sAnswer;
    sAnswer = nullptr;
    return found;
}
