/*
 * Implements reference-counted strings, numbers, booleans, data, dates, arrays and dictionaries
 * behind a C-style function interface, and converts them to and from property lists. Create
 * functions hand the caller a reference to give back with CFRelease, while the value getters of
 * arrays and dictionaries lend the container's own. Containers retain what is put in and release
 * it on removal or destruction, so dropping the last reference to a root can take a whole tree
 * with it. Property list bytes pass through platform::PlistValue in both directions, and CFEqual
 * compares in that form too. Null objects mostly read as empty, zero or false, whereas changing a
 * null container throws kErrParam.
 */
#include "core/types/CFTypes.h"

#include "core/LException.h"
#include "core/types/TCFURL.h"
#include "platform/Errors.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The kind tag is the only check before an unchecked static_cast, so `kind` must be the one that
// belongs to Object. A null object or another kind gives null, which lets the AsCF functions serve
// as type tests.
template <class Object>
const Object* As(CFTypeRef object, CFTypeKind kind)
{
    return object && object->Kind() == kind ? static_cast<const Object*>(object) : nullptr;
}

// Every change to a container passes through here, so a null one throws before anything is
// touched. The const_cast is defined because the containers made in this code come from new as
// non-const objects.
template <class Object>
Object* Writable(const Object* object)
{
    if (!object)
        LException::Throw(kErrParam);
    return const_cast<Object*>(object);
}

// Accepts 0 to count - 1. Insertion passes its size plus one, so that the position just past the
// end is allowed too.
void CheckIndex(int32_t index, size_t count)
{
    if (index < 0 || size_t(index) >= count)
        LException::Throw(kErrParam);
}

// A capacity of 0 means no limit. Otherwise it is a hard ceiling: with a capacity of 3 and three
// values held, the next addition throws.
void CheckRoom(const CFArrayObject& array)
{
    if (array.fCapacity > 0 && array.fValues.size() >= size_t(array.fCapacity))
        LException::Throw(kErrParam);
}

// Takes the reference a container will own. Callers run it before they alter a slot, so a null
// value throws while the container is still unchanged.
CFTypeRef Retained(CFTypeRef value)
{
    if (!value)
        LException::Throw(kErrParam);  // containers hold no nulls
    return CFRetain(value);
}

// Writes the number as Integer and answers whether nothing was lost; `into` is written either way.
// For int8_t, the integer 300 stores 44 (300 - 256) and answers false, the real 3.7 stores 3 and
// answers false, and the real 200 is out of range and stores 0.
template <class Integer>
bool StoreInteger(int64_t integer, double real, bool isReal, void* into)
{
    Integer value = 0;
    bool exact = false;
    if (isReal) {
        // The range is [min, -min): -min is a power of two that a double holds exactly.
        const double low = double(std::numeric_limits<Integer>::min());
        // Tested before the cast, because converting a NaN, an infinity or an out-of-range double
        // to an integer is undefined. For int8_t the accepted range is -128 up to, but not
        // including, 128.
        const bool inRange = std::isfinite(real) && real >= low && real < -low;
        value = inRange ? Integer(real) : 0;
        exact = inRange && std::trunc(real) == real;
    } else {
        exact = integer >= int64_t(std::numeric_limits<Integer>::min()) &&
                integer <= int64_t(std::numeric_limits<Integer>::max());
        value = Integer(integer);
    }
    std::memcpy(into, &value, sizeof value);
    return exact;
}

// Stores the nearest Real and answers whether it stands for the same number. The integer 16777217
// as a float becomes 16777216 and answers false; the double 0.5 fits a float and answers true. A
// NaN counts as exact, since it would never compare equal to itself.
template <class Real>
bool StoreReal(int64_t integer, double real, bool isReal, void* into)
{
    const Real value = isReal ? Real(real) : Real(integer);
    bool exact = false;
    if (isReal)
        exact = std::isnan(real) || double(value) == real;
    else
        exact = std::fabs(double(value)) < 9.2e18 && int64_t(value) == integer;
    std::memcpy(into, &value, sizeof value);
    return exact;
}

// These have static storage and must never reach delete. CFRetain and CFRelease leave objects
// marked fImmortal alone, so callers can treat the two like any other object.
const CFBooleanObject kTrue(true);
const CFBooleanObject kFalse(false);

}  // namespace

const CFBooleanRef kCFBooleanTrue = &kTrue;
const CFBooleanRef kCFBooleanFalse = &kFalse;

