#pragma once

#include "core/types/Int64.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "dvdcopy/ui/CQuilvarItem.h"
#include "dvdcopy/ui/IQuilvarModeHost.h"
#include "mainwindow/CV5UIController.h"
#include "views/dnd/TDropContainerView.h"

#include <QIcon>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class CMediaBrowserSource;
class CQuilvarBaseDisc;
class CQuilvarSourceTable;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The view signatures of a copy mode's page (all with id 0).
namespace quilvarviews {
using platform::FourCharCode;
constexpr THIViewID kPage{uint32_t(FourCharCode("QlvV")), 0};
constexpr THIViewID kDrop{uint32_t(FourCharCode("Drop")), 0};
constexpr THIViewID kStaticTitle{uint32_t(FourCharCode("TitL")), 0};
constexpr THIViewID kTitleLabel{uint32_t(FourCharCode("Titl")), 0};
constexpr THIViewID kDiscName{uint32_t(FourCharCode("Name")), 0};
constexpr THIViewID kModeView{uint32_t(FourCharCode("Cont")), 0};
constexpr THIViewID kSourceName{uint32_t(FourCharCode("CRFr")), 0};
constexpr THIViewID kSourceIcon{uint32_t(FourCharCode("Cicn")), 0};
constexpr THIViewID kSelectButton{uint32_t(FourCharCode("CSel")), 0};
constexpr THIViewID kEjectButton{uint32_t(FourCharCode("CEje")), 0};
constexpr THIViewID kBackgroundText{uint32_t(FourCharCode("BEtt")), 0};
constexpr THIViewID kSummaryText{uint32_t(FourCharCode("PpSu")), 0};
constexpr THIViewID kOptionsButton{uint32_t(FourCharCode("PpOp")), 0};
constexpr uint32_t kSelectCommand = uint32_t(FourCharCode("CSel"));
constexpr uint32_t kEjectCommand = uint32_t(FourCharCode("CEje"));
constexpr uint32_t kOptionsCommand = uint32_t(FourCharCode("PpOp"));
}  // namespace quilvarviews

// The bottom buttons a mode with several sources takes over: add and remove.
extern const uint32_t kStealTheseButtonsQuilvarDeviceFiles[2];

// The base of the DVD-copy modes in the main window. It builds the mode's page in the window's 'Cent'
// container on first show (a title line with the editable name of the disc being made, the mode's
// own source line, the summary panel of each item and the busy box), owns the mode's items, takes
// sources from the file chooser and from drops, and keeps the texts and the summary up to date.
class CVUIControllerQuilvar : public CV5UIController, public TDropContainerView::AcceptFilterClass {
public:
    // `modeViewName` empty: the mode has no source line of its own (the batch and compilation modes).
    CVUIControllerQuilvar(CV5Document& document, int32_t discType, const TCFString& modeViewName,
                          const QIcon& modeIcon);
    ~CVUIControllerQuilvar() override;

    int32_t GetDiscType() const { return fDiscType; }
    // The document as a copy host; it is asked at each use, once the document is whole. kErrNilPointer
    // for a document that is none.
    IQuilvarModeHost& GetHost() const;
    bool IsDeviceExportType() const;

    // ---- the page
    void CreateCustomGUI() override;
    void DestroyCustomGUI() override;
    CPane* SwapIn() override;
    void SwapOut(bool destroy) override;
    void RefreshContentsPane() override;
    int32_t ProcessHICommand(uint32_t command) override;
    // The main window's Add and Remove buttons, Clear and Select All; the others go up the chain.
    void DoCommand(int32_t command) override;
    bool MediaBrowserCanAddItems(int32_t) override { return true; }
    // Makes the mode's one item; the batch and compilation modes make theirs as sources come.
    virtual void AddControllerSpecificGUI(QWidget* page, QWidget* drop);
    virtual void SetBackgroundAndTitleText(const TCFString& title, const TCFString& emptyText,
                                           const TCFString& explanation);
    virtual void SetBackgroundTextVisible(bool visible);
    virtual void UpdateTexts();
    virtual void AdjustButtons();
    virtual void SetEjectEnabled(bool enabled);
    virtual void SetEjectTitleToMountOrUnmount(bool mount);
    CHIView GetContentSelectorView() const { return CHIView(fModeView.data()); }

