/*
 * Adapts the base array, which copies items from and to an address, to items that are themselves
 * pointers: the methods pass the address of their own pointer variable. Lookups compare addresses
 * from the front, while callbacks run under an iterator so that the array may change beneath them.
 */
#include "core/types/CVoidPtrArray.h"

CVoidPtrArray::CVoidPtrArray(int16_t blockSize) : CArray(int32_t(sizeof(void*)), blockSize) {}

std::unique_ptr<CCollaborator> CVoidPtrArray::Copy() const
{
    return std::make_unique<CVoidPtrArray>(*this);
}

void CVoidPtrArray::Add(const void* item)
{
    InsertAt(item, GetNumItems() + 1);
}

void CVoidPtrArray::SetArrayItem(const void* item, int32_t index)
{
    CArray::SetArrayItem(&item, index);
}

void CVoidPtrArray::InsertAt(const void* item, int32_t index)
{
    InsertAtIndex(&item, index);
}

void CVoidPtrArray::InsertAfter(const void* item, const void* after)
{
    const int32_t found = FindIndex(after);
    InsertAt(item, found ? found + 1 : 2);
}

void* CVoidPtrArray::NthItem(int32_t n) const
{
    // Serves only as the range test; the pointer itself is then copied out by Retrieve.
    const void* slot = ItemPointer(n);
    if (!slot)
        return nullptr;
    void* item = nullptr;
    Retrieve(&item, n);
    return item;
}

int32_t CVoidPtrArray::FindIndex(const void* item) const
{
    for (int32_t index = 1; index <= GetNumItems(); ++index) {
        if (NthItem(index) == item)
            return index;
    }
    return 0;
}

void CVoidPtrArray::Remove(const void* item)
{
    if (const int32_t index = FindIndex(item))
        DeleteItem(index);
}

void CVoidPtrArray::BringFront(const void* item)
{
    // Above 1 rules out both an absent item (0) and one already in front.
    if (const int32_t index = FindIndex(item); index > 1)
        MoveItemToIndex(index, 1);
}

void CVoidPtrArray::DoForEach(Action action)
{
    CVoidPtrArrayIterator walk(this);
    for (void* item = nullptr; walk.Next(item);)
        action(item);
}

void CVoidPtrArray::DoForEach1(Action1 action, void* arg)
{
    CVoidPtrArrayIterator walk(this);
    for (void* item = nullptr; walk.Next(item);)
        action(item, arg);
}

void* CVoidPtrArray::FindItem(Test test)
{
    CVoidPtrArrayIterator walk(this);
    for (void* item = nullptr; walk.Next(item);) {
        if (test(item))
            return item;
    }
    return nullptr;
}

void* CVoidPtrArray::FindItem1(Test1 test, void* arg)
{
    CVoidPtrArrayIterator walk(this);
    for (void* item = nullptr; walk.Next(item);) {
        if (test(item, arg))
            return item;
    }
    return nullptr;
}

void* CVoidPtrArray::LastSuccess1(Test1 test, void* arg)
{
    // Starts one past the end, so the first step back lands on the last item.
    CVoidPtrArrayIterator walk(this, GetNumItems() + 1);
    for (void* item = nullptr; walk.Previous(item);) {
        if (test(item, arg))
            return item;
    }
    return nullptr;
}

void CVoidPtrArray::DisposeEach(void (*destroy)(void* item))
{
    CVoidPtrArrayIterator walk(this);
    for (void* item = nullptr; walk.Next(item);) {
        int32_t index = walk.GetPosition();
        if (!item)
            continue;
        // The slot is emptied before the destructor runs, so one that calls Remove on its own
        // pointer finds nothing and the walk's positions stay put.
        const void* none = nullptr;
        Store(&none, index);
        destroy(item);
        BroadcastChange(kArrayItemDeleted, &index);
    }
    // Only emptied slots remain, so the count is dropped at once, and storage grown beyond one
    // block shrinks back to it.
    fNumItems = 0;
    if (GetSlots() > GetBlockSize())
        Resize(GetBlockSize());
}
