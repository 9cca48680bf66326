#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRecorder;
class CTindrelwaveRecorder;

// The list from which the user picks the recorder to write with: a header, the local drives that can
// record, the recorders that other computers share on the network, the ones whose addresses the user
// typed (kept from run to run, the latest first), and an item for typing the address of one that is
// not announced.
class CRecorderMenu {
public:
    enum class Role { kHeader, kSeparator, kLocal, kRemote, kNone, kTyped, kAddress };
    struct Item {
        TCFString text;
        bool separator = false;
        bool enabled = true;
        // A skin picture shown beside the text (the network mark of remote rows), or empty.
        TCFString icon;
        Role role = Role::kHeader;
        // The device index of a local row, the service-list index of a remote one.
        size_t index = 0;
    };

    // The picture of remote rows.
    static constexpr char kRemoteIcon[] = "V6RendezvousMini.svg";

    // `withHeader`: the menu begins with a title item and a separator (a menu of its own); without it
    // the items fill a pop-up the caller owns. `selected` gets the item of the current recorder, or 0.
    explicit CRecorderMenu(bool withHeader = true, int* selected = nullptr);

    const std::vector<Item>& Items() const { return fItems; }
    int CountItems() const { return int(fItems.size()); }
    // A recorder was attached or removed, or a shared recorder came or went, since the menu was built.
    bool IsMenuStale() const;
    bool IsThisTheCurrentRecorder(int item) const;
    // A new recorder for the 1-based item (the caller owns it), or null: a stale menu, a row that is not
    // a recorder, a drive that no longer answers, a service that turned out to be this program's own,
    // or a typed address that was cancelled or could not be found.
    std::unique_ptr<CRecorder> CreateRecorderForItem(int item) const;
    // The item for typing a network address.
    int AddressItem() const { return CountItems(); }
    // The current recorder as this list names it: two drives of one model differ in their names here.
    static TCFString CurrentRecorderName();

    // The "Network Recorder" sheet: the user types a host name or address, with or without a port.
    // Null when cancelled, or after an alert for a name that is malformed or cannot be found.
    static std::unique_ptr<CTindrelwaveRecorder> SelectOtherRemoteRecorder();
    // What the sheet does with the typed text; null after the alert. A text that is found is kept for
    // the list.
    static std::unique_ptr<CTindrelwaveRecorder> RemoteRecorderForText(const TCFString& text);
    // The addresses typed before, the latest first.
    static std::vector<TCFString> TypedRecorders();
    static constexpr size_t kTypedRecordersKept = 5;

private:
    const Item* ItemAt(int item) const;
    void AddRemoteRows(int* selected);

    std::vector<Item> fItems;
    std::vector<TCFString> fTyped;
    size_t fDeviceCount = 0;
    uint32_t fServiceChanges = 0;
};
