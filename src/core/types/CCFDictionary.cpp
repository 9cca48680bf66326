/*
 * Wraps property-list dictionaries and arrays so that each wrapper holds one reference and knows
 * whether it may change its object. Dictionary setters turn a plain value into an object, pass it
 * to SetValue, which requires a writable dictionary, and then let go of their own reference.
 * Getters look the key up through GetValue, check the type, and answer false when the key is
 * missing or holds something else. Copying a wrapper shares the object beneath, so a change
 * through one copy shows in the other. After Release a wrapper holds nothing.
 */
#include "core/types/CCFDictionary.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/AliasRecord.h"
#include "platform/Errors.h"

#include <cstring>
#include <utility>

namespace {

// Holds a new object for as long as a setter needs it.
TCFType<CFTypeRef> Made(CFTypeRef object)
{
    // A null here means that the object could not be made. Otherwise its single reference is
    // adopted without another retain, and goes when the temporary does, at the end of the caller's
    // statement.
    if (!object)
        LException::Throw(kErrNilPointer);
    return TCFType<CFTypeRef>::Adopt(object);
}

template <class Ref>
Ref TakeOver(Ref& ref)
{
    // Leaves null behind, so that a later release of the same member finds nothing to do.
    return std::exchange(ref, nullptr);
}

// Gives up one reference; answers the object when others still hold it.
template <class Ref>
Ref ReleaseHeld(Ref& held)
{
    const Ref object = TakeOver(held);
    if (!object)
        return nullptr;
    // Read before the release, since the object may be gone after it. The count includes the
    // reference held here: 2 means one other holder and the object is answered, 1 means it goes
    // now and the answer is null.
    const bool othersHoldIt = CFGetRetainCount(object) >= 2;
    CFRelease(object);
    return othersHoldIt ? object : nullptr;
}

}  // namespace

CCFDictionary::CCFDictionary() : fMutable(true), fDictionary(CFDictionaryCreateMutable()) {}

// The caller keeps its own reference; this wrapper adds one. Null gives a new empty dictionary.
CCFDictionary::CCFDictionary(CFMutableDictionaryRef dictionary)
    : fMutable(true),
      fDictionary(dictionary ? AsCFDictionary(CFRetain(dictionary)) : CFDictionaryCreateMutable())
{
}

// A given dictionary is read-only through this wrapper, whatever it was created as. Null gives a
// new empty one, which is writable.
CCFDictionary::CCFDictionary(CFDictionaryRef dictionary) : fMutable(dictionary == nullptr)
{
    if (dictionary) {
        CFRetain(dictionary);
        fDictionary = dictionary;
    } else {
        fDictionary = CFDictionaryCreateMutable();
    }
}

// The constructor retains and the release below takes the caller's reference away, so a count of 1
// goes to 2 and back to 1, and the caller must not release it again.
CCFDictionary CCFDictionary::Adopt(CFMutableDictionaryRef dictionary)
{
    CCFDictionary wrapper(dictionary);
    if (dictionary)
        CFRelease(dictionary);  // the wrapper now holds the caller's reference
    return wrapper;
}

// The parameter type picks the read-only constructor; the references balance as in Adopt.
CCFDictionary CCFDictionary::AdoptReadOnly(CFDictionaryRef dictionary)
{
    CCFDictionary wrapper(dictionary);
    if (dictionary)
        CFRelease(dictionary);
    return wrapper;
}

CCFDictionary::CCFDictionary(const CCFDictionary& other)
    : fMutable(other.fMutable), fDictionary(AsCFDictionary(CFRetain(other.fDictionary)))
{
}

CCFDictionary& CCFDictionary::operator=(const CCFDictionary& other)
{
    if (this != &other) {
        // The new one is retained before the old one goes, so taking the same dictionary again is safe.
        const CFDictionaryRef old = fDictionary;
        fDictionary = AsCFDictionary(CFRetain(other.fDictionary));
        // The right to change travels with the dictionary, so a writable wrapper becomes read-only
        // when a read-only one is assigned to it.
        fMutable = other.fMutable;
        CFRelease(old);
    }
    return *this;
}

