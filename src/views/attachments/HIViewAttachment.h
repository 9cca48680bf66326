#pragma once

#include "views/events/ViewEventTarget.h"
#include "views/hiview/CHIView.h"

#include <cstdint>

// Behaviour hung on any view, plain widgets included. It answers a query by its four-character
// signature, so code that holds only the view can find it, and deletes itself when the view goes.
class HIViewAttachment {
public:
    HIViewAttachment(const CHIView& view, uint32_t signature);
    virtual ~HIViewAttachment();
    HIViewAttachment(const HIViewAttachment&) = delete;
    HIViewAttachment& operator=(const HIViewAttachment&) = delete;

    virtual OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event);
    virtual void DumpSelf(int32_t) {}
    void DumpThis(int32_t level) { DumpSelf(level); }

    QWidget* GetView() const { return fView.data(); }
    CHIView GetCHIView() const { return CHIView(fView.data()); }
    uint32_t GetSignature() const { return fSignature; }

    // The attachment with that signature whose handler answers first (the newest), or null. The query
    // goes to the view alone.
    static HIViewAttachment* GetHIViewAttachmentFromControlBySignature(const CHIView& view,
                                                                       uint32_t signature);

protected:
    // Adds an event type for ProcessOtherEvent; a failure is thrown.
    void AddEventType(uint32_t eventClass, uint32_t eventKind);

private:
    OSStatus ProcessEvent(views::HICallRef call, TCarbonEvent& event);

    QPointer<QWidget> fView;  // not counted: the attachment lives no longer than the view
    uint32_t fSignature = 0;
    views::TViewEventHandler<HIViewAttachment> fHandler{this, &HIViewAttachment::ProcessEvent};
    static inline HIViewAttachment* sAnswer = nullptr;
};

// The attachment of class T on the view, when the one with T's signature is a T.
template <class T>
T* GetHIViewAttachmentFromControl(const CHIView& view)
{
    return dynamic_cast<T*>(HIViewAttachment::GetHIViewAttachmentFromControlBySignature(view, T::kSignature));
}
