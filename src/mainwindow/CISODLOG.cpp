#include "mainwindow/CISODLOG.h"

#include "builders/CISOBuilder.h"
#include "builders/CISOLayout.h"
#include "builders/ISONames.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CInfoSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

template <class Widget>
Widget* As(const CHIView& view)
{
    return qobject_cast<Widget*>(view.Get());
}

// The disc type popup: two plain types, then one item for each language of disc type 2.
constexpr int kLanguageCount = 8;
constexpr uint8_t kLocalizedDiscType = 2;
const char* const kDiscTypes[] = {"Standard data disc", "Strict interchange disc"};
const char* const kLanguages[kLanguageCount] = {"English", "French", "German",  "Italian",
                                                "Spanish", "Dutch",  "Swedish", "Japanese"};
const char* const kNamings[] = {"ISO 9660 level 1 (8.3 names)", "DOS (8.3 names with DOS characters)",
                                "Long ISO names (up to 31 characters)", "Joliet (long names for Windows)"};

constexpr uint32_t kMoveToStart = platform::FourCharCode("LStr");
constexpr uint32_t kMoveToEnd = platform::FourCharCode("LEnd");
constexpr int kIdleMilliseconds = 500;  // about 30 ticks

// The busy cursor while the builder names or lays out its whole tree.
struct StBusyCursor {
    StBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~StBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    StBusyCursor(const StBusyCursor&) = delete;
    StBusyCursor& operator=(const StBusyCursor&) = delete;
};

// The folder that holds `node`, searched from `dir` down; null when it is not in that tree.
CISODir* ParentOf(CISODir* dir, const CISONode* node)
{
    for (int32_t index = 1; dir != nullptr && index <= dir->GetNumItems(); ++index) {
        if (dir->NodeAt(index) == node)
            return dir;
        if (CISODir* found = ParentOf(dir->GetSubDir(index), node))
            return found;
    }
    return nullptr;
}

QString EntryText(const CISOLayout::tEntry& entry)
{
    return entry.node != nullptr ? entry.node->info.isoName.Ref()
                                 : QStringLiteral("(%1 empty sectors)").arg(entry.paddingSectors);
}

}  // namespace

CISODLOG::CISODLOG(CISOBuilder* builder) : CNibDialogDirector(gApplication), fBuilder(builder) {}

CISODLOG::~CISODLOG()
{
    if (sCurrent == this)
        sCurrent = nullptr;
}

void CISODLOG::IISODLOG()
{
    StBusyCursor busy;
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    window->GetMacWindow()->setMinimumSize(580, 310);

    auto* discType = As<QComboBox>(window->FindHIView(kDiscTypeID, true));
    for (const char* type : kDiscTypes)
        discType->addItem(QString::fromUtf8(type));
    for (const char* language : kLanguages)
        discType->addItem(QStringLiteral("Localized disc: %1").arg(QString::fromUtf8(language)));
    fConnections = std::make_unique<QObject>();
    QObject* context = fConnections.get();
    auto* naming = As<QComboBox>(window->FindHIView(kNamingID, true));
    for (const char* name : kNamings)
        naming->addItem(QString::fromUtf8(name));
    QObject::connect(naming, &QComboBox::activated, context, [this](int) { AdjustSettingsButtons(); });

    auto* tabs = As<QTabWidget>(window->FindHIView(kTabsID, true));
    tabs->setCurrentIndex(kContentsTab);
    QObject::connect(tabs, &QTabWidget::currentChanged, context,
                     [this](int tab) { TabChanged(static_cast<short>(tab)); });
    auto* layout = As<QListWidget>(window->FindHIView(kLayoutID, true));
    QObject::connect(layout, &QListWidget::itemSelectionChanged, context, [this] { AdjustButtons(); });

    auto* idle = new QTimer(window->GetMacWindow());
    QObject::connect(idle, &QTimer::timeout, context, [this] { CheckISOBuilderChange(); });
    idle->start(kIdleMilliseconds);
    window->FindHIView(kOKID, true);
}

