#pragma once

class CDisc;
class CDropData;

// What the classic disc panes need of the main document, which lives in a higher layer.
class IDiscPaneDocument {
public:
    virtual ~IDiscPaneDocument() = default;
    // The disc of the current disc type; null when there is none.
    virtual CDisc* GetPaneDisc() const = 0;
    virtual bool IsWriting() const = 0;
    // A drop the pane does not handle itself.
    virtual void AcceptDropData(CDropData* data) = 0;
    // Sends a command of the document's chain.
    virtual void DoPaneCommand(int32_t command) = 0;
};
