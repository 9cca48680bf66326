/*
 * Shows the older settings record in a modal dialog and writes it back on OK. Run builds the
 * dialog from the record, waits for it to end, collects the controls into a changed copy and saves
 * that after the dialog is gone. The volumes and drives listed while building are kept in the
 * director, because pop-up item numbers are turned back into entries by their position in those
 * lists. Services supplies volumes, drives and the extraction test, and can be replaced from
 * outside.
 */
#include "core/prefs/ui/CVeskoPrefsDLOG.h"

#include "core/prefs/ui/ServiceSlot.h"

#include "core/Failure.h"
#include "core/types/Formatting.h"
#include "core/ui/UVeskoGUI.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/controls/CButton.h"
#include "framework/controls/CCheckBox.h"
#include "framework/controls/CStdPopupControl.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFont>
#include <QWidget>

#include <filesystem>

namespace {

constexpr int16_t kStartupItem = 1;
constexpr int16_t kApplicationItem = 2;
// Item 3 is the separator, so the volume at index 0 is item 4 and the one at index 2 is item 6.
constexpr int16_t kFirstVolumeItem = 4;
constexpr int16_t kLocationStartup = 0;
constexpr int16_t kLocationApplication = 1;
constexpr int16_t kLocationVolume = 3;
constexpr int16_t kTestFontSize = 10;

ServiceSlot<CVeskoPrefsDLOG::Services> sServices;

// Answers 0 when the volume cannot be found, so a caller cannot tell the reason for a failure.
int16_t VolumeOfPath(const std::string& path)
{
    platform::VolumeInfo volume;
    return platform::GetVolumeOf(path, volume) == kNoErr ? volume.refNum : int16_t(0);
}

template <class Pane>
Pane* Item(CDLOGDialog* dialog, int16_t item)
{
    // A missing dialog, a missing item and an item of another class end alike in the exception
    // below, which is why callers use the result without a test.
    auto* pane = dialog != nullptr ? dynamic_cast<Pane*>(dialog->FindViewByID(item)) : nullptr;
    if (pane == nullptr)
        LException::Throw(kErrResourceNotFound);
    return pane;
}

// The Preferences item stays off while the dialog runs, whatever ends it.
struct StPreferencesItemOff {
    StPreferencesItemOff()
    {
        if (gBartender != nullptr)
            gBartender->DisablePreferencesItem();
    }
    ~StPreferencesItemOff()
    {
        if (gBartender != nullptr)
            gBartender->EnablePreferencesItem();
    }
    // A copy would turn the menu item on again when it went, while the dialog could still be
    // running.
    StPreferencesItemOff(const StPreferencesItemOff&) = delete;
    StPreferencesItemOff& operator=(const StPreferencesItemOff&) = delete;
};

}  // namespace

std::vector<CVeskoPrefsDLOG::Volume> CVeskoPrefsDLOG::Services::MountedVolumes()
{
    std::vector<platform::VolumeInfo> mounted;
    std::vector<Volume> volumes;
    // A failed listing looks like a machine without writable volumes: the pop-up then offers only
    // the startup and application entries.
    if (platform::ListVolumes(mounted) != kNoErr)
        return volumes;
    for (const platform::VolumeInfo& each : mounted)
        if (!each.readOnly)
            volumes.push_back(
                Volume{each.refNum, TCFString(QString::fromStdString(each.name)), int64_t(each.freeBytes)});
    return volumes;
}

int16_t CVeskoPrefsDLOG::Services::StartupVolume()
{
    return VolumeOfPath("/");
}

int16_t CVeskoPrefsDLOG::Services::ApplicationVolume()
{
    std::error_code error;
    // On Linux this link names the running program. If it cannot be read, the startup volume
    // stands in.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? StartupVolume() : VolumeOfPath(program.string());
}

std::vector<tCDDriverIdentification> CVeskoPrefsDLOG::Services::Drives()
{
    return {};
}

std::vector<TCFString> CVeskoPrefsDLOG::Services::DriveNames()
{
    // Names go with Drives by index. The dialog shows a blank item for a drive that has no name
    // here.
    return {};
}

int32_t CVeskoPrefsDLOG::Services::TestAudioExtraction(const tCDDriverIdentification&)
{
    // The test belongs to the audio layer, which installs its own.
    return kErrUnimplemented;
}

CVeskoPrefsDLOG::Services* CVeskoPrefsDLOG::SetServices(Services* services)
{
    return sServices.Set(services);
}

CVeskoPrefsDLOG::Services& CVeskoPrefsDLOG::GetServices()
{
    return sServices.Get();
}

