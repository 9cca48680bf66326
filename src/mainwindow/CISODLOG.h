#pragma once

#include "builders/CISOBuilder.h"
#include "mainwindow/CISOBuilderPane.h"
#include "views/dialogs/CNibDialog.h"

#include <array>
#include <cstdint>
#include <memory>

class CCard;
class CISOBuilderCard;
class CISOLayoutCard;
class CISOSettingsCard;
class CWindow;
class QObject;
struct tImportSessionInfo;

// Edits an ISO 9660 data disc before it is written, directly on its builder. Three tabs, each run by a
// card: the contents (its items, with adding, removing, folders and sessions), the layout (the order of
// the files on the disc) and the settings (naming, disc type, extensions, the volume descriptor and Save
// as Defaults). The check boxes of the settings tab go into the builder when the tab is left or the
// dialog ends with OK; Cancel gives the builder back the settings it had when the dialog opened (what was
// added or removed stays, as it does in the main window).
class CISODLOG : public CNibDialogDirector, public IDataDiscOwner {
public:
    static constexpr const char* kNib = "Dialogs";
    static constexpr const char* kWindow = "ISOSettings";
    static constexpr const char* kWaitWindow = "SessionWait";
    static constexpr THIViewID kTabsID{uint32_t(platform::FourCharCode("Tabs")), 0};
    static constexpr THIViewID kFileCountID{uint32_t(platform::FourCharCode("FCnt")), 0};
    static constexpr THIViewID kSizeID{uint32_t(platform::FourCharCode("Size")), 0};
    static constexpr THIViewID kDiscTypeID{uint32_t(platform::FourCharCode("DTyp")), 0};
    static constexpr THIViewID kNamingID{uint32_t(platform::FourCharCode("Nmng")), 0};
    static constexpr THIViewID kAppleID{uint32_t(platform::FourCharCode("1041")), 0};
    static constexpr THIViewID kPosixID{uint32_t(platform::FourCharCode("1070")), 0};
    static constexpr THIViewID kVersionsID{uint32_t(platform::FourCharCode("1040")), 0};
    static constexpr THIViewID kPVDButtonID{uint32_t(platform::FourCharCode("1042")), 0};
    static constexpr THIViewID kDefaultsButtonID{uint32_t(platform::FourCharCode("1045")), 0};
    static constexpr THIViewID kLayoutID{uint32_t(platform::FourCharCode("Lay ")), 0};
    static constexpr THIViewID kToStartID{uint32_t(platform::FourCharCode("1038")), 0};
    static constexpr THIViewID kToEndID{uint32_t(platform::FourCharCode("1039")), 0};
    static constexpr THIViewID kNewFolderID{uint32_t(platform::FourCharCode("1035")), 0};
    static constexpr THIViewID kAddID{uint32_t(platform::FourCharCode("1036")), 0};
    static constexpr THIViewID kRemoveID{uint32_t(platform::FourCharCode("1047")), 0};
    static constexpr THIViewID kResolveAliasesID{uint32_t(platform::FourCharCode("1037")), 0};
    static constexpr THIViewID kSessionsID{uint32_t(platform::FourCharCode("1049")), 0};
    static constexpr THIViewID kOKID{uint32_t(platform::FourCharCode("okBt")), 0};
    static constexpr short kContentsTab = 0;
    static constexpr short kLayoutTab = 1;
    static constexpr short kSettingsTab = 2;

    // The commands of the dialog's controls and popups.
    static constexpr int32_t cmdClearItems = 21;
    static constexpr int32_t cmdUndoEdit = 16;  // the edit field's own
    static constexpr int32_t cmdAddItems = 25006;
    static constexpr int32_t cmdRemoveItems = 25007;
    static constexpr int32_t cmdMoveToStart = 25068;
    static constexpr int32_t cmdMoveToEnd = 25069;
    static constexpr int32_t cmdNewFolder = 25072;
    static constexpr int32_t cmdResolveAliases = 25073;
    static constexpr int32_t cmdVolumeDescriptor = 31000;
    static constexpr int32_t cmdDiscTypeStandard = 31002;
    static constexpr int32_t cmdDiscTypeStrict = 31003;
    static constexpr int32_t cmdBeep = 31004;
    static constexpr int32_t cmdSetDefaults = 31005;
    static constexpr int32_t cmdFirstLanguage = 31011;
    static constexpr int32_t cmdLastLanguage = 31018;
    static constexpr int32_t cmdFirstNaming = 31020;
    static constexpr int32_t cmdLastNaming = 31023;
    static constexpr int32_t cmdImportSession = 31030;
    static constexpr int32_t cmdRemoveSession = 31031;
    static constexpr int16_t kRemoveSessionAlert = 525;
    static constexpr int16_t kSetDefaultsAlert = 623;

