/*
 * Keeps a growable list of equally sized items as raw bytes, addressed by 1-based index. Room is
 * added and given back in blocks, and one slot beyond the usable ones is kept for swaps and moves.
 * Inserting and deleting first change the bytes, then tell the attached iterators, then the
 * dependents. Sorting works in place through Swap, so dependents hear of each exchange. An
 * iterator copies items out through its cursor, which the array corrects after inserts and
 * deletes, and it lets go when the array is destroyed.
 */
#include "core/types/CArray.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/QSort.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

CArray::CArray(int32_t elementSize, int16_t blockSize) : fBlockSize(blockSize > 0 ? blockSize : 1)
{
    if (elementSize < 0)
        LException::Throw(kErrParam);
    // An element size of 0 leaves the array without storage; IArray must then set the size before
    // anything is inserted.
    if (elementSize > 0)
        IArray(elementSize);
}

CArray::CArray(const CArray& other)
    : CCollection(other), fBlockSize(other.fBlockSize), fSlots(other.fSlots), fElementSize(other.fElementSize)
{
    try {
        fItems = other.fItems;
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNotEnoughMemory);
    }
}

CArray& CArray::operator=(const CArray& other)
{
    if (this == &other)
        return *this;
    // The bytes are copied aside first, so running out of memory leaves this array unchanged.
    std::vector<uint8_t> items;
    try {
        items = other.fItems;
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNotEnoughMemory);
    }
    CCollection::operator=(other);
    fItems = std::move(items);
    fBlockSize = other.fBlockSize;
    fSlots = other.fSlots;
    fElementSize = other.fElementSize;
    fUsingTemporary = false;
    return *this;
}

CArray::~CArray()
{
    // Dependents may do anything with the news, but it must not leave the destructor.
    try {
        BroadcastChange(kArrayDisposing, nullptr);
    } catch (...) {
        LogCaught();
    }
    // Each iterator detaches itself here and loses its pointer to the array, so it may outlive the
    // array: its steps then answer false.
    TellIterators(kArrayDisposing, 0);
}

void CArray::IArray(int32_t elementSize)
{
    // The element size can be set only once, because existing bytes would be cut up differently
    // under another size.
    if (elementSize <= 0 || fElementSize != 0)
        LException::Throw(kErrParam);
    fElementSize = elementSize;
    fSlots = 0;
    fNumItems = 0;
    try {
        // One element is allocated for zero slots: it is the spare slot that CopyToTemporary uses.
        fItems.assign(size_t(elementSize), 0);
    } catch (const std::bad_alloc&) {
        // Back to 0, so that IArray can be tried again after a failure.
        fElementSize = 0;
        LException::Throw(kErrNotEnoughMemory);
    }
}

std::unique_ptr<CCollaborator> CArray::Copy() const
{
    return std::make_unique<CArray>(*this);
}

void CArray::SetBlockSize(int16_t blockSize)
{
    fBlockSize = blockSize > 0 ? blockSize : 1;
}

void CArray::Add(const void* item)
{
    InsertAtIndex(item, fNumItems + 1);
}

void CArray::InsertAtIndex(const void* item, int32_t index)
{
    if (index < 1)
        LException::Throw(kErrParam);
    if (fLockChanges)
        return;
    // InsertItem may lower the index to the one just past the end, and that corrected index is
    // what gets stored and announced. With 3 items, an insert at 10 lands at 4.
    InsertItem(index);
    Store(item, index);
    TellIterators(kArrayItemInserted, index);
    BroadcastChange(kArrayItemInserted, &index);
}

// Opens a gap without filling it: the slot at the index keeps its old bytes until the caller
// stores an item there.
void CArray::InsertItem(int32_t& index)
{
    if (fLockChanges)
        return;
    if (fElementSize == 0)
        LException::Throw(kErrParam);
    if (fNumItems >= fSlots)
        MoreSlots();
    if (index > fNumItems) {
        index = fNumItems + 1;
    } else {
        uint8_t* at = Slot(index);
        std::memmove(at + fElementSize, at, size_t(fNumItems - index + 1) * size_t(fElementSize));
    }
    ++fNumItems;
}

void CArray::DeleteItem(int32_t index)
{
    if (fLockChanges)
        return;
    CheckIndex(index);
    --fNumItems;
    uint8_t* at = Slot(index);
    // The count has already gone down, so this moves just the items after the deleted one:
    // deleting 2 of 5 moves 4 - 2 + 1 = 3 items, and deleting the last moves none.
    std::memmove(at, at + fElementSize, size_t(fNumItems - index + 1) * size_t(fElementSize));
    // Up to one block stays spare, so that adding and deleting around a block's edge does not
    // resize each time. With blocks of 4 and 8 slots, going down to 4 items keeps all 8 slots;
    // going down to 3 leaves 4.
    if (fSlots > fNumItems + fBlockSize) {
        try {
            Resize(fSlots - fBlockSize);
        } catch (const LException&) {
            // Giving memory back cannot really fail; when it does, the array keeps its larger block.
        }
    }
    TellIterators(kArrayItemDeleted, index);
    BroadcastChange(kArrayItemDeleted, &index);
}

