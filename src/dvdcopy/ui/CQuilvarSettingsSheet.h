#pragma once

// The sheet in which the user chooses what a DVD copy holds: the whole disc or its main titles, all
// audio or the first track, or a custom choice of titles and their tracks, and whether the source's
// DVD-ROM content goes along. Every choice is checked against one DVD layer, and the sheet shows how
// much the video must be compressed and the quality that follows. OK hands back the edited settings,
// Cancel the settings the job had.

#include "core/types/TCFString.h"
#include "dvdcopy/QuilvarSettings.h"
#include "dvdcopy/ui/CQuilvarOptionsBackEnd.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <cstdint>

class CQuilvarCache;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class QuilvarCompressionMeter;
class TQuilvarTitlesTable;

// The figures the sheet shows for a selection.
struct QuilvarSheetFigures {
    int16_t compressionMessage = 0;  // of the copy's message list
    int16_t qualityMessage = 0;
    int32_t percent = -1;  // of compression, -1 when none is needed
    double meterLevel = 0;
};
// Without an analysis the ratio is 1.0 and the quality step 11.
QuilvarSheetFigures ComputeSheetFigures(const QuilvarCompressionInfo* info, int32_t sourceCount);

// The copy mode of the two popups (1-based items), and the popups of a copy mode.
QuilvarSettings::CopyMode CopyModeOfPopups(int32_t videoItem, int32_t audioItem);
std::pair<int32_t, int32_t> PopupsOfCopyMode(int32_t mode);

class CQuilvarSettingsSheet : public CQuilvarOptionsBackEnd {
public:
    enum Layout : int32_t { kLayoutNone = 0, kLayoutDevice = 1, kLayoutSimple = 2, kLayoutCustom = 3 };
    static constexpr int32_t kLargeDVDROMSectors = 102400;  // 200 MiB
    static constexpr int16_t kAlertLargeDVDROMContent = 4428;
    static constexpr int32_t kSheetWidth = 642;

    // Object names of the sheet's parts, for whoever drives it in a test.
    static constexpr const char* kSheetName = "QuilvarDiscSettings";

    CQuilvarSettingsSheet(QWidget* documentWindow, CQuilvarCache* cache, bool isCompilation);
    ~CQuilvarSettingsSheet() override;
    CQuilvarSettingsSheet(const CQuilvarSettingsSheet&) = delete;
    CQuilvarSettingsSheet& operator=(const CQuilvarSettingsSheet&) = delete;

    // Shows the sheet on the document window, runs it and answers the result.
    QuilvarSettings Run();

    void UpdateState();
    void MenusChanged();
    // True when the command was the sheet's.
    bool ProcessHICommand(uint32_t command);
    // One idle step: makes at most one title thumbnail.
    void SpendTime();

    QDialog* GetDialog() const { return fDialog; }
    TQuilvarTitlesTable* GetTitlesTable() const { return fTitlesTable; }
    int32_t GetLayout() const { return fLayout; }
    const QuilvarSheetFigures& GetFigures() const { return fFigures; }
    QuilvarCompressionMeter* GetMeter() const { return fMeter; }

private:
    // Warns that a large DVD-ROM content costs room; the box stays on.
    void WarnLargeDVDROMContent();

    void Build();
    void BuildPopupTexts();
    void SetLayout(int32_t layout);

    QWidget* fDocumentWindow = nullptr;
    QPointer<QDialog> fDialog;
    TQuilvarTitlesTable* fTitlesTable = nullptr;
    QGroupBox* fQualityGroup = nullptr;
    int32_t fFitSectors = 0;  // of the medium the figures are for
    QLabel* fCompression = nullptr;
    QLabel* fQuality = nullptr;
    QuilvarCompressionMeter* fMeter = nullptr;
    QLabel* fMenus = nullptr;
    QLabel* fMenusNote = nullptr;  // why a disc with menus is copied without them
    QCheckBox* fDVDROM = nullptr;
    QLabel* fIncludedNote = nullptr;
    QWidget* fSimplePanel = nullptr;
    QWidget* fCustomPanel = nullptr;
    QComboBox* fVideoPopup = nullptr;
    QComboBox* fAudioPopup = nullptr;
    QLabel* fMainThumbnail = nullptr;
    QPushButton* fPreview = nullptr;
    QTimer* fIdle = nullptr;
    QSize fCustomSize;
    QSize fSimpleSize;    // taken when the simple layout is first shown
    int fSheetWidth = 0;  // the widest either layout has asked for
    int32_t fLayout = kLayoutNone;
    bool fIsCompilation = false;
    std::array<TCFString, 4> fAudioTexts;  // of copy modes 0, 2, 1 and 3
    QuilvarSheetFigures fFigures;
};
