#pragma once

#include "core/types/CCollaborator.h"

#include <cstdint>

// A counted collection. Items are numbered from 1; 0 is never an item.
class CCollection : public CCollaborator {
public:
    CCollection() = default;
    CCollection(const CCollection& other) : CCollaborator(other), fNumItems(other.fNumItems) {}
    CCollection& operator=(const CCollection&) = delete;

    // A run array counts its values rather than its runs.
    virtual int32_t GetNumItems() const { return fNumItems; }
    bool IsEmpty() const { return GetNumItems() == 0; }

protected:
    int32_t fNumItems = 0;
};