CCFDictionary::~CCFDictionary()
{
    Release();
}

// The answer is borrowed: it lasts as long as the other holders keep it, and the caller must not
// release it. The destructor may follow without releasing twice.
CFDictionaryRef CCFDictionary::Release()
{
    return ReleaseHeld(fDictionary);
}

CFMutableDictionaryRef CCFDictionary::GetMutableDictionaryRef(bool throwIfImmutable) const
{
    // The cast is sound because fMutable is set only for a dictionary created here or handed over
    // as a mutable reference.
    if (fMutable && fDictionary)
        return const_cast<CFMutableDictionaryRef>(fDictionary);
    if (throwIfImmutable)
        LException::Throw(kErrParam);
    return nullptr;
}

// Every setter passes here before the dictionary changes. It fails with kErrAssertion, where
// GetMutableDictionaryRef fails with kErrParam.
CFMutableDictionaryRef CCFDictionary::Writable() const
{
    if (!fMutable || !fDictionary)
        LException::Throw(kErrAssertion);
    return const_cast<CFMutableDictionaryRef>(fDictionary);
}

void CCFDictionary::SetValue(const TCFString& key, CFTypeRef value)
{
    CFDictionarySetValue(Writable(), key, value);
}

void CCFDictionary::RemoveValue(const TCFString& key)
{
    CFDictionaryRemoveValue(Writable(), key);
}

void CCFDictionary::SetString(const TCFString& key, const TCFString& value)
{
    // Asked first, so that a read-only dictionary fails before an object is made for nothing.
    Writable();
    SetValue(key, Made(CFStringCreate(value)).Get());
}

void CCFDictionary::SetNumber(const TCFString& key, const TCFNumber& value)
{
    SetValue(key, value.Get());
}

void CCFDictionary::SetNumber(const TCFString& key, CFNumberType type, const void* value)
{
    Writable();
    SetValue(key, Made(CFNumberCreate(type, value)).Get());
}

void CCFDictionary::SetSInt32(const TCFString& key, int32_t value)
{
    SetNumber(key, kCFNumberSInt32Type, &value);
}

void CCFDictionary::SetInt64(const TCFString& key, const Int64& value)
{
    // Int64 is a class, so its value goes into a plain 64-bit variable whose address can stand for
    // kCFNumberSInt64Type.
    const int64_t wide = value.Value();
    SetNumber(key, kCFNumberSInt64Type, &wide);
}

void CCFDictionary::SetFloat32(const TCFString& key, float value)
{
    SetNumber(key, kCFNumberFloat32Type, &value);
}

void CCFDictionary::SetFloat64(const TCFString& key, double value)
{
    SetNumber(key, kCFNumberFloat64Type, &value);
}

void CCFDictionary::SetBool(const TCFString& key, bool value)
{
    // The two booleans are shared constants, so no new object is made and none is released;
    // GetBool depends on this when it compares by identity.
    SetValue(key, value ? kCFBooleanTrue : kCFBooleanFalse);
}

void CCFDictionary::SetDate(const TCFString& key, double absoluteTime)
{
    Writable();
    SetValue(key, Made(CFDateCreate(absoluteTime)).Get());
}

void CCFDictionary::SetCFData(const TCFString& key, CFDataRef value)
{
    SetValue(key, value);
}

void CCFDictionary::SetArray(const TCFString& key, CFArrayRef value)
{
    SetValue(key, value);
}

void CCFDictionary::SetDictionary(const TCFString& key, CFDictionaryRef value)
{
    SetValue(key, value);
}

bool CCFDictionary::SetEnum(const TCFString& key, int value, const EnumStringPair* table)
{
    TCFString text;
    // A value without a row leaves the dictionary unchanged, including any earlier entry under the
    // key.
    if (!MapEnumToTCFString(value, table, text))
        return false;
    SetString(key, text);
    return true;
}

