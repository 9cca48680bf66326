#pragma once

#include "core/types/TCFType.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <span>
#include <vector>

// One row of a table between enumeration values and the texts that stored settings use. A table ends
// with a row whose text is null or empty.
struct EnumStringPair {
    int32_t value = 0;
    const char* text = nullptr;
};

// A dictionary of a property list with typed access. Getters answer whether the key holds a value of the
// type asked for and give a defined output otherwise; setters refuse ('asrt') to write into a dictionary
// the wrapper holds as read-only.
class CCFDictionary {
public:
    // A new, empty, writable dictionary.
    CCFDictionary();
    // Writable; retains the dictionary, or makes a new one for null.
    explicit CCFDictionary(CFMutableDictionaryRef dictionary);
    // Read-only; retains the dictionary. For null, a new writable one.
    explicit CCFDictionary(CFDictionaryRef dictionary);
    // Takes over a dictionary the caller owns (from a Create call) without retaining it.
    static CCFDictionary Adopt(CFMutableDictionaryRef dictionary);
    static CCFDictionary AdoptReadOnly(CFDictionaryRef dictionary);
    CCFDictionary(const CCFDictionary& other);
    CCFDictionary& operator=(const CCFDictionary& other);
    ~CCFDictionary();

    // Gives up the wrapper's reference and empties the wrapper. Answers the dictionary when others still
    // hold it, and null when it went with this reference.
    CFDictionaryRef Release();

    // The writable dictionary; null when the wrapper is read-only, or -50 then when `throwIfImmutable`.
    CFMutableDictionaryRef GetMutableDictionaryRef(bool throwIfImmutable) const;
    CFDictionaryRef GetDictionaryRef() const { return fDictionary; }
    bool IsMutable() const { return fMutable && fDictionary; }

    void SetString(const TCFString& key, const TCFString& value);
    void SetNumber(const TCFString& key, const TCFNumber& value);
    void SetNumber(const TCFString& key, CFNumberType type, const void* value);
    void SetSInt32(const TCFString& key, int32_t value);
    void SetInt64(const TCFString& key, const Int64& value);
    void SetFloat32(const TCFString& key, float value);
    void SetFloat64(const TCFString& key, double value);
    void SetBool(const TCFString& key, bool value);
    void SetDate(const TCFString& key, double absoluteTime);
    void SetCFData(const TCFString& key, CFDataRef value);
    void SetArray(const TCFString& key, CFArrayRef value);
    void SetDictionary(const TCFString& key, CFDictionaryRef value);
    void SetValue(const TCFString& key, CFTypeRef value);
    bool SetEnum(const TCFString& key, int value, const EnumStringPair* table);
    void SetStringFromOSType(const TCFString& key, uint32_t code);
    // An alias record of `target` (relative to `relativeTo` when given); -43 when either is missing.
    void SetAlias(const TCFString& key, const TFSSpec& target, const TFSSpec* relativeTo);
    void SetDataHandle(const TCFString& key, const std::vector<uint8_t>* bytes);
    void RemoveValue(const TCFString& key);

    bool GetString(const TCFString& key, TCFString& value) const;
    bool GetBool(const TCFString& key, bool& value) const;
    bool GetCFData(const TCFString& key, CFDataRef& value) const;
    bool GetArray(const TCFString& key, CFArrayRef& value) const;
    bool GetDictionary(const TCFString& key, CFDictionaryRef& value) const;
    bool GetDate(const TCFString& key, double& value) const;
    bool GetNumber(const TCFString& key, TCFNumber* value) const;
    bool GetNumber(const TCFString& key, CFNumberType type, void* value) const;
    bool GetSInt32(const TCFString& key, int32_t& value) const;
    bool GetSInt64(const TCFString& key, long long& value) const;
    bool GetInt64(const TCFString& key, Int64& value) const;
    bool GetFloat32(const TCFString& key, float& value) const;
    bool GetFloat64(const TCFString& key, double& value) const;
    bool GetEnum(const TCFString& key, int* value, const EnumStringPair* table) const;
    bool GetStringAsOSType(const TCFString& key, uint32_t& code) const;
    // Resolves the alias stored under the key; `target` changes only on success.
    bool GetAlias(const TCFString& key, TFSSpec& target, const TFSSpec* relativeTo) const;
    // The bytes of a data value in `bytes` (emptied first); false when there is none.
    bool GetDataHandle(const TCFString& key, std::vector<uint8_t>& bytes) const;
    CFTypeRef GetValue(const TCFString& key) const;

    static bool MapEnumToTCFString(int value, const EnumStringPair* table, TCFString& text);
    static bool MapTCFStringToEnum(const TCFString& text, const EnumStringPair* table, int* value);

    // The property-list form, and back: a dictionary at the root, in either format. Reading answers
    // kErrPropertyListDamaged for damaged input or a root of another kind.
    int32_t WriteToData(platform::PlistFormat format, std::vector<uint8_t>& bytes) const;
    static int32_t CreateFromData(std::span<const uint8_t> bytes, CCFDictionary& dictionary);

private:
    CFMutableDictionaryRef Writable() const;  // 'asrt' when read-only

    bool fMutable = true;
    CFDictionaryRef fDictionary = nullptr;
};

// An array of a property list with a writable flag; changes through a read-only wrapper throw -50.
class CCFArray {
public:
    CCFArray() = default;
    explicit CCFArray(CFArrayRef array);         // read-only, retained
    explicit CCFArray(CFMutableArrayRef array);  // writable, retained
    static CCFArray CreateMutable(int32_t capacity);
    static CCFArray CreateMutableCopy(const CCFArray& other, int32_t capacity);
    CCFArray(const CCFArray& other);
    CCFArray& operator=(const CCFArray& other);
    ~CCFArray();

    CFMutableArrayRef GetMutableRef(bool throwIfImmutable) const;
    CFArrayRef GetRef() const { return fArray; }
    int32_t GetCount() const;
    CFTypeRef GetValueAtIndex(int32_t index) const;
    void AppendValue(CFTypeRef value);
    void InsertValueAtIndex(int32_t index, CFTypeRef value);
    void RemoveValueAtIndex(int32_t index);
    void RemoveAllValues();
    // As CCFDictionary::Release.
    CFArrayRef Release();

private:
    bool fMutable = false;
    CFArrayRef fArray = nullptr;
};