// Relaxed order is enough, since the caller already holds a reference that keeps the object alive.
// Returning the object lets a caller retain and store in one expression.
CFTypeRef CFRetain(CFTypeRef object)
{
    if (object && !object->fImmortal)
        object->fRetainCount.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (!object || object->fImmortal)
        return;
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes the other threads' earlier use of the object visible before
    // it is deleted.
    if (object->fRetainCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete object;
}

int32_t CFGetRetainCount(CFTypeRef object)
{
    if (!object)
        return 0;
    return object->fImmortal ? std::numeric_limits<int32_t>::max()
                             : object->fRetainCount.load(std::memory_order_acquire);
}

// Identity comes first, so two nulls are equal and a null never equals an object. Anything else is
// compared by its property list value. URLs have no such value and are compared by fURL, so two
// separate arrays that each hold a URL are unequal even with matching contents.
bool CFEqual(CFTypeRef a, CFTypeRef b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    platform::PlistValue left;
    platform::PlistValue right;
    if (CFPropertyListGetValue(a, left) == 0 && CFPropertyListGetValue(b, right) == 0)
        return left == right;
    const CFURLRef leftURL = AsCFURL(a);
    const CFURLRef rightURL = AsCFURL(b);
    return leftURL && rightURL && leftURL->fURL == rightURL->fURL;
}

CFStringRef AsCFString(CFTypeRef object)
{
    return As<CFStringObject>(object, CFTypeKind::kString);
}
CFNumberRef AsCFNumber(CFTypeRef object)
{
    return As<CFNumberObject>(object, CFTypeKind::kNumber);
}
CFBooleanRef AsCFBoolean(CFTypeRef object)
{
    return As<CFBooleanObject>(object, CFTypeKind::kBoolean);
}
CFDataRef AsCFData(CFTypeRef object)
{
    return As<CFDataObject>(object, CFTypeKind::kData);
}
CFDateRef AsCFDate(CFTypeRef object)
{
    return As<CFDateObject>(object, CFTypeKind::kDate);
}
CFArrayRef AsCFArray(CFTypeRef object)
{
    return As<CFArrayObject>(object, CFTypeKind::kArray);
}
CFDictionaryRef AsCFDictionary(CFTypeRef object)
{
    return As<CFDictionaryObject>(object, CFTypeKind::kDictionary);
}
CFURLRef AsCFURL(CFTypeRef object)
{
    return As<CFURLObject>(object, CFTypeKind::kURL);
}

CFStringRef CFStringCreate(const TCFString& text)
{
    return new CFStringObject(text);
}

TCFString CFStringGetText(CFStringRef string)
{
    return string ? string->fText : TCFString();
}

// The size in bytes that CFNumberCreate reads and CFNumberGetValue writes; 0 marks an unknown
// type. kCFNumberLongType and kCFNumberCFIndexType count as 4 bytes whatever the size of the
// host's long, so a caller's variable must match.
size_t CFNumberTypeSize(CFNumberType type)
{
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType: return 1;
    case kCFNumberSInt16Type:
    case kCFNumberShortType: return 2;
    case kCFNumberSInt64Type:
    case kCFNumberFloat64Type:
    case kCFNumberLongLongType:
    case kCFNumberDoubleType: return 8;
    case kCFNumberSInt32Type:
    case kCFNumberFloat32Type:
    case kCFNumberIntType:
    case kCFNumberLongType:
    case kCFNumberFloatType:
    case kCFNumberCFIndexType: return 4;
    default: return 0;
    }
}

bool CFNumberTypeIsFloat(CFNumberType type)
{
    return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type || type == kCFNumberFloatType ||
           type == kCFNumberDoubleType;
}

// Widens the value to a double or an int64_t and keeps the requested type beside it. Only the
// field that suits the type is filled and the other stays 0, so readers must ask
// CFNumberTypeIsFloat which one counts. An unknown type or a null value gives null.
CFNumberRef CFNumberCreate(CFNumberType type, const void* value)
{
    const size_t size = CFNumberTypeSize(type);
    if (size == 0 || !value)
        return nullptr;
    if (CFNumberTypeIsFloat(type)) {
        double real = 0;
        if (size == 4) {
            float single = 0;
            std::memcpy(&single, value, 4);
            real = single;
        } else {
            std::memcpy(&real, value, 8);
        }
        return new CFNumberObject(type, 0, real);
    }
    // Copying into a signed variable of the right width extends the sign: the single byte 0xFF
    // becomes -1, not 255. memcpy also spares the caller any alignment rule.
    int64_t integer = 0;
    switch (size) {
    case 1: {
        int8_t v = 0;
        std::memcpy(&v, value, 1);
        integer = v;
        break;
    }
    case 2: {
        int16_t v = 0;
        std::memcpy(&v, value, 2);
        integer = v;
        break;
    }
    case 4: {
        int32_t v = 0;
        std::memcpy(&v, value, 4);
        integer = v;
        break;
    }
    default: std::memcpy(&integer, value, 8);
    }
    return new CFNumberObject(type, integer, 0);
}

