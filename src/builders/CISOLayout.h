#pragma once

#include "builders/CISOBuilder.h"

#include <cstdint>
#include <vector>

// The ordered list of a builder's files and padding runs, edited and then stored back into the builder,
// which lays its files out in that order. Positions count from 1.
class CISOLayout {
public:
    using tEntry = CISOBuilder::tLayoutEntry;

    explicit CISOLayout(CISOBuilder& builder);

    int32_t GetNumEntries() const { return static_cast<int32_t>(fEntries.size()); }
    const tEntry& GetEntry(int32_t position) const;  // kErrParam outside the list
    // The position of the file, 0 when it is not in the list.
    int32_t FindFile(CISODir* dir, const TCFString& name) const;
    // Moves the file to `position` (clamped to the list); throws kErrFileNotFound when it is not there.
    void SetFilePosition(CISODir* dir, const unsigned char* name, int32_t position);
    void SetFilePosition(CISODir* dir, const TCFString& name, int32_t position);
    // Inserts a run of `count` zero sectors before `position` (below 1 counts as 1, past the end appends).
    void InsertPaddingSectors(int32_t position, int64_t count, int32_t kind);
    // Stores the order into the builder.
    void StoreLayout();

private:
    CISOBuilder& fBuilder;
    std::vector<tEntry> fEntries;
};
