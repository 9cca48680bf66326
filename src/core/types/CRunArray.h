#pragma once

#include "core/types/CArray.h"

#include <cstdint>

constexpr int32_t kRunArrayCountChanged = platform::FourCharCode("RUN0");  // the new number of values
constexpr int32_t kRunArrayValueSet = platform::FourCharCode("RUN1");      // the index that was set

// A sequence of 32-bit values kept as runs of equal values, such as the row heights of a large table.
// The items of the underlying array are the runs; GetNumItems counts the values. Adjacent runs never
// hold equal values after SetValue or DeleteRun. Value indexes are 1-based.
class CRunArray : public CArray {
public:
    struct Run {
        int32_t count = 0;
        int32_t value = 0;
    };

    explicit CRunArray(int16_t blockSize);
    std::unique_ptr<CCollaborator> Copy() const override;

    int32_t GetNumItems() const override { return fNumValues; }
    int32_t GetNumRuns() const { return fNumItems; }
    Run GetRun(int32_t run) const;  // 1-based

    // `count` copies (at least one) before `index`; an index outside the values appends.
    virtual void InsertValue(int32_t index, int32_t value, int32_t count);
    virtual void SetValue(int32_t index, int32_t value);
    virtual int32_t GetValue(int32_t index) const;
    virtual void DeleteValue(int32_t index);
    virtual void DisposeAll();
    // The sum of the values first ... last, the range cut to the values.
    virtual int32_t SumRange(int32_t first, int32_t last) const;
    // With the values laid end to end from 0, the index of the value whose extent holds `offset`; -1 at or
    // beyond the total, 0 below 0. A value of 0 has no extent.
    virtual int32_t FindSum(int32_t offset) const;
    // The 0-based run that holds value `index` and the index of its first value; both -1 outside.
    virtual void FindRun(int32_t index, int32_t* run, int32_t* start) const;
    // Runs are 1-based here.
    virtual void InsertRun(int32_t run, int32_t count, int32_t value);
    virtual void DeleteRun(int32_t run);

private:
    void SetRun(int32_t run, Run record);
    // Grows (or shrinks) a run; one that would be left empty is deleted.
    void ChangeRunCount(int32_t run, int32_t by);
    void CheckValueIndex(int32_t index) const;

    int32_t fNumValues = 0;
};