// False has two meanings: for a null argument or unknown type nothing is written, while for an
// inexact conversion the converted value has been stored all the same.
bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value)
{
    if (!number || !value)
        return false;
    const bool isReal = CFNumberTypeIsFloat(number->fType);
    const int64_t integer = number->fInteger;
    const double real = number->fReal;
    const size_t size = CFNumberTypeSize(type);
    if (CFNumberTypeIsFloat(type))
        return size == 4 ? StoreReal<float>(integer, real, isReal, value)
                         : StoreReal<double>(integer, real, isReal, value);
    switch (size) {
    case 1: return StoreInteger<int8_t>(integer, real, isReal, value);
    case 2: return StoreInteger<int16_t>(integer, real, isReal, value);
    case 4: return StoreInteger<int32_t>(integer, real, isReal, value);
    case 8: return StoreInteger<int64_t>(integer, real, isReal, value);
    default: return false;
    }
}

CFNumberType CFNumberGetType(CFNumberRef number)
{
    return number ? number->fType : 0;
}

bool CFNumberIsFloatType(CFNumberRef number)
{
    return number && CFNumberTypeIsFloat(number->fType);
}

bool CFBooleanGetValue(CFBooleanRef boolean)
{
    return boolean && boolean->fValue;
}

// Copies the bytes, so the caller's buffer may go afterwards. A null pointer is accepted with
// length 0 and makes an empty data object; a negative length gives null.
CFDataRef CFDataCreate(const void* bytes, int64_t length)
{
    if (length < 0 || (length > 0 && !bytes))
        return nullptr;
    const auto* start = static_cast<const uint8_t*>(bytes);
    return new CFDataObject(std::vector<uint8_t>(start, start + length));
}

int64_t CFDataGetLength(CFDataRef data)
{
    return data ? int64_t(data->fBytes.size()) : 0;
}

// The pointer belongs to the data object and lasts no longer than it does.
const uint8_t* CFDataGetBytePtr(CFDataRef data)
{
    return data ? data->fBytes.data() : nullptr;
}

void CFDataGetBytes(CFDataRef data, CFRange range, void* into)
{
    const int64_t length = CFDataGetLength(data);
    // The sum is formed in 64 bits. With 10 bytes of data, location 8 and length 3 reach 11 and
    // throw. Null data has length 0, so only an empty range gets past this check and the data is
    // never dereferenced below.
    if (range.location < 0 || range.length < 0 || int64_t(range.location) + range.length > length)
        LException::Throw(kErrParam);
    if (range.length > 0)
        std::memcpy(into, data->fBytes.data() + range.location, size_t(range.length));
}

CFDateRef CFDateCreate(double absoluteTime)
{
    return new CFDateObject(absoluteTime);
}

double CFDateGetAbsoluteTime(CFDateRef date)
{
    return date ? date->fTime : 0;
}

CFArrayObject::~CFArrayObject()
{
    for (CFTypeRef value : fValues)
        CFRelease(value);
}

// A negative capacity becomes 0, which means unlimited.
CFMutableArrayRef CFArrayCreateMutable(int32_t capacity)
{
    return new CFArrayObject(std::max(0, capacity));
}

// A shallow copy: the new array holds further references to the same values. A capacity too small
// for them throws, so 2 fails for three values.
CFMutableArrayRef CFArrayCreateMutableCopy(int32_t capacity, CFArrayRef array)
{
    CFArrayObject* copy = new CFArrayObject(std::max(0, capacity));
    if (array) {
        if (copy->fCapacity > 0 && array->fValues.size() > size_t(copy->fCapacity)) {
            // Nobody else knows the copy yet, so it has to go before the exception leaves.
            CFRelease(copy);
            LException::Throw(kErrParam);
        }
        for (CFTypeRef value : array->fValues)
            copy->fValues.push_back(CFRetain(value));
    }
    return copy;
}

int32_t CFArrayGetCount(CFArrayRef array)
{
    return array ? int32_t(array->fValues.size()) : 0;
}

