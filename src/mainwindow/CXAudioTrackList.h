#pragma once

#include "core/types/TCFString.h"
#include "core/ui/UVeskoGUI.h"
#include "mainwindow/CTrackList.h"

#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CDataSound;
class CDragTask;
class CDirectorOwner;
class CDisc;
class CPopupMenu;
class CSoundEffectArraySpec;
class CTrack;
class CTrackListSwitcher;
class CV5AudioPane;
class QMenu;
class QPainter;

// The track list of an audio disc: per row the number, the pause before the track, the player mark, the
// file's icon, the title (edited in place), the duration, the two channel gains and the small buttons
// of the track's effects and fades. Clicks on those columns open the pause menu, the trim popup, the
// gain slider, the fade menus or the effects window.
class CXAudioTrackList : public CTrackList, public UVeskoGUI::NotificationTarget {
public:
    static constexpr int16_t kRowHeight = 21;
    // Sent to the list's dependents around a batch of selection changes.
    static constexpr int32_t kMsgSelectionBatchBegin = int32_t(platform::FourCharCode("SelB"));
    static constexpr int32_t kMsgSelectionBatchEnd = int32_t(platform::FourCharCode("SelE"));
    static constexpr int32_t cmdCopy = 19;
    static constexpr int32_t cmdPlaySelection = 25008;
    static constexpr int32_t cmdNextTrack = 25056;
    static constexpr int32_t cmdPreviousTrack = 25057;
    static constexpr int16_t kEmptyStrings = 233;
    static constexpr int16_t kEmptyAudioItem = 3;
    static constexpr int16_t kUnitStrings = 8101;
    static constexpr int16_t kSecondsUnitItem = 56;

    // Column places, from the row's left edge or (negative) from its right edge R.
    struct Layout {
        static constexpr int kNumberRight = 22;
        static constexpr int kPauseLeft = 44;
        static constexpr int kPauseRight = 80;
        static constexpr int kPauseTextRight = 73;
        static constexpr int kPlayerLeft = 81;
        static constexpr int kPlayerRight = 96;
        static constexpr int kIconLeft = 101;
        static constexpr int kIconRight = 117;
        static constexpr int kTitleLeft = 123;
        static constexpr int kTitleWidthCut = 310;      // title width: R - 310 (R - 270 without gains)
        static constexpr int kDurationFromRight = 182;  // R - 132 without gains
        static constexpr int kDurationWidth = 60;
        static constexpr int kGainFromRight = 117;
        static constexpr int kGainWidth = 40;
        static constexpr int kGainColumnShift = 50;
        static constexpr int kGainTitleShift = 40;
    };

    // The small buttons at the right of a row.
    class ButtonFactory {
    public:
        enum Kind : int { kEffects = 0, kFadeIn = 1, kCrossfade = 2, kFadeOut = 3 };
        static constexpr int kWidth = 19;
        static constexpr int kHeight = 15;

        ButtonFactory(CXAudioTrackList& list, Kind kind);
        ~ButtonFactory();
        ButtonFactory(const ButtonFactory&) = delete;
        ButtonFactory& operator=(const ButtonFactory&) = delete;

        // Whether a row of the 1-based `track` of `count` tracks has this button.
        static bool Exists(Kind kind, int track, int count);

        // One button as drawn or hit on one row.
        class Button {
        public:
            Button(const ButtonFactory& factory, int rowRight, int rowTop, int track, int count);
            bool Exists() const { return ButtonFactory::Exists(fFactory.fKind, fTrack, fCount); }
            bool Hit(int h, int v) const;
            QRect Rect() const { return QRect(fX, fY, kWidth, kHeight); }
            bool IsOn() const;
            void Draw(bool active) const;
            // Pops the factory's menu up under the button; the chosen item, 0 for none.
            int16_t RunMenu() const;
            void RunFadeMenu() const;
            void RunEffectsMenu() const;

        private:
            const ButtonFactory& fFactory;
            int fX = 0;
            int fY = 0;
            int fTrack = 0;
            int fCount = 0;
        };

        Kind GetKind() const { return fKind; }
        QMenu* GetMenu() const { return fMenu.get(); }

    private:
        CXAudioTrackList& fList;
        Kind fKind = kEffects;
        QImage fOn;
        QImage fOff;
        int fH = 0;
        int fV = 0;
        std::unique_ptr<QMenu> fMenu;
    };

    CXAudioTrackList();
    ~CXAudioTrackList() override;

    void IXAudioTrackList(CView* enclosure, CBureaucrat* supervisor, CDisc* disc, int16_t hEncl,
                          int16_t vEncl, int16_t width, int16_t height, SizingOption hSizing,
                          SizingOption vSizing, bool);

