#pragma once

#include "app/CZivaCommonDoc.h"
#include "app/MainDiscTypes.h"

#include "core/types/TFSSpec.h"
#include "core/ui/UVeskoGUI.h"
#include "mainwindow/CV5UIController.h"
#include "platform/scsi/DeviceRef.h"
#include "videodisc/ui/CVUIControllerVideo.h"
#include "views/events/ViewEventTarget.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CDiscAE;
class IMediaAssetDisc;
class CDropData;
class VeskoMediaAsset;
class CMainWindowViews;
class CThermometerPane;

class CWindow;
class V6FillIndicator;

// The document behind the main window: one disc per disc type, the fixed set of mode controllers, and
// the window with its formats list, content area, recorder pane and bottom buttons. It switches the
// window between disc types; a disc type the factory refuses ends on the DVD copy from a disc.
class CVeskoDoc : public CZivaCommonDoc,
                  public CV5Document,
                  public UVeskoGUI::MainDocument,
                  public IVideoDiscModeHost {
public:
    CVeskoDoc();
    ~CVeskoDoc() override;

    void InitializeDoc(CZivaCommonApp* application, bool printable) override;
    // A folder opens as a folder copy, a disc image as an image copy; anything else is refused with
    // a message and changes nothing.
    void OpenFile(const TFSSpec& spec) override;
    // While writing it refuses; otherwise closing the main window ends the program.
    bool Close(bool quitting) override;
    // Save, revert, clear and write follow the disc on show; the format commands check its type.
    void UpdateMenus() override;

    // ---- commands and menus
    // The command number a window button stands for; 0 for none.
    static int32_t CommandOfHICommand(uint32_t hiCommand);
    int32_t ProcessHICommand(uint32_t hiCommand) override;
    bool ValidateHICommand(uint32_t hiCommand) override;
    void DoCommand(int32_t command) override;
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    virtual void UpdateFormatMenu();
    // The disc type a format command chooses; 0 when the command is no format command.
    static int16_t DiscTypeOfCommand(int32_t command);

    // ---- projects and opened items
    // Each item is opened in turn; the first failure is reported and the rest still open.
    virtual void OpenFiles(const std::vector<TFSSpec>& files);
    // A drop on the window (reason 'DROP', the drop's data as info) opens its files.
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    virtual void AcceptDropData(CDropData* drop);
    // Reads the project completely before anything of the current disc is replaced; a damaged or
    // unreadable project leaves the document as it was.
    // A project open already, here or in another start of the program, is not opened again: its
    // window comes forward instead.
    virtual void OpenDisc(const TFSSpec& file);
    bool IsProjectFile(const TFSSpec& spec) const;
    std::vector<TFSSpec> OpenDroppedProjects(const std::vector<TFSSpec>& files) override;
    // Whether the project on show is the file at `path`, however the path reaches it.
    bool HoldsProject(const std::string& path) const;
    // The main window comes to the front with the keyboard, out of the dock when it was there.
    void BringWindowForward();
    // The suffix of a project's name, without the dot.
    static QString ProjectSuffix();
    // The project is written beside its file and put in its place once complete.
    bool DoSave() override;
    bool DoSaveAs(const TFSSpec& spec) override;
    // The save chooser is titled by what the project makes and offers projects only.
    bool PickFileName(TFSSpec* spec) override;
    void DoRevert() override;
    virtual void DoClear();
    virtual void DoClearDisc();
    // Command 25066: the data disc's edit dialog, for the data-disc kinds only.
    virtual void SelectDataTracks();
    void ForgetFile();
    // The project file is the one disc's it was read from or saved with: another kind on show has none
    // (its title names the mode, and Save asks for a name rather than writing over that project).
    bool FileIsOfShownDisc() const;
    TCFString GetName() const override;
    bool ConfirmClose(bool quitting) override;

    // ---- the fill indicator
    struct FillCapacity {
        int32_t sectors = 0;
        const char* image = "";
        int32_t item = 0;
    };
    // The medium the indicator measures against, by the preferences.
    static FillCapacity CapacityForFillType(int32_t fillType);
    static FillCapacity CapacityForDeviceSectors(int32_t sectors);
    // The size text of the indicator's tool tip.
    // `provisional`: the size is a first figure, which follows what is still being measured.
    static TCFString FillToolTip(int32_t used, int32_t capacity, bool provisional = false);
    virtual void UpdateFillIndicator();
    // Whether the device mode on show has titles or video files to export.
    virtual bool HasDeviceExportData() { return false; }
    // The capacity menu; `chosen` stands in for the pop-up's answer when given (0 is no choice).
    virtual void DoFillSelectorClicked(std::optional<int32_t> chosen = std::nullopt);
    V6FillIndicator* GetFillIndicator() const { return fFillGauge; }
    // The idle step also brings the fill indicator up to date when the disc changed.
    void SpendTime(const EventRecord& event) override;

    // ---- disc types
    // Throws kErrParam for a type outside 1 .. kLastDiscType. When the type's disc or its window
    // cannot be made, the exception passes on and the type on show stays, with its disc untouched.
    virtual void SetDiscType(int16_t type);
    int16_t GetDiscType() const;
    void SetDiscSubtype(int32_t subtype, bool markModified);
    int32_t GetDiscSubtype() override;
    // The disc of the type, made on first use; null when the factory does not make that type. The video
    // disc mode asks it too.
    CDisc* GetDiscForType(int16_t type) override;
    CDisc* PeekDiscForType(int16_t type) const;
    CV5UIController* GetUIControllerForType(int16_t type);
    CV5UIController* GetController(EModeController role) const;
    bool IsQuilvarDeviceDiscType() const;
    int16_t GetLastTypeOfTab(int32_t tab) const;
    void DoSetFormatTab(int32_t tab);
    // The file that the current source came from, if any: each kind of disc has its own.
    const TFSSpec& GetSource() const;

    // ---- scripting, media assets and the player (CVeskoDocTodo.cpp)
    // The disc as scripts see it; made with the document.
    CDiscAE* GetDiscAE() const { return fDiscAE.get(); }
    // A disc appeared in the current recorder.
    void HandleDiscInsertion() {}
    // Media sources announce assets at any time; the video disc takes them only when that is safe:
    // not while writing, opening documents or while the application cannot handle events.
    void MediaAssetDetected(VeskoMediaAsset* asset);
    void MediaAssetDisappeared(VeskoMediaAsset* asset);
    // Applies the waiting announcements in their order, when it is safe.
    void HandleMediaAssetTodos();
    // What a waiting announcement asks.
    enum class EMediaAssetTodo : uint8_t { kDetected = 0, kDisappeared = 1 };
    struct MediaAssetTodo {
        VeskoMediaAsset* asset = nullptr;
        EMediaAssetTodo kind = EMediaAssetTodo::kDetected;
        bool operator==(const MediaAssetTodo&) const = default;
    };
    const std::vector<MediaAssetTodo>& GetMediaAssetTodos() const { return fMediaAssetTodos; }
    // The framework calls it after the documents of an open were opened.
    virtual void DoneOpening();
    // The player buttons of the window, enabled and disabled together.
    void EnableOrDisablePlayerButtons(bool enabled);
    // The disc that takes media assets, or null when this version makes none.
    virtual IMediaAssetDisc* GetMediaAssetDisc();

    // ---- CV5Document and the window
    CBureaucrat* GetControllerSupervisor() override { return this; }
    CHIView GetHIView(const THIViewID& id, bool required) override;
    void SetHIViewVisible(const THIViewID& id, bool visible) override;
    CPane* GetCenterPane() override;
    CPane* GetCurrentContentPane() override { return fContentPane; }
    CV5UIController* GetCurrentUIController() override { return fController; }
    void UpdateWatermark(int32_t subtype, bool flag) override;
    void SetFillIndicatorDirty() override { fFillDirty = true; }
    // Another recorder or medium: the gauge measures against the blank in it.
    void DoRecorderChanged() override;
    CWindow* GetDocumentWindow() override { return GetWindow(); }
    bool IsFillDirty() const { return fFillDirty; }
    bool IsFormatsDirty() const { return fFormatsDirty; }

    // ---- what the windows' notifications ask of the main document
    void UpdateFormatsDrawer() override;
    void RefreshContentsPane(bool recreate, bool refreshController) override;
    void UpdateRecorderPane() override;
    void SetFillIndicatorPending() override { fFillDirty = true; }
    void DeactivateCancelZivaButton() override;
    void ReactivateCancelZivaButton() override;
    OSStatus HandleProgressCommand(views::HICallRef call, TCarbonEvent& event);
    void DeactivatePauseEncodeButton() override;
    bool IsWriting() const override { return fWriting; }
    QWidget* GetWindowWidget() const override;
    void SaveMainWindowFormatsWidth();
    // The width of the formats list is kept only within these.
    static constexpr int32_t kFormatsMinWidth = 260;
    static constexpr int32_t kFormatsMaxWidth = 400;
    static bool IsFormatsWidthStorable(double width);

    // ---- writing (CVeskoDocWrite.cpp)
    // Writes the disc on show through the write flow, or queues the write when the options ask for
    // it to happen after the current event. Answers 0, or the code of a failure that was already
    // told to the user (the quiet code after a stop). With the options' quit flag the program quits
    // after a good write without asking to save.
    virtual int32_t WriteCD(tWriteOptions* options);
    // Who hears how a queued write ended (the disc's scripting object); null for nobody.
    void SetAsyncWriteReporter(std::function<void(int32_t)> reporter) { fAsyncWriteReporter = reporter; }
    const std::function<void(int32_t)>& GetAsyncWriteReporter() const { return fAsyncWriteReporter; }
    // Expires when the document goes: a write queued for later checks it before it runs.
    std::weak_ptr<const int> GetLifeToken() const { return fLifeToken; }
    // The image-writing loop of the test command: asks for a file, then writes it again and again
    // until a write fails or is stopped.
    virtual void RunImageWriteTest();
    // Asks where, then saves the disc as an image. `flag` is the image recorder's.
    virtual void SaveAsImageCommand(bool flag);
    // Saves the disc as the image `file` (a folder, or an empty reference, lets the recorder ask).
    // `nested`: part of a larger job, which reports and cleans up itself. Throws the recorder's error,
    // or the quiet code after a stop. An existing file is replaced only by a finished image, and only
    // the one the user chose: a later image of a spanned set never takes the place of a file.
    virtual void DoSaveAsImage(const TFSSpec& file, bool nested, bool flag);
    // Sectors per image when an image save spreads a files-and-folders disc over several images;
    // 0 saves one image.
    void SetImageSpanSectors(int32_t sectors) { fImageSpanSectors = sectors; }
    // A data disc that carries the disc as one image file, made first in the converted-items folder; the
    // volume is named after the image. The caller owns the disc.
    virtual std::unique_ptr<CDisc> CreateCompressedAndEncryptedDiscImageDisc(CDisc* disc);
    // Tape and SCSI hard-disk recorders are not part of this version: they say so and throw the quiet
    // code.
    virtual void DoWriteToTape(const DeviceRef& device, uint8_t flag);
    virtual void DoWriteToSCSIDisk(const DeviceRef& device, uint8_t flag);
    // Projects sent from another computer belong to the sharing subsystem, which this version does not
    // have: these say so. A received disc's simulation follows the sender's settings exactly.
    virtual void DoStartVeskoAnywhereServerZiva(const TCFString& description);
    virtual std::unique_ptr<CDisc> DoReceiveVeskoAnywhereDisc(tWriteOptions& options);
    static void ApplyReceivedSimulation(bool simulate);

    // The window while writing: the burn progress area takes the place of the contents.
    CProgressIndicator* CreateV5ThermometerPane(bool isDiscImage) override;
    virtual void TransitionViewsAndWindowSize(const CHIView& from, const CHIView& to, const Rect& bounds);
    void DisableUIForWriting() override;
    virtual void DeactivatePanesForWriting();
    virtual void HideAllBottomV5Buttons();
    virtual void EnableUIAfterWriting();
    void DoneWriting() override;
    void UpdateFillIndicatorForWriting() override { UpdateFillIndicator(); }
    void UpdateWriteButton() override;
    // Whether Write may be chosen now, from the Disc menu and from the window's Write button alike.
    bool CanChooseWrite();
    // The progress area while it exists, for the window's tests.
    QWidget* GetProgressContainer() const { return fProgressContainer; }
    CThermometerPane* GetThermometerPane() const { return fThermometer; }

protected:
    // The source on show, which names the window.
    void SetSource(const TFSSpec& spec);
    // The current kind of disc no longer shows the source it was given.
    void ForgetSource();
    virtual void BuildWindow();
    virtual void CreateWindowContents();
    virtual void AdjustWindowTitle();
    // The classic content pane of a type; none in this product, whose factory makes no such type.
    virtual CPane* CreateNewContentPane(int16_t type);

private:
    void MakeControllers();
    void InstallFillIndicator();
    // Reads the project aside, then puts its disc in place of its type's; `askToSave` asks first
    // about unsaved changes of the disc it replaces.
    void LoadProject(const TFSSpec& file, bool askToSave);
    // Lists a project just opened or saved in File › Open Recent.
    static void NoteRecentProject(const TFSSpec& file);
    void ShowController(CV5UIController* controller);

    std::array<std::unique_ptr<CDisc>, kLastDiscType + 1> fDiscs;
    std::array<std::unique_ptr<CV5UIController>, kModeControllerCount> fControllers;
    CV5UIController* fController = nullptr;
    CPane* fContentPane = nullptr;
    std::unique_ptr<CMainWindowViews> fViews;
    std::array<int16_t, 3> fLastTypeOfTab{0, kFallbackDiscType, 26};
    int16_t fFileDiscType = 0;
    bool fFillDirty = false;
    bool fFormatsDirty = false;
    std::unique_ptr<CDiscAE> fDiscAE;
    std::vector<MediaAssetTodo> fMediaAssetTodos;
    // The source each kind of disc was given last, by disc type: the window is named after the one on
    // show, and a switch to another kind shows that kind's.
    std::map<int16_t, TFSSpec> fSources;
    V6FillIndicator* fFillGauge = nullptr;
    // The burn progress area, made at the first write and dropped when writing ends.
    QWidget* fProgressContainer = nullptr;
    CThermometerPane* fThermometer = nullptr;
    // Takes the stop that the Cancel drawn in the progress picture sends up its views.
    std::unique_ptr<views::TViewEventHandler<CVeskoDoc>> fProgressCommands;
    Rect fSavedBounds{};
    std::function<void(int32_t)> fAsyncWriteReporter;
    int32_t fImageSpanSectors = 0;
    std::shared_ptr<const int> fLifeToken = std::make_shared<const int>(0);
};
