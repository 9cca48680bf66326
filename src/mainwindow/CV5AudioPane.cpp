/*
 * Builds the header and the track list of an audio disc's pane and keeps them in step with the
 * disc. IV5AudioPane has to run first: it makes the widget with its captions, then the pause
 * popup, the scroll pane and the list, and last fills in the texts. Changes to the texts, the
 * width or the gain column end in PlaceCaptions, which works out the header's geometry afresh. A
 * typed name reaches the disc through CommitDiscName, and a change of preferences arrives as a
 * notification that shows or hides the gain column.
 */
#include "mainwindow/CV5AudioPane.h"

#include "core/prefs/CVeskoPrefs.h"
#include "core/types/Formatting.h"
#include "disc/CDisc.h"
#include "framework/controls/CPopupMenu.h"
#include "framework/views/CScrollPane.h"
#include "mainwindow/CXAudioTrackList.h"
#include "mainwindow/IAudioDiscDocument.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

constexpr int kTitleLeft = 8;
constexpr int kTitleTop = 5;
constexpr int kCaptionHeight = 15;
constexpr int kNameGap = 16;
constexpr int kSummaryFromRight = 54;
constexpr double kTitleScale = 1.2;

// A caption's place in the header. A left of -200 in a pane 600 wide puts the caption at 400, so
// the columns on the right follow the right edge when the pane is resized.
struct Column {
    int16_t item;
    int width;
    int left;  // from the left edge; negative: from the right edge
};
constexpr Column kPauseColumn{CV5AudioPane::kPauseCaption, 100, 41};
constexpr Column kTitleColumn{CV5AudioPane::kTitleCaption, 100, 123};
constexpr Column kDurationColumn{CV5AudioPane::kDurationCaption, 60, -200};
constexpr Column kGainColumn{CV5AudioPane::kGainCaption, 40, -135};
constexpr Column kFadeColumn{CV5AudioPane::kFadeCaption, 43, -85};
constexpr Column kEffectsColumn{CV5AudioPane::kEffectsCaption, 40, -42};
constexpr int kGainShift = 50;

QString Text(int16_t list, int16_t item)
{
    return TCFString::Res(list, item).Ref();
}

}  // namespace

CV5AudioPane::CV5AudioPane() = default;

CV5AudioPane::~CV5AudioPane()
{
    // The list was given a pointer to this pane; it is cleared so that the list does not call a
    // pane that is being destroyed.
    if (fList != nullptr)
        fList->SetAudioPane(nullptr);
}

void CV5AudioPane::IV5AudioPane(CV5Document* document, IAudioDiscDocument* disc, CView* enclosure,
                                CBureaucrat* supervisor, int16_t width, int16_t height, int16_t left,
                                int16_t top, SizingOption hSizing, SizingOption vSizing)
{
    fDisc = disc;
    IV5ContentPane(document, enclosure, supervisor, width, height, left, top, hSizing, vSizing);
    // The captions have to exist before the calls below set their texts, and placing them needs
    // the width set just above.
    GetWidget();
    fPausePopup = std::make_unique<CPopupMenu>(kPauseMenu, supervisor, false, false, false);
    // The list gets what the header leaves: a height of 300 gives 257, and a pane lower than 63
    // still gives the list 20.
    const auto listHeight = int16_t(std::max(height - kListTop, 20));
    fScroll = new CScrollPane(this, this, width, listHeight, 0, kListTop, kSizingStretch, kSizingStretch,
                              false, true, false);
    fList = new CXAudioTrackList;
    fList->IXAudioTrackList(fScroll, supervisor, disc != nullptr ? disc->GetAudioTracksDisc() : nullptr, 0, 0,
                            width, listHeight, kSizingStretch, kSizingStretch, false);
    fList->FitToEnclosure(true, true);
    fScroll->InstallPanorama(fList);
    fList->SetPausePopup(fPausePopup.get());
    fList->SetAudioPane(this);
    fList->SetDblClickCmd(cmdTrackInfo);
    if (disc != nullptr)
        fList->SetDocument(disc->GetDirectorOwner());
    // The field first takes the opposite of the wanted state, because SetShowGainColumn returns
    // early when nothing changes; this way the first call reaches the caption and the list. The
    // column shows when the advanced options are on or when there are no preferences.
    fShowGainColumn = !(gPrefs == nullptr || gPrefs->GetShowAdvancedMasteringOptions());
    SetShowGainColumn(!fShowGainColumn);
    UpdateAudioCDCaption();
    UpdateTitleBar(true);
}

