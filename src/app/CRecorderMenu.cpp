/*
 * Builds the list of recorders the user can write with and turns a chosen row into a recorder.
 * Building takes a snapshot: a recorder row stores an index into the live device list, the live
 * service list or the menu's own copy of the typed addresses, and the constructor notes the device
 * count and the service change count. Later calls compare those two numbers first and refuse to
 * use the indexes when either differs. Rows are numbered from 1, with 0 for none. Typed text goes
 * through a timed lookup and is saved in the preferences only when that succeeds.
 */
#include "app/CRecorderMenu.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/prefs/CPreferences.h"
#include "core/threads/LXSocketAddress.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "platform/Errors.h"
#include "platform/windowing/Windows.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/UDevices.h"
#include "sharing/CTindrelwaveHub.h"
#include "sharing/CTindrelwaveRecorder.h"
#include "sharing/CTindrelwaveRegistrar.h"
#include "views/dialogs/CNibDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QStringList>

#include <optional>

#include <algorithm>

namespace {

// The menu's own texts: its header, the item for no recorder and the one for a typed address, and
// the alerts for a typed address that is malformed or cannot be found.
constexpr int16_t kHeaderList = 8117;
constexpr int16_t kHeaderIndex = 12;
constexpr int16_t kRecorderTexts = 8101;
constexpr int16_t kNoRecorderIndex = 14;
constexpr int16_t kMalformedAddressIndex = 82;
constexpr int16_t kUnknownHostIndex = 83;
constexpr int16_t kAddressIndex = 86;

// A typed name is looked up for at most this long.
constexpr long long kLookupMilliseconds = 5000;

constexpr char kRemoteNib[] = "Vesko";
constexpr char kRemoteWindow[] = "Remote Recorder";
constexpr uint32_t kAddressField = 0x52616472;  // 'Radr'

bool IsCurrentDevice(const DeviceRef& device)
{
    return gRecorder && !gRecorder->IsVirtual() && UDevices::SameDevice(gRecorder->GetDeviceRef(), device);
}

CTindrelwaveRecorder* CurrentRemote()
{
    return dynamic_cast<CTindrelwaveRecorder*>(gRecorder);
}

// The current drive is asked through the recorder already in use. For another drive a recorder is
// created just to read its name and is destroyed again on return; if none can be created, the row
// still gets a plain name.
TCFString DeviceName(const DeviceRef& device, int32_t id)
{
    if (IsCurrentDevice(device))
        return gRecorder->GetName();
    if (auto recorder = URecorder::CreateRecorder(device, id))
        return recorder->GetName();
    return TCFString("Recorder");
}

bool IsCurrentService(const TCFResolvedServiceCache& service)
{
    const CTindrelwaveRecorder* remote = CurrentRemote();
    return remote && remote->GetAddress().SameRecorder(CTindrelwaveRegistrar::CacheToAddress(service));
}

// The typed addresses, one a line, the latest first.
constexpr char kTypedRecordersKey[] = "typed network recorders";

// The current recorder when it is one at a typed address: its text as typed, else empty.
TCFString CurrentTypedText()
{
    // Recorder index 0 marks an address made from typed text, and its peer name is then that text.
    const CTindrelwaveRecorder* remote = CurrentRemote();
    return remote != nullptr && remote->GetAddress().GetRecorderIndex() == 0
               ? remote->GetAddress().GetPeerName()
               : TCFString();
}

// The list is read afresh, changed and written back whole. A text typed again moves to the front
// instead of appearing twice: with a, b, c, d, e stored, typing c gives c, a, b, d, e, while
// typing f gives f, a, b, c, d and drops e.
void RememberTypedRecorder(const TCFString& text)
{
    std::vector<TCFString> typed = CRecorderMenu::TypedRecorders();
    std::erase(typed, text);
    typed.insert(typed.begin(), text);
    if (typed.size() > CRecorderMenu::kTypedRecordersKept)
        typed.resize(CRecorderMenu::kTypedRecordersKept);
    QStringList lines;
    for (const TCFString& each : typed)
        lines << each.Ref();
    CPreferences::SaveNamedString(TCFString(lines.join(u'\n')), TCFString(kTypedRecordersKey));
}

TCFString WithText(int16_t index, const TCFString& text)
{
    QString message = TCFString(kRecorderTexts, index).Ref();
    message.replace(QStringLiteral("^0"), text.Ref());
    return TCFString(message);
}

// The sheet in which the user types the address of a recorder that no service announces.
class CRemoteRecorderSheet : public CNibDialogDirector {
public:
    CRemoteRecorderSheet() = default;

