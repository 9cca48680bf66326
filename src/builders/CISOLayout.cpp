/*
 * Keeps an editable copy of a builder's layout order, made of file entries that point to nodes and
 * padding entries. The constructor merges the stored order with the default one, the other methods
 * edit that private list, and StoreLayout hands it back. Until then the builder sees none of the
 * edits, and files added to the builder after construction do not appear here.
 */
#include "builders/CISOLayout.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>

CISOLayout::CISOLayout(CISOBuilder& builder) : fBuilder(builder)
{
    // The stored order with the files it does not name appended, as the builder would lay them out.
    std::vector<tEntry> defaults = builder.DefaultLayoutOrder();
    std::vector<tEntry> stored = builder.GetStoredLayoutOrder();
    // Stored entries without a node are kept as they are, while those whose file has left the
    // default order are dropped. Stored X, padding, Y with defaults Y, Z becomes padding, Y, Z.
    for (const tEntry& entry : stored) {
        if (entry.node == nullptr || std::any_of(defaults.begin(), defaults.end(),
                                                 [&](const tEntry& e) { return e.node == entry.node; }))
            fEntries.push_back(entry);
    }
    for (const tEntry& entry : defaults) {
        if (std::none_of(fEntries.begin(), fEntries.end(),
                         [&](const tEntry& e) { return e.node == entry.node; }))
            fEntries.push_back(entry);
    }
}

const CISOLayout::tEntry& CISOLayout::GetEntry(int32_t position) const
{
    // Checked before the subtraction, so position 0 cannot turn into a huge unsigned index.
    if (position < 1 || position > GetNumEntries())
        LException::Throw(kErrParam);
    return fEntries[static_cast<size_t>(position - 1)];
}

int32_t CISOLayout::FindFile(CISODir* dir, const TCFString& name) const
{
    const CISONode* node = fBuilder.FindNode(dir, name);
    if (node == nullptr)
        return 0;
    for (size_t i = 0; i < fEntries.size(); ++i) {
        if (fEntries[i].node == node)
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

void CISOLayout::SetFilePosition(CISODir* dir, const TCFString& name, int32_t position)
{
    const int32_t from = FindFile(dir, name);
    if (from == 0)
        LException::Throw(kErrFileNotFound,
                          TCFString("The file “^0” is not in the layout.").PlugParams(name));
    // Copied by value because the erase below would invalidate a reference.
    const tEntry entry = fEntries[static_cast<size_t>(from - 1)];
    fEntries.erase(fEntries.begin() + (from - 1));
    // Clamped after the removal, so `position` is where the file ends up: moving A to 3 in A B C D
    // leaves B C D, then gives B C A D.
    const int32_t to = std::clamp(position, 1, GetNumEntries() + 1);
    fEntries.insert(fEntries.begin() + (to - 1), entry);
}

void CISOLayout::SetFilePosition(CISODir* dir, const unsigned char* name, int32_t position)
{
    SetFilePosition(dir, name ? TCFString(name) : TCFString(), position);
}

void CISOLayout::InsertPaddingSectors(int32_t position, int64_t count, int32_t kind)
{
    if (count < 0)
        LException::Throw(kErrParam);
    // One past the end is allowed so that padding can follow the last entry: with 5 entries,
    // position 9 becomes 6.
    const int32_t at = std::clamp(position, 1, GetNumEntries() + 1);
    tEntry padding;
    padding.paddingSectors = count;
    padding.paddingKind = kind;
    fEntries.insert(fEntries.begin() + (at - 1), padding);
}

void CISOLayout::StoreLayout()
{
    fBuilder.StoreLayoutOrder(fEntries);
}
