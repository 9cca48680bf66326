#pragma once

#include "app/CVeskoApp.h"

#include <memory>

class StMediaAssetEncoderWindowServices;

// The DVD-copy product, the application object that `main` makes.
class CQuilvarApp : public CVeskoApp {
public:
    CQuilvarApp();
    ~CQuilvarApp() override;

    // After the product's start-up: the copy's disc kinds, the image kinds, and what earlier runs left
    // behind (temporary copies, mounts whose helper died) removed.
    void InitializeApp() override;
    // Restores what the start-up changed for the session.
    void Exit() override;
    void FetchAppName() override;
    void SetUpFileParameters() override;
    // The DVD-copy document.
    CVeskoDoc* NewMainDocument() override;
    // The copy program's own preferences window.
    void DoPreferences() override;
    void UpdateMenus() override;
    // The copy's own assistant, whose pages its welcome names: how a copy is made and where sources
    // come from, after the licence.
    bool RunSetupAssistant(bool required) override;
    // The copy's own short table of the suite (CQuilvarAppEvents.cpp): comparing, device changes,
    // the tray and exporting; the other suite events are not the application's to handle here.
    void DoAppleEvent(CAppleEvent* event, AEDesc* reply) override;

private:
    // The video disc encoder's messages, alerts and progress go through this program's windows.
    std::unique_ptr<StMediaAssetEncoderWindowServices> fEncoderServices;
};
