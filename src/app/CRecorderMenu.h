#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <vector>

class CRecorder;

// The list from which the user picks the recorder to write with: a header, the local drives that can
// record, and the network part. Recorders shared over the network are not available in this build:
// that part shows a disabled "no network recorders" item and the address item answers "not available".
class CRecorderMenu {
public:
    struct Item {
        TCFString text;
        bool separator = false;
        bool enabled = true;
    };

    // `withHeader`: the menu begins with a title item and a separator (a menu of its own); without it
    // the items fill a pop-up the caller owns. `selected` gets the item of the current recorder, or 0.
    explicit CRecorderMenu(bool withHeader = true, int* selected = nullptr);

    const std::vector<Item>& Items() const { return fItems; }
    int CountItems() const { return int(fItems.size()); }
    // The device count changed since the menu was built.
    bool IsMenuStale() const;
    bool IsThisTheCurrentRecorder(int item) const;
    // A new recorder for the 1-based item (the caller owns it), or null; a typed network address throws
    // LException kErrUnimplemented.
    std::unique_ptr<CRecorder> CreateRecorderForItem(int item) const;
    // The item for typing a network address.
    int AddressItem() const { return CountItems(); }

private:
    int LocalIndex(int item) const;

    std::vector<Item> fItems;
    int fHeader = 0;
    std::vector<size_t> fLocalDevices;  // device index per local item
    size_t fDeviceCount = 0;
};