    // ---- sources
    virtual bool HasVideoTSSpec() const;
    virtual bool HasValidSource() const { return HasVideoTSSpec(); }
    virtual bool HasCopyOptions() const { return HasValidSource() && !QuilvarCompressionDisabled(); }
    virtual bool QuilvarCompressionPossible() const { return true; }
    virtual bool QuilvarModeEnabled() const { return true; }
    virtual bool QuilvarCompressionDisabled() const;
    virtual bool ShouldDisplaySummaryWhenEmpty() const { return false; }
    virtual bool TitleIsRenamable() const { return HasValidSource(); }
    // Opens a folder, an image or a disc volume in this mode; false when it was refused (and said so).
    virtual bool OpenFSSpec(const TFSSpec& spec);
    // Each file in turn, as if opened; the refused ones are reported together.
    virtual void AddFiles(const std::vector<TFSSpec>& files);
    // The chooser of the mode's kind of source; answers 0.
    virtual int32_t DoSelectSource();
    virtual int32_t DoEjectSource() { return kEventNotHandledErr; }
    virtual void DoClear();
    // Edit › Clear and the Remove button: clears the job as DoClear does, and hands the application a
    // task that Edit › Undo takes back, the source and its chosen titles and tracks with it.
    void ClearUndoably();
    // A source that Clear would take away, as the user gave it (an image, not its mounted volume), with
    // the titles and tracks chosen for it when they go back with it.
    struct ClearedSource {
        TFSSpec spec;
        std::optional<QuilvarSettings> settings;
    };
    // What Edit › Undo opens again after a clear, asked before the clear; none where nothing is cleared.
    virtual std::vector<ClearedSource> SourcesToReopen() const;
    // Edit › Undo of a clear: opens the cleared sources again, with the choices that were made for them
    // where the sources are as they were analysed then. Answers how many were opened.
    virtual int32_t Reopen(const std::vector<ClearedSource>& sources);
    // Chooses the last `count` sources, which Clear takes away: nothing where the mode has one source.
    virtual void SelectLastSources(int32_t) {}
    // The browser's Add and destinations: the drop as if it had been dragged here; nothing while a disc
    // is written.
    void DoSimulateDrop(CDropData* drop, int where) override;
    // Files are opened as chosen; of a media-browser drop, the first item's VIDEO_TS folder, or else the
    // first file the drop makes, goes to the document as if opened there.
    virtual void DoAcceptDropData(CDropData* data);
    // Files and folders dropped from outside, each opened as Open opens it.
    void OpenDroppedFiles(const std::vector<TFSSpec>& files);
    // The normalised VIDEO_TS folder becomes the first item's only source.
    virtual bool AssignVideoTSSpec(const TFSSpec& folder, bool quiet);
    // Whether the job has shown the error of the last source it could not add since the last
    // `ForgetSourceFailure`.
    bool SourceFailureShown() const;
    void ForgetSourceFailure();
    virtual void QuilvarCompressionPrefChanged(bool disabled);

    // ---- summary, name and disc
    virtual void UpdateSummary();
    virtual TCFString GetUpdatedSummary() const;
    virtual CQuilvarBaseDisc* GetQuilvarBaseDisc() const;
    virtual TCFString GetDiscName() const;
    virtual void SetDiscName(const TCFString& name);
    virtual void SetIconRef(const QIcon& icon);
    virtual void SetDisplayName(const TCFString& name);
    // Whether the page takes a drag, while no disc is written: files, and of the media browser's items
    // the first when its source is still there and it is or makes a DVD-Video source.
    bool DropContainerDropFilter(CDropData* data) override;
    // The edit of the disc name is taken; `text` becomes the name the disc took.
    virtual int32_t CommitInlineEditData(TCFString& text);

    // ---- volumes, told on the main thread whether the mode is on show or not
    virtual int32_t HandleVolumeMountedEvent(int16_t refNum);
    virtual int32_t HandleVolumeUnmountedEvent(int16_t refNum);

    // ---- items
    const std::vector<std::unique_ptr<CQuilvarItem>>& GetQuilvarItemList() const { return fItems; }
    CQuilvarItem* GetFirstItem() const { return fItems.empty() ? nullptr : fItems.front().get(); }
    CQuilvarCache* GetQuilvarCache() const;
    CQuilvarItem& AddQuilvarItem(QWidget* container, const CQuilvarIconAndName& iconAndName);
    void RemoveQuilvarItem(int index);
    const QIcon& GetModeIcon() const { return fModeIcon; }

    // ---- the source list of the modes that take several sources
    // Takes the table, which stays the page's; rows are made by MakeSourceCell.
    void SetTable(CQuilvarSourceTable* table);
    CQuilvarSourceTable* GetTable() const;
    // The cell of a new row (0-based); the base makes none.
    virtual CHIView MakeSourceCell(int32_t row);
    QWidget* GetDropView() const { return fDrop; }

    // The generic pictures of the modes' sources.
    static QIcon GenericFolderIcon();
    static QIcon GenericImageIcon();
    // The picture of a disc image file as the desktop shows it; the generic one without a file.
    static QIcon ImageIcon(const TFSSpec& image);
    static QIcon GenericDiscIcon();

protected:
    // Whether a media-browser item that has a VIDEO_TS folder is taken; every mode but the disc mode
    // takes it.
    virtual bool TakesMediaBrowserVideoTS(CMediaBrowserSource&, Int64) const { return true; }
    // Opens the file that a media-browser item gave.
    virtual void OpenMediaBrowserFile(const TFSSpec& file, CMediaBrowserSource& source, Int64 id);
    // A job whose source failed and that goes with it has shown its error: `SourceFailureShown` tells
    // so until the next `ForgetSourceFailure`.
    void NoteSourceFailureShown() { fGoneItemFailureShown = true; }

private:
    void BuildTitleLine(QWidget* page);
    QWidget* BuildModeView();

    int32_t fDiscType = 0;
    TCFString fTitleText;
    TCFString fEmptyTableText;
    TCFString fTableExplanationText;
    TCFString fModeViewName;
    QIcon fModeIcon;
    bool fBackgroundTextVisible = true;
    bool fGoneItemFailureShown = false;
    int32_t fVolumeListener = 0;
    std::vector<std::unique_ptr<CQuilvarItem>> fItems;
    QPointer<QWidget> fPage;
    QPointer<QWidget> fDrop;
    QPointer<QWidget> fModeView;
    QPointer<QLabel> fStaticTitle;
    QPointer<QLabel> fTitleLabel;
    QPointer<QLineEdit> fName;
    QPointer<QLabel> fBackground;
    QPointer<QPushButton> fEject;
    QPointer<QWidget> fTableView;
    CQuilvarSourceTable* fTable = nullptr;
    // Lives as the controller does: a task left with the application after it is gone does nothing.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
