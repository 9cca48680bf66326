/*
 * Keeps a sequence of values as count-and-value records in the base array and answers questions by
 * walking those records from the front. Two counts live side by side: fNumItems for the runs and
 * fNumValues for the values, and whoever changes a run's length must adjust the second. SetValue
 * and DeleteRun join equal neighbours, and the public edits of values end in a broadcast.
 */
#include "core/types/CRunArray.h"

#include "core/LException.h"

#include <algorithm>
#include <limits>

CRunArray::CRunArray(int16_t blockSize) : CArray(int32_t(sizeof(Run)), blockSize) {}

std::unique_ptr<CCollaborator> CRunArray::Copy() const
{
    return std::make_unique<CRunArray>(*this);
}

CRunArray::Run CRunArray::GetRun(int32_t run) const
{
    Run record;
    Retrieve(&record, run);
    return record;
}

void CRunArray::SetRun(int32_t run, Run record)
{
    Store(&record, run);
}

// A run left empty goes to DeleteRun, which may also merge its neighbours, so later run numbers
// can shift. fNumValues is left to the caller.
void CRunArray::ChangeRunCount(int32_t run, int32_t by)
{
    Run record = GetRun(run);
    record.count += by;
    if (record.count <= 0)
        DeleteRun(run);
    else
        SetRun(run, record);
}

void CRunArray::CheckValueIndex(int32_t index) const
{
    if (index < 1 || index > fNumValues)
        LException::Throw(kErrParam);
}

void CRunArray::FindRun(int32_t index, int32_t* run, int32_t* start) const
{
    *run = -1;
    *start = -1;
    if (index < 1 || index > fNumValues)
        return;
    int32_t first = 1;
    for (int32_t r = 1; r <= fNumItems; ++r) {
        const Run record = GetRun(r);
        if (index < first + record.count) {
            *run = r - 1;
            *start = first;
            return;
        }
        first += record.count;
    }
}

int32_t CRunArray::GetValue(int32_t index) const
{
    CheckValueIndex(index);
    int32_t run = 0, start = 0;
    FindRun(index, &run, &start);
    // FindRun answers a 0-based run, GetRun takes a 1-based one; the index check keeps a -1 from
    // getting here.
    return GetRun(run + 1).value;
}

void CRunArray::InsertValue(int32_t index, int32_t value, int32_t count)
{
    int32_t inserted = index;
    if (index < 1 || index > fNumValues) {
        inserted = fNumValues + 1;
        if (fNumItems > 0 && GetRun(fNumItems).value == value)
            ChangeRunCount(fNumItems, 1);
        else
            InsertRun(fNumItems + 1, 1, value);
        ++fNumValues;
    } else {
        int32_t run = 0, start = 0;
        FindRun(index, &run, &start);
        // Lengthens the run at `index`, then SetValue changes one value in it: 9 inserted at index
        // 2 of 5 5 5 gives four 5s, then runs of one 5, one 9 and two 5s.
        ChangeRunCount(run + 1, 1);
        ++fNumValues;
        SetValue(index, value);
    }
    if (count > 1) {
        int32_t run = 0, start = 0;
        // Looked up again because SetValue may have split or merged runs; the remaining copies
        // only lengthen the run found.
        FindRun(inserted, &run, &start);
        ChangeRunCount(run + 1, count - 1);
        fNumValues += count - 1;
    }
    int32_t values = fNumValues;
    BroadcastChange(kRunArrayCountChanged, &values);
}

void CRunArray::SetValue(int32_t index, int32_t value)
{
    CheckValueIndex(index);
    int32_t zeroBased = 0, start = 0;
    FindRun(index, &zeroBased, &start);
    const int32_t run = zeroBased + 1;
    Run record = GetRun(run);
    const int32_t end = start + record.count - 1;
    if (record.value != value) {
        // At a run's edge the value moves to an equal neighbour. The neighbour grows first, while
        // both run numbers still hold: shrinking may delete `run`.
        if (index == start && run > 1 && GetRun(run - 1).value == value) {
            ChangeRunCount(run - 1, 1);
            ChangeRunCount(run, -1);
        } else if (index == end && run < fNumItems && GetRun(run + 1).value == value) {
            ChangeRunCount(run + 1, 1);
            ChangeRunCount(run, -1);
        } else if (record.count == 1) {
            record.value = value;
            SetRun(run, record);
        } else {
            const int32_t oldValue = record.value;
            SetRun(run, Run{1, value});
            // The tail goes in before the head, whose insertion moves the changed value up one
            // run.
            if (index < end)
                InsertRun(run + 1, end - index, oldValue);
            if (index > start)
                InsertRun(run, index - start, oldValue);
        }
    }
    BroadcastChange(kRunArrayValueSet, &index);
}

void CRunArray::DeleteValue(int32_t index)
{
    CheckValueIndex(index);
    int32_t run = 0, start = 0;
    FindRun(index, &run, &start);
    ChangeRunCount(run + 1, -1);
    --fNumValues;
    int32_t values = fNumValues;
    BroadcastChange(kRunArrayCountChanged, &values);
}

void CRunArray::DisposeAll()
{
    Resize(0);
    fNumValues = 0;
    int32_t values = 0;
    BroadcastChange(kRunArrayCountChanged, &values);
}

int32_t CRunArray::SumRange(int32_t first, int32_t last) const
{
    first = std::max(first, 1);
    last = std::min(last, fNumValues);
    if (last < first)
        return 0;
    // For runs of three 20s and two 10s, the range 2 to 4 adds two 20s and one 10, giving 50.
    int64_t sum = 0;
    int32_t runFirst = 1;
    for (int32_t run = 1; run <= fNumItems && runFirst <= last; ++run) {
        const Run record = GetRun(run);
        const int32_t runLast = runFirst + record.count - 1;
        const int32_t from = std::max(first, runFirst), to = std::min(last, runLast);
        if (from <= to)
            sum += int64_t(to - from + 1) * record.value;
        runFirst = runLast + 1;
    }
    return int32_t(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t CRunArray::FindSum(int32_t offset) const
{
    if (offset < 0)
        return 0;
    int64_t before = 0;
    int32_t runFirst = 1;
    for (int32_t run = 1; run <= fNumItems; ++run) {
        const Run record = GetRun(run);
        const int64_t after = before + int64_t(record.value) * record.count;
        // In those same runs, offset 65 lies past the first run's 60, so (65 - 60) / 10 = 0 gives
        // index 4. The positive test also prevents division by zero.
        if (record.value > 0 && after > offset)
            return runFirst + int32_t((offset - before) / record.value);
        before = after;
        runFirst += record.count;
    }
    return -1;
}

void CRunArray::InsertRun(int32_t run, int32_t count, int32_t value)
{
    const Run record{count, value};
    InsertAtIndex(&record, run);
}

void CRunArray::DeleteRun(int32_t run)
{
    DeleteItem(run);
    // `run` now names the item that followed the deleted one; at either end of the array there is
    // no pair to merge.
    if (run >= 2 && run <= fNumItems) {
        const Run before = GetRun(run - 1), after = GetRun(run);
        if (before.value == after.value) {
            SetRun(run - 1, Run{before.count + after.count, before.value});
            DeleteItem(run);
        }
    }
}