void CCFDictionary::SetStringFromOSType(const TCFString& key, uint32_t code)
{
    UniChar units[4];
    // The highest byte comes first, with shifts of 24, 16, 8 and 0: 0x41424344 becomes ABCD. Each
    // byte turns into the character of the same number, which GetStringAsOSType reverses.
    for (int i = 0; i < 4; ++i)
        units[i] = UniChar((code >> (24 - 8 * i)) & 0xFF);
    SetString(key, TCFString(units, 4));
}

void CCFDictionary::SetAlias(const TCFString& key, const TFSSpec& target, const TFSSpec* relativeTo)
{
    const std::vector<uint8_t> record = AliasRecord::Make(target, relativeTo).Encode();
    // The record is stored as plain data, and GetAlias parses it again. This local object gives up
    // its reference at the end, when the dictionary has its own.
    const TCFData data(record.data(), int32_t(record.size()));
    SetCFData(key, data.Get());
}

void CCFDictionary::SetDataHandle(const TCFString& key, const std::vector<uint8_t>* bytes)
{
    // Null leaves an existing entry in place rather than removing it, while an empty vector stores
    // empty data.
    if (!bytes)
        return;
    const TCFData data(bytes->data(), int32_t(bytes->size()));
    SetCFData(key, data.Get());
}

// The object still belongs to the dictionary; a caller that needs it after the entry is replaced
// or removed must retain it.
CFTypeRef CCFDictionary::GetValue(const TCFString& key) const
{
    return CFDictionaryGetValue(fDictionary, key);
}

bool CCFDictionary::GetString(const TCFString& key, TCFString& value) const
{
    const CFStringRef string = AsCFString(GetValue(key));
    // Assigned whether or not the string was found, so a default put into value beforehand is
    // lost.
    value = CFStringGetText(string);
    return string != nullptr;
}

bool CCFDictionary::GetBool(const TCFString& key, bool& value) const
{
    const CFBooleanRef boolean = AsCFBoolean(GetValue(key));
    // A missing entry and a stored false both give false here; only the return value tells them
    // apart.
    value = boolean == kCFBooleanTrue;
    return boolean != nullptr;
}

bool CCFDictionary::GetCFData(const TCFString& key, CFDataRef& value) const
{
    // Null when the answer is false, otherwise a borrowed reference, as in GetArray and
    // GetDictionary.
    value = AsCFData(GetValue(key));
    return value != nullptr;
}

bool CCFDictionary::GetArray(const TCFString& key, CFArrayRef& value) const
{
    value = AsCFArray(GetValue(key));
    return value != nullptr;
}

bool CCFDictionary::GetDictionary(const TCFString& key, CFDictionaryRef& value) const
{
    value = AsCFDictionary(GetValue(key));
    return value != nullptr;
}

bool CCFDictionary::GetDate(const TCFString& key, double& value) const
{
    const CFDateRef date = AsCFDate(GetValue(key));
    value = CFDateGetAbsoluteTime(date);
    return date != nullptr;
}

bool CCFDictionary::GetNumber(const TCFString& key, TCFNumber* value) const
{
    const CFNumberRef number = AsCFNumber(GetValue(key));
    if (!number)
        return false;
    // A null pointer merely asks whether the key holds a number. When it does not, value is left
    // as it was.
    if (value)
        value->Copy(number);
    return true;
}

bool CCFDictionary::GetNumber(const TCFString& key, CFNumberType type, void* value) const
{
    TCFNumber number;
    const bool found = GetNumber(key, &number);
    // The conversion stands first and so runs even for a missing key, on the number as TCFNumber
    // constructs it. The answer is true only when the key was found and the conversion worked.
    return number.GetValueAs(type, value) && found;
}

bool CCFDictionary::GetSInt32(const TCFString& key, int32_t& value) const
{
    return GetNumber(key, kCFNumberSInt32Type, &value);
}

