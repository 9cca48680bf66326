/*
 * Draws a disc's name, contents and size, and turns clicks, drops and buttons into work for the
 * document or the disc. The document is the shared state: the panes ask it for the disc each time
 * and hold no disc of their own, so a missing document or disc has to be expected. Setup runs
 * after construction, storing the document before the buttons are made. Drawing also measures the
 * name, and the click handler relies on that width. The hybrid pane replaces the buttons and the
 * body but keeps the common name and size lines. The burn area at the end is a separate pane that
 * ignores clicks during a write.
 */
#include "mainwindow/CDiscPane.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/types/Formatting.h"
#include "disc/CDisc.h"
#include "disc/COtherDiscs.h"
#include "disc/CTrackData.h"
#include "framework/controls/CButton.h"
#include "mainwindow/IDiscPaneDocument.h"
#include "platform/windowing/Graphics.h"
#include "views/dnd/CDropArea.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kLeft = 8;
constexpr int kNameBaseline = 16;
constexpr int kNameZoneHeight = 20;
// DrawDiscInfo walks these together with its title and two lines, so the count here must stay at
// three or more.
constexpr int kLineBaselines[] = {49, 63, 77};
constexpr int kRightMargin = 13;
// Measured up from the pane's bottom edge, unlike the baselines above, so the size line follows a
// resize.
constexpr int kSizeBottom = 10;
constexpr int kSizeGap = 6;
constexpr int kButtonExtraHeight = 4;
constexpr int32_t kBytesPerSector = 2048;
// The hybrid disc's two parts: label and first and second line of each.
constexpr int kMacBaseline = 49;
constexpr int kMacSecondBaseline = 63;
constexpr int kISOBaseline = 85;
constexpr int kISOSecondBaseline = 99;
constexpr int kLabelGap = 14;
constexpr int kValueMargin = 18;
// Where the invitation of an empty disc stands, from the bottom, and its size.
constexpr int kInvitationFromBottom = 49;
constexpr int kInvitationHeight = 20;
constexpr int kInvitationPointSize = 12;

QFont SmallFont(const QWidget* widget, bool emphasized)
{
    QFont font = widget->font();
    font.setPointSizeF(std::max(font.pointSizeF() * 0.9, 7.0));
    font.setBold(emphasized);
    return font;
}

}  // namespace

CDiscPane::CDiscPane() = default;

CDiscPane::~CDiscPane() = default;

// Picks the string an empty disc shows as its invitation. Types not listed fall back to the plain
// no-contents text.
int16_t CDiscPane::TitleIndexForDiscType(int16_t discType)
{
    switch (discType) {
    case 1: return 15;
    case 0:
    case 2:
    case 13:
    case 14:
    case 21: return 16;
    case 7: return 18;
    case 10: return 20;
    case 19: return 22;
    default: return kStrNoContents;
    }
}

CDiscPane* CDiscPane::NewDiscPane(int16_t discType, CView* enclosure, CBureaucrat* supervisor,
                                  IDiscPaneDocument* document, const Rect& frame)
{
    CDiscPane* pane = discType == kHybridDiscType ? new CHybridDiscPane : new CDiscPane;
    try {
        // Can throw, and nobody else has the pointer yet, so the pane is deleted here before the
        // exception goes on.
        pane->IDiscPane(enclosure, supervisor, document, frame);
    } catch (...) {
        delete pane;
        throw;
    }
    // Must follow IDiscPane, which resets the index to kStrNoContents.
    pane->SetTitleIndex(TitleIndexForDiscType(discType));
    return pane;
}

