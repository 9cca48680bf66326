#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

// The rows of an outline table that rebuilds them from scratch at every fill, and which containers
// are disclosed. A container seen for the first time is shown open; one the user closed stays closed
// across fills. An option-click opens every container down to the clicked one's depth (and closes
// the deeper ones) or closes the clicked depth and everything below; those depths apply to the next
// fill only.
template <class ID>
class TDisclosureRows {
public:
    static constexpr uint32_t kOptionKey = 0x0800;
    using DepthOf = std::function<int32_t(const ID&)>;
    using IsContainer = std::function<bool(const ID&)>;

    TDisclosureRows(DepthOf depth, IsContainer container)
        : fDepth(std::move(depth)), fContainer(std::move(container))
    {
    }

    // Starts a fill; `openAll` opens every container again, also those the user closed.
    void Clear(bool openAll)
    {
        fPrevious = std::move(fRows);
        fRows.clear();
        if (openAll) {
            fOpenToDepth = std::numeric_limits<int32_t>::max();
            fCloseFromDepth = -1;
        }
    }

    // Appends a row; a row already present is ignored.
    void Append(const ID& id)
    {
        if (Contains(fRows, id))
            return;
        fRows.push_back(id);
        if (fContainer(id) && !Contains(fPrevious, id) && !Contains(fOpen, id))
            fOpen.push_back(id);
    }

    // Whether a container's rows are to be appended in this fill, after the fill's depths.
    bool IsOpen(const ID& id)
    {
        bool open = Contains(fOpen, id);
        const int32_t depth = fDepth(id);
        if (fCloseFromDepth >= 0 && depth >= fCloseFromDepth) {
            std::erase(fOpen, id);
            return false;
        }
        if (fOpenToDepth >= 0) {
            if (open && depth > fOpenToDepth) {
                std::erase(fOpen, id);
                open = false;
            } else if (!open && depth <= fOpenToDepth) {
                fOpen.push_back(id);
                open = true;
            }
        }
        return open;
    }

    // Whether a row is disclosed now, without the fill's depths.
    bool IsDisclosed(const ID& id) const { return Contains(fOpen, id); }

    // A click on a row's triangle; the caller fills again afterwards.
    void Toggle(const ID& id, uint32_t modifiers)
    {
        fOpenToDepth = -1;
        fCloseFromDepth = -1;
        const bool wasOpen = Contains(fOpen, id);
        if (modifiers == 0) {
            if (wasOpen)
                std::erase(fOpen, id);
            else
                fOpen.push_back(id);
        } else if (modifiers & kOptionKey) {
            const int32_t depth = fDepth(id);
            if (!wasOpen) {
                fOpen.push_back(id);
                fOpenToDepth = depth;
            } else {
                fCloseFromDepth = depth;
                std::erase_if(fOpen, [&](const ID& open) { return fDepth(open) >= depth; });
            }
        }
    }

    // Ends a fill: the depths applied to it only.
    void FinishFill()
    {
        fOpenToDepth = -1;
        fCloseFromDepth = -1;
    }

    // Rows count from 1; a row out of range is a default identity.
    ID At(int32_t index) const
    {
        return index >= 1 && size_t(index) <= fRows.size() ? fRows[size_t(index - 1)] : ID{};
    }
    int32_t Count() const { return int32_t(fRows.size()); }
    const std::vector<ID>& Rows() const { return fRows; }

private:
    static bool Contains(const std::vector<ID>& list, const ID& id)
    {
        return std::find(list.begin(), list.end(), id) != list.end();
    }

    DepthOf fDepth;
    IsContainer fContainer;
    std::vector<ID> fRows;
    std::vector<ID> fPrevious;
    std::vector<ID> fOpen;
    int32_t fOpenToDepth = -1;
    int32_t fCloseFromDepth = -1;
};