    // Waiting window 7007 while a session is read; it goes when the scope ends, also on failure.
    class StWaitingDialog {
    public:
        explicit StWaitingDialog(CWindow* parent);
        ~StWaitingDialog();
        StWaitingDialog(const StWaitingDialog&) = delete;
        StWaitingDialog& operator=(const StWaitingDialog&) = delete;
        CNibDialog* GetWindow() const;

    private:
        std::unique_ptr<CNibDialogDirector> fDirector;
    };

    explicit CISODLOG(CISOBuilder* builder);
    ~CISODLOG() override;
    void IISODLOG();
    // Runs the dialog modally; true when it ends with OK or is closed.
    bool DoISODLOG(CWindow* mainWindow);
    static CISODLOG* GetCurrent() { return sCurrent; }
    // Makes this the dialog that an ISO track opens when asked to choose its data, over the frontmost
    // window.
    static void Install();

    void DoCommand(int32_t command) override;
    void Dawdle(int32_t* maxSleep) override;
    void UpdateMenus() override;
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    // Whether the last UpdateMenus enabled the command (the session menu's items).
    bool IsCommandEnabled(int32_t command) const;

    // Refreshes the summary, the new-folder button and the main window when the builder changed since
    // the last look.
    void CheckISOBuilderChange();
    void AdjustButtons();
    void UpdateSummary();
    void UpdateNewFolderButton();
    void UpdateMainWindow();
    // The current tab changes: the old card hides, the new one shows.
    void TabChanged(short tab);

    void DoSetDefaults();
    void DoPrimaryVolumeDescriptorDLOG();
    // Takes the earlier session's items out of the disc; with `ask` only once the user agreed (else
    // LException 1).
    void DoRemoveSession(bool ask);
    void DoImportSession();

    // IDataDiscOwner: the contents pane's edits.
    void DataDiscChanged() override;
    void TakeDrop(const CDropData& drop) override;

    CISOBuilderCard* GetBuilderCard() const { return fBuilderCard; }
    CISOLayoutCard* GetLayoutCard() const { return fLayoutCard; }
    CISOSettingsCard* GetSettingsCard() const { return fSettingsCard; }
    CISOBuilderPane* GetContentsPane() const;

private:
    // The settings that Cancel gives back.
    struct tSettingsSnapshot {
        uint8_t naming = 0;
        uint8_t discType = 0;
        uint8_t language = 0;
        bool apple = false;
        bool posix = false;
        bool versions = false;
        uint8_t resolveAliases = 0;
    };
    bool RunCommand(int32_t command);
    void ImportInto(tImportSessionInfo& info);
    tSettingsSnapshot TakeSnapshot() const;
    void Restore(const tSettingsSnapshot& snapshot);

    static inline CISODLOG* sCurrent = nullptr;
    CWindow* fMainWindow = nullptr;
    CISOBuilder* fBuilder;
    bool fSelectionBatch = false;
    std::array<std::unique_ptr<CCard>, 3> fCards;
    CISOBuilderCard* fBuilderCard = nullptr;
    CISOLayoutCard* fLayoutCard = nullptr;
    CISOSettingsCard* fSettingsCard = nullptr;
    short fCurrentCard = kContentsTab;
    tISOTreeInfo fSummary;
    int64_t fLastWriteCount = -1;
    // The context of the dialog's own connections and its idle timer: they end with the director, even
    // when its window is deleted later.
    std::unique_ptr<QObject> fConnections;
    bool fImportEnabled = false;
    bool fRemoveSessionEnabled = false;
};
