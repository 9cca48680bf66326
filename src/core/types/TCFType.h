#pragma once

#include "core/types/CFTypes.h"
#include "core/types/Int64.h"

#include <utility>

// Holds one reference to a shared object, or none. Copies hold their own reference; taking another
// object retains the new one before it lets go of the old, so holding the same object again keeps it
// alive.
template <class T>
class TCFType {
public:
    TCFType() = default;
    TCFType(const TCFType& other) : fRef(Retained(other.fRef)) {}
    TCFType(TCFType&& other) noexcept : fRef(std::exchange(other.fRef, nullptr)) {}
    ~TCFType()
    {
        if (fRef)
            CFRelease(fRef);
    }

    // A holder with a reference of its own.
    static TCFType MakeCopy(T ref)
    {
        TCFType holder;
        holder.Copy(ref);
        return holder;
    }
    // A holder that takes over a reference its caller owns (one from a Create call).
    static TCFType Adopt(T ref)
    {
        TCFType holder;
        holder.fRef = ref;
        return holder;
    }

    void Copy(T ref)
    {
        const T old = fRef;
        fRef = Retained(ref);
        if (old)
            CFRelease(old);
    }
    TCFType& operator=(const TCFType& other)
    {
        if (this != &other && fRef != other.fRef)
            Copy(other.fRef);
        return *this;
    }
    TCFType& operator=(TCFType&& other) noexcept
    {
        if (this != &other) {
            const T old = std::exchange(fRef, std::exchange(other.fRef, nullptr));
            if (old)
                CFRelease(old);
        }
        return *this;
    }
    // Lets go of the reference; the holder is empty afterwards.
    void Release()
    {
        if (const T old = std::exchange(fRef, nullptr))
            CFRelease(old);
    }

    T Get() const { return fRef; }
    bool IsEmpty() const { return fRef == nullptr; }
    explicit operator bool() const { return fRef != nullptr; }

protected:
    static T Retained(T ref)
    {
        if (ref)
            CFRetain(ref);
        return ref;
    }

    T fRef = nullptr;
};

// A number. The constructors throw 'nilP' when the number cannot be made.
class TCFNumber : public TCFType<CFNumberRef> {
public:
    TCFNumber() = default;
    TCFNumber(const TCFType<CFNumberRef>& other) : TCFType<CFNumberRef>(other) {}
    explicit TCFNumber(signed char value);
    explicit TCFNumber(short value);
    explicit TCFNumber(int value);  // a stored 32-bit "long"
    explicit TCFNumber(long value);
    explicit TCFNumber(long long value);
    explicit TCFNumber(const Int64& value);
    explicit TCFNumber(float value);
    explicit TCFNumber(double value);

    // True when a number is held and converts to the type exactly; otherwise the value is zeroed in the
    // size of the type, so a lossy conversion reads 0, never a near value.
    bool GetValueAs(CFNumberType type, void* value) const;
    // Changes `value` only on success.
    bool GetValueAs(Int64& value) const;
    bool IsFloatType() const;

private:
    void Make(CFNumberType type, const void* value);
};

// Bytes.
class TCFData : public TCFType<CFDataRef> {
public:
    TCFData() = default;
    TCFData(const TCFType<CFDataRef>& other) : TCFType<CFDataRef>(other) {}
    TCFData(const void* bytes, int32_t length);

    int32_t GetLength() const;
    const uint8_t* GetPointer() const;
    void GetBytes(void* into, CFRange range) const;
    void GetBytes(void* into, int32_t count, int32_t offset) const;
};