bool CCFDictionary::GetSInt64(const TCFString& key, long long& value) const
{
    int64_t wide = 0;
    const bool found = GetNumber(key, kCFNumberSInt64Type, &wide);
    // Written whatever the answer, unlike in the GetNumber that takes a TCFNumber.
    value = wide;
    return found;
}

bool CCFDictionary::GetInt64(const TCFString& key, Int64& value) const
{
    int64_t wide = 0;
    const bool found = GetNumber(key, kCFNumberSInt64Type, &wide);
    value = wide;
    return found;
}

bool CCFDictionary::GetFloat32(const TCFString& key, float& value) const
{
    return GetNumber(key, kCFNumberFloat32Type, &value);
}

bool CCFDictionary::GetFloat64(const TCFString& key, double& value) const
{
    return GetNumber(key, kCFNumberFloat64Type, &value);
}

bool CCFDictionary::GetEnum(const TCFString& key, int* value, const EnumStringPair* table) const
{
    TCFString text;
    // The output is set only when the text has a row in the table, so a default survives a missing
    // key or an unknown word.
    return GetString(key, text) && MapTCFStringToEnum(text, table, value);
}

bool CCFDictionary::GetStringAsOSType(const TCFString& key, uint32_t& code) const
{
    // Every failure leaves 0; the code is built in a separate variable so that a half-read one
    // never gets out.
    code = 0;
    TCFString text;
    if (!GetString(key, text) || text.Length() != 4)
        return false;
    uint32_t result = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const UniChar unit = text.CharacterAt(i);
        // A larger unit does not fit in 8 bits and would run into the characters before it.
        if (unit > 0xFF)
            return false;
        // ABCD grows as 0x41, 0x4142, 0x414243, 0x41424344.
        result = (result << 8) | unit;
    }
    code = result;
    return true;
}

bool CCFDictionary::GetAlias(const TCFString& key, TFSSpec& target, const TFSSpec* relativeTo) const
{
    CFDataRef data = nullptr;
    if (!GetCFData(key, data))
        return false;
    AliasRecord record;
    if (AliasRecord::Parse(std::span<const uint8_t>(CFDataGetBytePtr(data), size_t(CFDataGetLength(data))),
                           record) != kNoErr)
        return false;
    try {
        // Resolved into a local first, so target changes only on success. An exception on the way
        // is logged and becomes a plain false.
        TFSSpec resolved;
        if (record.Resolve(relativeTo, resolved) != kNoErr)
            return false;
        target = resolved;
        return true;
    } catch (...) {
        LogCaught();
        return false;
    }
}

bool CCFDictionary::GetDataHandle(const TCFString& key, std::vector<uint8_t>& bytes) const
{
    // Emptied before the lookup, so a failure never leaves old bytes behind. The bytes are copied
    // and do not depend on the dictionary afterwards.
    bytes.clear();
    CFDataRef data = nullptr;
    if (!GetCFData(key, data))
        return false;
    const uint8_t* start = CFDataGetBytePtr(data);
    bytes.assign(start, start + CFDataGetLength(data));
    return true;
}

bool CCFDictionary::MapEnumToTCFString(int value, const EnumStringPair* table, TCFString& text)
{
    // A row with null or empty text ends the table, so every table needs one; a null table counts
    // as empty. Of several rows with the same value the first one wins.
    for (const EnumStringPair* row = table; row && row->text && row->text[0]; ++row)
        if (row->value == value) {
            text = TCFString(row->text);
            return true;
        }
    return false;
}

bool CCFDictionary::MapTCFStringToEnum(const TCFString& text, const EnumStringPair* table, int* value)
{
    char bytes[256];
    text.CString(255, bytes);
    for (const EnumStringPair* row = table; row && row->text && row->text[0]; ++row)
        if (std::strcmp(row->text, bytes) == 0) {
            if (value)
                *value = row->value;
            return true;
        }
    return false;
}

int32_t CCFDictionary::WriteToData(platform::PlistFormat format, std::vector<uint8_t>& bytes) const
{
    return CFPropertyListCreateData(fDictionary, format, bytes);
}

