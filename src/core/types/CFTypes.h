#pragma once

#include "core/types/TCFString.h"
#include "platform/Plist.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

// Shared, reference-counted values of property lists: strings, numbers, booleans, data, dates, arrays and
// dictionaries, plus URLs. An object is made with one reference, which its creator owns; CFRetain adds
// one, CFRelease gives one up and frees the object with the last. Counting is thread-safe; changing a
// container is not, so a container is changed by one thread at a time.
enum class CFTypeKind : uint8_t { kString, kNumber, kBoolean, kData, kDate, kArray, kDictionary, kURL };

class CFObject {
public:
    CFObject(const CFObject&) = delete;
    CFObject& operator=(const CFObject&) = delete;
    CFTypeKind Kind() const { return fKind; }

protected:
    explicit CFObject(CFTypeKind kind, bool immortal = false) : fKind(kind), fImmortal(immortal) {}
    virtual ~CFObject() = default;

private:
    friend const CFObject* CFRetain(const CFObject* object);
    friend void CFRelease(const CFObject* object);
    friend int32_t CFGetRetainCount(const CFObject* object);

    mutable std::atomic<int32_t> fRetainCount{1};
    CFTypeKind fKind = CFTypeKind::kString;
    bool fImmortal = false;
};

using CFTypeRef = const CFObject*;
using CFPropertyListRef = CFTypeRef;

// Null passes through. The boolean constants live for the whole run whatever their count.
CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
int32_t CFGetRetainCount(CFTypeRef object);
bool CFEqual(CFTypeRef a, CFTypeRef b);

class CFStringObject;
class CFNumberObject;
class CFBooleanObject;
class CFDataObject;
class CFDateObject;
class CFArrayObject;
class CFDictionaryObject;
class CFURLObject;

using CFStringRef = const CFStringObject*;
using CFNumberRef = const CFNumberObject*;
using CFBooleanRef = const CFBooleanObject*;
using CFDataRef = const CFDataObject*;
using CFDateRef = const CFDateObject*;
using CFArrayRef = const CFArrayObject*;
using CFMutableArrayRef = CFArrayObject*;
using CFDictionaryRef = const CFDictionaryObject*;
using CFMutableDictionaryRef = CFDictionaryObject*;
using CFURLRef = const CFURLObject*;

// The object as that kind, or null when it is of another kind (or null).
CFStringRef AsCFString(CFTypeRef object);
CFNumberRef AsCFNumber(CFTypeRef object);
CFBooleanRef AsCFBoolean(CFTypeRef object);
CFDataRef AsCFData(CFTypeRef object);
CFDateRef AsCFDate(CFTypeRef object);
CFArrayRef AsCFArray(CFTypeRef object);
CFDictionaryRef AsCFDictionary(CFTypeRef object);
CFURLRef AsCFURL(CFTypeRef object);

// ---- Strings ----
CFStringRef CFStringCreate(const TCFString& text);
TCFString CFStringGetText(CFStringRef string);

// ---- Numbers ----
using CFNumberType = int32_t;
constexpr CFNumberType kCFNumberSInt8Type = 1;
constexpr CFNumberType kCFNumberSInt16Type = 2;
constexpr CFNumberType kCFNumberSInt32Type = 3;
constexpr CFNumberType kCFNumberSInt64Type = 4;
constexpr CFNumberType kCFNumberFloat32Type = 5;
constexpr CFNumberType kCFNumberFloat64Type = 6;
constexpr CFNumberType kCFNumberCharType = 7;
constexpr CFNumberType kCFNumberShortType = 8;
constexpr CFNumberType kCFNumberIntType = 9;
constexpr CFNumberType kCFNumberLongType = 10;  // 32 bits, as stored data knows it
constexpr CFNumberType kCFNumberLongLongType = 11;
constexpr CFNumberType kCFNumberFloatType = 12;
constexpr CFNumberType kCFNumberDoubleType = 13;
constexpr CFNumberType kCFNumberCFIndexType = 14;  // 32 bits
constexpr CFNumberType kCFNumberMaxType = 14;

// The bytes a value of the type occupies; 0 for an unknown type.
size_t CFNumberTypeSize(CFNumberType type);
bool CFNumberTypeIsFloat(CFNumberType type);
// Null for an unknown type.
CFNumberRef CFNumberCreate(CFNumberType type, const void* value);
// True when the number converts to the type without loss; the value is written either way.
bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);
CFNumberType CFNumberGetType(CFNumberRef number);
bool CFNumberIsFloatType(CFNumberRef number);

