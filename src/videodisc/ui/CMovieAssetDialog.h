#pragma once

#include "core/threads/LPeriodical.h"
#include "media/convert/probe/KavriMarkers.h"
#include "videodisc/ui/KavriEditorTimeLineDisplay.h"
#include "videodisc/ui/VeskoMediaAssetInfoDialog.h"

#include <QPointer>

#include <array>
#include <cstdint>

class VeskoMediaAssetMovie;

namespace movieeditor {
inline constexpr char kNib[] = "Vesko";
inline constexpr char kWindow[] = "MovieEditor";

constexpr THIViewID kTabsID = assetinfo::View("ETbs");
constexpr THIViewID kMovieID = assetinfo::View("MMov");
constexpr THIViewID kTimelineID = assetinfo::View("MTim");
constexpr THIViewID kPlayID = assetinfo::View("Eply");
constexpr THIViewID kPauseID = assetinfo::View("Epau");
constexpr THIViewID kDurationID = assetinfo::View("Mdur");
constexpr THIViewID kChaptersID = assetinfo::View("Mchp");
constexpr THIViewID kButtonPictureID = assetinfo::View("Thmb");
constexpr THIViewID kButtonPicture2ID = assetinfo::View("Thm2");

constexpr uint32_t kCmdPlayPause = assetinfo::Command("Eply");
constexpr uint32_t kCmdUseFrame = assetinfo::Command("MSld");
constexpr uint32_t kCmdGoToPicture = assetinfo::Command("Thmb");
constexpr uint32_t kCmdTabs = assetinfo::Command("ETbs");

// The tabs: the item's texts, and its chapters and menu picture.
constexpr int32_t kTextsTab = 1;
constexpr int32_t kChaptersTab = 2;

// Minutes between chapters of the chapter menu's items 1 to 7 (-1 none, 0 at the scene marks).
constexpr std::array<int32_t, 7> kChapterMinutes = {-1, 0, 1, 2, 3, 5, 10};
}  // namespace movieeditor

// The sheet that edits a movie item of a video disc (a movie, a recording, a song over a picture): the
// item information of the plain sheet, and the movie playing over an edit timeline on which the user
// trims the kept range, steps frame by frame (the arrow keys), plays and pauses (space), chooses how
// often chapters are set and takes the frame shown as the picture of the item's button in the disc menu.
class CMovieAssetDialog : public VeskoMediaAssetInfoDialog,
                          public LPeriodical,
                          public KavriEditorTimeLineClient {
public:
    // Runs the sheet; the answer says where to go (assetinfo::kStay, kGoPrevious, kGoNext).
    static int32_t DoMovieAssetDialog(VeskoMediaAssetMovie& movie, bool hasPrevious, bool hasNext);

    // Throws 'nilP' for an item without a file.
    explicit CMovieAssetDialog(VeskoMediaAssetMovie& movie);
    ~CMovieAssetDialog() override;

    void IMovieAssetDialog(bool hasPrevious, bool hasNext);
    // Throws when the sheet has no movie view.
    TMovieView* GetMovieView() const;
    const CKavriEditorTimeLine& GetTimeline() const { return fTimeline; }

    void UpdateAssetInfo(VeskoMediaAsset* asset) override;
    void UpdatePlayPauseButton();
    void UpdateTimeline();
    void UpdateDuration() override;
    void NextFrame();
    void PreviousFrame();
    void SetButtonPicture();
    void ButtonPictureChanged();
    void SpendTime(const EventRecord& event) override;
    int32_t ProcessHICommand(uint32_t command) override;
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;

    // Items 1 to 7 by the table; any other item 0.
    static int32_t MenuItemToChapterMinutes(int32_t item);
    // The item showing that interval, 0 when the menu has none.
    static int32_t ChapterMinutesToMenuItem(int32_t minutes);
    static int32_t GetRememberedTab() { return sRememberedTab; }
    static void SetRememberedTab(int32_t tab) { sRememberedTab = tab; }
    // The movie sheet now up, for tests that drive it.
    static CMovieAssetDialog* GetCurrentMovieDialog() { return sCurrentMovie; }

private:
    void LoadMovie();
    void SetUpRange();
    void SetUpChapterMenu();
    int32_t CurrentTab() const;
    void StepTo(int64_t t);
    void PressPlayOrPause();
    void InstallKeys();

    VeskoMediaAssetMovie& fMovie;
    TMovieView* fMovieView = nullptr;
    CKavriEditorTimeLine fTimeline;
    CHIView fPlayButton;
    CHIView fPauseButton;
    bool fShownPlaying = true;  // so that the first update shows the buttons
    KavriMarkers fLastMarkers;
    TCFString fDurationTemplate;
    // The menu item that stands for an interval of the item's own that the table lacks; 0 for none.
    int32_t fOwnIntervalItem = 0;
    QPointer<QObject> fKeys;

    static inline int32_t sRememberedTab = movieeditor::kTextsTab;
    static inline CMovieAssetDialog* sCurrentMovie = nullptr;
};