void CArray::MoveItemToIndex(int32_t from, int32_t to)
{
    CheckIndex(from);
    CheckIndex(to);
    if (from == to)
        return;
    // The moving item waits in the spare slot while those between close up. From 2 to 4, items 3
    // and 4 slide down to 2 and 3; from 4 to 2, items 2 and 3 slide up to 3 and 4.
    CopyToTemporary(from);
    if (from < to)
        std::memmove(Slot(from), Slot(from + 1), size_t(to - from) * size_t(fElementSize));
    else
        std::memmove(Slot(to + 1), Slot(to), size_t(from - to) * size_t(fElementSize));
    CopyFromTemporary(to);
    int32_t moved[2] = {from, to};
    BroadcastChange(kArrayItemMoved, moved);
}

void CArray::SetArrayItem(const void* item, int32_t index)
{
    Store(item, index);
    BroadcastChange(kArrayItemChanged, &index);
}

void CArray::GetArrayItem(void* buffer, int32_t index) const
{
    Retrieve(buffer, index);
}

void CArray::Swap(int32_t a, int32_t b)
{
    CheckIndex(a);
    CheckIndex(b);
    CopyToTemporary(a);
    std::memmove(Slot(a), Slot(b), size_t(fElementSize));
    CopyFromTemporary(b);
    BroadcastChange(kArrayItemChanged, &a);
    BroadcastChange(kArrayItemChanged, &b);
}

// Walks from the front and returns the first item for which the matcher gives 0, with the key as
// its first argument. No match gives -1.
int32_t CArray::Search(const void* key, Matcher match) const
{
    for (int32_t index = 1; index <= fNumItems; ++index) {
        if (match(key, Slot(index)) == 0)
            return index;
    }
    return -1;
}

// While locked, inserts and deletes return without an error and without telling anyone. The former
// state is returned so that nested users can put it back.
bool CArray::SetLockChanges(bool lock)
{
    const bool previous = fLockChanges;
    fLockChanges = lock;
    return previous;
}

namespace {

// The sorts call back with 0-based positions of the range; this turns them into items.
struct SortState {
    CArray* array = nullptr;
    int32_t start = 0;
    CArray::Comparator2 compare = nullptr;
    void* userData = nullptr;
};

int ComparePositions(uint32_t i, uint32_t j, void* data)
{
    auto& state = *static_cast<SortState*>(data);
    // A sort from start 2 sees position 0 as item 3. The comparator gets pointers into the array
    // itself, which stay good during the sort because Swap never resizes.
    return state.compare(state.array->ItemPointer(state.start + int32_t(i) + 1),
                         state.array->ItemPointer(state.start + int32_t(j) + 1), state.userData);
}

void SwapPositions(uint32_t i, uint32_t j, void* data)
{
    auto& state = *static_cast<SortState*>(data);
    state.array->Swap(state.start + int32_t(i) + 1, state.start + int32_t(j) + 1);
}

struct PlainComparator {
    CArray::Comparator compare = nullptr;
};

int CallComparator(const void* a, const void* b, void* plain)
{
    return static_cast<PlainComparator*>(plain)->compare(a, b);
}

}  // namespace

// The state of a sort lives on the stack, so sorts do not get in each other's way.
void CArray::SortRange(int32_t start, int32_t count, Comparator2 compare, void* userData)
{
    if (start < 0 || count < 0 || !compare)
        LException::Throw(kErrParam);
    // The range is cut to the items there are: start 2 and count 10 in an array of 5 sort three
    // items, and a start past the end sorts none.
    const int32_t items = std::min(count, std::max(fNumItems - start, 0));
    SortState state{this, start, compare, userData};
    qsort2(uint32_t(items), ComparePositions, SwapPositions, &state);
}

void CArray::SortArray(Comparator compare)
{
    SortArrayRange(compare, 0, fNumItems);
}

void CArray::SortArrayRange(Comparator compare, int32_t start, int32_t count)
{
    // This has to be tested here, since SortRange would see only CallComparator, which is never
    // null.
    if (!compare)
        LException::Throw(kErrParam);
    PlainComparator plain{compare};
    SortRange(start, count, CallComparator, &plain);
}

void CArray::SortArray2(Comparator2 compare, void* userData)
{
    SortRange(0, fNumItems, compare, userData);
}

void CArray::SortArrayRange2(Comparator2 compare, int32_t start, int32_t count, void* userData)
{
    SortRange(start, count, compare, userData);
}

void CArray::Resize(int32_t slots)
{
    if (slots < 0 || fElementSize == 0)
        LException::Throw(kErrParam);
    // The extra element is the spare slot, so it exists even when all usable slots are filled. The
    // product is taken in 64 bits and checked before it is narrowed to size_t.
    const uint64_t bytes = (uint64_t(slots) + 1) * uint64_t(fElementSize);
    if (bytes > std::numeric_limits<size_t>::max() / 2)
        LException::Throw(kErrNotEnoughMemory);
    try {
        fItems.resize(size_t(bytes));
        if (fItems.capacity() > 2 * fItems.size())
            fItems.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNotEnoughMemory);
    }
    // The slot count changes only after the memory has, so a failed resize leaves it matching the
    // storage.
    fSlots = slots;
    if (slots < fNumItems)
        fNumItems = slots;
}