    // The typed text, or nothing when the user cancelled.
    std::optional<TCFString> Run()
    {
        CNibDialog* window =
            INibDialogDirector(TCFString(kRemoteNib), TCFString(kRemoteWindow), gApplication);
        // Asked from the recorder settings, the sheet belongs to them; else to the front window.
        if (QWidget* modal = QApplication::activeModalWidget();
            modal != nullptr && modal != window->GetMacWindow())
            platform::MakeTopLevel(window->GetMacWindow(), platform::WindowKind::kSheet, modal);
        else if (gDesktop != nullptr && gDesktop->GetTopWindow() != nullptr &&
                 gDesktop->GetTopWindow() != window)
            window->SetSheetWindowParent(gDesktop->GetTopWindow());
        const CHIView field = window->FindHIView({kAddressField, 0}, true);
        field.SetKeyboardFocus();
        // Cancelling gives nullopt, which callers must tell apart from confirmed text: an empty
        // field that is confirmed still returns a value, an empty string, and goes on to the
        // lookup.
        if (DoModalDialog(cmdOK) != cmdOK)
            return std::nullopt;
        return TCFString(field.GetEditText().Ref().trimmed());
    }
};

}  // namespace

CRecorderMenu::CRecorderMenu(bool withHeader, int* selected)
{
    if (selected)
        *selected = 0;
    if (withHeader) {
        fItems.push_back({TCFString(kHeaderList, kHeaderIndex), false, false, {}, Role::kHeader, 0});
        fItems.push_back({TCFString(), true, false, {}, Role::kSeparator, 0});
    }
    const std::vector<DeviceRef>& devices = URecorder::GetRecorderDevices();
    // Counts the devices skipped below for want of a drive ID as well, because IsMenuStale
    // compares this number with the size of the same full list.
    fDeviceCount = devices.size();
    std::vector<QString> names;
    bool anyLocal = false;
    for (size_t i = 0; i < devices.size(); ++i) {
        int32_t id = 0;
        if (!URecorder::GetDriveID(devices[i], nullptr, &id))
            continue;
        // Two drives of one model would read alike; the later ones carry their place in the list.
        QString name = DeviceName(devices[i], id).Ref();
        // Names are counted before a suffix is added, so equal drives number on: three called X
        // are listed as X, X (2) and X (3).
        const int sameBefore = int(std::count(names.begin(), names.end(), name));
        names.push_back(name);
        if (sameBefore > 0)
            name += QStringLiteral(" (%1)").arg(sameBefore + 1);
        // The row keeps the device index i, not its own position: the two part ways as soon as a
        // device is skipped or a header precedes the rows.
        fItems.push_back({TCFString(name), false, true, {}, Role::kLocal, i});
        anyLocal = true;
        if (selected && IsCurrentDevice(devices[i]))
            *selected = CountItems();
    }
    if (anyLocal)
        fItems.push_back({TCFString(), true, false, {}, Role::kSeparator, 0});
    // Remote and typed rows are both counted from here. If neither adds a row, the separator just
    // pushed is taken off again, or the no-recorder row takes their place.
    const size_t beforeRemote = fItems.size();
    AddRemoteRows(selected);
    // Typed addresses are not announced: each has a row of its own, named as it was typed.
    fTyped = TypedRecorders();
    // The current typed recorder gets a row even when its text is no longer among the saved ones.
    // It is added to this menu's copy only, so the preferences stay as they are and the menu can
    // show one typed row more than are kept.
    const TCFString current = CurrentTypedText();
    if (!current.IsEmpty() && std::find(fTyped.begin(), fTyped.end(), current) == fTyped.end())
        fTyped.insert(fTyped.begin(), current);
    for (size_t i = 0; i < fTyped.size(); ++i) {
        // Here the index refers to fTyped, so that vector must keep its order once the rows are
        // made.
        fItems.push_back({fTyped[i], false, true, TCFString(kRemoteIcon), Role::kTyped, i});
        if (selected && *selected == 0 && fTyped[i] == current)
            *selected = CountItems();
    }
    if (fItems.size() == beforeRemote) {
        // Nothing shared on the network: the drives need no separator of their own, and a list with
        // neither says that there is no recorder.
        if (anyLocal)
            fItems.pop_back();
        else
            fItems.push_back({TCFString(kRecorderTexts, kNoRecorderIndex), false, false, {}, Role::kNone, 0});
    }
    fItems.push_back({TCFString(), true, false, {}, Role::kSeparator, 0});
    // Must stay the last row, because AddressItem returns the item count as its number.
    fItems.push_back({TCFString(kRecorderTexts, kAddressIndex), false, true, {}, Role::kAddress, 0});
}

