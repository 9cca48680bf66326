#pragma once

#include "platform/events/AEDesc.h"

#include <cstdint>

class CDocument;
class CWindow;

// What the command chain needs of scripting, which lives in the events layer above it and installs
// itself there. Without one, events are not available: commands are performed directly and nothing is
// recorded.
class IScriptingBridge {
public:
    virtual ~IScriptingBridge() = default;
    // Whether a scripting event is being handled at this moment.
    virtual bool IsHandlingEvent() const = 0;
    // The object specifier of the document, as a script names it.
    virtual void MakeDocumentSpecifier(CDocument* document, AEDesc* specifier) = 0;
    virtual void MakeWindowSpecifier(CWindow* window, AEDesc* specifier) = 0;
};

// Not owned; null when scripting ends. Answers the one before.
IScriptingBridge* SetScriptingBridge(IScriptingBridge* bridge);
IScriptingBridge* GetScriptingBridge();