// Finds the largest listed size that does not exceed the value: 100 gives 64, which is item 10,
// and 1000 gives 256, item 12. The value -2 has its own item, and other values below 1 give item
// 1.
int16_t CVeskoPrefsDLOG::RamCacheItem(int32_t value)
{
    if (value == -2)
        return 2;
    if (value < 1)
        return 1;
    int16_t item = 1;
    // The sizes rise from index 3 on, so the last match is the largest. A value of 1 or more
    // matches at least the entry 1, which is item 4.
    for (size_t index = 0; index < cRamCacheMap.size(); ++index)
        if (cRamCacheMap[index] >= 1 && cRamCacheMap[index] <= value)
            item = int16_t(index + 1);
    return item;
}

int32_t CVeskoPrefsDLOG::RamCacheValue(int16_t item)
{
    // An item outside the list is moved to the nearest end: 0 gives -1 and 13 gives 256. Item 7
    // reads index 6, which is 8.
    return cRamCacheMap[size_t(std::clamp<int16_t>(item, 1, int16_t(cRamCacheMap.size())) - 1)];
}

CVeskoPrefsDLOG::CVeskoPrefsDLOG() = default;

CVeskoPrefsDLOG::~CVeskoPrefsDLOG() = default;

// Fills the controls from the settings. The director must have its dialog before an item can be
// looked up, and the lists it stores here must stay unchanged until CollectRecord and Run have
// read the choices back.
void CVeskoPrefsDLOG::IVeskoPrefsDLOG(CVeskoPrefs& prefs)
{
    fPrefs = &prefs;
    IDLOGDirector(kDialogID, gApplication, false);
    CDLOGDialog* dialog = GetDLOGDialog();
    const tVeskoPrefsRecord& record = prefs.GetRecord();

    auto* ram = Item<CStdPopupControl>(dialog, kRamCacheItem);
    ram->SetValue(RamCacheItem(record.ramCacheSetting));
    if (CView* caption = dialog->FindViewByID(kRamCacheCaption))
        caption->Hide();

    // The startup volume, the application's, a separator, then each volume from the menu's template.
    auto* cache = Item<CStdPopupControl>(dialog, kDiskCacheItem);
    // The last menu item is the template. Its text is read before it is deleted, and the volumes
    // then take its place.
    const int16_t templateItem = CMenuController::CountItems(cache->GetMacMenuH());
    const QString pattern = cache->GetMenuItemText(templateItem).Ref();
    cache->DeleteMenuItem(templateItem);
    fVolumes = GetServices().MountedVolumes();
    for (const Volume& volume : fVolumes) {
        // One pass over the template, so that a volume name holding "^1" stays as it is.
        QString text;
        // With a template "^0: ^1", a volume named "Data" gives "Data: " and its free space. A
        // caret followed by anything else is copied as it stands.
        for (int at = 0; at < pattern.size(); ++at) {
            if (pattern[at] == u'^' && at + 1 < pattern.size() &&
                (pattern[at + 1] == u'0' || pattern[at + 1] == u'1')) {
                text += pattern[at + 1] == u'0' ? volume.name.Ref()
                                                : BytesToSmartMBString(Int64(volume.freeBytes), false).Ref();
                // Steps over the digit; the loop itself steps over the caret.
                ++at;
            } else {
                text += pattern[at];
            }
        }
        cache->AppendMenu(TCFString(text), true);
    }
    // Stays on the startup item when the stored volume is not in the list, for instance because it
    // is not mounted now.
    int16_t selected = kStartupItem;
    if (record.diskCacheLocation == kLocationApplication)
        selected = kApplicationItem;
    else if (record.diskCacheLocation == kLocationVolume)
        for (size_t index = 0; index < fVolumes.size(); ++index)
            if (fVolumes[index].refNum == record.diskCacheVolume)
                selected = int16_t(kFirstVolumeItem + index);
    cache->SetValue(selected);

    Item<CCheckBox>(dialog, kPreferDAOItem)->SetValue(record.preferDAO != 0);
    Item<CCheckBox>(dialog, kCDTextItem)->SetValue(record.writeCDText != 0);

    auto* drives = Item<CStdPopupControl>(dialog, kDriveItem);
    auto* test = Item<CButton>(dialog, kTestButton);
    if (QWidget* widget = test->GetWidget()) {
        QFont font = QApplication::font();
        font.setPointSize(kTestFontSize);
        widget->setFont(font);
    }
    fDrives = GetServices().Drives();
    const std::vector<TCFString> names = GetServices().DriveNames();
    drives->DeleteAllMenuItems();
    if (fDrives.empty()) {
        // One blank item keeps the pop-up from being empty. With no drive there is nothing to
        // choose or test, so both controls are disabled.
        drives->AppendMenu(TCFString(), true);
        drives->SetEnabled(false);
        test->SetEnabled(false);
    } else {
        // The first drive is shown when the preferred one is not among those found.
        int16_t preferred = 1;
        for (size_t index = 0; index < fDrives.size(); ++index) {
            drives->AppendMenu(index < names.size() ? names[index] : TCFString(), true);
            if (fDrives[index] == prefs.GetPreferredDAEDriver())
                preferred = int16_t(index + 1);
        }
        drives->SetValue(preferred);
    }
}