void CArray::MoreSlots()
{
    Resize(fSlots + fBlockSize);
}

void CArray::Store(const void* item, int32_t index)
{
    CheckIndex(index);
    std::memcpy(Slot(index), item, size_t(fElementSize));
}

void CArray::Retrieve(void* buffer, int32_t index) const
{
    CheckIndex(index);
    std::memcpy(buffer, Slot(index), size_t(fElementSize));
}

// Unlike Retrieve, this answers an index out of range with null instead of throwing. The pointer
// goes stale once an insert or delete shifts or reallocates the items.
const void* CArray::ItemPointer(int32_t index) const
{
    return index >= 1 && index <= fNumItems ? Slot(index) : nullptr;
}

void CArray::CopyToTemporary(int32_t index)
{
    fUsingTemporary = true;
    std::memcpy(Slot(fNumItems + 1), Slot(index), size_t(fElementSize));
}

void CArray::CopyFromTemporary(int32_t index)
{
    std::memcpy(Slot(index), Slot(fNumItems + 1), size_t(fElementSize));
    fUsingTemporary = false;
}

int64_t CArray::ItemOffset(int32_t index) const
{
    // Widened before multiplying: 300,000 items of 8,192 bytes come to 2,457,600,000, which is too
    // large for 32 bits.
    return int64_t(index - 1) * fElementSize;
}

void CArray::CheckIndex(int32_t index) const
{
    if (index < 1 || index > fNumItems)
        LException::Throw(kErrParam);
}

uint8_t* CArray::Slot(int32_t index)
{
    return fItems.data() + ItemOffset(index);
}

const uint8_t* CArray::Slot(int32_t index) const
{
    return fItems.data() + ItemOffset(index);
}

// Iterators hear of a change before the dependents do: a dependent may change the array again, and the
// iterators must follow the changes in the order in which they happen.
void CArray::TellIterators(int32_t reason, int32_t index)
{
    for (CArrayIterator* iterator = fFirstIterator; iterator;) {
        // The next iterator is read beforehand, because on disposal ArrayChanged detaches the
        // current one and clears its link.
        CArrayIterator* next = iterator->fNextIterator;
        iterator->ArrayChanged(reason, index);
        iterator = next;
    }
}

void CArray::Attach(CArrayIterator* iterator)
{
    iterator->fNextIterator = fFirstIterator;
    fFirstIterator = iterator;
}

void CArray::Detach(CArrayIterator* iterator)
{
    // The walk goes over the links rather than the iterators, so the first one needs no case of
    // its own. An iterator that is not in the list changes nothing.
    for (CArrayIterator** link = &fFirstIterator; *link; link = &(*link)->fNextIterator) {
        if (*link == iterator) {
            *link = iterator->fNextIterator;
            iterator->fNextIterator = nullptr;
            return;
        }
    }
}

CArrayIterator::CArrayIterator(CArray* array, int32_t start) : fArray(array)
{
    if (!array)
        LException::Throw(kErrNilPointer);
    // The iterator stands on the start item and does not return it: from 0, Next gives item 1;
    // from -1 with 5 items, Next fails and Previous gives item 4.
    fCursor = ArrayCursor::At(start == -1 ? array->fNumItems : start);
    array->Attach(this);
}

CArrayIterator::~CArrayIterator()
{
    if (fArray)
        fArray->Detach(this);
}

bool CArrayIterator::Next(void* buffer)
{
    // A failed step leaves the cursor alone, so an item appended after the end was reached is
    // returned by the following call.
    if (!Take(fCursor.next, buffer))
        return false;
    fCursor = ArrayCursor::At(fCursor.next);
    return true;
}

bool CArrayIterator::Previous(void* buffer)
{
    if (!Take(fCursor.previous, buffer))
        return false;
    fCursor = ArrayCursor::At(fCursor.previous);
    return true;
}

bool CArrayIterator::Take(int32_t index, void* buffer)
{
    if (!fArray || index < 1 || index > fArray->fNumItems)
        return false;
    fArray->GetArrayItem(buffer, index);
    return true;
}

void CArrayIterator::ArrayChanged(int32_t reason, int32_t index)
{
    if (reason == kArrayItemInserted) {
        fCursor.Inserted(index, 1);
    } else if (reason == kArrayItemDeleted) {
        // Standing on item 3, the cursor has 4 as next and 2 as previous. When item 3 is deleted,
        // next becomes 3, where the former item 4 now lies, and previous stays 2.
        fCursor.Removed(index, 1);
    } else if (reason == kArrayDisposing && fArray) {
        fArray->Detach(this);
        fArray = nullptr;
        fCursor = ArrayCursor::At(0);
    }
}
