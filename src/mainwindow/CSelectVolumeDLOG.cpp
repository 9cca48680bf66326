#include "mainwindow/CSelectVolumeDLOG.h"

#include "core/types/Formatting.h"
#include "core/types/UHFS.h"
#include "core/ui/UMessenger.h"
#include "disc/CDataHFSVolume.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "platform/Files.h"
#include "platform/windowing/Choosers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <memory>

namespace {

constexpr uint16_t kSignatureMFS = 0xD2D7;
constexpr uint16_t kFSID55DF = 0x55DF;
constexpr uint16_t kFSID6375 = 0x6375;
constexpr int64_t kHFSMaxUsedBytes = 0x7FFFFFFF;
constexpr uint32_t kHFSMaxFiles = 65520;
constexpr int kAutoStartMaxName = 11;
enum : int16_t { kNameTooLong = 2, kNotAtRoot = 3, kIsFolder = 4 };

template <class Widget>
Widget* As(const CHIView& view)
{
    return qobject_cast<Widget*>(view.Get());
}

// The refusal of each reason, in the order in which they are reported.
struct Refusal {
    uint32_t flag;
    int16_t index;
};
constexpr std::array<Refusal, 12> kRefusals{{{kVolStartup, 4},
                                             {kVolApplication, 5},
                                             {kVolRemote, 6},
                                             {kVolShared, 8},
                                             {kVolISO, 11},
                                             {kVolHighSierra, 12},
                                             {kVolAudioCD, 13},
                                             {kVolMFS, 14},
                                             {kVolForeign, 7},
                                             {kVolFS55DF, 7},
                                             {kVolFS6375, 7},
                                             {kVolTooLargeForHFS, 18}}};

// The mount point of the volume that holds `path`: the longest mount point that is a prefix of it.
std::string MountPointOf(const std::string& path, const std::vector<platform::VolumeInfo>& volumes)
{
    std::string best;
    for (const platform::VolumeInfo& volume : volumes) {
        const std::string& mount = volume.mountPoint;
        const bool inside =
            path == mount || mount == "/" ||
            (path.rfind(mount, 0) == 0 && path.size() > mount.size() && path[mount.size()] == '/');
        if (inside && mount.size() > best.size())
            best = mount;
    }
    return best;
}

std::vector<platform::VolumeInfo> MountedVolumes(const std::vector<tVolume>& volumes)
{
    std::vector<platform::VolumeInfo> infos;
    for (const tVolume& volume : volumes) {
        platform::VolumeInfo info;
        if (platform::GetVolume(volume.vRefNum, info) == 0)
            infos.push_back(info);
    }
    return infos;
}

tVolumeFacts FactsOf(const tVolume& volume, const std::vector<platform::VolumeInfo>& all, bool hfsCheck)
{
    tVolumeFacts facts;
    platform::VolumeInfo info;
    if (platform::GetVolume(volume.vRefNum, info) == 0) {
        facts.startup = info.mountPoint == MountPointOf("/", all);
        std::error_code failure;
        const std::string program =
            std::filesystem::canonical(QCoreApplication::applicationFilePath().toStdString(), failure)
                .string();
        facts.application = !failure && info.mountPoint == MountPointOf(program, all);
    }
    facts.remote = UHFS::IsRemote(volume.vRefNum);
    facts.shared = IsShared(volume.vRefNum);
    facts.fsID = UHFS::GetFSID(volume.vRefNum);
    facts.tooLargeForHFS = hfsCheck && CSelectVolumeDLOG::TooLargeForHFS(volume.vRefNum);
    return facts;
}

}  // namespace

// ---- the states of volumes