QWidget* CV5AudioPane::MakeWidget(QWidget* parent)
{
    QWidget* widget = CV5ContentPane::MakeWidget(parent);
    widget->setObjectName(QStringLiteral("audioPane"));
    fTitle = new QLabel(widget);
    fTitle->setObjectName(QStringLiteral("audioPaneTitle"));
    QFont font = fTitle->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * kTitleScale);
    fTitle->setFont(font);
    fName = new QLineEdit(widget);
    fName->setObjectName(QStringLiteral("audioDiscName"));
    fName->setFont(font);
    fName->setFrame(false);
    // Qt sends editingFinished on Return and again on loss of focus, so one edit can commit twice;
    // the second time CommitDiscName finds the name unchanged.
    QObject::connect(fName, &QLineEdit::editingFinished, fName, [this] { CommitDiscName(); });
    fSummary = new QLabel(widget);
    fSummary->setObjectName(QStringLiteral("audioPaneSummary"));
    fPauseButton = new QPushButton(Text(kColumnStrings, kPauseColumn.item), widget);
    fPauseButton->setObjectName(QStringLiteral("pauseCaption"));
    fPauseButton->setFlat(true);
    QObject::connect(fPauseButton, &QPushButton::clicked, fPauseButton, [this] { PopUpPauseMenu(); });
    fTitleColumn = new QLabel(Text(kColumnStrings, kTitleColumn.item), widget);
    fDurationButton = new QPushButton(Text(kColumnStrings, kDurationColumn.item), widget);
    fDurationButton->setObjectName(QStringLiteral("durationCaption"));
    fDurationButton->setFlat(true);
    // The time format is not switched here: the command goes to the supervisor, and UpdateTitleBar
    // reads the format from the list.
    QObject::connect(fDurationButton, &QPushButton::clicked, fDurationButton, [this] {
        if (CBureaucrat* supervisor = GetSupervisor())
            supervisor->DoCommand(cmdDetailedTime);
    });
    fGainCaption = new QLabel(Text(kColumnStrings, kGainColumn.item), widget);
    fFadeCaption = new QLabel(Text(kColumnStrings, kFadeColumn.item), widget);
    fEffectsCaption = new QLabel(Text(kColumnStrings, kEffectsColumn.item), widget);
    PlaceCaptions();
    return widget;
}

void CV5AudioPane::PlaceCaptions()
{
    if (!fTitle)
        return;
    const int width = std::max<int>(fWidth, 200);
    // At a width of 600 the duration caption starts at 400 and the gain caption at 465. With the
    // gain column hidden, duration moves by 50 and spans 450 to 510, over the place the gain
    // caption had.
    const auto place = [width](QWidget* caption, const Column& column, int shift) {
        if (caption == nullptr)
            return;
        const int left = column.left >= 0 ? column.left : width + column.left;
        caption->setGeometry(left + shift, kHeaderTop - 4, column.width, kCaptionHeight + 6);
    };
    place(fPauseButton, kPauseColumn, 0);
    place(fTitleColumn, kTitleColumn, 0);
    place(fDurationButton, kDurationColumn, fShowGainColumn ? 0 : kGainShift);
    place(fGainCaption, kGainColumn, 0);
    place(fFadeCaption, kFadeColumn, 0);
    place(fEffectsCaption, kEffectsColumn, 0);
    const QFontMetrics titleMetrics(fTitle->font());
    const int titleWidth = titleMetrics.horizontalAdvance(fTitle->text()) + 4;
    fTitle->setGeometry(kTitleLeft, kTitleTop - 2, titleWidth, titleMetrics.height() + 2);
    const int summaryWidth =
        fSummary ? QFontMetrics(fSummary->font()).horizontalAdvance(fSummary->text()) + 4 : 0;
    // The summary is set from the right, and the name field takes the room between it and the
    // title. With a width of 600, a summary of 120 and a title of 80, the summary starts at 426
    // and the name at 104, which leaves the name 314; it never gets less than 40.
    const int summaryLeft = width - summaryWidth - kSummaryFromRight;
    if (fSummary)
        fSummary->setGeometry(summaryLeft, kTitleTop, summaryWidth, titleMetrics.height());
    const int nameLeft = kTitleLeft + titleWidth + kNameGap;
    if (fName)
        fName->setGeometry(nameLeft, kTitleTop - 3, std::max(summaryLeft - nameLeft - 8, 40),
                           titleMetrics.height() + 4);
}

