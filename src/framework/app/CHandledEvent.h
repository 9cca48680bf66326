#pragma once

#include "platform/events/AEDesc.h"

// What a document's or director's handler needs of the script event it handles. The scripting layer
// above the framework makes the events and passes them down as this.
class CHandledEvent {
public:
    virtual ~CHandledEvent() = default;

    virtual const AppleEvent* GetEvent() const = 0;
    // Fails when the event carries a parameter that no handler read.
    virtual void FailMoreRequiredParams() = 0;
    // Whether the handler may ask the user; with `mustInteract` it fails when it may not.
    virtual bool InteractionPermitted(bool mustInteract) = 0;
};