void CRecorderMenu::AddRemoteRows(int* selected)
{
    const CTindrelwaveHub& hub = CTindrelwaveHub::Get();
    // Taken along with the rows, so that a later change in the hub makes their service indexes
    // count as outdated.
    fServiceChanges = hub.GetChangeCount();
    const int32_t count = hub.CountServices();
    for (int32_t i = 0; i < count; ++i) {
        const TCFResolvedServiceCache& service = hub.GetService(i);
        if (CTindrelwaveHub::IsLocalService(service))
            continue;
        const CTindrelwaveAddress address = CTindrelwaveRegistrar::CacheToAddress(service);
        fItems.push_back(
            {address.GetDisplayName(), false, true, TCFString(kRemoteIcon), Role::kRemote, size_t(i)});
        if (selected && *selected == 0 && IsCurrentService(service))
            *selected = CountItems();
    }
}

// Builds a throwaway menu without a header to find the current row, so the name carries the same
// suffix, such as (2), as in the list. A typed recorder, or one with no row, goes by its own name.
TCFString CRecorderMenu::CurrentRecorderName()
{
    int selected = 0;
    const CRecorderMenu menu(false, &selected);
    if (const Item* item = menu.ItemAt(selected);
        item && (item->role == Role::kLocal || item->role == Role::kRemote))
        return item->text;
    return gRecorder != nullptr ? gRecorder->GetName() : TCFString();
}

const CRecorderMenu::Item* CRecorderMenu::ItemAt(int item) const
{
    // Items count from 1, so item 1 is fItems[0]; 0, negative numbers and numbers past the end
    // give null.
    return item >= 1 && item <= CountItems() ? &fItems[size_t(item - 1)] : nullptr;
}

bool CRecorderMenu::IsMenuStale() const
{
    return URecorder::GetRecorderDevices().size() != fDeviceCount ||
           CTindrelwaveHub::Get().GetChangeCount() != fServiceChanges;
}

bool CRecorderMenu::IsThisTheCurrentRecorder(int item) const
{
    const Item* row = ItemAt(item);
    if (row == nullptr || IsMenuStale() || !gRecorder)
        return false;
    switch (row->role) {
    case Role::kLocal: return IsCurrentDevice(URecorder::GetRecorderDevices()[row->index]);
    case Role::kRemote: return IsCurrentService(CTindrelwaveHub::Get().GetService(int32_t(row->index)));
    case Role::kTyped: return row->index < fTyped.size() && fTyped[row->index] == CurrentTypedText();
    default: return false;
    }
}

