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
            return eventNotHandledErr;
        }
    }
    if (event.GetClass() == ev::kClassAttachment) {
        if (event.GetKind() == ev::kAttachmentDump) {
            uint32_t level = 0;
            event.GetParameter(ev::kParamLevel, level);
            DumpThis(int32_t(level));
            return eventNotHandledErr;
        }
        if (event.GetKind() == ev::kAttachmentFind) {
            uint32_t wanted = 0;
            event.GetParameter(ev::kParamSignature, wanted);
            if (wanted != fSignature)
                return eventNotHandledErr;
            // The answer stays in this process's memory; the event carries only that one was found.
            sAnswer = this;
            event.SetParameter(ev::kParamAttachment, ev::kTypeAttachment, fSignature);
            return noErr;
        }
        return eventNotHandledErr;
    }
    return ProcessOtherEvent(call, event);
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
