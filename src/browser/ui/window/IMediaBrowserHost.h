#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

class CDropData;
class QWidget;

// What the media browser needs of the application and its main document, which lie above it. The
// application installs its answer at start-up; without one the browser has no document.
class IMediaBrowserHost {
public:
    virtual ~IMediaBrowserHost() = default;

    virtual bool HasMainDocument() = 0;
    // The main document's window; null when there is none.
    virtual QWidget* GetMainWindow() = 0;
    // The main window is minimised.
    virtual bool IsMainWindowCollapsed() = 0;
    // The main document writes a disc, saves an image or exports.
    virtual bool MainIsWriting() = 0;
    // The application is not the active one.
    virtual bool IsInBackground() = 0;
    // The places of the document that the selection can go to, counted from 1.
    virtual int GetNumberOfMBDestinations() = 0;
    virtual TCFString GetIndNameOfMBDestination(int index) = 0;
    virtual bool MediaBrowserCanAddItems(int32_t contentType) = 0;
    // Hands the browser's drop to the document's current mode as if it had been dropped there;
    // `destination` 0 is after the last.
    virtual void DoSimulateDrop(CDropData* drop, int destination) = 0;

    static IMediaBrowserHost* GetHost();
    // Answers the host installed before.
    static IMediaBrowserHost* SetHost(IMediaBrowserHost* host);
};
