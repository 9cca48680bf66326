#pragma once

#include "views/dialogs/CNibDialog.h"

#include <cstdint>
#include <memory>

class CISOBuilder;
class CISOLayout;
class CWindow;
class QObject;

// Edits an ISO 9660 data disc before it is written. Three tabs: the contents summary, the layout
// order and the naming and extension settings. The settings tab writes into the builder when it is
// left or when the dialog ends with OK; Cancel leaves the builder as it was.
class CISODLOG : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "Dialogs";
    static constexpr const char* kWindow = "ISOSettings";
    static constexpr THIViewID kTabsID{uint32_t(platform::FourCharCode("Tabs")), 0};
    static constexpr THIViewID kFileCountID{uint32_t(platform::FourCharCode("FCnt")), 0};
    static constexpr THIViewID kSizeID{uint32_t(platform::FourCharCode("Size")), 0};
    static constexpr THIViewID kDiscTypeID{uint32_t(platform::FourCharCode("DTyp")), 0};
    static constexpr THIViewID kNamingID{uint32_t(platform::FourCharCode("Nmng")), 0};
    static constexpr THIViewID kAppleID{uint32_t(platform::FourCharCode("Appl")), 0};
    static constexpr THIViewID kPosixID{uint32_t(platform::FourCharCode("Posx")), 0};
    static constexpr THIViewID kVersionsID{uint32_t(platform::FourCharCode("Vers")), 0};
    static constexpr THIViewID kLayoutID{uint32_t(platform::FourCharCode("Lay ")), 0};
    static constexpr THIViewID kToStartID{uint32_t(platform::FourCharCode("LStr")), 0};
    static constexpr THIViewID kToEndID{uint32_t(platform::FourCharCode("LEnd")), 0};
    static constexpr THIViewID kOKID{uint32_t(platform::FourCharCode("okBt")), 0};
    static constexpr short kContentsTab = 0;
    static constexpr short kLayoutTab = 1;
    static constexpr short kSettingsTab = 2;

    explicit CISODLOG(CISOBuilder* builder);
    ~CISODLOG() override;
    void IISODLOG();
    // Runs the dialog modally; true when it ends with OK.
    bool DoISODLOG(CWindow* mainWindow);
    static CISODLOG* GetCurrent() { return sCurrent; }

    int32_t ProcessHICommand(uint32_t command) override;
    // Refreshes the summary when the builder changed since the last look.
    void CheckISOBuilderChange();
    void AdjustButtons();
    // The current tab changes: the old one hands its state to the builder, the new one shows it.
    void TabChanged(short tab);

    // Settings tab.
    void ShowSettings();
    void HideSettings();
    // With long names the version suffix cannot be appended: the box is unchecked and dimmed.
    void AdjustSettingsButtons();

    // Layout tab: the files in disc order; leaving it stores the order into the builder.
    void ShowLayout();
    void HideLayout();
    void MoveSelectedLayoutEntries(bool toEnd);

private:
    static inline CISODLOG* sCurrent = nullptr;
    CISOBuilder* fBuilder;
    CWindow* fMainWindow = nullptr;
    short fCurrentTab = kContentsTab;
    uint8_t fShownNaming = 0;
    uint32_t fLastWriteCount = 0;
    bool fHaveWriteCount = false;
    uint32_t fLayoutWriteCount = 0;
    std::unique_ptr<CISOLayout> fLayout;
    // The context of the window's connections to this dialog: the window's widget is deleted later than
    // the dialog, and nothing of it (its idle timer above all) may call into a dialog gone.
    std::unique_ptr<QObject> fConnections;
};