// ---- Booleans ----
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
bool CFBooleanGetValue(CFBooleanRef boolean);

// ---- Data ----
CFDataRef CFDataCreate(const void* bytes, int64_t length);
int64_t CFDataGetLength(CFDataRef data);
const uint8_t* CFDataGetBytePtr(CFDataRef data);
// -50 for a range outside the data.
void CFDataGetBytes(CFDataRef data, CFRange range, void* into);

// ---- Dates: seconds since 2001-01-01 00:00 UTC ----
CFDateRef CFDateCreate(double absoluteTime);
double CFDateGetAbsoluteTime(CFDateRef date);

// ---- Arrays: indexes from 0, checked (-50 outside); a capacity of 0 has no limit ----
CFMutableArrayRef CFArrayCreateMutable(int32_t capacity);
CFMutableArrayRef CFArrayCreateMutableCopy(int32_t capacity, CFArrayRef array);
int32_t CFArrayGetCount(CFArrayRef array);
CFTypeRef CFArrayGetValueAtIndex(CFArrayRef array, int32_t index);
void CFArrayAppendValue(CFMutableArrayRef array, CFTypeRef value);
void CFArrayInsertValueAtIndex(CFMutableArrayRef array, int32_t index, CFTypeRef value);
void CFArraySetValueAtIndex(CFMutableArrayRef array, int32_t index, CFTypeRef value);
void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, int32_t index);
void CFArrayRemoveAllValues(CFMutableArrayRef array);

// ---- Dictionaries: string keys, values retained ----
CFMutableDictionaryRef CFDictionaryCreateMutable();
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFDictionaryRef dictionary);
int32_t CFDictionaryGetCount(CFDictionaryRef dictionary);
CFTypeRef CFDictionaryGetValue(CFDictionaryRef dictionary, const TCFString& key);
void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const TCFString& key, CFTypeRef value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const TCFString& key);
std::vector<TCFString> CFDictionaryGetKeys(CFDictionaryRef dictionary);

// ---- Property lists ----
// A new object tree for the value; its root is owned by the caller.
CFPropertyListRef CFPropertyListCreateFromValue(const platform::PlistValue& value);
// kErrParam for a tree that holds something a property list cannot (a URL, a null).
int32_t CFPropertyListGetValue(CFPropertyListRef list, platform::PlistValue& value);
// Either format in; kErrPropertyListDamaged for damaged input.
int32_t CFPropertyListCreateWithData(std::span<const uint8_t> bytes, CFPropertyListRef& list);
int32_t CFPropertyListCreateData(CFPropertyListRef list, platform::PlistFormat format,
                                 std::vector<uint8_t>& bytes);

// The objects themselves; callers go through the functions above.
class CFStringObject : public CFObject {
public:
    explicit CFStringObject(const TCFString& text) : CFObject(CFTypeKind::kString), fText(text) {}
    TCFString fText;
};

class CFNumberObject : public CFObject {
public:
    CFNumberObject(CFNumberType type, int64_t integer, double real)
        : CFObject(CFTypeKind::kNumber), fType(type), fInteger(integer), fReal(real)
    {
    }
    CFNumberType fType = kCFNumberSInt64Type;
    int64_t fInteger = 0;  // the value of an integer type
    double fReal = 0;      // the value of a float type
};

class CFBooleanObject : public CFObject {
public:
    explicit CFBooleanObject(bool value) : CFObject(CFTypeKind::kBoolean, true), fValue(value) {}
    bool fValue = false;
};

class CFDataObject : public CFObject {
public:
    explicit CFDataObject(std::vector<uint8_t> bytes) : CFObject(CFTypeKind::kData), fBytes(std::move(bytes))
    {
    }
    std::vector<uint8_t> fBytes;
};

class CFDateObject : public CFObject {
public:
    explicit CFDateObject(double time) : CFObject(CFTypeKind::kDate), fTime(time) {}
    double fTime = 0;
};

class CFArrayObject : public CFObject {
public:
    explicit CFArrayObject(int32_t capacity) : CFObject(CFTypeKind::kArray), fCapacity(capacity) {}
    ~CFArrayObject() override;
    int32_t fCapacity = 0;
    std::vector<CFTypeRef> fValues;  // each retained
};

class CFDictionaryObject : public CFObject {
public:
    CFDictionaryObject() : CFObject(CFTypeKind::kDictionary) {}
    ~CFDictionaryObject() override;
    std::map<QString, CFTypeRef> fValues;  // each retained
};
