/*
 * Declares the pane that ties an audio disc's document to its header captions and track list. The
 * document is the source of the name, the subtype and the track totals, while the widgets hold
 * just what was last written to them, so whoever changes the disc has to call UpdateTitleBar or
 * UpdateAudioCDCaption. The constructor leaves the pane empty; IV5AudioPane makes the list and the
 * popup, and the getters for these return null until then.
 */
#pragma once

#include "core/types/TCFString.h"
#include "core/ui/UVeskoGUI.h"
#include "mainwindow/CV5ContentPane.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <memory>

class CPopupMenu;
class CScrollPane;
class CXAudioTrackList;
class IAudioDiscDocument;
class QWidget;

// The content pane of an audio disc: its kind and its name (edited in place), a summary of its tracks
// and playing time, the column captions, and the track list.
class CV5AudioPane : public CV5ContentPane, public UVeskoGUI::NotificationTarget {
public:
    static constexpr int16_t kTitleStrings = 8119;
    static constexpr int16_t kAudioCDTitle = 4;
    static constexpr int16_t kColumnStrings = 8151;
    // Item numbers in kColumnStrings, one for each column caption.
    static constexpr int16_t kPauseCaption = 10;
    static constexpr int16_t kTitleCaption = 11;
    static constexpr int16_t kDurationCaption = 12;
    static constexpr int16_t kFadeCaption = 13;
    static constexpr int16_t kEffectsCaption = 14;
    static constexpr int16_t kGainCaption = 15;
    static constexpr int16_t kCountStrings = 222;
    // One track uses kOneTrackItem, other counts above zero use kTracksItem.
    static constexpr int16_t kTracksItem = 2;
    static constexpr int16_t kOneTrackItem = 3;
    static constexpr int16_t kSummaryStrings = 204;
    static constexpr int16_t kSeparatorItem = 26;
    static constexpr int16_t kPauseMenu = 171;
    static constexpr int32_t cmdTrackInfo = 23109;
    static constexpr int32_t cmdDetailedTime = 23110;
    static constexpr int32_t cmdTitleClicked = 25098;
    static constexpr int kHeaderTop = 27;
    static constexpr int kListTop = 43;

    CV5AudioPane();
    // Defined in the source file, where CPopupMenu is a complete type, as the unique_ptr member
    // requires.
    ~CV5AudioPane() override;

    void IV5AudioPane(CV5Document* document, IAudioDiscDocument* disc, CView* enclosure,
                      CBureaucrat* supervisor, int16_t width, int16_t height, int16_t left, int16_t top,
                      SizingOption hSizing, SizingOption vSizing);

    // The summary; with `setName` also the disc's name in its field.
    virtual void UpdateTitleBar(bool setName);
    // Does nothing when the state is already the wanted one.
    virtual void SetShowGainColumn(bool show);
    void HandleVeskoGUINotification(int32_t flags) override;
    // The title for the disc's subtype.
    void UpdateAudioCDCaption();
    // The name typed into the name field becomes the disc's.
    void CommitDiscName();

    void ResizeFrame(Rect* delta) override;

    CXAudioTrackList* GetTrackList() const { return fList; }
    CPopupMenu* GetPausePopup() const { return fPausePopup.get(); }
    QLabel* GetSummaryCaption() const { return fSummary.data(); }
    QLabel* GetTitleCaption() const { return fTitle.data(); }
    QLineEdit* GetNameField() const { return fName.data(); }
    QPushButton* GetPauseCaption() const { return fPauseButton.data(); }
    QPushButton* GetDurationCaption() const { return fDurationButton.data(); }
    QLabel* GetGainCaption() const { return fGainCaption.data(); }
    bool GetShowGainColumn() const { return fShowGainColumn; }

protected:
    QWidget* MakeWidget(QWidget* parent) override;

private:
    void PlaceCaptions();
    void PopUpPauseMenu();

    // Not owned, and may be null; the methods that read the disc check for that.
    IAudioDiscDocument* fDisc = nullptr;
    CScrollPane* fScroll = nullptr;
    CXAudioTrackList* fList = nullptr;
    // Owned here, while the track list works with a plain pointer to it.
    std::unique_ptr<CPopupMenu> fPausePopup;
    // The caption widgets belong to their Qt parent. A QPointer turns null when its widget is
    // deleted, so the methods test it before use.
    QPointer<QLabel> fTitle;
    QPointer<QLineEdit> fName;
    QPointer<QLabel> fSummary;
    QPointer<QPushButton> fPauseButton;
    QPointer<QLabel> fTitleColumn;
    QPointer<QPushButton> fDurationButton;
    QPointer<QLabel> fGainCaption;
    QPointer<QLabel> fFadeCaption;
    QPointer<QLabel> fEffectsCaption;
    // Starts as true because new captions are visible; IV5AudioPane then applies the preference.
    bool fShowGainColumn = true;
};