TCFString CDiscPane::SizeText(int64_t sectors, bool singleMode1Track)
{
    // Zero and negative counts both show as a dash.
    if (sectors <= 0)
        return TCFString(QStringLiteral("-"));
    // Both conditions are needed for megabytes, because 2048 bytes per sector holds only for Mode
    // 1 data. 1000 sectors would count as 2,048,000 bytes. Everything else is shown as a disc
    // location, capped at INT32_MAX so that the narrowing can't wrap.
    if (sectors > kLocationLimit && singleMode1Track)
        return BytesToMBString(Int64(sectors * kBytesPerSector), 1);
    return SectorsToDiscLocation(int32_t(std::min<int64_t>(sectors, INT32_MAX)), true);
}

void CDiscPane::IDiscPane(CView* enclosure, CBureaucrat* supervisor, IDiscPaneDocument* document,
                          const Rect& frame)
{
    IPane(enclosure, supervisor, int16_t(frame.right - frame.left), int16_t(frame.bottom - frame.top),
          frame.left, frame.top, kSizingStretch, kSizingStretch);
    fDocument = document;
    fTitleIndex = kStrNoContents;
    fNameZoneWidth = 0;
    SetWantsClicks(true);
    CreateButtons();
}

CDisc* CDiscPane::Disc() const
{
    return fDocument != nullptr ? fDocument->GetPaneDisc() : nullptr;
}

CButton* CDiscPane::MakeButton(int16_t cntlID, int16_t h, int16_t v, int32_t command)
{
    auto* button = new CButton;
    button->IButton(cntlID, this, this);
    int16_t width = 0, height = 0;
    button->GetLengths(&width, &height);
    // The fields run top, left, bottom, right, so this adds 4 to the height and leaves the width
    // alone.
    Rect grow{0, 0, int16_t(kButtonExtraHeight), 0};
    button->ChangeSize(&grow, false);
    button->Place(h, v, false);
    button->SetClickCmd(command);
    button->Show();
    return button;
}

void CDiscPane::CreateButtons()
{
    fFirstButton = MakeButton(1058, 18, 100, cmdChooseData);
}

void CHybridDiscPane::CreateButtons()
{
    CDiscPane::CreateButtons();
    // The base class still makes its button, so GetFirstButton stays usable; the hybrid hides it
    // and offers one button for each part instead.
    GetFirstButton()->Hide();
    fSecondButton = MakeButton(1061, 133, 113, cmdChooseISOData);
    MakeButton(1060, 18, 113, cmdChooseMacData);
}

void CGenericCDROMDiscPane::CreateButtons()
{
    CDiscPane::CreateButtons();
    fSecondButton = MakeButton(1059, 123, 100, cmdMakeImage);
}

void CGenericCDROMDiscPane::UpdateButtons()
{
    CDisc* disc = Disc();
    // The order matters: a disc that isn't null proves there is a document, so IsWriting can be
    // asked. An empty disc, with a size below 1, keeps the button off.
    const bool ready = disc != nullptr && !Document()->IsWriting() && disc->CalcDiscSize(false, false) >= 1;
    if (ready)
        fSecondButton->Activate();
    else
        fSecondButton->Deactivate();
}

void CDiscPane::Activate()
{
    // DrawLine takes its text colour from the active state, so the text has to be painted again
    // when that changes.
    Refresh();
    CPane::Activate();
}

void CDiscPane::Deactivate()
{
    Refresh();
    CPane::Deactivate();
}

// A click on the disc's name renames it.
void CDiscPane::DoClick(Point hitPt, int16_t modifiers, int32_t when)
{
    LongPt local;
    WindToFrame(hitPt, &local);
    // The zone starts at the pane's left edge and is as wide as the last Draw measured. A name 100
    // wide gives 108, so 0 to 107 count across and 20 is the last row down. Until the first Draw
    // the width is 0 and no click inside the pane renames.
    if (local.v <= kNameZoneHeight && local.h < fNameZoneWidth) {
        if (fDocument != nullptr)
            fDocument->DoPaneCommand(cmdRenameDisc);
        return;
    }
    CPane::DoClick(hitPt, modifiers, when);
}