CFTypeRef CFArrayGetValueAtIndex(CFArrayRef array, int32_t index)
{
    // A null array counts as empty, so every index throws here before the array is dereferenced.
    // The value returned is not retained.
    CheckIndex(index, array ? array->fValues.size() : 0);
    return array->fValues[size_t(index)];
}

void CFArrayAppendValue(CFMutableArrayRef array, CFTypeRef value)
{
    CFArrayObject* target = Writable(array);
    CheckRoom(*target);
    target->fValues.push_back(Retained(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef array, int32_t index, CFTypeRef value)
{
    CFArrayObject* target = Writable(array);
    CheckIndex(index, target->fValues.size() + 1);
    CheckRoom(*target);
    target->fValues.insert(target->fValues.begin() + index, Retained(value));
}

// Replaces an existing value only, so the count stays the same and no room check is needed.
void CFArraySetValueAtIndex(CFMutableArrayRef array, int32_t index, CFTypeRef value)
{
    CFArrayObject* target = Writable(array);
    CheckIndex(index, target->fValues.size());
    const CFTypeRef old = target->fValues[size_t(index)];
    // The new value is retained before the old one is released; setting the object that is already
    // there would otherwise destroy it when the array holds its only reference.
    target->fValues[size_t(index)] = Retained(value);
    CFRelease(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, int32_t index)
{
    CFArrayObject* target = Writable(array);
    CheckIndex(index, target->fValues.size());
    const CFTypeRef old = target->fValues[size_t(index)];
    target->fValues.erase(target->fValues.begin() + index);
    // Released last, since this may destroy the value, and by then the array no longer refers to
    // it.
    CFRelease(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef array)
{
    CFArrayObject* target = Writable(array);
    std::vector<CFTypeRef> old;
    // The values are moved out first, so the array is already empty while they are released.
    old.swap(target->fValues);
    for (CFTypeRef value : old)
        CFRelease(value);
}

CFDictionaryObject::~CFDictionaryObject()
{
    for (const auto& [key, value] : fValues)
        CFRelease(value);
}

CFMutableDictionaryRef CFDictionaryCreateMutable()
{
    return new CFDictionaryObject();
}

// Shallow, like the array copy: the values are shared and retained once more for the new
// dictionary.
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFDictionaryRef dictionary)
{
    CFDictionaryObject* copy = new CFDictionaryObject();
    if (dictionary)
        for (const auto& [key, value] : dictionary->fValues)
            copy->fValues.emplace(key, CFRetain(value));
    return copy;
}

int32_t CFDictionaryGetCount(CFDictionaryRef dictionary)
{
    return dictionary ? int32_t(dictionary->fValues.size()) : 0;
}

// Null means the key is absent, as no null is ever stored. The value is lent, so retain it if it
// must outlast its entry.
CFTypeRef CFDictionaryGetValue(CFDictionaryRef dictionary, const TCFString& key)
{
    if (!dictionary)
        return nullptr;
    const auto found = dictionary->fValues.find(key.Ref());
    return found == dictionary->fValues.end() ? nullptr : found->second;
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const TCFString& key, CFTypeRef value)
{
    CFDictionaryObject* target = Writable(dictionary);
    // Retained before the lookup, because operator[] creates a missing entry with a null value; a
    // null argument thus throws without leaving one behind. It also keeps the object alive when it
    // replaces itself.
    const CFTypeRef retained = Retained(value);
    CFTypeRef& slot = target->fValues[key.Ref()];
    const CFTypeRef old = slot;
    slot = retained;
    if (old)
        CFRelease(old);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const TCFString& key)
{
    CFDictionaryObject* target = Writable(dictionary);
    const auto found = target->fValues.find(key.Ref());
    if (found == target->fValues.end())
        return;
    const CFTypeRef old = found->second;
    target->fValues.erase(found);
    CFRelease(old);
}

// The keys are gathered into a vector of their own, so a caller can change the dictionary while
// going through them.
std::vector<TCFString> CFDictionaryGetKeys(CFDictionaryRef dictionary)
{
    std::vector<TCFString> keys;
    if (dictionary)
        for (const auto& [key, value] : dictionary->fValues)
            keys.emplace_back(key);
    return keys;
}

// Builds the tree from the root down by recursion. Each new child already carries a reference,
// which goes straight into fValues; going through CFDictionarySetValue or CFArrayAppendValue would
// retain it again and leak it. Integers come back as SInt64 and reals as Float64, so a number
// saved as SInt8 returns with the same value but a wider type.
CFPropertyListRef CFPropertyListCreateFromValue(const platform::PlistValue& value)
{
    switch (value.Kind()) {
    case platform::PlistKind::kDictionary: {
        CFDictionaryObject* dictionary = new CFDictionaryObject();
        for (const auto& [key, member] : *value.Dictionary())
            dictionary->fValues.emplace(QString::fromStdString(key), CFPropertyListCreateFromValue(member));
        return dictionary;
    }
    case platform::PlistKind::kArray: {
        CFArrayObject* array = new CFArrayObject(0);
        for (const auto& member : *value.Array())
            array->fValues.push_back(CFPropertyListCreateFromValue(member));
        return array;
    }
    case platform::PlistKind::kString:
        return new CFStringObject(TCFString(*value.String(), kCFStringEncodingUTF8));
    case platform::PlistKind::kInteger: return new CFNumberObject(kCFNumberSInt64Type, *value.Integer(), 0);
    case platform::PlistKind::kReal: return new CFNumberObject(kCFNumberFloat64Type, 0, *value.Real());
    case platform::PlistKind::kBoolean: return *value.Boolean() ? kCFBooleanTrue : kCFBooleanFalse;
    case platform::PlistKind::kDate: return new CFDateObject(value.Date()->seconds);
    case platform::PlistKind::kData: return new CFDataObject(*value.Data());
    }
    return nullptr;
}

// Converts depth first into local containers and assigns `value` only once everything below has
// succeeded. The first member that fails ends the walk with its error and leaves `value` as it
// was. A URL has no property list form, so one anywhere in the tree gives kErrParam.
int32_t CFPropertyListGetValue(CFPropertyListRef list, platform::PlistValue& value)
{
    if (!list)
        return kErrParam;
    switch (list->Kind()) {
    case CFTypeKind::kDictionary: {
        platform::PlistDictionary members;
        for (const auto& [key, member] : AsCFDictionary(list)->fValues) {
            platform::PlistValue converted;
            if (const int32_t result = CFPropertyListGetValue(member, converted); result != 0)
                return result;
            members.emplace(key.toStdString(), std::move(converted));
        }
        value = platform::PlistValue(std::move(members));
        return kNoErr;
    }
    case CFTypeKind::kArray: {
        platform::PlistArray members;
        for (CFTypeRef member : AsCFArray(list)->fValues) {
            platform::PlistValue converted;
            if (const int32_t result = CFPropertyListGetValue(member, converted); result != 0)
                return result;
            members.push_back(std::move(converted));
        }
        value = platform::PlistValue(std::move(members));
        return kNoErr;
    }
    case CFTypeKind::kString: value = platform::PlistValue(AsCFString(list)->fText.UTF8()); return kNoErr;
    case CFTypeKind::kNumber: {
        const CFNumberRef number = AsCFNumber(list);
        value = CFNumberTypeIsFloat(number->fType) ? platform::PlistValue(number->fReal)
                                                   : platform::PlistValue(number->fInteger);
        return kNoErr;
    }
    case CFTypeKind::kBoolean: value = platform::PlistValue(AsCFBoolean(list)->fValue); return kNoErr;
    case CFTypeKind::kDate:
        value = platform::PlistValue(platform::PlistDate{AsCFDate(list)->fTime});
        return kNoErr;
    case CFTypeKind::kData: value = platform::PlistValue(AsCFData(list)->fBytes); return kNoErr;
    case CFTypeKind::kURL: break;
    }
    return kErrParam;
}

int32_t CFPropertyListCreateWithData(std::span<const uint8_t> bytes, CFPropertyListRef& list)
{
    // Cleared first, so the caller finds null after a failure. A reference already held in `list`
    // is overwritten without being released. On success the caller owns the new root.
    list = nullptr;
    platform::PlistValue value;
    const int32_t result = platform::ReadPlist(bytes, value);
    if (result != kNoErr)
        return result;
    list = CFPropertyListCreateFromValue(value);
    return kNoErr;
}

// Conversion comes before writing, so a list that cannot be converted returns its error with
// `bytes` untouched.
int32_t CFPropertyListCreateData(CFPropertyListRef list, platform::PlistFormat format,
                                 std::vector<uint8_t>& bytes)
{
    platform::PlistValue value;
    const int32_t result = CFPropertyListGetValue(list, value);
    if (result != kNoErr)
        return result;
    return platform::WritePlist(value, format, bytes);
}
