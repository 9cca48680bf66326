#pragma once

#include "core/types/ArrayCursor.h"
#include "core/types/CCollection.h"

#include "platform/Errors.h"

#include <cstdint>
#include <memory>
#include <vector>

// What an array tells its dependents, with what its data points to.
constexpr int32_t kArrayItemInserted = platform::FourCharCode("ARR0");  // the new item's index
constexpr int32_t kArrayItemDeleted = platform::FourCharCode("ARR1");   // the deleted item's index
constexpr int32_t kArrayItemMoved = platform::FourCharCode("ARR2");     // two indexes: from, to
constexpr int32_t kArrayDisposing = platform::FourCharCode("ARR3");     // nothing
constexpr int32_t kArrayItemChanged = platform::FourCharCode("ARR4");   // the changed item's index

class CArrayIterator;

// Items of one size in one block, numbered from 1. Storage grows and shrinks a block of slots at a
// time and always keeps one spare slot past the last item, where items are moved and exchanged. Every
// change is broadcast to the dependents. An index outside the items fails with kErrParam.
class CArray : public CCollection {
public:
    // compare(a, b) > 0 when the item at a belongs after the one at b.
    using Comparator = int (*)(const void* a, const void* b);
    using Comparator2 = int (*)(const void* a, const void* b, void* userData);
    // 0 when the item matches the key.
    using Matcher = int (*)(const void* key, const void* item);

    // An element size of 0 makes an array without storage until IArray.
    CArray(int32_t elementSize, int16_t blockSize);
    // The items and the sizes, without links, lock or iterators.
    CArray(const CArray& other);
    // The items and the sizes of the other array; this one keeps its dependents, lock and iterators, and
    // is left as it was when the storage cannot be had.
    CArray& operator=(const CArray& other);
    ~CArray() override;

    void IArray(int32_t elementSize);
    std::unique_ptr<CCollaborator> Copy() const override;

    virtual void SetBlockSize(int16_t blockSize);
    // An index past the end appends. Ignored while changes are locked.
    virtual void InsertAtIndex(const void* item, int32_t index);
    virtual void Add(const void* item);
    // Ignored while changes are locked.
    virtual void DeleteItem(int32_t index);
    virtual void MoveItemToIndex(int32_t from, int32_t to);
    virtual void SetArrayItem(const void* item, int32_t index);
    virtual void GetArrayItem(void* buffer, int32_t index) const;
    virtual void Swap(int32_t a, int32_t b);
    // The first index whose item matches, or -1.
    virtual int32_t Search(const void* key, Matcher match) const;
    // Returns the previous setting.
    virtual bool SetLockChanges(bool lock);
    // Every exchange of a sort is a Swap, so it is broadcast. The order of equal items may change. A
    // comparison may itself sort another array.
    virtual void SortArray(Comparator compare);
    virtual void SortArrayRange(Comparator compare, int32_t start, int32_t count);
    virtual void SortArray2(Comparator2 compare, void* userData);
    virtual void SortArrayRange2(Comparator2 compare, int32_t start, int32_t count, void* userData);
    // Fails with kErrNotEnoughMemory and leaves the array as it was when the storage cannot be had.
    virtual void Resize(int32_t slots);
    virtual void MoreSlots();
    // Copy one item in or out, without a broadcast.
    virtual void Store(const void* item, int32_t index);
    virtual void Retrieve(void* buffer, int32_t index) const;

    int32_t GetElementSize() const { return fElementSize; }
    int16_t GetBlockSize() const { return fBlockSize; }
    int32_t GetSlots() const { return fSlots; }
    bool GetLockChanges() const { return fLockChanges; }
    // Where item `index` sits in the storage, for reading in place; null outside the items. Valid until
    // the array next changes.
    const void* ItemPointer(int32_t index) const;

protected:
    virtual void CopyToTemporary(int32_t index);
    virtual void CopyFromTemporary(int32_t index);
    virtual int64_t ItemOffset(int32_t index) const;
    // Makes room for an item at `index`, which becomes count + 1 when it lies beyond the end.
    virtual void InsertItem(int32_t& index);

    // Fails with kErrParam unless 1 <= index <= count.
    void CheckIndex(int32_t index) const;
    uint8_t* Slot(int32_t index);
    const uint8_t* Slot(int32_t index) const;

private:
    friend class CArrayIterator;

    void SortRange(int32_t start, int32_t count, Comparator2 compare, void* userData);
    void TellIterators(int32_t reason, int32_t index);
    void Attach(CArrayIterator* iterator);
    void Detach(CArrayIterator* iterator);

    int16_t fBlockSize = 1;
    int32_t fSlots = 0;
    std::vector<uint8_t> fItems;  // (slots + 1) items; empty while the element size is 0
    int32_t fElementSize = 0;
    bool fLockChanges = false;
    bool fUsingTemporary = false;
    CArrayIterator* fFirstIterator = nullptr;
};

// A walk over an array that stays right while items are inserted and deleted, and ends harmlessly when
// the array goes first.
class CArrayIterator : public CCollaborator {
public:
    // Stands on `start`; -1 stands on the last item. Next then gives start + 1, Previous start - 1, so a
    // walk from the end starts at GetNumItems() + 1.
    CArrayIterator(CArray* array, int32_t start = 0);
    ~CArrayIterator() override;
    CArrayIterator(const CArrayIterator&) = delete;
    CArrayIterator& operator=(const CArrayIterator&) = delete;

    bool Next(void* buffer);
    bool Previous(void* buffer);
    // The index of the item last returned by Next.
    int32_t GetPosition() const { return fCursor.next - 1; }
    void ArrayChanged(int32_t reason, int32_t index);

protected:
    CArray* GetArray() const { return fArray; }

private:
    friend class CArray;

    bool Take(int32_t index, void* buffer);

    CArray* fArray = nullptr;
    ArrayCursor fCursor;
    CArrayIterator* fNextIterator = nullptr;
};
