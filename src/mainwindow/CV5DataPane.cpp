/*
 * Shows a data disc as a title, a summary and a contents list that edits the disc's builder.
 * IV5DataPane stores the disc and then makes the widget, during which MakeWidget creates the
 * contents pane from the builder. After that the caller pushes changes in through UpdateTitleBar,
 * and Show catches up with a naming change made while the pane was not in view. Without a builder
 * there is no contents pane, and the methods that use it skip that part.
 */
#include "mainwindow/CV5DataPane.h"

#include "core/types/Formatting.h"
#include "mainwindow/CISOBuilderPane.h"
#include "mainwindow/IDataDiscDocument.h"

#include <QBoxLayout>
#include <QLabel>
#include <QWidget>

namespace {

constexpr int kMargin = 8;
constexpr int kFallbackItem = 1;
constexpr double kTitleScale = 1.2;

struct SubtypeTitle {
    int32_t subtype;
    int16_t item;
};
// Pairs of disc subtype and title item in kTitleStrings. Subtype 7 gives item 9, for example,
// while 3 is not listed and gets the fallback string.
constexpr SubtypeTitle kSubtypeTitles[] = {{0, 7}, {1, 8}, {2, 10}, {7, 9}, {23, 12}, {34, 16}};

}  // namespace

CV5DataPane::CV5DataPane() = default;

CV5DataPane::~CV5DataPane() = default;

void CV5DataPane::IV5DataPane(CV5Document* document, IDataDiscDocument* disc, CView* enclosure,
                              CBureaucrat* supervisor, int16_t width, int16_t height, int16_t left,
                              int16_t top, SizingOption hSizing, SizingOption vSizing)
{
    // Has to be set before GetWidget, since MakeWidget reaches the builder through it; otherwise
    // the contents list would not be made.
    fDisc = disc;
    IV5ContentPane(document, enclosure, supervisor, width, height, left, top, hSizing, vSizing);
    GetWidget();
    // Remembers the naming the contents were made with, for Show to compare against.
    if (CISOBuilder* builder = GetBuilder())
        fNaming = builder->GetNaming();
}

CISOBuilder* CV5DataPane::GetBuilder() const
{
    return fDisc != nullptr ? fDisc->GetDataBuilder() : nullptr;
}

QWidget* CV5DataPane::MakeWidget(QWidget* parent)
{
    QWidget* widget = CV5ContentPane::MakeWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, kMargin / 2, 0, 0);
    column->setSpacing(kMargin / 2);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(kMargin, 0, kMargin, 0);
    fTitle = new QLabel(widget);
    fTitle->setObjectName(QStringLiteral("dataPaneTitle"));
    QFont font = fTitle->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * kTitleScale);
    fTitle->setFont(font);
    fSummary = new QLabel(widget);
    fSummary->setObjectName(QStringLiteral("dataPaneSummary"));
    fSummary->setAlignment(Qt::AlignCenter);
    bar->addWidget(fTitle);
    bar->addWidget(fSummary, 1);
    column->addLayout(bar);
    auto* host = new QWidget(widget);
    host->setObjectName(QStringLiteral("dataPaneContents"));
    // Gives the host a usable size before the layout has run, at least 100 by 60, because the
    // contents pane is created inside it right away.
    host->resize(std::max<int>(fWidth, 100), std::max<int>(fHeight - 40, 60));
    column->addWidget(host, 1);
    if (CISOBuilder* builder = GetBuilder())
        fContents = CISOBuilderPane::Create(host, builder, fDisc);
    return widget;
}

TCFString CV5DataPane::GetDiscSubtypeOptionName(int32_t subtype)
{
    for (const SubtypeTitle& title : kSubtypeTitles)
        if (title.subtype == subtype)
            return TCFString::Res(kTitleStrings, title.item);
    return TCFString::Res(kFallbackStrings, kFallbackItem);
}

TCFString CV5DataPane::SummaryText(const tISOTreeInfo& info)
{
    // Files and folders count alike: 3 files and 2 folders give 5 and the plural text. An empty
    // disc also takes the plural, as only a count of 1 uses the other.
    const int32_t items = info.numFiles + info.numFolders;
    TCFString text = TCFString::Res(kSummaryStrings, items == 1 ? kOneItemSummary : kItemsSummary);
    return text.PlugParams(
        TCFString(std::to_string(items)),
        BytesToSmartMBString((info.sectors + info.otherSectors) * CBuilder::kSectorSize, true));
}

void CV5DataPane::UpdateTitleBar(const tISOTreeInfo* info, int32_t subtype)
{
    // A negative subtype leaves the title and the hybrid controls as they are, so a caller can
    // refresh the summary alone.
    if (fTitle && subtype >= 0) {
        const TCFString title = GetDiscSubtypeOptionName(subtype);
        if (!title.IsEmpty())
            fTitle->setText(title.Ref());
    }
    if (fContents != nullptr && subtype >= 0)
        fContents->SetShowHybridFileSystemControls(subtype == kHybridSubtype);
    // Null info keeps the old summary, while info that is not valid clears it.
    if (fSummary && info != nullptr)
        fSummary->setText(info->valid ? SummaryText(*info).Ref() : QString());
}

void CV5DataPane::Show()
{
    if (CISOBuilder* builder = GetBuilder(); builder != nullptr && fContents != nullptr) {
        // The contents are adjusted before the pane shows, and only if the naming differs from the
        // remembered one.
        if (builder->GetNaming() != fNaming) {
            fNaming = builder->GetNaming();
            fContents->AdjustNaming();
        }
    }
    CV5ContentPane::Show();
    if (fContents != nullptr)
        fContents->GetView()->setFocus();
}

void CV5DataPane::SortByColumn(uint32_t column, bool ascending)
{
    if (fContents == nullptr)
        return;
    // Column and direction are both set before the rebuild, so the table is rebuilt once with the
    // new order.
    fContents->SetSortColumnID(column);
    fContents->SetSortDirectionAscending(ascending);
    fContents->RebuildTable(false);
}