uint32_t CSelectVolumeDLOG::StateFlags(const tVolumeFacts& facts, bool hfsCheck)
{
    uint32_t flags = 0;
    if (!hfsCheck) {
        flags |= facts.startup ? kVolStartup : 0;
        flags |= facts.application ? kVolApplication : 0;
    }
    flags |= facts.remote ? kVolRemote : 0;
    flags |= facts.shared ? kVolShared : 0;
    uint16_t id = facts.fsID;
    if (facts.signature == kFSIDHighSierra || facts.signature == kFSIDAudioCD)
        id = facts.signature;
    switch (id) {
    case 0: break;
    case kFSIDHighSierra: flags |= kVolHighSierra; break;
    case kFSIDISO9660: flags |= kVolISO; break;
    case kFSIDAudioCD: flags |= kVolAudioCD; break;
    case kFSID55DF: flags |= kVolFS55DF; break;
    case kFSID6375: flags |= kVolFS6375; break;
    default: flags |= kVolForeign; break;
    }
    if (facts.signature == kSignatureMFS)
        flags |= kVolMFS;
    if (hfsCheck && facts.tooLargeForHFS)
        flags |= kVolTooLargeForHFS;
    return flags;
}

int16_t CSelectVolumeDLOG::RefusalIndex(uint32_t flags)
{
    // A network volume that is shared too is refused as a network volume; an MFS volume as MFS whatever
    // else its file system says.
    if ((flags & kVolShared) != 0 && (flags & kVolRemote) != 0 &&
        (flags & (kVolStartup | kVolApplication)) == 0)
        return 6;
    if ((flags & kVolMFS) != 0 && (flags & (kVolStartup | kVolApplication | kVolRemote | kVolShared |
                                            kVolISO | kVolHighSierra | kVolAudioCD)) == 0)
        return 14;
    for (const Refusal& refusal : kRefusals)
        if ((flags & refusal.flag) != 0)
            return refusal.flag == kVolHighSierra && (flags & kVolISO) != 0 ? 11 : refusal.index;
    return 0;
}

int16_t CSelectVolumeDLOG::StatusIndex(uint32_t flags)
{
    for (int16_t bit = 0; bit < 12; ++bit)
        if ((flags & (1u << bit)) != 0)
            return int16_t(bit + 1);
    return kUsableStatus;
}

bool CSelectVolumeDLOG::TooLargeForHFS(int16_t vRefNum)
{
    platform::VolumeInfo info;
    if (!UHFS::SystemSupportsHFSPlusAPI() || platform::GetVolume(vRefNum, info) != 0 ||
        info.fileSystem != "hfsplus")
        return false;
    tVolumeInfo counts;
    UHFS::GetVolumeInfo(vRefNum, counts);
    return int64_t(info.totalBytes - info.freeBytes) > kHFSMaxUsedBytes || counts.fileCount > kHFSMaxFiles;
}

std::vector<tVolumeEntry> CSelectVolumeDLOG::ListVolumes(bool hfsCheck)
{
    std::vector<tVolume> volumes;
    UHFSExtras::GetVolumes(volumes, false);
    const std::vector<platform::VolumeInfo> all = MountedVolumes(volumes);
    std::vector<tVolumeEntry> entries;
    for (const tVolume& volume : volumes) {
        const int64_t size = UHFS::GetVolumeSize(volume.vRefNum);
        if (size > 0)
            entries.push_back({volume.vRefNum, size, StateFlags(FactsOf(volume, all, hfsCheck), hfsCheck)});
    }
    return entries;
}

int16_t CSelectVolumeDLOG::AutoStartRefusal(const TFSSpec& file)
{
    namespace fs = std::filesystem;
    const fs::path path(file.GetPOSIXPath());
    std::error_code failure;
    if (fs::is_directory(path, failure))
        return kIsFolder;
    // The folder is the root of its volume when it is a mount point: its parent lies on another device.
    const fs::path folder = path.parent_path();
    struct stat inner {};
    struct stat outer {};
    const bool atRoot = folder == folder.root_path() ||
                        (stat(folder.c_str(), &inner) == 0 &&
                         stat(folder.parent_path().c_str(), &outer) == 0 && inner.st_dev != outer.st_dev);
    if (!atRoot)
        return kNotAtRoot;
    if (int(file.GetName().Length()) > kAutoStartMaxName)
        return kNameTooLong;
    return 0;
}

// ---- the dialog

CSelectVolumeDLOG::CSelectVolumeDLOG() : CNibDialogDirector(gApplication) {}

CSelectVolumeDLOG::~CSelectVolumeDLOG()
{
    if (sCurrent == this)
        sCurrent = nullptr;
}