bool CISODLOG::DoISODLOG(CWindow* mainWindow)
{
    fMainWindow = mainWindow;
    CNibDialog* window = GetNibDialog();
    if (mainWindow != nullptr)
        window->SetSheetWindowParent(mainWindow);
    fHaveWriteCount = false;
    CheckISOBuilderChange();
    AdjustButtons();
    sCurrent = this;
    const bool ok = DoModalDialog(cmdOK) == cmdOK;
    // On OK the current tab hands over what it shows, as it does when it is left; Cancel keeps what
    // the tabs left before.
    if (ok)
        TabChanged(kContentsTab);
    sCurrent = nullptr;
    return ok;
}

int32_t CISODLOG::ProcessHICommand(uint32_t command)
{
    if (command == kMoveToStart || command == kMoveToEnd) {
        MoveSelectedLayoutEntries(command == kMoveToEnd);
        return 0;
    }
    return CNibDialogDirector::ProcessHICommand(command);
}

void CISODLOG::CheckISOBuilderChange()
{
    const uint32_t count = fBuilder->GetWriteCount();
    if (fHaveWriteCount && count == fLastWriteCount)
        return;
    tISOTreeInfo summary;
    fBuilder->GetApproximateNumSectors(&summary);
    summary.sectors = fBuilder->GetNumSectors();
    CNibDialog* window = GetNibDialog();
    As<QLabel>(window->FindHIView(kFileCountID, true))
        ->setText(CInfoSheet::FormatFileCount(summary, false).Ref());
    As<QLabel>(window->FindHIView(kSizeID, true))->setText(CInfoSheet::FormatDirectorySize(summary).Ref());
    fLastWriteCount = count;
    fHaveWriteCount = true;
}

void CISODLOG::AdjustButtons()
{
    CNibDialog* window = GetNibDialog();
    const bool selected = !As<QListWidget>(window->FindHIView(kLayoutID, true))->selectedItems().isEmpty();
    window->FindHIView(kToStartID, true).SetEnabled(selected);
    window->FindHIView(kToEndID, true).SetEnabled(selected);
}

void CISODLOG::TabChanged(short tab)
{
    if (tab == fCurrentTab)
        return;
    if (fCurrentTab == kLayoutTab)
        HideLayout();
    else if (fCurrentTab == kSettingsTab)
        HideSettings();
    fCurrentTab = tab;
    if (tab == kLayoutTab)
        ShowLayout();
    else if (tab == kSettingsTab)
        ShowSettings();
}

void CISODLOG::ShowSettings()
{
    CNibDialog* window = GetNibDialog();
    fShownNaming = fBuilder->GetNaming();
    As<QCheckBox>(window->FindHIView(kAppleID, true))->setChecked(fBuilder->GetUseAppleExtensions());
    As<QCheckBox>(window->FindHIView(kPosixID, true))->setChecked(fBuilder->GetUsePosixExtensions());
    As<QCheckBox>(window->FindHIView(kVersionsID, true))->setChecked(fBuilder->GetAppendVersionNumbers());
    const uint8_t type = fBuilder->GetDiscType();
    const int typeItem =
        type < kLocalizedDiscType
            ? type
            : kLocalizedDiscType + std::min<int>(fBuilder->GetLanguage(), kLanguageCount - 1);
    As<QComboBox>(window->FindHIView(kDiscTypeID, true))->setCurrentIndex(typeItem);
    As<QComboBox>(window->FindHIView(kNamingID, true))->setCurrentIndex(fShownNaming);
    AdjustSettingsButtons();
}

void CISODLOG::AdjustSettingsButtons()
{
    CNibDialog* window = GetNibDialog();
    auto* versions = As<QCheckBox>(window->FindHIView(kVersionsID, true));
    if (As<QComboBox>(window->FindHIView(kNamingID, true))->currentIndex() == kISONamingLong) {
        versions->setChecked(false);
        versions->setEnabled(false);
    } else {
        versions->setEnabled(true);
    }
}

