#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

template <class T>
class TRackPtr;

// The base of objects that several owners share across threads. Inherit it as a public virtual base,
// so that an object reached along several base paths has one count, and hold it through TRackPtr. The
// thread that drops the last reference ends the object.
class CRack {
public:
    CRack() = default;
    CRack(const CRack&) : fCount(0) {}  // a copy starts without owners
    CRack& operator=(const CRack&) { return *this; }

    virtual TRackPtr<CRack> Dup() const;
    virtual ~CRack() = default;
    // Ends the object when its last reference goes; a pooled or deferred class overrides it.
    virtual void Delete() { delete this; }

    void Ref() const { fCount.fetch_add(1, std::memory_order_relaxed); }
    // The caller must not touch the object afterwards.
    void Unref() const
    {
        if (fCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0)
            const_cast<CRack*>(this)->Delete();
    }
    int32_t RefCount() const { return fCount.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<int32_t> fCount{0};
};

// Holds one reference to a T (a class with CRack as virtual base), or nothing. One TRackPtr variable is
// used by one thread at a time; each thread holds its own TRackPtr to a shared object.
template <class T>
class TRackPtr {
public:
    TRackPtr() = default;
    TRackPtr(T* pointer) : fPointer(pointer) { Retain(fPointer); }
    TRackPtr(const TRackPtr& other) : TRackPtr(other.fPointer) {}
    TRackPtr(TRackPtr&& other) noexcept : fPointer(std::exchange(other.fPointer, nullptr)) {}
    template <class U>
    TRackPtr(const TRackPtr<U>& other) : TRackPtr(other.Get())
    {
    }
    ~TRackPtr() { Release(); }

    // The new object is retained before the old one is released, so that assigning an object that only
    // the old one keeps alive is safe.
    TRackPtr& operator=(T* const& pointer)
    {
        if (pointer != fPointer) {
            Retain(pointer);
            T* const old = std::exchange(fPointer, pointer);
            if (old)
                old->Unref();
        }
        return *this;
    }
    TRackPtr& operator=(const TRackPtr& other) { return *this = other.fPointer; }
    TRackPtr& operator=(TRackPtr&& other) noexcept
    {
        if (this != &other) {
            T* const old = std::exchange(fPointer, std::exchange(other.fPointer, nullptr));
            if (old)
                old->Unref();
        }
        return *this;
    }

    // Drops the reference; the holder is empty before the object can end.
    void Release()
    {
        if (T* const old = std::exchange(fPointer, nullptr))
            old->Unref();
    }

    // `target` = the object as a U, or nothing; true when it is one.
    template <class U>
    bool DynCast(TRackPtr<U>& target) const
    {
        target = dynamic_cast<U*>(fPointer);
        return target.Get() != nullptr;
    }

    T* Get() const { return fPointer; }
    T* operator->() const { return fPointer; }
    T& operator*() const { return *fPointer; }
    explicit operator bool() const { return fPointer != nullptr; }
    operator T*() const { return fPointer; }

private:
    static void Retain(T* pointer)
    {
        if (pointer)
            pointer->Ref();
    }

    T* fPointer = nullptr;
};

inline TRackPtr<CRack> CRack::Dup() const
{
    return TRackPtr<CRack>(new CRack);
}
