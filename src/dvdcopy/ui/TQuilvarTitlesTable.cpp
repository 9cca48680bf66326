/*
 * Shows the back end's titles as a flat list of rows counted from 1, where each category that has
 * titles gives a header row followed by its title rows. SetBackEnd collects the cells that
 * CreateNewCellForData builds, and Restack places them one below another. A click changes the back
 * end's settings first and then posts a command to the sink, while UpdateCell brings a title row
 * in line with the settings. Thumbnails are made separately: drawing a row numbers its request,
 * and CalculateThumbnailNow serves it.
 */
#include "dvdcopy/ui/TQuilvarTitlesTable.h"

#include "core/types/TFSSpec.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/ui/CQuilvarOptionsBackEnd.h"
#include "dvdcopy/ui/CQuilvarPreview.h"
#include "dvdcopy/ui/ShownSignal.h"
#include "views/controls/CTogglingMenu.h"
#include "views/graphics/CGContext.h"
#include "views/scroll/TScrollingView.h"
#include "views/tables/TTableStorage.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace {

// The texts of the titles table.
constexpr int16_t kTableMessagesList = 8142;
// Indexes into the kTableMessagesList strings. The text of kOtherTitlesOfDisc holds a ^0 that Init
// replaces with the disc's name.
enum : int16_t {
    kVideoPrefix = 11,
    kAudioPrefix = 12,
    kSubtitlesPrefix = 13,
    kMainTitlesHead = 23,
    kOtherTitlesHead = 24,
    kOtherTitlesOfDisc = 39,
};

constexpr int kThumbnailWidth = 96;
constexpr int kThumbnailHeight = 72;
// The width a row is built at; the table gives it its own width once it is placed.
constexpr float kBuildWidth = 400;

int32_t sTitleThumbnailRequestCount = 0;

QString TableText(int16_t index)
{
    return TCFString(kTableMessagesList, index).Ref();
}

