#pragma once

#include "core/types/CArray.h"

#include <cstdint>
#include <memory>

// An array of untyped pointers: the pointer itself is the item. The array does not own what its
// pointers point to.
//
// The walks (DoForEach and the finders) go with an iterator, so a callback may insert or remove items,
// its own among them: a removed item is never handed out afterwards, and none that stays is skipped.
class CVoidPtrArray : public CArray {
public:
    using Action = void (*)(void* item);
    using Action1 = void (*)(void* item, void* arg);
    using Test = bool (*)(void* item);
    using Test1 = bool (*)(void* item, void* arg);

    explicit CVoidPtrArray(int16_t blockSize);
    std::unique_ptr<CCollaborator> Copy() const override;

    // `item` is the pointer to keep.
    void Add(const void* item) override;
    void SetArrayItem(const void* item, int32_t index) override;

    void InsertAt(const void* item, int32_t index);
    // Right behind the first occurrence of `after`; without one, at index 2 (1 in an empty array).
    void InsertAfter(const void* item, const void* after);
    // Null outside 1 ... count.
    void* NthItem(int32_t n) const;
    void* FirstItem() const { return NthItem(1); }
    void* LastItem() const { return NthItem(GetNumItems()); }
    // 0 when absent.
    int32_t FindIndex(const void* item) const;
    bool Includes(const void* item) const { return FindIndex(item) != 0; }
    // The first occurrence; nothing when absent.
    void Remove(const void* item);
    void BringFront(const void* item);

    void DoForEach(Action action);
    void DoForEach1(Action1 action, void* arg);
    void* FindItem(Test test);
    void* FindItem1(Test1 test, void* arg);
    void* FirstSuccess(Test test) { return FindItem(test); }
    void* FirstSuccess1(Test1 test, void* arg) { return FindItem1(test, arg); }
    // From the last item to the first.
    void* LastSuccess1(Test1 test, void* arg);

protected:
    // Clears each slot, then destroys what it held and broadcasts the deletion; a destructor that
    // removes other items from this array is followed. Null items are skipped. Leaves no items.
    void DisposeEach(void (*destroy)(void* item));
};

// The same iterator over a pointer array, handing out the pointers.
class CVoidPtrArrayIterator : public CArrayIterator {
public:
    explicit CVoidPtrArrayIterator(CVoidPtrArray* array, int32_t start = 0) : CArrayIterator(array, start) {}

    bool Next(void*& item) { return CArrayIterator::Next(&item); }
    bool Previous(void*& item) { return CArrayIterator::Previous(&item); }
};

// A pointer array of one type.
template <class T>
class TPtrArray : public CVoidPtrArray {
public:
    explicit TPtrArray(int16_t blockSize = 3) : CVoidPtrArray(blockSize) {}
    std::unique_ptr<CCollaborator> Copy() const override { return std::make_unique<TPtrArray>(*this); }

    using CVoidPtrArray::Add;
    using CVoidPtrArray::SetArrayItem;
    void Add(T* item) { CVoidPtrArray::Add(item); }
    void SetArrayItem(T* item, int32_t index) { CVoidPtrArray::SetArrayItem(item, index); }
    T* NthItem(int32_t n) const { return static_cast<T*>(CVoidPtrArray::NthItem(n)); }
    T* FirstItem() const { return NthItem(1); }
    T* LastItem() const { return NthItem(GetNumItems()); }
};

// A pointer array that can delete what it holds. T must be complete where DisposeItems is used.
template <class T>
class TOwningPtrArray : public TPtrArray<T> {
public:
    explicit TOwningPtrArray(int16_t blockSize = 3) : TPtrArray<T>(blockSize) {}
    std::unique_ptr<CCollaborator> Copy() const override { return std::make_unique<TOwningPtrArray>(*this); }

    void DisposeItems()
    {
        this->DisposeEach([](void* item) { delete static_cast<T*>(item); });
    }
    // Also deletes the array, which must have been made with new.
    void DisposeAll()
    {
        DisposeItems();
        delete this;
    }
};

class CChore;
class CDirector;
class CView;
class CWindow;
class CGroupButton;

using CPtrArray_CChore = TPtrArray<CChore>;
using CPtrArray_CDirector = TOwningPtrArray<CDirector>;
using CPtrArray_CView = TOwningPtrArray<CView>;
using CPtrArray_CWindow = TOwningPtrArray<CWindow>;
using CPtrArray_CGroupButton = TPtrArray<CGroupButton>;

// A view's subviews and the desktop's windows.
class CList_CView : public CPtrArray_CView {
public:
    using CPtrArray_CView::CPtrArray_CView;
};

class CList_CWindow : public CPtrArray_CWindow {
public:
    using CPtrArray_CWindow::CPtrArray_CWindow;
};
