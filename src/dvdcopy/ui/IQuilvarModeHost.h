#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <functional>

class CDisc;

// What the copy modes need of the document that shows them, beyond its window: its discs, and its
// writes. The copy document implements it.
class IQuilvarModeHost {
public:
    virtual ~IQuilvarModeHost() = default;

    // The document's disc of a type, made on first use; null when there is none of that type.
    virtual CDisc* GetDiscForType(int16_t type) = 0;
    // True while a write or an image save runs.
    virtual bool IsWriting() const = 0;
    // Runs `action` once no write is running. During a write, the write is told to stop and `action`
    // waits until the write has ended and its threads are joined; the sources it reads stay until then.
    virtual void CancelWriteAndThen(std::function<void()> action) = 0;
    // A mode's sources changed: the window, named after the source on show, may need a new title.
    virtual void SourcesChanged() {}
    // What the user opened for the mode on show (a folder, a disc image), as given; empty when none.
    virtual TFSSpec GetOpenedSource() const { return {}; }
};