void CSelectVolumeDLOG::ISelectVolumeDLOG()
{
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), gApplication);
    auto* list = As<QTreeWidget>(window->FindHIView(kListID, true));
    list->setColumnCount(3);
    list->setHeaderLabels({QStringLiteral("Volume"), QStringLiteral("Size"), QStringLiteral("State")});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, list, [this] { AdjustButtons(); });
    QObject::connect(list, &QTreeWidget::itemActivated, list, [this] {
        if (GetSelectedVolume(true) != 0)
            EndDialog(cmdOK, false);
    });
    auto* optimize = As<QCheckBox>(window->FindHIView(kOptimizeID, true));
    QObject::connect(optimize, &QCheckBox::toggled, optimize, [this](bool on) {
        fHFSCheck = on;
        UpdateList();
        AdjustButtons();
    });
    auto* autoStart = As<QCheckBox>(window->FindHIView(kAutoStartID, true));
    QObject::connect(autoStart, &QCheckBox::clicked, autoStart, [this](bool on) {
        if (!on)
            As<QLabel>(GetNibDialog()->FindHIView(kAutoStartNameID, true))->clear();
        else
            SelectAutoStartFile();
    });
    auto* choose = As<QPushButton>(window->FindHIView(kChooseID, true));
    QObject::connect(choose, &QPushButton::clicked, choose, [this] { SelectAutoStartFile(); });
    window->FindHIView(kBootableID, true);
    window->FindHIView(kOKID, true);
}

int32_t CSelectVolumeDLOG::ProcessHICommand(uint32_t command)
{
    // The confirming button is refused while the selection cannot be used.
    if (command == kHICommandOK && GetSelectedVolume(true) == 0)
        return 0;
    return CNibDialogDirector::ProcessHICommand(command);
}

void CSelectVolumeDLOG::UpdateList()
{
    auto* list = As<QTreeWidget>(GetNibDialog()->FindHIView(kListID, true));
    const int16_t selected =
        list->currentItem() != nullptr ? int16_t(list->currentItem()->data(0, Qt::UserRole).toInt()) : 0;
    fEntries = ListVolumes(fHFSCheck);
    const QSignalBlocker quiet(list);
    list->clear();
    for (const tVolumeEntry& entry : fEntries) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, UHFS::GetVolName(entry.vRefNum).Ref());
        item->setText(1, BytesToSmartMBString(entry.size, true).Ref());
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, TCFString::Res(kStatusStrings, StatusIndex(entry.flags)).Ref());
        item->setData(0, Qt::UserRole, int(entry.vRefNum));
        if (entry.vRefNum == selected)
            list->setCurrentItem(item);
    }
    for (int column = 1; column < 3; ++column)
        list->resizeColumnToContents(column);
}

void CSelectVolumeDLOG::SetInitialSelection(int16_t vRefNum)
{
    auto* list = As<QTreeWidget>(GetNibDialog()->FindHIView(kListID, true));
    for (size_t row = 0; row < fEntries.size(); ++row) {
        if (fEntries[row].flags != 0 || (vRefNum != 0 && fEntries[row].vRefNum != vRefNum))
            continue;
        list->setCurrentItem(list->topLevelItem(int(row)));
        list->scrollToItem(list->currentItem());
        return;
    }
    list->setCurrentItem(nullptr);
}

int16_t CSelectVolumeDLOG::GetSelectedVolume(bool alert)
{
    auto* list = As<QTreeWidget>(GetNibDialog()->FindHIView(kListID, true));
    const int row = list->currentItem() != nullptr && list->currentItem()->isSelected()
                        ? list->indexOfTopLevelItem(list->currentItem())
                        : -1;
    if (row < 0 || size_t(row) >= fEntries.size())
        return 0;
    const tVolumeEntry& entry = fEntries[size_t(row)];
    if (entry.flags == 0)
        return entry.vRefNum;
    if (alert) {
        UMessenger::ParamText(TCFString(), UHFS::GetVolName(entry.vRefNum), TCFString(), TCFString());
        UMessenger::PostMessage(kRefusalStrings, RefusalIndex(entry.flags));
    }
    return 0;
}

