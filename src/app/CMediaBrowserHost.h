#pragma once

#include "browser/ui/window/IMediaBrowserHost.h"

// The media browser's view of the application: the main document, its window and its current mode.
class CMediaBrowserHost : public IMediaBrowserHost {
public:
    // Installs the one host of the process; once.
    static void Install();

    bool HasMainDocument() override;
    QWidget* GetMainWindow() override;
    bool IsMainWindowCollapsed() override;
    bool MainIsWriting() override;
    bool IsInBackground() override;
    int GetNumberOfMBDestinations() override;
    TCFString GetIndNameOfMBDestination(int index) override;
    bool MediaBrowserCanAddItems(int32_t contentType) override;
    void DoSimulateDrop(CDropData* drop, int destination) override;
};
