#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "mainwindow/CV5UIController.h"
#include "views/edit/CInlineEdit.h"
#include "views/events/ViewEventTarget.h"
#include "views/hiview/CHIView.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CDisc;
class CDropData;
class CVideoDisc;
class QTimer;
class QWidget;
class TMediaAssetTable;
class VeskoMediaAsset;
class VeskoMediaAssetList;

// What the video disc mode needs of the document that shows it, beyond its window. The main document
// implements it.
class IVideoDiscModeHost {
public:
    virtual ~IVideoDiscModeHost() = default;
    // The document's disc of a type, made on first use; null when there is none of that type.
    virtual CDisc* GetDiscForType(int16_t type) = 0;
    // The disc's files beside the video changed ("add data"): the document updates what it shows.
    virtual void UpdateDiscReference() {}
};

// View signatures of the video disc mode (all with id 0).
namespace videoviews {
using platform::FourCharCode;
constexpr THIViewID kTitle{uint32_t(FourCharCode("Titl")), 0};
constexpr THIViewID kName{uint32_t(FourCharCode("Name")), 0};
constexpr THIViewID kSummary{uint32_t(FourCharCode("Summ")), 0};
// The table's area; the table's scroll view ('Scro') fills it.
constexpr THIViewID kTableArea{uint32_t(FourCharCode("TbAr")), 0};
constexpr THIViewID kScroller{uint32_t(FourCharCode("Scro")), 0};
constexpr THIViewID kViewMode{uint32_t(FourCharCode("ViwM")), 0};
// The drawer's options of the mode go into the drawer's options container.
constexpr THIViewID kDrawerOptions{uint32_t(FourCharCode("OptC")), 0};
constexpr THIViewID kVideoOptions{uint32_t(FourCharCode("VOpt")), 0};
constexpr uint32_t kVideoTableSignature = uint32_t(FourCharCode("VTbL"));
constexpr uint32_t kAlbumTableSignature = uint32_t(FourCharCode("ATbL"));
constexpr uint32_t kDeviceTableSignature = uint32_t(FourCharCode("DTbL"));
}  // namespace videoviews

// The drawer's controls and commands of the video disc mode.
namespace videocmd {
using platform::FourCharCode;
constexpr uint32_t kLeaveBusy = 24911;
constexpr uint32_t kAutoPlay = uint32_t(FourCharCode("VASt"));
constexpr uint32_t kDivXEncoding = uint32_t(FourCharCode("ReDx"));
constexpr uint32_t kPlayContinuously = uint32_t(FourCharCode("VCnt"));
constexpr uint32_t kSmartMenus = uint32_t(FourCharCode("Smrt"));
constexpr uint32_t kShufflePlay = uint32_t(FourCharCode("Shuf"));
constexpr uint32_t kTVFormat = uint32_t(FourCharCode("TVFt"));
constexpr uint32_t kEncoderQuality = uint32_t(FourCharCode("EQua"));
constexpr uint32_t kOnDiscMenu = uint32_t(FourCharCode("CVmn"));
constexpr uint32_t kChapterMenus = uint32_t(FourCharCode("Chpt"));
constexpr uint32_t kSlideMenus = uint32_t(FourCharCode("Slde"));
constexpr uint32_t kThemeMenu = uint32_t(FourCharCode("ThmM"));
constexpr uint32_t kAudioSettingsBox = uint32_t(FourCharCode("Asss"));
constexpr uint32_t kBelowAudio = uint32_t(FourCharCode("kBot"));
constexpr uint32_t kAudioFormat = uint32_t(FourCharCode("AC_3"));
constexpr uint32_t kAddData = uint32_t(FourCharCode("Arom"));
constexpr uint32_t kAddPhotos = uint32_t(FourCharCode("Apho"));
constexpr uint32_t kAC3RateLabel = uint32_t(FourCharCode("sDRt"));
constexpr uint32_t kAC3Rate = uint32_t(FourCharCode("MDRt"));
constexpr uint32_t kDynamicRange = uint32_t(FourCharCode("DynR"));
constexpr uint32_t kDualMono = uint32_t(FourCharCode("DMon"));
constexpr uint32_t kEncoding = uint32_t(FourCharCode("Enco"));
constexpr uint32_t kFitToDiscBox = uint32_t(FourCharCode("EncF"));
constexpr uint32_t kFitQuality = uint32_t(FourCharCode("FtDQ"));
constexpr uint32_t kEncodingSummary = uint32_t(FourCharCode("EncS"));
constexpr uint32_t kMoreOptions = uint32_t(FourCharCode("More"));
constexpr uint32_t kThemePreview = uint32_t(FourCharCode("Prev"));
constexpr uint32_t kVideoFormat = uint32_t(FourCharCode("VFmt"));
constexpr uint32_t kViewModeCommand = uint32_t(FourCharCode("ViwM"));
constexpr uint32_t kTableSelectionChanged = uint32_t(FourCharCode("TbV0"));
constexpr uint32_t kTableRowsMoved = uint32_t(FourCharCode("TbV3"));
constexpr uint32_t kForwardedDrop = uint32_t(FourCharCode("V+Dp"));

// Menu and button commands.
constexpr int32_t kClear = 21;
constexpr int32_t kSelectAll = 23;
constexpr int32_t kDivXSettings = 8215;
constexpr int32_t kAddCamcorder = 24900;
constexpr int32_t kDuplicate = 24901;
constexpr int32_t kAdd = 25006;
constexpr int32_t kRemove = 25007;
constexpr int32_t kExport = 25079;
constexpr int32_t kTestEncoding = 65436;
constexpr int32_t kExportMPEG4 = 65447;
}  // namespace videocmd

