#pragma once

#include "app/WriteSpeedMenu.h"
#include "recording/CRecorderSettings.h"

#include <QDialog>

#include <memory>

class CRecorderInfoRows;
class CRecorderInfoTable;
class CRecorderMenu;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;

// The sheet in which the user picks the recorder and the options of the next write: speed, copies,
// what happens afterwards, verification, simulation, buffer-underrun protection and whether it shows
// before every write. It follows the medium in the drive once a second, ejects or closes the tray on
// request, and its third tab shows what the recorder reports about itself. Choosing another recorder
// makes it current at once; everything else is stored only when the user confirms.
class CRecorderSettingsDialog : public QDialog {
public:
    // Runs the sheet modally; true when confirmed, then the settings are in the preferences and the
    // copies on the disc (null for none).
    static bool RunRecorderSettingsDialog(IDiscCopies* disc, bool beforeWriting, QWidget* parent = nullptr);

    explicit CRecorderSettingsDialog(bool beforeWriting, QWidget* parent = nullptr);
    ~CRecorderSettingsDialog() override;

    void SetRecorderSettings(const CRecorderSettings& settings);
    CRecorderSettings GetRecorderSettings() const;

    // One poll: the drive's state, the medium, the table and the recorder list.
    void SpendTime();
    // Rescans the buses when asked (or when none are known) and rebuilds the recorder list.
    void DoRescan(bool scan, bool recorderChanged);

    // For tests and the window layer.
    QComboBox* RecorderPopup() const { return fRecorders; }
    QComboBox* SpeedPopup() const { return fSpeed; }
    QLabel* MediumDescription() const { return fMedium; }
    QPushButton* EjectButton() const { return fEject; }
    QPushButton* CloseTrayButton() const { return fCloseTray; }
    QTabWidget* Tabs() const { return fTabs; }
    const WriteSpeedMenu::Maps& SpeedMaps() const { return fMaps; }
    const WriteSpeedMenu::Speeds& ChosenSpeeds() const { return fSpeeds; }
    CRecorderInfoTable* InfoTable() const { return fTable; }

private:
    // The window's parts, made once by the constructor.
    QFormLayout* MakeRecorderRows();
    void AddGeneralTab();
    void AddOptionsTab();
    void AddInformationTab();
    QHBoxLayout* MakeButtons(bool beforeWriting);
    void ConnectControls();

    void BuildRecorderMenu();
    void RecorderPopupChanged();
    void RecorderChanged();
    void CheckDriveState();
    void CheckMedia();
    void AdjustEjectButton();
    void DoUpdateZivaProof();
    void DoUpdateSimulationMode();
    void BuildWriteSpeedMenu();
    void DoSpeedMenuSelection();
    void FillTable(bool rebuild);
    void Eject();
    void CloseTray();

    bool fTrayOpen = false;
    bool fRecorderPresent = true;
    WriteSpeedMenu::Maps fMaps;
    WriteSpeedMenu::Speeds fSpeeds;
    int32_t fLastUnitState = -1;
    bool fMediumCheckPending = false;
    bool fMediumChanged = false;
    CRecorderMediaInfo fMediaInfo;
    bool fTableDirty = true;
    bool fTableRebuild = true;
    int fLastRecorderItem = 0;
    bool fSettingPopup = false;
    std::unique_ptr<CRecorderMenu> fMenu;
    std::unique_ptr<CRecorderInfoRows> fRows;

    QTabWidget* fTabs = nullptr;
    QComboBox* fRecorders = nullptr;
    QComboBox* fSpeed = nullptr;
    QSpinBox* fCopies = nullptr;
    QComboBox* fAfter = nullptr;
    QCheckBox* fVerify = nullptr;
    QCheckBox* fSimulate = nullptr;
    QCheckBox* fBufferUnderrun = nullptr;
    QCheckBox* fCloseDisc = nullptr;
    QCheckBox* fDisplay = nullptr;
    QLabel* fMedium = nullptr;
    QProgressBar* fBusy = nullptr;
    QPushButton* fEject = nullptr;
    QPushButton* fCloseTray = nullptr;
    QPushButton* fOK = nullptr;
    QPushButton* fCancel = nullptr;
    CRecorderInfoTable* fTable = nullptr;
    QTimer* fTimer = nullptr;
    bool fRememberedCloseDisc = true;
    size_t fMenuDevices = 0;
    // Settings the sheet does not show; they go back as they came.
    bool fCatalog = true;
    bool fLabelReminder = false;
    bool fWriteDAO = false;
};
