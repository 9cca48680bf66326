#include "dvdcopy/ui/CQuilvarItem.h"

#include "views/hiview/ControlData.h"
#include "views/skins/TCaption.h"

#include "core/Log.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/ui/CVUIControllerQuilvar.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"

#include <QLabel>
#include <QLayout>
#include <QSizePolicy>

namespace {
// The caption's truncation code for a cut in the middle of the text.
constexpr int16_t kTruncateMiddle = 0x4000;
}  // namespace

QWidget* NewSourceNameCaption(QWidget* parent, bool bold)
{
    const CHIView caption = CreateTView<TCaption>(nullptr, nullptr);
    QWidget* const view = caption.Get();
    view->setParent(parent);
    view->setObjectName(QStringLiteral("CRFr"));
    caption.SetData(cd::kTruncation, int16_t(kTruncateMiddle), true);
    if (bold) {
        ControlFontStyleRec style;
        style.flags = ControlFontStyleRec::kFace;
        style.style = 1;
        caption.SetFontStyle(style);
        QFont font = view->font();
        font.setBold(true);
        view->setFont(font);
    }
    // A caption has no size of its own: a line of its text high, as wide as its row allows.
    view->setMinimumSize(1, view->fontMetrics().height() + 2);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view->show();
    return view;
}

QString SourceNameText(const QWidget* caption)
{
    return caption != nullptr ? CHIView(const_cast<QWidget*>(caption)).GetTitle().Ref() : QString();
}

namespace {
constexpr int kIconSize = 48;
}

CQuilvarItem::CQuilvarItem(CVUIControllerQuilvar& controller, bool deviceExport)
    : fController(controller), fCache(deviceExport)
{
}

CQuilvarItem::~CQuilvarItem() = default;

void CQuilvarItem::Init(QWidget* container, const CQuilvarIconAndName& iconAndName)
{
    fName = iconAndName.name;
    fIcon = iconAndName.icon;
    QWidget* panel = fSummary.CreateGUI(container);
    if (container->layout() != nullptr)
        container->layout()->addWidget(panel);
}

int32_t CQuilvarItem::DVDROMContentSectors(const TFSSpec& folder) const
{
    // Counted when the source comes: the sheet warns of a large content before its box is ticked, and
    // the fit it shows counts the content against the target.
    CQuilvarBaseDisc* const disc = fController.GetQuilvarBaseDisc();
    if (disc == nullptr)
        return 0;
    try {
        return disc->CountDVDROMContentSectors(folder);
    } catch (...) {
        // A folder that cannot be gathered is named by the build, which gathers it again.
        LogCaught();
        return 0;
    }
}

bool CQuilvarItem::SetVideoTSSpec(const TFSSpec& folder, bool quiet)
{
    Clear();
    const bool added = fCache.AddSource(folder, quiet, DVDROMContentSectors(folder));
    UpdateDiscsDetails();
    return added;
}

bool CQuilvarItem::AddSource(const TFSSpec& folder, bool quiet)
{
    if (!folder.IsValid())
        return false;
    const bool added = fCache.AddSource(folder, quiet, DVDROMContentSectors(folder));
    UpdateDiscsDetails();
    return added;
}

void CQuilvarItem::RemoveSource(int index)
{
    fCache.RemoveSource(index);
    UpdateDiscsDetails();
}

void CQuilvarItem::Clear()
{
    while (fCache.SourceCount() > 0)
        fCache.RemoveSource(0);
    UpdateDiscsDetails();
}

void CQuilvarItem::UpdateDiscsDetails()
{
    if (CQuilvarBaseDisc* disc = fController.GetQuilvarBaseDisc())
        disc->SetQuilvarDetails(fCache, fCache.GetAnalyzer());
}

CQuilvarBaseDisc* CQuilvarItem::GetQuilvarBaseDisc() const
{
    return fController.GetQuilvarBaseDisc();
}

void CQuilvarItem::SetQuilvarSettings(const QuilvarSettings& settings)
{
    fCache.SetQuilvarSettings(settings);
    UpdateDiscsDetails();
}

bool CQuilvarItem::HasValidSource() const
{
    // A mode may hold several jobs: this one counts only when it has a source of its own.
    return fCache.HaveAnyValidSource() && fController.HasValidSource();
}

bool CQuilvarItem::HasCopyOptions() const
{
    if (!IsOneOfSeveralJobs())
        return fController.HasCopyOptions();
    return HasValidSource() && !fController.QuilvarCompressionDisabled();
}

bool CQuilvarItem::IsOneOfSeveralJobs() const
{
    return fController.GetDiscType() == 31 || fController.GetDiscType() == 33;
}

bool CQuilvarItem::ShouldDisplaySummaryWhenEmpty() const
{
    return fController.ShouldDisplaySummaryWhenEmpty();
}

bool CQuilvarItem::IsCompilationDiscType() const
{
    return fController.GetDiscType() == 32 || fController.GetDiscType() == 34;
}

TCFString CQuilvarItem::GetUpdatedSummary() const
{
    if (!IsOneOfSeveralJobs())
        return fController.GetUpdatedSummary();
    // The summary is the job's own; the const is the caller's view, the text is rebuilt here.
    auto& cache = const_cast<CQuilvarCache&>(fCache);
    cache.UpdateSummary();
    return cache.GetSummary();
}

void CQuilvarItem::UpdateSummary()
{
    fSummary.UpdateSummary();
    const bool valid = HasValidSource();
    if (fName)
        fName->setEnabled(valid);
    if (fIcon)
        fIcon->setEnabled(valid);
}

void CQuilvarItem::SetDisplayName(const TCFString& name)
{
    // What the page shows while nothing is chosen is no name: a file made of the job never takes it.
    const TCFString placeholder(kQuilvarLabelsList, quilvarlabels::kNothingSelected);
    fDisplayName = name == placeholder ? TCFString() : name;
    if (fName) {
        const TCFString shown = fDisplayName.IsEmpty() ? placeholder : fDisplayName;
        CHIView(fName.data()).SetTitle(shown);
        fName->setToolTip(shown.Ref());
    }
}

void CQuilvarItem::SetIconRef(const QIcon& icon)
{
    fIconRef = icon;
    if (fIcon)
        fIcon->setPixmap(icon.pixmap(kIconSize, kIconSize));
}

void CQuilvarItem::SwapIn()
{
    fSummary.SwapIn();
}

void CQuilvarItem::SwapOut(bool destroy)
{
    fSummary.SwapOut(destroy);
    if (destroy) {
        fName = nullptr;
        fIcon = nullptr;
    }
}