void CISODLOG::HideSettings()
{
    CNibDialog* window = GetNibDialog();
    fBuilder->SetUseAppleExtensions(As<QCheckBox>(window->FindHIView(kAppleID, true))->isChecked());
    fBuilder->SetAppendVersionNumbers(As<QCheckBox>(window->FindHIView(kVersionsID, true))->isChecked());
    fBuilder->SetUsePosixExtensions(As<QCheckBox>(window->FindHIView(kPosixID, true))->isChecked());
    const int typeItem = As<QComboBox>(window->FindHIView(kDiscTypeID, true))->currentIndex();
    if (typeItem < kLocalizedDiscType) {
        fBuilder->SetDiscType(static_cast<uint8_t>(typeItem));
    } else {
        fBuilder->SetLanguage(static_cast<uint8_t>(typeItem - kLocalizedDiscType));
        fBuilder->SetDiscType(kLocalizedDiscType);
    }
    const auto naming =
        static_cast<uint8_t>(As<QComboBox>(window->FindHIView(kNamingID, true))->currentIndex());
    if (naming != fShownNaming) {
        fShownNaming = naming;
        StBusyCursor busy;
        fBuilder->SetNaming(naming);
        fBuilder->UpdateNames(nullptr, true);
    }
}

void CISODLOG::ShowLayout()
{
    if (fLayout && fLayoutWriteCount == fBuilder->GetWriteCount())
        return;
    StBusyCursor busy;
    fBuilder->CreateISONames(nullptr, true);
    fLayout = fBuilder->CreateLayout();
    fLayoutWriteCount = fBuilder->GetWriteCount();
    auto* list = As<QListWidget>(GetNibDialog()->FindHIView(kLayoutID, true));
    const QSignalBlocker quiet(list);
    list->clear();
    for (int32_t position = 1; position <= fLayout->GetNumEntries(); ++position) {
        const CISOLayout::tEntry& entry = fLayout->GetEntry(position);
        list->addItem(EntryText(entry));
    }
    AdjustButtons();
}

void CISODLOG::HideLayout()
{
    if (!fLayout)
        return;
    StBusyCursor busy;
    fLayout->StoreLayout();
}

void CISODLOG::MoveSelectedLayoutEntries(bool toEnd)
{
    if (!fLayout)
        return;
    auto* list = As<QListWidget>(GetNibDialog()->FindHIView(kLayoutID, true));
    std::vector<int> rows;
    for (const QListWidgetItem* item : list->selectedItems())
        rows.push_back(list->row(item));
    std::sort(rows.begin(), rows.end());
    // Files keep their order among themselves: moved to the start from the last one back, to the end
    // from the first one on. Padding runs stay where they are.
    std::vector<CISOLayout::tEntry> moved;
    for (int row : rows)
        moved.push_back(fLayout->GetEntry(row + 1));
    if (!toEnd)
        std::reverse(moved.begin(), moved.end());
    for (const CISOLayout::tEntry& entry : moved) {
        if (entry.node == nullptr)
            continue;
        fLayout->SetFilePosition(ParentOf(fBuilder->GetRoot(), entry.node), entry.node->info.name,
                                 toEnd ? fLayout->GetNumEntries() : 1);
    }
    const QSignalBlocker quiet(list);
    list->clear();
    for (int32_t position = 1; position <= fLayout->GetNumEntries(); ++position) {
        const CISOLayout::tEntry& entry = fLayout->GetEntry(position);
        auto* item = new QListWidgetItem(EntryText(entry), list);
        item->setSelected(std::any_of(moved.begin(), moved.end(),
                                      [&](const CISOLayout::tEntry& m) { return m.node == entry.node; }));
    }
    if (!moved.empty())
        list->scrollToItem(list->item(toEnd ? list->count() - 1 : 0));
    AdjustButtons();
}