void CV5AudioPane::PopUpPauseMenu()
{
    if (fPausePopup == nullptr || !fPauseButton)
        return;
    fPausePopup->PopupSelect(fPauseButton->mapToGlobal(QPoint(0, fPauseButton->height())), 0);
}

void CV5AudioPane::ResizeFrame(Rect* delta)
{
    CV5ContentPane::ResizeFrame(delta);
    PlaceCaptions();
    // False keeps a resize from overwriting a name that is still being typed.
    UpdateTitleBar(false);
}

void CV5AudioPane::UpdateAudioCDCaption()
{
    if (fList != nullptr)
        fList->StopInlineEdit(false);
    CDisc* disc = fDisc != nullptr ? fDisc->GetAudioTracksDisc() : nullptr;
    // Without a disc the subtype counts as 0, which gives the default title, item 4.
    const int32_t subtype = disc != nullptr ? disc->GetDiscSubtype() : 0;
    const int16_t item = subtype == 8 ? 5 : subtype == 9 ? 6 : kAudioCDTitle;
    if (fTitle)
        fTitle->setText(Text(kTitleStrings, item));
    PlaceCaptions();
}

void CV5AudioPane::UpdateTitleBar(bool setName)
{
    CDisc* disc = fDisc != nullptr ? fDisc->GetAudioTracksDisc() : nullptr;
    // Without a disc the summary and the name keep their last texts.
    if (disc == nullptr)
        return;
    if (setName && fName)
        fName->setText(disc->GetDiscName().Ref());
    QString text;
    const int16_t tracks = disc->GetNumTracks();
    if (tracks > 0) {
        text = QStringLiteral("%1 %2").arg(tracks).arg(
            Text(kCountStrings, tracks == 1 ? kOneTrackItem : kTracksItem));
        const bool detailed = fList != nullptr && fList->GetShowDetailedTime();
        text += QStringLiteral(" %1 %2").arg(
            Text(kSummaryStrings, kSeparatorItem),
            SectorsToTime(int32_t(disc->CalcDiscSize(true, true)), detailed).Ref());
    }
    if (fSummary)
        fSummary->setText(text);
    PlaceCaptions();
}

void CV5AudioPane::CommitDiscName()
{
    CDisc* disc = fDisc != nullptr ? fDisc->GetAudioTracksDisc() : nullptr;
    if (disc == nullptr || !fName)
        return;
    const QString name = fName->text().trimmed();
    // An empty or unchanged name is no edit: the field goes back to the disc's name, which also
    // drops blanks typed around it, and the document is not told of a change.
    if (name.isEmpty() || name == disc->GetDiscName().Ref()) {
        fName->setText(disc->GetDiscName().Ref());
        return;
    }
    disc->SetDiscName(TCFString(name));
    fDisc->AudioDiscChanged();
    UpdateTitleBar(true);
}

void CV5AudioPane::SetShowGainColumn(bool show)
{
    if (show == fShowGainColumn)
        return;
    fShowGainColumn = show;
    if (fGainCaption)
        fGainCaption->setVisible(show);
    if (fList != nullptr)
        fList->SetShowGainColumn(show);
    PlaceCaptions();
    Refresh();
}

void CV5AudioPane::HandleVeskoGUINotification(int32_t flags)
{
    if ((flags & UVeskoGUI::kGUIPreferences) != 0 && gPrefs != nullptr)
        SetShowGainColumn(gPrefs->GetShowAdvancedMasteringOptions());
}