// A one-line text cut at its end, with an ellipsis, to the room it gets; the whole text is its tip.
class TruncatedLabel : public QLabel {
public:
    // The ignored width and the minimum width of 0 let a long text shrink with its row instead of
    // forcing the row wider.
    TruncatedLabel() { setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // This replaces QLabel's own painting, so the colour of a disabled label has to be picked
        // here.
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

void SetFullText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setToolTip(text);
}

// With a single disc the name is empty, as there is no other disc to tell it from.
QString DiscNameForCells(const CQuilvarOptionsBackEnd& backEnd, int32_t disc)
{
    return backEnd.GetSettings().discs.Count() > 1 ? backEnd.GetDiscName(disc).Ref() : QString();
}

// The rows are those of the back end's categories; they change only when the table is made again.
class TitlesStorage : public TTableStorage {
public:
    explicit TitlesStorage(TQuilvarTitlesTable* table) : TTableStorage(table), fTitles(table) {}
    int32_t GetNumItems() override { return fTitles->GetNumItems(); }
    // Moving and removing do nothing, because the rows follow from the back end's categories and
    // the storage holds none of its own.
    void MoveItemToIndex(STableIndex, STableIndex) override {}
    void RemoveItem(STableIndex) override {}

private:
    TQuilvarTitlesTable* fTitles;
};

void FillRow(CGContext* context, QWidget* view, QPalette::ColorRole role)
{
    if (context == nullptr)
        return;
    QPainter& painter = context->Painter();
    const QRect rect = view->rect();
    painter.fillRect(rect, view->palette().color(role));
    // A hairline under each row keeps the rows apart.
    painter.setPen(view->palette().color(QPalette::Mid));
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

}  // namespace

// Takes the rows of each category off the index until the rest falls inside one. With categories
// of 2 and 3 titles, index 5 starts as r = 4; the first category uses up 3 rows, and the remaining
// 1 is the first title of the second category. An index below 1 or past the last row gives a
// default row.
QuilvarTitleRow LookUpTitleRow(const CQuilvarOptionsBackEnd& backEnd, int32_t index)
{
    QuilvarTitleRow row;
    int32_t r = index - 1;
    if (r < 0)
        return row;
    for (int32_t category = 0; category < backEnd.GetCategoryCount(); ++category) {
        const auto& titles = backEnd.GetCategoryTitles(category);
        const int32_t n = static_cast<int32_t>(titles.size());
        if (n == 0)
            continue;
        if (r < n + 1) {
            row.category = category;
            row.isHeader = r == 0;
            if (r > 0) {
                row.disc = titles[static_cast<size_t>(r - 1)].first;
                row.title = titles[static_cast<size_t>(r - 1)].second;
            }
            return row;
        }
        r -= n + 1;
    }
    return row;
}

// Has to count the way LookUpTitleRow walks: n + 1 rows for a category with titles and none for an
// empty one. Categories of 2, 0 and 3 titles make 3 + 0 + 4 = 7 rows.
int32_t CountTitleRows(const CQuilvarOptionsBackEnd* backEnd)
{
    if (!backEnd)
        return 0;
    int32_t rows = 0;
    for (int32_t category = 0; category < backEnd->GetCategoryCount(); ++category) {
        const auto n = static_cast<int32_t>(backEnd->GetCategoryTitles(category).size());
        if (n > 0)
            rows += n + 1;
    }
    return rows;
}

// Scales to device pixels and then sets the ratio, so the picture is sharp on a dense screen and
// keeps its size in the layout. A size of 94 by 70 at ratio 2 gives a picture that fits within 188
// by 140 pixels.
QPixmap FittedPixmap(const QImage& image, QSize size, qreal ratio)
{
    QPixmap pixmap =
        QPixmap::fromImage(image.scaled(size * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Makes and connects the widgets only. The text and the back end come with Init, and until then a
// click on the box does nothing.
void TQuilvarHeaderCell::Build(TQuilvarTitlesTable* table, int32_t category)
{
    fTable = table;
    fCategory = category;
    QWidget* const view = GetView();
    view->setObjectName(QStringLiteral("HeaderCell"));
    auto* const layout = new QHBoxLayout(view);
    layout->setContentsMargins(6, 3, 6, 3);
    fTriangle = new QToolButton;
    fTriangle->setObjectName(QStringLiteral("Tria"));
    fTriangle->setCheckable(true);
    // Checked before toggled is connected below, so that building the row does not call
    // SetCategoryOpen.
    fTriangle->setChecked(true);
    fTriangle->setArrowType(Qt::DownArrow);
    fTriangle->setAutoRaise(true);
    fTriangle->setAccessibleName(QStringLiteral("Show or hide these titles"));
    fCheckbox = new QCheckBox;
    fCheckbox->setObjectName(QStringLiteral("SOnO"));
    fHead = new QLabel;
    fHead->setObjectName(QStringLiteral("Head"));
    QFont bold = fHead->font();
    bold.setBold(true);
    fHead->setFont(bold);
    fHead->setBuddy(fCheckbox);
    layout->addWidget(fTriangle);
    layout->addWidget(fCheckbox);
    layout->addWidget(fHead, 1);
    QObject::connect(fTriangle, &QToolButton::toggled, view, [this] { DoDisclosureTriangleChanged(); });
    // The new state is worked out from the back end, not from the box: a fully chosen category
    // passes false, any other passes true.
    QObject::connect(fCheckbox, &QCheckBox::clicked, view, [this] {
        if (!fBackEnd)
            return;
        // A click on a partly chosen category chooses all of it.
        fBackEnd->SetCategoryState(fCategory, fBackEnd->GetCategoryState(fCategory) !=
                                                  CQuilvarOptionsBackEnd::kCategoryAll);
        fTable->PostCommand(kCmdCategoryOnOff);
    });
}

// A category below 0 stands for the main titles; from 0 on it is the index of a disc, whose name
// is shown only when there are several discs.
void TQuilvarHeaderCell::Init(CQuilvarOptionsBackEnd* backEnd, int32_t category)
{
    fBackEnd = backEnd;
    fCategory = category;
    QString text;
    if (category < 0)
        text = TableText(kMainTitlesHead);
    else if (backEnd->GetSettings().discs.Count() > 1)
        text =
            TableText(kOtherTitlesOfDisc).replace(QStringLiteral("^0"), backEnd->GetDiscName(category).Ref());
    else
        text = TableText(kOtherTitlesHead);
    fHead->setText(text);
    fCheckbox->setAccessibleName(text);
}

bool TQuilvarHeaderCell::IsOpen() const
{
    return fTriangle->isChecked();
}

void TQuilvarHeaderCell::DrawCellBackground(CGContext* context)
{
    FillRow(context, GetView(), QPalette::AlternateBase);
}

void TQuilvarHeaderCell::DoDisclosureTriangleChanged()
{
    // Qt has already flipped the triangle when toggled arrives, so this is the new state.
    const bool open = IsOpen();
    fTriangle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    fTable->SetCategoryOpen(fCategory, open);
}

TQuilvarTitleCell::~TQuilvarTitleCell() = default;

// Needs the table's back end to be set, as the row is looked up at once. The texts are left to
// DoUpdate, which does nothing until fIsSetUp is set at the end.
void TQuilvarTitleCell::Build(TQuilvarTitlesTable* table, int32_t index)
{
    fTable = table;
    fIndex = index;
    QWidget* const view = GetView();
    view->setObjectName(QStringLiteral("TitleCell"));
    const QuilvarTitleRow row = LookUpTitleRow(*fTable->GetBackEnd(), fIndex);
    // An index that belongs to a header row gives -1, at which DoUpdate returns early.
    fDisc = row.isHeader ? -1 : row.disc;
    fTitle = row.isHeader ? -1 : row.title;

    auto* const layout = new QHBoxLayout(view);
    layout->setContentsMargins(28, 4, 6, 4);
    fCheckbox = new QCheckBox;
    fCheckbox->setObjectName(QStringLiteral("TOnO"));
    fThumbnail = new QLabel;
    fThumbnail->setObjectName(QStringLiteral("TThu"));
    fThumbnail->setFixedSize(kThumbnailWidth, kThumbnailHeight);
    fThumbnail->setFrameShape(QFrame::Box);
    fThumbnail->setAlignment(Qt::AlignCenter);
    auto* const texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto makeText = [texts](const char* name) {
        auto* const label = new TruncatedLabel;
        label->setObjectName(QString::fromLatin1(name));
        texts->addWidget(label);
        return label;
    };
    fHeader = makeText("CTIn");
    QFont bold = fHeader->font();
    bold.setBold(true);
    fHeader->setFont(bold);
    fVideo = makeText("CDn1");
    fAudio = makeText("CDn2");
    fSubtitles = makeText("CDn3");
    fSubtitles->setVisible(!fTable->IsDeviceExport());
    texts->addStretch(1);
    fTracksButton = new QToolButton;
    fTracksButton->setObjectName(QStringLiteral("TPBu"));
    fTracksButton->setText(fTable->IsDeviceExport() ? QStringLiteral("Audio") : QStringLiteral("Tracks"));
    fTracksButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fTracksButton->setPopupMode(QToolButton::InstantPopup);
    fTracksButton->setAccessibleName(QStringLiteral("Choose audio and subtitle tracks"));
    layout->addWidget(fCheckbox, 0, Qt::AlignTop);
    layout->addWidget(fThumbnail, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    layout->addWidget(fTracksButton, 0, Qt::AlignVCenter);
    // Unlike toggled, clicked is not sent by the setChecked in DoUpdate, so filling the cell
    // cannot change the back end.
    QObject::connect(fCheckbox, &QCheckBox::clicked, view, [this] {
        fTable->GetBackEnd()->MenuAction(fDisc, fTitle);
        fTable->PostCommand(kCmdTitleOnOff);
    });
    fIsSetUp = true;
}

// Later calls leave the thumbnail alone; resetting it each time would cover a finished picture
// with black.
void TQuilvarTitleCell::UpdateCell()
{
    // The first filling also puts up the picture shown until the thumbnail is made.
    DoUpdate(!fIsFilled);
    fIsFilled = true;
}

void TQuilvarTitleCell::DoUpdate(bool resetThumbnail)
{
    if (!fIsSetUp || fDisc < 0)
        return;
    CQuilvarOptionsBackEnd& backEnd = *fTable->GetBackEnd();
    QuilvarSettings& settings = backEnd.GetSettings();
    // selected says whether the title is among the custom ones, included whether the copy takes
    // it. The row's look follows included, while the tracks can be changed only with selected in
    // custom mode.
    const bool selected = settings.customTitles.ContainsTitle(fDisc, fTitle) > 0;
    const bool custom = settings.copyMode == QuilvarSettings::kCopyCustom;
    const bool included = settings.IsTitleIncluded(fDisc, fTitle);

    // The last chosen title stays: a copy of nothing is no copy.
    fCheckbox->setChecked(included);
    // Outside custom mode the box is locked. In custom mode a title that is the only one chosen
    // has its box locked, while the boxes of the others stay open for adding more.
    fCheckbox->setEnabled(custom && !(selected && settings.IsSingleCustomTitleSelected(nullptr, nullptr)));

    const QString header = backEnd.GetTitleHeader(fDisc, fTitle, DiscNameForCells(backEnd, fDisc)).Ref();
    SetFullText(fHeader, header);
    fCheckbox->setAccessibleName(header);
    SetFullText(fVideo, TableText(kVideoPrefix) + backEnd.GetTitleVideoInfo(fDisc, fTitle).Ref());
    SetFullText(fAudio, TableText(kAudioPrefix) + backEnd.GetTitleAudioInfo(fDisc, fTitle).Ref());
    SetFullText(fSubtitles, TableText(kSubtitlesPrefix) + backEnd.GetTitleSubtitleInfo(fDisc, fTitle).Ref());
    for (QWidget* part :
         {static_cast<QWidget*>(fHeader), static_cast<QWidget*>(fVideo), static_cast<QWidget*>(fAudio),
          static_cast<QWidget*>(fSubtitles), static_cast<QWidget*>(fThumbnail)})
        part->setEnabled(included);

    if (resetThumbnail)
        SetThumbnailImage(TQuilvarTitlesTable::BlackImage());

    fTracksButton->setEnabled(custom && selected);
    // From here on the code works on GetSelectedTitle, which is asked only for a title among the
    // custom ones.
    if (!selected)
        return;
    // The menu is built on the first update that finds the title chosen. Later updates only renew
    // its check marks, so the button keeps one menu with one connection.
    if (fTracksMenu) {
        fTracksMenu->UpdateCheckMarks(backEnd.GetSelectedTitle(fDisc, fTitle));
        return;
    }
    auto* const menu = new QMenu(fTracksButton);
    menu->setObjectName(QStringLiteral("TracksMenu"));
    // The user ticks several tracks in a row: the menu stays up between them.
    new CTogglingMenu(menu);
    fTracksButton->setMenu(menu);
    fTracksMenu = backEnd.MakeTitleTracksMenu(menu, fDisc, fTitle, kCmdTitleTracks);
    // One connection on the menu serves all the tracks; TrackChosen finds the item of the action
    // through ItemOf.
    QObject::connect(menu, &QMenu::triggered, GetView(), [this](QAction* action) { TrackChosen(action); });
}

void TQuilvarTitleCell::TrackChosen(QAction* action)
{
    if (!fTracksMenu)
        return;
    CQuilvarOptionsBackEnd& backEnd = *fTable->GetBackEnd();
    fTracksMenu->ItemAction(backEnd.GetSelectedTitle(fDisc, fTitle), fTracksMenu->ItemOf(action));
    fTable->PostCommand(kCmdTitleTracks);
}

// Reads the labels as last filled by DoUpdate, including the subtitles line that a device export
// does not show.
QString TQuilvarTitleCell::SummaryText() const
{
    return fHeader->text() + QLatin1Char('\n') + fVideo->text() + QLatin1Char('\n') + fAudio->text() +
           QLatin1Char('\n') + fSubtitles->text();
}

void TQuilvarTitleCell::Draw(const QRegion& region, CGContext* context)
{
    TQuilvarBaseCell::Draw(region, context);
    // Each draw takes a new and higher number until the thumbnail is made, so the cell drawn last
    // holds the highest. An order of -1 marks a cell that is done and takes no more numbers.
    if (fThumbnailOrder != -1)
        fThumbnailOrder = TQuilvarTitlesTable::NextThumbnailRequest();
}

void TQuilvarTitleCell::DrawCellBackground(CGContext* context)
{
    FillRow(context, GetView(), QPalette::Base);
}

// Call it only for a cell that has a request. With an order of 0 no picture is made, yet the cell
// still counts as done afterwards. A source without a picture gives black, and it is not asked
// again, because the order ends at -1 either way.
void TQuilvarTitleCell::CalculateThumbnailNow()
{
    if (fThumbnail && fThumbnailOrder != 0 && fThumbnailOrder != -1) {
        const TCGImage image = fTable->ThumbnailOf(fDisc, fTitle);
        SetThumbnailImage(image ? *image.Get() : TQuilvarTitlesTable::BlackImage());
    }
    fThumbnailOrder = -1;
}

void TQuilvarTitleCell::SetThumbnailImage(const QImage& image)
{
    // Two pixels less each way leave room for the box frame: 96 by 72 becomes 94 by 70.
    fThumbnail->setPixmap(FittedPixmap(image, QSize(kThumbnailWidth - 2, kThumbnailHeight - 2),
                                       GetView()->devicePixelRatioF()));
}

TQuilvarTitlesTable::TQuilvarTitlesTable(QWidget* view, bool dragAndDrop) : TTableView(view, dragAndDrop)
{
    // The rows are chosen by their boxes, not by selection, and none is dragged.
    SetAllowedSelections(kNoSelection);
    // The cells paint their own backgrounds in DrawCellBackground.
    SetUseAlternateBackgroundShading(false);
    SetTypeAheadEnabled(false);
}

TQuilvarTitlesTable::~TQuilvarTitlesTable() = default;

TQuilvarTitlesTable* TQuilvarTitlesTable::Create(QWidget* area)
{
    auto* const table = TScrollingView::CreateScrollingView<TQuilvarTitlesTable>(
        CHIView(area), THIViewID{kSignature, 0}, false);
    table->GetView()->setObjectName(QStringLiteral("PTtT"));
    return table;
}

// Makes all rows anew. The table and its header cells keep the pointer, so the back end must live
// as long as the rows do.
void TQuilvarTitlesTable::SetBackEnd(CQuilvarOptionsBackEnd* backEnd, bool deviceExport)
{
    fBackEnd = backEnd;
    // Set before the rows are made, because TQuilvarTitleCell::Build reads the back end and this
    // flag.
    fDeviceExport = deviceExport;
    // A source that was set earlier is kept. The default one reads fBackEnd when it is called, so
    // it also serves a back end set later.
    if (!fThumbnailSource)
        fThumbnailSource = [this](int32_t disc, int32_t titleNumber) {
            const TFSSpec folder = fBackEnd->GetVideoTSFolder(disc);
            if (folder.GetPOSIXPath().empty())
                return TCGImage();
            return CQuilvarPreview::GetTitleThumbnail(folder, titleNumber);
        };
    // The list holds plain pointers, so it is emptied before the new storage replaces the rows
    // they point to.
    fCells.clear();
    SetTableStorage(new TitlesStorage(this), true);
    // Rows count from 1 and fCells from 0, so row 1 lands in fCells[0]. CellAt and SetCategoryOpen
    // count on that order.
    for (int32_t row = 1; row <= GetNumItems(); ++row)
        if (auto* const cell = dynamic_cast<TQuilvarBaseCell*>(GetCell(row)))
            fCells.push_back(cell);
    Restack();
    shownsignal::NoteWhenPainted(GetView(), "titles-table-shown", [this] {
        // An empty table answers an empty text, so nothing is noted until there are rows to see.
        return fCells.empty() ? QString() : QStringLiteral("%1 rows").arg(fCells.size());
    });
}

CHIView TQuilvarTitlesTable::CreateNewCellForData(STableIndex index)
{
    const QuilvarTitleRow row = LookUpTitleRow(*fBackEnd, index);
    const TRect frame(0, 0, kBuildWidth, 1);
    CHIView view;
    if (row.isHeader) {
        view = CreateTView<TQuilvarHeaderCell>(&frame, nullptr);
        auto* const header = GetTViewFromControl<TQuilvarHeaderCell>(view, true);
        // Header cells number categories one lower than LookUpTitleRow does: category 0 becomes
        // -1, the main titles, and category 1 becomes disc 0.
        header->Build(this, row.category - 1);
        header->Init(fBackEnd, row.category - 1);
    } else {
        view = CreateTView<TQuilvarTitleCell>(&frame, nullptr);
        GetTViewFromControl<TQuilvarTitleCell>(view, true)->Build(this, index);
    }
    // Each row is as tall as its contents ask.
    const float height = float(view.Get()->sizeHint().height());
    // Kept apart from the frame, because Restack gives a hidden row a height of 0 and needs the
    // full one when the row is shown again.
    GetTViewFromControl<TQuilvarBaseCell>(view, true)->SetFullHeight(height);
    view.SetFrame(TRect(0, 0, kBuildWidth, height));
    return view;
}

// Takes the header cell's number, so 1 is added to compare it with the looked-up row. The header
// row has the same category, but the cast to a title cell passes over it; hidden with its titles,
// it could not open them again.
void TQuilvarTitlesTable::SetCategoryOpen(int32_t category, bool open)
{
    if (!fBackEnd)
        return;
    for (int32_t row = 1; row <= static_cast<int32_t>(fCells.size()); ++row)
        if (dynamic_cast<TQuilvarTitleCell*>(fCells[size_t(row - 1)]) &&
            LookUpTitleRow(*fBackEnd, row).category == category + 1)
            fCells[size_t(row - 1)]->GetView()->setVisible(open);
    Restack();
}

// Stacks the rows from the top, with hidden ones taking no room. For heights of 30, 80, 80 and 30
// with both middle rows hidden, the last row starts at 30 instead of 190.
void TQuilvarTitlesTable::Restack()
{
    const float width = Frame().Width();
    float top = 0;
    for (TQuilvarBaseCell* cell : fCells) {
        // isHidden asks about the row itself. isVisible would also be false for every row while
        // the window is not on show, and all heights would come out as 0.
        const float height = cell->GetView()->isHidden() ? 0 : cell->GetFullHeight();
        cell->SetFrame(TRect(0, top, width, height));
        top += height;
    }
    if (!fCells.empty())
        UpdateTableViewFrame();
}

TQuilvarBaseCell* TQuilvarTitlesTable::CellAt(int32_t index) const
{
    if (index < 1 || index > static_cast<int32_t>(fCells.size()))
        return nullptr;
    return fCells[static_cast<size_t>(index - 1)];
}

TCGImage TQuilvarTitlesTable::ThumbnailOf(int32_t disc, int32_t title) const
{
    if (!fThumbnailSource || !fBackEnd)
        return TCGImage();
    // The rows know a title by its index on the disc, whereas the source takes the titleNumber
    // stored for it.
    return fThumbnailSource(disc, fBackEnd->GetSettings().GetDiscTitle(disc, title).titleNumber);
}

void TQuilvarTitlesTable::PostCommand(uint32_t command) const
{
    // Without a sink the command is dropped, though the change to the settings has been made by
    // then.
    if (fCommandSink)
        fCommandSink(command);
}

const QImage& TQuilvarTitlesTable::BlackImage()
{
    static const QImage black = [] {
        // The same 4 to 3 shape as the thumbnail, so FittedPixmap can scale this tiny picture up
        // to fill it.
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }();
    return black;
}

void TQuilvarTitlesTable::ResetThumbnailRequests()
{
    // The counter is shared by all tables, so this restarts the numbering for each of them.
    // Numbers that cells already hold stay as they are.
    sTitleThumbnailRequestCount = 0;
}

int32_t TQuilvarTitlesTable::NextThumbnailRequest()
{
    // Adding before returning makes the first number 1, so a request never equals the 0 that
    // CalculateThumbnailNow passes over.
    return ++sTitleThumbnailRequestCount;
}