tVeskoPrefsRecord CVeskoPrefsDLOG::CollectRecord(const tVeskoPrefsRecord& from) const
{
    CDLOGDialog* dialog = GetDLOGDialog();
    // Starting from the given record carries over the fields that this dialog does not show.
    tVeskoPrefsRecord record = from;
    const int16_t cache = Item<CStdPopupControl>(dialog, kDiskCacheItem)->GetValue();
    if (cache == kStartupItem) {
        record.diskCacheLocation = kLocationStartup;
        record.diskCacheVolume = GetServices().StartupVolume();
    } else if (cache == kApplicationItem) {
        record.diskCacheLocation = kLocationApplication;
        record.diskCacheVolume = GetServices().ApplicationVolume();
    } else if (cache >= kFirstVolumeItem && size_t(cache - kFirstVolumeItem) < fVolumes.size()) {
        // The item number is checked against the list first. The separator or an unknown item
        // matches no branch, and location and volume stay as they were in the given record.
        record.diskCacheLocation = kLocationVolume;
        record.diskCacheVolume = fVolumes[size_t(cache - kFirstVolumeItem)].refNum;
    }
    record.ramCacheSetting = RamCacheValue(Item<CStdPopupControl>(dialog, kRamCacheItem)->GetValue());
    record.preferDAO = Item<CCheckBox>(dialog, kPreferDAOItem)->GetValue() != 0 ? 1 : 0;
    record.writeCDText = Item<CCheckBox>(dialog, kCDTextItem)->GetValue() != 0 ? 1 : 0;
    return record;
}

void CVeskoPrefsDLOG::DoCommand(int32_t command)
{
    if (command == kTestCommand) {
        const int16_t drive = Item<CStdPopupControl>(GetDLOGDialog(), kDriveItem)->GetValue();
        // Without drives the pop-up may still report its blank item 1; the comparison with the
        // list size stops it there.
        if (drive >= 1 && size_t(drive) <= fDrives.size()) {
            if (const int32_t result = GetServices().TestAudioExtraction(fDrives[size_t(drive - 1)]))
                ErrorAlert(result, nullptr);
        }
        // The test does not end the dialog, so the command is not passed to the base class.
        return;
    }
    CDLOGDirector::DoCommand(command);
}

// The controls can be read only while the director lives, so collecting comes before the reset and
// saving after it. The menu item is enabled again on every way out, an exception included, as the
// guard is destroyed.
int32_t CVeskoPrefsDLOG::Run(CVeskoPrefs& prefs)
{
    const StPreferencesItemOff off;
    const tVeskoPrefsRecord before = prefs.GetRecord();
    auto director = std::make_unique<CVeskoPrefsDLOG>();
    director->IVeskoPrefsDLOG(prefs);
    const int32_t dismissed = director->DoModalDialog(cmdOK);
    if (dismissed != cmdOK)
        return dismissed;
    const tVeskoPrefsRecord changed = director->CollectRecord(before);
    const int16_t drive = Item<CStdPopupControl>(director->GetDLOGDialog(), kDriveItem)->GetValue();
    // The drive is set separately because CollectRecord does not read it. An empty list leaves the
    // preferred drive alone.
    if (!director->fDrives.empty() && drive >= 1 && size_t(drive) <= director->fDrives.size())
        prefs.SetPreferredDAEDriver(director->fDrives[size_t(drive - 1)]);
    director.reset();
    prefs.SetRecord(changed);
    prefs.SaveToDisk(true);
    return dismissed;
}

void CPrefsUIServices::UpdateGUI(int32_t flags)
{
    UVeskoGUI::UpdateGUI(flags);
}

int32_t CPrefsUIServices::DoPrefDialog()
{
    if (gPrefs == nullptr)
        return kErrUnimplemented;
    // Turns an LException into its error code; exceptions of other types pass through. A cancelled
    // dialog is no failure and answers kNoErr like OK.
    try {
        CVeskoPrefsDLOG::Run(*gPrefs);
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    return kNoErr;
}
