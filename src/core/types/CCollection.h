#pragma once

#include "core/types/CCollaborator.h"

#include <cstdint>

// A counted collection. Items are numbered from 1; 0 is never an item.
class CCollection : public CCollaborator {
public:
    CCollection() = default;
    CCollection(const CCollection& other) : CCollaborator(other), fNumItems(other.fNumItems) {}
    // The count; the links stay as they are.
    CCollection& operator=(const CCollection& other)
    {
        CCollaborator::operator=(other);
        fNumItems = other.fNumItems;
        return *this;
    }

    // A run array counts its values rather than its runs.
    virtual int32_t GetNumItems() const { return fNumItems; }
    bool IsEmpty() const { return GetNumItems() == 0; }

protected:
    int32_t fNumItems = 0;
};