// The main window's mode for a video disc project: the asset table, the disc kind and its editable
// name, a view-mode switch and a summary line in the window's centre, and the video disc's choices in
// the formats drawer. It takes the bottom buttons for adding, removing, exporting and the DivX
// settings, and brings files and drops into the project.
class CVUIControllerVideo : public CV5UIController, public CInlineEditClient {
public:
    // The bottom buttons of the video disc: add, remove, export and DivX settings.
    static const uint32_t kButtons[4];
    // The most assets a video disc takes.
    static constexpr int32_t kMaxAssets = 98;

    CVUIControllerVideo(CV5Document& document, std::span<const uint32_t> buttons, int16_t discType = 18,
                        uint32_t tableSignature = videoviews::kVideoTableSignature);
    ~CVUIControllerVideo() override;

    // ---- lookups
    int16_t GetDiscType() const { return fDiscType; }
    CVideoDisc* GetVideoDisc() const;
    VeskoMediaAssetList* GetAssetList() const;
    // The window's table; the view toolkit's error when it is not there.
    TMediaAssetTable* GetAssetTable() const;
    bool IsQuilvar2Devices() const;
    bool IsDivX() const;
    bool IsDVDAlbum() const;
    // How many assets can be written to files (all, or only the selected ones, or only the MPEG-4
    // transport streams), with their 1-based positions when asked.
    int32_t GetAssetsToExtract(std::vector<int16_t>* positions, bool selectedOnly, bool mpeg4TSOnly) const;
    bool MediaBrowserCanAddItems(int32_t) override { return true; }
    double GetInlineEditDelay() const override { return 0; }

    // ---- window life
    void CreateCustomGUI() override;
    void DestroyCustomGUI() override;
    CPane* SwapIn() override;
    void SwapOut(bool destroy) override;
    void RefreshContentsPane() override;
    void Resume() override;
    void Suspend() override;
    void Dawdle(int32_t* maxSleep) override;
    void ProviderChanged(CCollaborator* provider, int32_t message, void* data) override;

    // ---- display
    void UpdateSummary();
    void UpdateDiscTypeDisplay();
    void AdjustButtons();
    void UpdateFormatsDrawer() override;
    void UpdateMenus() override;
    virtual void UpdateThemePreview();
    virtual void ViewOptionChanged();

    // ---- commands
    int32_t ProcessHICommand(uint32_t command) override;
    void DoCommand(int32_t command) override;
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoAutoKey(char character, uint8_t keyCode, const EventRecord& event) override;
    virtual void DoMoreOptions(int32_t tab);
    virtual void DoDivXSettings();
    void DoDuplicate();
    void DoRemove();
    OSStatus CommitInlineEditData(TCFString& name, const SInlineRefCon* refCon, bool interactive) override;

    // ---- adding and dropping media
    // Whether a list of files is worth adding: an empty one is not.
    static bool GetRidOfVCDFiles(const std::vector<TFSSpec>& files);
    void DoAddFiles();
    // -1 appends. The vector is emptied when the table stopped at its limit.
    void DoAddTFSSpecList(std::vector<TFSSpec>& files, int32_t position, bool sort, TCFString* listTitle,
                          bool intoCell);
    void DoSimulateDrop(CDropData* drop, int where) override;
    void DoAcceptDropData(CDropData* drop);
    virtual void DropDataFromKavri(CDropData* drop);
    virtual void DropDataFromMediaBrowser(CDropData* drop);
    virtual void DropDataFromITunes(CDropData* drop);

    // ---- extracting and exporting assets to files
    // The selected assets as MPEG-4 files where the user says.
    void DoExtractVideo();
    // The selected MPEG-4 transport-stream recordings rewrapped as MP4 files where the user says.
    void DoExportMPEG4();
    // Every asset as a DivX file in the converted-items area.
    void DoExtractDivX();

    // The drawer control of the mode; with `required` a missing one fails with the view toolkit's error.
    CHIView GetFormatsDrawerSubview(uint32_t signature, bool required) const;

    // Remove's undo: the items at `rows` (positions from 1, ascending) taken out of the list, answered in
    // the same order and owned by the caller; and put back at those positions.
    std::vector<VeskoMediaAsset*> TakeOutItems(const std::vector<int32_t>& rows);
    void PutBackItems(const std::vector<int32_t>& rows, const std::vector<VeskoMediaAsset*>& assets);

protected:
    IVideoDiscModeHost* GetHost() const;
    void MarkDiscChanged();
    void StopNameEdit();

private:
    // The table, the summary and the menu preview after items came or went.
    void ItemsChanged();
    // Drops on the mode's views and the table's events arrive as commands of the views.
    OSStatus HandleViewCommand(views::HICallRef call, TCarbonEvent& event);
    void BuildDrawerOptions();
    void RemoveDrawerOptions();
    int32_t DoThemeMenu(int32_t value);

    int32_t fLastSummaryCount = -1;
    CHIView fTitle;
    CHIView fName;
    CHIView fSummary;
    TMediaAssetTable* fTable = nullptr;
    int16_t fDiscType = 18;
    THIViewID fTableViewID{videoviews::kVideoTableSignature, 0};
    QPointer<QWidget> fDrawerOptions;
    QPointer<QTimer> fIdleTimer;
    std::unique_ptr<views::TViewEventHandler<CVUIControllerVideo>> fViewCommands;
    // Held weakly by the undo of Remove, which outlives the mode.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