std::unique_ptr<CRecorder> CRecorderMenu::CreateRecorderForItem(int item) const
{
    const Item* row = ItemAt(item);
    if (row == nullptr || IsMenuStale())
        return nullptr;
    switch (row->role) {
    case Role::kLocal: {
        const DeviceRef& device = URecorder::GetRecorderDevices()[row->index];
        int32_t id = 0;
        if (!URecorder::GetDriveID(device, nullptr, &id))
            return nullptr;
        return URecorder::CreateRecorder(device, id);
    }
    case Role::kRemote: {
        const TCFResolvedServiceCache& service = CTindrelwaveHub::Get().GetService(int32_t(row->index));
        if (CTindrelwaveHub::IsLocalService(service))
            return nullptr;
        const CTindrelwaveAddress address = CTindrelwaveRegistrar::CacheToAddress(service);
        return std::make_unique<CTindrelwaveRecorder>(&address);
    }
    case Role::kTyped: {
        if (row->index >= fTyped.size())
            return nullptr;
        // The one in use is taken as it is; another is looked up again, as when it was typed.
        if (fTyped[row->index] == CurrentTypedText()) {
            const CTindrelwaveAddress address = CurrentRemote()->GetAddress();
            return std::make_unique<CTindrelwaveRecorder>(&address);
        }
        return RemoteRecorderForText(fTyped[row->index]);
    }
    case Role::kAddress: return SelectOtherRemoteRecorder();
    default: return nullptr;
    }
}

std::unique_ptr<CTindrelwaveRecorder> CRecorderMenu::SelectOtherRemoteRecorder()
{
    CRemoteRecorderSheet sheet;
    const std::optional<TCFString> text = sheet.Run();
    if (!text)
        return nullptr;
    return RemoteRecorderForText(*text);
}

std::unique_ptr<CTindrelwaveRecorder> CRecorderMenu::RemoteRecorderForText(const TCFString& text)
{
    // The lookup reports failure by returning one of two marker addresses, which are compared
    // next; each has its own alert text.
    LXSocketAddress address = LXSocketAddress::GetHostByName(
        text, true, LXTimeStamp::MillisecondsFromNow(kLookupMilliseconds), false);
    if (address == LXSocketAddress::sBadInput || address == LXSocketAddress::sInvalid) {
        const TCFString message = WithText(
            address == LXSocketAddress::sBadInput ? kMalformedAddressIndex : kUnknownHostIndex, text);
        ErrorAlert(-1, &message);
        return nullptr;
    }
    // A port the user typed is kept; the default fills in only for an IPv4 address whose port is
    // 0.
    if (address.GetFamily() == LXSocketAddress::kFamilyIPv4 && address.GetPort() == 0)
        address.SetPort(CTindrelwaveAddress::kDefaultPort);
    const CTindrelwaveAddress remote = CTindrelwaveRegistrar::LiteralToAddress(address, text);
    // Reached only after a successful lookup, so a malformed or unknown name does not enter the
    // saved list. Picking a saved row that is not in use comes through here too and moves it to
    // the front.
    RememberTypedRecorder(text);
    return std::make_unique<CTindrelwaveRecorder>(&remote);
}

std::vector<TCFString> CRecorderMenu::TypedRecorders()
{
    TCFString stored;
    std::vector<TCFString> typed;
    if (!CPreferences::RestoreNamedString(stored, TCFString(kTypedRecordersKey)))
        return typed;
    // The size test bounds the result even if the stored text has more lines: of seven lines the
    // first five are taken, which are the latest.
    for (const QString& line : stored.Ref().split(u'\n', Qt::SkipEmptyParts))
        if (typed.size() < kTypedRecordersKept)
            typed.emplace_back(line.trimmed());
    return typed;
}
