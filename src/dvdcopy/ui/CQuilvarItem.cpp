#include "dvdcopy/ui/CQuilvarItem.h"

#include "dvdcopy/CQuilvarDisc.h"
#include "dvdcopy/ui/CVUIControllerQuilvar.h"

#include <QLabel>
#include <QLayout>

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

bool CQuilvarItem::SetVideoTSSpec(const TFSSpec& folder, bool quiet)
{
    Clear();
    const bool added = fCache.AddSource(folder, quiet, 0);
    UpdateDiscsDetails();
    return added;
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

void CQuilvarItem::SetQuilvarSettings(const QuilvarSettings& settings)
{
    fCache.SetQuilvarSettings(settings);
    UpdateDiscsDetails();
}

bool CQuilvarItem::HasValidSource() const
{
    return fController.HasValidSource();
}

bool CQuilvarItem::HasCopyOptions() const
{
    return fController.HasCopyOptions();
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
    return fController.GetUpdatedSummary();
}

void CQuilvarItem::UpdateSummary()
{
    fSummary.UpdateSummary();
}

void CQuilvarItem::SetDisplayName(const TCFString& name)
{
    fDisplayName = name;
    if (fName) {
        fName->setText(name.Ref());
        fName->setToolTip(name.Ref());
    }
}

void CQuilvarItem::SetIconRef(const QIcon& icon)
{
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
