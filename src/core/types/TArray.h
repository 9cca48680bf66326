#pragma once

#include "core/LException.h"
#include "core/types/ArrayCursor.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cstdint>
#include <vector>

template <class T>
class TArrayIterator;

// A 1-based array of values of one type. Iterators over it follow its insertions and removals, and end
// when the array is destroyed under them. An index outside the items fails with kErrParam, except where
// an operation says otherwise.
template <class T>
class TArray {
public:
    using Index = int32_t;
    static constexpr Index kIndexBad = 0;  // what FetchIndexOf answers for a missing item
    static constexpr Index kIndexLast = -1;

    TArray() = default;
    // Copies the items; iterators stay with the array they walk.
    TArray(const TArray& other) : fItems(other.fItems) {}
    TArray& operator=(const TArray& other)
    {
        if (this != &other) {
            RemoveAllItems();
            InsertItems(other.fItems.begin(), other.fItems.end(), 1);
        }
        return *this;
    }
    ~TArray()
    {
        for (TArrayIterator<T>* iterator : fIterators)
            iterator->fArray = nullptr;
    }

    Index GetCount() const { return Index(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }

    // Appends; answers the item's index.
    Index AddItem(const T& item) { return InsertItemsAt(1, GetCount() + 1, item); }
    // `count` copies at `index`; an index past the end (or kIndexLast) appends. Answers the first index.
    Index InsertItemsAt(Index count, Index index, const T& item)
    {
        if (count < 0 || (index < 1 && index != kIndexLast))
            LException::Throw(kErrParam);
        if (index == kIndexLast || index > GetCount())
            index = GetCount() + 1;
        fItems.insert(fItems.begin() + (index - 1), size_t(count), item);
        for (TArrayIterator<T>* iterator : fIterators)
            iterator->fCursor.Inserted(index, count);
        return index;
    }
    // Removes up to `count` items from `index`; nothing when `index` lies outside.
    void RemoveItemsAt(Index count, Index index)
    {
        if (index < 1 || index > GetCount() || count <= 0)
            return;
        count = std::min(count, GetCount() - index + 1);
        fItems.erase(fItems.begin() + (index - 1), fItems.begin() + (index - 1 + count));
        for (TArrayIterator<T>* iterator : fIterators)
            iterator->fCursor.Removed(index, count);
    }
    // The first occurrence; nothing when there is none.
    void Remove(const T& item) { RemoveItemsAt(1, FetchIndexOf(item)); }
    void RemoveAllItems() { RemoveItemsAt(GetCount(), 1); }

    // False, and `item` untouched, outside the items.
    bool FetchItemAt(Index index, T& item) const
    {
        if (index < 1 || index > GetCount())
            return false;
        item = fItems[size_t(index - 1)];
        return true;
    }
    const T& operator[](Index index) const
    {
        CheckIndex(index);
        return fItems[size_t(index - 1)];
    }
    Index FetchIndexOf(const T& item) const
    {
        const auto found = std::find(fItems.begin(), fItems.end(), item);
        return found == fItems.end() ? kIndexBad : Index(found - fItems.begin()) + 1;
    }
    bool ContainsItem(const T& item) const { return FetchIndexOf(item) != kIndexBad; }

    void AssignItemsAt(Index count, Index index, const T& item)
    {
        CheckIndex(index);
        if (count < 0 || count > GetCount() - index + 1)
            LException::Throw(kErrParam);
        std::fill_n(fItems.begin() + (index - 1), count, item);
    }
    // Moves one item; the iterators take it as a removal and an insertion.
    void MoveItem(Index from, Index to)
    {
        CheckIndex(from);
        CheckIndex(to);
        if (from == to)
            return;
        T item = fItems[size_t(from - 1)];
        RemoveItemsAt(1, from);
        InsertItemsAt(1, to, item);
    }

    const std::vector<T>& Items() const { return fItems; }

private:
    friend class TArrayIterator<T>;

    template <class Iterator>
    void InsertItems(Iterator first, Iterator last, Index index)
    {
        const Index count = Index(last - first);
        fItems.insert(fItems.begin() + (index - 1), first, last);
        for (TArrayIterator<T>* iterator : fIterators)
            iterator->fCursor.Inserted(index, count);
    }
    void CheckIndex(Index index) const
    {
        if (index < 1 || index > GetCount())
            LException::Throw(kErrParam);
    }

    std::vector<T> fItems;
    mutable std::vector<TArrayIterator<T>*> fIterators;
};

// A walk over a TArray, forwards or backwards.
template <class T>
class TArrayIterator {
public:
    static constexpr int32_t kFromStart = 0;
    static constexpr int32_t kFromEnd = -1;

    // Stands before the first item, after the last (kFromEnd), or on the given index.
    explicit TArrayIterator(const TArray<T>& array, int32_t position = kFromStart) : fArray(&array)
    {
        ResetTo(position);
        fArray->fIterators.push_back(this);
    }
    ~TArrayIterator()
    {
        if (fArray)
            std::erase(fArray->fIterators, this);
    }
    TArrayIterator(const TArrayIterator&) = delete;
    TArrayIterator& operator=(const TArrayIterator&) = delete;

    void ResetTo(int32_t position)
    {
        const int32_t count = fArray ? fArray->GetCount() : 0;
        fCursor = ArrayCursor::At(position == kFromEnd ? count + 1 : position);
    }
    bool Next(T& item) { return Step(fCursor.next, item); }
    bool Previous(T& item) { return Step(fCursor.previous, item); }

private:
    friend class TArray<T>;

    bool Step(int32_t index, T& item)
    {
        if (!fArray || !fArray->FetchItemAt(index, item))
            return false;
        fCursor = ArrayCursor::At(index);
        return true;
    }

    const TArray<T>* fArray = nullptr;
    ArrayCursor fCursor;
};