    void SetPausePopup(CPopupMenu* popup) { fPausePopup = popup; }
    CPopupMenu* GetPausePopup() const { return fPausePopup; }
    // The document whose popups (trim, gain) and fade dialogs the list opens.
    void SetDocument(CDirectorOwner* document) { fDocument = document; }
    // The pane whose title bar shows the disc's length.
    void SetAudioPane(CV5AudioPane* pane) { fPane = pane; }
    CDisc* GetDisc() const { return fDisc; }
    CTrackListSwitcher* GetTrackSwitcher() const { return fSwitcher.get(); }

    void SetPlayerIcon(int16_t row);
    int16_t GetPlayerIcon() const { return fPlayerRow; }
    void GetPlayerIconRect(Rect& rect) const;
    void SetShowDetailedTime(bool show);
    bool GetShowDetailedTime() const { return fShowDetailedTime; }
    virtual void SetShowGainColumn(bool show);
    bool GetShowGainColumn() const { return fShowGainColumn; }

    virtual void DrawEmptyTable(QPainter& painter);
    virtual bool PointInTitleArea(int16_t row, int16_t h);
    virtual void DoCopy();
    // The rows' text: the selected rows, or every row when none is.
    virtual TCFString GetText();
    // The rows' cell flavours, then their text, which a text editor takes.
    void AddDragFlavors(CDragTask& task) override;
    void DoDragReceive(const DragRef& drag) override;
    virtual QColor GetBackgroundColorForCell(Point cell, bool selected);
    void HandleVeskoGUINotification(int32_t flags) override;

    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    void DoClick(Point hitPt, int16_t modifiers, int32_t when) override;
    // Over a row's player or pause column the cursor tells that a click acts there.
    void AdjustCursor(Point where) override;
    void AddRow(int16_t count, int16_t after) override;
    void DrawCell(Point cell, const LongRect& rect) override;
    void DoDblClick(Point cell, int16_t modifiers, int32_t when) override;
    std::unique_ptr<CTableDragger> MakeMouseTask(int16_t modifiers) override;

    // Inline editing of a row's title.
    bool IsEditing() const;
    // Ends the edit; with `discard` false a valid text is kept. False when the edit stays open.
    bool StopInlineEdit(bool discard);
    void StartInlineEdit(int16_t row);

    // The pause column's text for a pause of `sectors`: whole seconds and tenths, or seconds and frames
    // in detailed mode, with the bullet in front when the track plays its source's own pause.
    static TCFString PauseText(int32_t sectors, bool detailed, bool pregap);
    // The gain column's values in dB of the first two gains; one text when they are equal.
    static std::vector<TCFString> GainTexts(double left, double right);
    // The list's rows as text, one line each: the number, the name and the duration, tab-separated.
    static TCFString RowsText(CDisc& disc, const std::vector<int16_t>& rows, bool detailed);

    // Where the columns of a row lie for the list's present width.
    int DurationLeft() const;
    int TitleWidth() const;
    int RowRight() const { return fWidth; }
    // The sound data of a row's track (0-based); null without one.
    CDataSound* SoundOfRow(int16_t row) const;
    // The rows move to the gap `gap` (0 before the first row), in their order.
    void MoveRows(const std::vector<int16_t>& rows, int32_t gap);
    // The line that shows where rows being dragged would go; -1 takes it away.
    void SetDropGapForMove(int32_t gap);

protected:
    QWidget* MakeWidget(QWidget* parent) override;
    void DrawOverlay(QPainter& painter) override;

private:
    friend class ButtonFactory;
    class RowDragger;
    class Setter;

    void MarkDiscChanged();
    void UpdatePaneTitle();
    void ClickPause(int16_t row);
    void ClickTrim(int16_t row);
    void ClickGain(int16_t row, Point where, bool upperHalf);
    void CommitEdit();

    CDisc* fDisc = nullptr;
    std::unique_ptr<CTrackListSwitcher> fSwitcher;
    int16_t fPlayerRow = 0;
    bool fShowDetailedTime = false;
    bool fShowGainColumn = true;
    CPopupMenu* fPausePopup = nullptr;
    CDirectorOwner* fDocument = nullptr;
    CV5AudioPane* fPane = nullptr;
    bool fAlternateRows = false;
    ButtonFactory fEffectsButton;
    ButtonFactory fFadeInButton;
    ButtonFactory fCrossfadeButton;
    ButtonFactory fFadeOutButton;
    QPointer<QWidget> fEditor;
    int16_t fEditRow = -1;
    QPointer<QObject> fEditTimer;
};

// The effects window's chain of a track is going away; the sound data calls this as it is destroyed.
void EffectArrayDiedGlobal(const CSoundEffectArraySpec& chain);
// Empties every slot of the chain in the effects window.
void ClearSoundEffectArray(const CSoundEffectArraySpec& chain);
// Hiding remembers whether the effects window was showing; showing brings it back only then.
void EffectsWindowShowHide(bool show);