int32_t CCFDictionary::CreateFromData(std::span<const uint8_t> bytes, CCFDictionary& dictionary)
{
    CFPropertyListRef list = nullptr;
    const int32_t result = CFPropertyListCreateWithData(bytes, list);
    if (result != kNoErr)
        return result;
    // A list may hold another kind of object at its top. It is released here, because the new
    // reference is ours until Adopt takes it, and the caller's dictionary stays as it was.
    if (!AsCFDictionary(list)) {
        CFRelease(list);
        return kErrPropertyListDamaged;
    }
    // Adopt takes over that reference, and the cast makes the result a writable wrapper. Assigning
    // it lets go of what the caller's wrapper held before.
    dictionary = Adopt(const_cast<CFMutableDictionaryRef>(AsCFDictionary(list)));
    return kNoErr;
}

// Adds a reference to the caller's own. Unlike CCFDictionary, null is not replaced by a new
// container.
CCFArray::CCFArray(CFArrayRef array) : fMutable(false), fArray(AsCFArray(CFRetain(array))) {}

CCFArray::CCFArray(CFMutableArrayRef array) : fMutable(array != nullptr), fArray(AsCFArray(CFRetain(array)))
{
}

CCFArray CCFArray::CreateMutable(int32_t capacity)
{
    const CFMutableArrayRef array = CFArrayCreateMutable(capacity);
    CCFArray wrapper(array);
    // The wrapper has its own reference by now, so the one from creation is given back and a
    // single one remains.
    CFRelease(array);
    return wrapper;
}

CCFArray CCFArray::CreateMutableCopy(const CCFArray& other, int32_t capacity)
{
    // A separate array, writable even when the other is read-only; adding or removing items in one
    // does not affect the other.
    const CFMutableArrayRef array = CFArrayCreateMutableCopy(capacity, other.fArray);
    CCFArray wrapper(array);
    CFRelease(array);
    return wrapper;
}

CCFArray::CCFArray(const CCFArray& other)
    : fMutable(other.fMutable), fArray(AsCFArray(CFRetain(other.fArray)))
{
}

CCFArray& CCFArray::operator=(const CCFArray& other)
{
    // With the same array but a different flag the assignment must still happen, to carry the flag
    // over. Retaining before releasing keeps the array alive in that case.
    if (this != &other && (fArray != other.fArray || fMutable != other.fMutable)) {
        const CFArrayRef old = fArray;
        fArray = AsCFArray(CFRetain(other.fArray));
        fMutable = other.fMutable;
        CFRelease(old);
    }
    return *this;
}

CCFArray::~CCFArray()
{
    Release();
}

CFArrayRef CCFArray::Release()
{
    return ReleaseHeld(fArray);
}

CFMutableArrayRef CCFArray::GetMutableRef(bool throwIfImmutable) const
{
    // The methods below that change the array ask here with true, so a read-only or released one
    // fails with kErrParam before anything is touched.
    if (fMutable && fArray)
        return const_cast<CFMutableArrayRef>(fArray);
    if (throwIfImmutable)
        LException::Throw(kErrParam);
    return nullptr;
}

int32_t CCFArray::GetCount() const
{
    return CFArrayGetCount(fArray);
}

CFTypeRef CCFArray::GetValueAtIndex(int32_t index) const
{
    return CFArrayGetValueAtIndex(fArray, index);
}

void CCFArray::AppendValue(CFTypeRef value)
{
    CFArrayAppendValue(GetMutableRef(true), value);
}

void CCFArray::InsertValueAtIndex(int32_t index, CFTypeRef value)
{
    CFArrayInsertValueAtIndex(GetMutableRef(true), index, value);
}

void CCFArray::RemoveValueAtIndex(int32_t index)
{
    CFArrayRemoveValueAtIndex(GetMutableRef(true), index);
}

void CCFArray::RemoveAllValues()
{
    CFArrayRemoveAllValues(GetMutableRef(true));
}