void CSelectVolumeDLOG::AdjustButtons()
{
    CNibDialog* window = GetNibDialog();
    const bool usable = GetSelectedVolume(false) != 0;
    window->FindHIView(kOKID, true).SetEnabled(usable);
    if (usable)
        window->SetDefaultHIButton(kOKID);
}

void CSelectVolumeDLOG::SetAutoStartSpec(const TFSSpec& file)
{
    auto* name = As<QLabel>(GetNibDialog()->FindHIView(kAutoStartNameID, true));
    auto* box = As<QCheckBox>(GetNibDialog()->FindHIView(kAutoStartID, true));
    if (const int16_t refusal = AutoStartRefusal(file); refusal != 0) {
        name->clear();
        box->setChecked(false);
        UMessenger::PostMessage(kAutoStartStrings, refusal);
        return;
    }
    name->setText(file.GetName().Ref());
    box->setChecked(true);
}

void CSelectVolumeDLOG::SelectAutoStartFile()
{
    auto* name = As<QLabel>(GetNibDialog()->FindHIView(kAutoStartNameID, true));
    TFSSpec start;
    platform::VolumeInfo info;
    if (const int16_t volume = GetSelectedVolume(false);
        volume != 0 && platform::GetVolume(volume, info) == 0)
        start = TFSSpec::FromPOSIXPath(info.mountPoint);
    const TCFString title(QStringLiteral("Choose the file that starts when the disc is inserted"));
    TFSSpec chosen;
    if (UNavigation::AskChooseAnyFile(chosen, nullptr, 0, &title, nullptr,
                                      start.GetPOSIXPath().empty() ? nullptr : &start, false)) {
        SetAutoStartSpec(chosen);
        return;
    }
    if (name->text().isEmpty())
        As<QCheckBox>(GetNibDialog()->FindHIView(kAutoStartID, true))->setChecked(false);
}

bool CSelectVolumeDLOG::RunSelectVolumeDialog(CDataHFSVolume& track, int16_t& vRefNum, CWindow* parent)
{
    auto dialog = std::make_unique<CSelectVolumeDLOG>();
    dialog->ISelectVolumeDLOG();
    CNibDialog* window = dialog->GetNibDialog();
    if (parent != nullptr)
        window->SetSheetWindowParent(parent);
    auto* optimize = As<QCheckBox>(window->FindHIView(kOptimizeID, true));
    auto* bootable = As<QCheckBox>(window->FindHIView(kBootableID, true));
    auto* autoStart = As<QCheckBox>(window->FindHIView(kAutoStartID, true));
    auto* name = As<QLabel>(window->FindHIView(kAutoStartNameID, true));
    {
        const QSignalBlocker quiet(optimize);
        const bool forced = track.GetOptimizeOption() == kForcedOptimize;
        optimize->setChecked(forced || track.GetOptimizeOption() != 0);
        optimize->setEnabled(!forced);
        dialog->fHFSCheck = optimize->isChecked();
    }
    if (track.GetCanBeBootable() != 0) {
        bootable->setChecked(track.GetBootable() != 0);
    } else {
        bootable->setChecked(false);
        bootable->setEnabled(false);
    }
    autoStart->setChecked(!track.GetAutoStartFile().IsEmpty());
    name->setText(track.GetAutoStartFile().Ref());
    dialog->UpdateList();
    dialog->SetInitialSelection(vRefNum);
    dialog->AdjustButtons();
    sCurrent = dialog.get();
    if (dialog->DoModalDialog(cmdOK) != cmdOK)
        return false;
    vRefNum = dialog->GetSelectedVolume(false);
    if (track.GetCanBeBootable() != 0)
        track.SetBootable(bootable->isChecked() ? 1 : 0);
    track.SetDontCopyFreeSpace(0);
    if (track.GetOptimizeOption() != kForcedOptimize)
        track.SetOptimizeOption(optimize->isChecked() ? 1 : 0);
    track.SetAutoStartFile(autoStart->isChecked() ? TCFString(name->text()) : TCFString());
    return true;
}