void CDiscPane::DropData(CDropData* data)
{
    if (data == nullptr)
        return;
    CDisc* disc = Disc();
    // Only files dropped on a data disc are handled here; every other drop goes to the document.
    if (disc != nullptr && disc->GetDiscType() == kDataDiscType && data->kind == flavors::kFiles) {
        try {
            CTrackData* contents = disc->GetDataTrackData();
            if (contents == nullptr)
                LException::Throw(kErrNilPointer);
            for (const TFSSpec& file : data->files)
                contents->UseFSSpec(&file, nullptr);
        } catch (const LException& failure) {
            // A failure ends the loop, so later files are not tried. Code 1 ends it without an
            // alert.
            if (failure.GetErrorCode() != 1)
                ErrorAlert(failure.GetErrorCode(), nullptr);
        }
        // Also reached after a failure, since files before the failing one may already have been
        // added.
        Refresh();
        return;
    }
    if (fDocument != nullptr)
        fDocument->AcceptDropData(data);
}

void CDiscPane::DrawLine(const QString& text, int h, int baseline, int width, bool emphasized)
{
    QPainter* painter = GetPort();
    QWidget* widget = GetWidget();
    if (painter == nullptr || widget == nullptr || width <= 0)
        return;
    painter->setFont(SmallFont(widget, emphasized));
    painter->setPen(
        widget->palette().color(IsActive() ? QPalette::Active : QPalette::Inactive, QPalette::WindowText));
    painter->drawText(h, baseline, painter->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
}

void CDiscPane::Draw(Rect*)
{
    CDisc* disc = Disc();
    QPainter* painter = GetPort();
    QWidget* widget = GetWidget();
    if (disc == nullptr || painter == nullptr || widget == nullptr)
        return;
    TCFString name, text;
    disc->GetDescription(name, text);
    const int available = fWidth - kRightMargin;
    DrawLine(name.Ref(), kLeft, kNameBaseline, available, true);
    // The left margin is included because DoClick compares against a position counted from the
    // pane's edge.
    fNameZoneWidth = QFontMetrics(SmallFont(widget, true)).horizontalAdvance(name.Ref()) + kLeft;

    TCFString title, line1, line2;
    disc->GetDataDescription(title, line1, &line2);
    DrawDiscInfo(title, line1, line2);

    const QString label = TCFString(kStringsID, kStrSizeLabel).Ref();
    const int baseline = fHeight - kSizeBottom;
    DrawLine(label, kLeft, baseline, available, false);
    // The size starts right after its label, whatever the label's length in the current language:
    // a label 30 wide puts it at 8 + 30 + 6 = 44.
    const int sizeLeft = kLeft + QFontMetrics(SmallFont(widget, false)).horizontalAdvance(label) + kSizeGap;
    DrawLine(SizeText(disc->CalcDiscSize(true, true), disc->IsMode1SingleTrack()).Ref(), sizeLeft, baseline,
             fWidth - sizeLeft - kRightMargin, false);
}

void CDiscPane::DrawDiscInfo(const TCFString& title, const TCFString& line1, const TCFString& line2)
{
    const int available = fWidth - kRightMargin;
    // An empty title is the sign that the disc has no contents; the other two lines are not looked
    // at.
    if (!title.IsEmpty()) {
        const TCFString* lines[] = {&title, &line1, &line2};
        for (size_t each = 0; each < 3; ++each)
            DrawLine(lines[each]->Ref(), kLeft, kLineBaselines[each], available, false);
        return;
    }
    // No contents yet: the kind's invitation, larger and grey.
    QPainter* painter = GetPort();
    QWidget* widget = GetWidget();
    if (painter == nullptr || widget == nullptr)
        return;
    QFont font = widget->font();
    font.setPointSize(kInvitationPointSize);
    painter->setFont(font);
    painter->setPen(widget->palette().color(QPalette::Disabled, QPalette::WindowText));
    // The box runs from 49 to 29 above the bottom edge, which keeps it clear of the size line.
    painter->drawText(QRect(kLeft, fHeight - kInvitationFromBottom, available, kInvitationHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, TCFString(kStringsID, fTitleIndex).Ref());
}

// Ignores the texts Draw passes in and asks the hybrid disc for each part's own description.
void CHybridDiscPane::DrawDiscInfo(const TCFString&, const TCFString&, const TCFString&)
{
    auto* hybrid = dynamic_cast<CHybridDisc*>(Disc());
    QWidget* widget = GetWidget();
    if (widget == nullptr)
        return;
    const QString macLabel = TCFString(kStringsID, kStrMacLabel).Ref();
    const QString isoLabel = TCFString(kStringsID, kStrISOLabel).Ref();
    DrawLine(macLabel, kLeft, kMacBaseline, fWidth, false);
    DrawLine(isoLabel, kLeft, kISOBaseline, fWidth, false);
    const QFontMetrics metrics(SmallFont(widget, false));
    // The wider label sets one column for both parts. With labels of 40 and 30 in a pane 300 wide,
    // values start at 8 + 40 + 14 = 62 and get 300 - 40 - 18 - 8 = 234.
    const int labelWidth = std::max(metrics.horizontalAdvance(macLabel), metrics.horizontalAdvance(isoLabel));
    const int valueLeft = kLeft + labelWidth + kLabelGap;
    const int valueWidth = fWidth - labelWidth - kValueMargin - kLeft;
    const QString none = TCFString(kStringsID, kStrNoContents).Ref();
    TCFString name, line1;
    // True when at least one track is not audio. Otherwise, or when the disc is no hybrid, neither
    // part is asked for and both show the no-contents text.
    const bool hasAudio = hybrid != nullptr && hybrid->GetNumAudioTracks() < hybrid->GetNumTracks();
    bool mac = false, iso = false;
    if (hasAudio) {
        hybrid->GetMacDescription(name, line1, nullptr);
        if ((mac = !name.IsEmpty())) {
            DrawLine(name.Ref(), valueLeft, kMacBaseline, valueWidth, false);
            DrawLine(line1.Ref(), valueLeft, kMacSecondBaseline, valueWidth, false);
        }
        hybrid->GetISODescription(name, line1, nullptr);
        if ((iso = !name.IsEmpty())) {
            DrawLine(name.Ref(), valueLeft, kISOBaseline, valueWidth, false);
            DrawLine(line1.Ref(), valueLeft, kISOSecondBaseline, valueWidth, false);
        }
    }
    // Each part falls back by itself, so a disc with only one part filled shows that part beside
    // the other's no-contents text.
    if (!mac)
        DrawLine(none, valueLeft, kMacBaseline, valueWidth, false);
    if (!iso)
        DrawLine(none, valueLeft, kISOBaseline, valueWidth, false);
}

// ---- The burn area -------------------------------------------------------------------------------------

CZivaCDROMPane::CZivaCDROMPane() = default;

CZivaCDROMPane::~CZivaCDROMPane() = default;

void CZivaCDROMPane::IZivaCDROMPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                                    int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                                    IDiscPaneDocument* document)
{
    fDocument = document;
    IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    SetWantsClicks(true);
}

Rect CZivaCDROMPane::GetDiscBox() const
{
    LongRect frame;
    GetFrame(&frame);
    // Rect wants top before left; the frame's long coordinates are narrowed to 16 bits.
    return Rect{int16_t(frame.top), int16_t(frame.left), int16_t(frame.bottom), int16_t(frame.right)};
}

void CZivaCDROMPane::DoClick(Point hitPt, int16_t modifiers, int32_t when)
{
    // During a write the click is dropped here and never reaches CPane.
    if (fDocument != nullptr && fDocument->IsWriting())
        return;
    CPane::DoClick(hitPt, modifiers, when);
}
