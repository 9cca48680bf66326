/*
 * Makes shared, reference-counted number and data objects and reads them back. The number
 * constructors all go through Make, which creates an object of a stated storage type and puts it
 * in the holder; GetValueAs converts it to whichever type the caller names. The data methods hand
 * the held reference on to the CFData calls.
 */
#include "core/types/TCFType.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <cstring>

void TCFNumber::Make(CFNumberType type, const void* value)
{
    // A Create call returns a reference that the caller owns, so the holder adopts it. MakeCopy
    // would retain it a second time and the number would never be freed.
    const CFNumberRef number = CFNumberCreate(type, value);
    if (!number)
        LException::Throw(kErrNilPointer);
    *this = TCFNumber(TCFType<CFNumberRef>::Adopt(number));
}

TCFNumber::TCFNumber(signed char value)
{
    Make(kCFNumberSInt8Type, &value);
}

TCFNumber::TCFNumber(short value)
{
    Make(kCFNumberSInt16Type, &value);
}

TCFNumber::TCFNumber(int value)
{
    Make(kCFNumberSInt32Type, &value);
}

TCFNumber::TCFNumber(long value)
{
    // `long` differs in size between platforms, while Make reads eight bytes through the pointer
    // for the SInt64 type.
    const int64_t wide = value;
    Make(kCFNumberSInt64Type, &wide);
}

TCFNumber::TCFNumber(long long value)
{
    const int64_t wide = value;
    Make(kCFNumberSInt64Type, &wide);
}

TCFNumber::TCFNumber(const Int64& value)
{
    const int64_t wide = value.Value();
    Make(kCFNumberSInt64Type, &wide);
}

TCFNumber::TCFNumber(float value)
{
    Make(kCFNumberFloat32Type, &value);
}

TCFNumber::TCFNumber(double value)
{
    Make(kCFNumberFloat64Type, &value);
}

bool TCFNumber::GetValueAs(CFNumberType type, void* value) const
{
    if (fRef && CFNumberGetValue(fRef, type, value))
        return true;
    // A lossy conversion reads as zero, never as a near value.
    if (value)
        std::memset(value, 0, CFNumberTypeSize(type));
    return false;
}

bool TCFNumber::GetValueAs(Int64& value) const
{
    int64_t wide = 0;
    if (!fRef || !CFNumberGetValue(fRef, kCFNumberSInt64Type, &wide))
        return false;
    value = wide;
    return true;
}

bool TCFNumber::IsFloatType() const
{
    return CFNumberIsFloatType(fRef);
}

TCFData::TCFData(const void* bytes, int32_t length)
{
    fRef = CFDataCreate(bytes, length);
}

int32_t TCFData::GetLength() const
{
    return static_cast<int32_t>(CFDataGetLength(fRef));
}

const uint8_t* TCFData::GetPointer() const
{
    return CFDataGetBytePtr(fRef);
}

void TCFData::GetBytes(void* into, CFRange range) const
{
    CFDataGetBytes(fRef, range, into);
}

void TCFData::GetBytes(void* into, int32_t count, int32_t offset) const
{
    CFDataGetBytes(fRef, CFRange{offset, count}, into);
}
