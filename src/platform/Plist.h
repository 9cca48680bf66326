#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <variant>
#include <vector>

// Property lists as a value tree, read from and written to the XML and binary formats.
namespace platform {

// A date is seconds since 2001-01-01 00:00:00 UTC, as property lists keep it.
struct PlistDate {
    double seconds = 0;
    bool operator==(const PlistDate&) const = default;
};

using PlistData = std::vector<uint8_t>;

class PlistValue;
using PlistArray = std::vector<PlistValue>;
using PlistDictionary = std::map<std::string, PlistValue>;

enum class PlistKind { kDictionary, kArray, kString, kInteger, kReal, kBoolean, kDate, kData };

class PlistValue {
public:
    PlistValue() = default;  // an empty dictionary
    PlistValue(PlistDictionary value) : fValue(std::move(value)) {}
    PlistValue(PlistArray value) : fValue(std::move(value)) {}
    PlistValue(std::string value) : fValue(std::move(value)) {}
    PlistValue(const char* value) : fValue(std::string(value)) {}
    PlistValue(int64_t value) : fValue(value) {}
    PlistValue(int32_t value) : fValue(int64_t(value)) {}
    PlistValue(double value) : fValue(value) {}
    PlistValue(bool value) : fValue(value) {}
    PlistValue(PlistDate value) : fValue(value) {}
    PlistValue(PlistData value) : fValue(std::move(value)) {}

    PlistKind Kind() const { return static_cast<PlistKind>(fValue.index()); }
    bool Is(PlistKind kind) const { return Kind() == kind; }

    // Null when the value is of another kind.
    const PlistDictionary* Dictionary() const { return std::get_if<PlistDictionary>(&fValue); }
    PlistDictionary* Dictionary() { return std::get_if<PlistDictionary>(&fValue); }
    const PlistArray* Array() const { return std::get_if<PlistArray>(&fValue); }
    PlistArray* Array() { return std::get_if<PlistArray>(&fValue); }
    const std::string* String() const { return std::get_if<std::string>(&fValue); }
    const int64_t* Integer() const { return std::get_if<int64_t>(&fValue); }
    const double* Real() const { return std::get_if<double>(&fValue); }
    const bool* Boolean() const { return std::get_if<bool>(&fValue); }
    const PlistDate* Date() const { return std::get_if<PlistDate>(&fValue); }
    const PlistData* Data() const { return std::get_if<PlistData>(&fValue); }

    // The member of a dictionary with that key; null for a missing key or a value that is no dictionary.
    const PlistValue* Find(const std::string& key) const;

    bool operator==(const PlistValue&) const = default;

private:
    // In the order of PlistKind.
    std::variant<PlistDictionary, PlistArray, std::string, int64_t, double, bool, PlistDate, PlistData>
        fValue;
};

enum class PlistFormat { kXml, kBinary };

// Reads either format; kErrPropertyListDamaged for input that is damaged, cut short or not a list, and
// for a list nested deeper than 200 levels, with a zero character in a text, or with a date the library
// cannot keep (it holds 32-bit seconds from 2001: late 1933 to early 2069; XML dates must fall in 1934 to
// 2068). XML keeps dates in whole seconds.
int32_t ReadPlist(std::span<const uint8_t> bytes, PlistValue& value, PlistFormat* format = nullptr);
// kErrParam for a value the formats cannot hold: a text that is no UTF-8 or holds a zero character, or
// a date the library cannot keep.
int32_t WritePlist(const PlistValue& value, PlistFormat format, std::vector<uint8_t>& bytes);

}  // namespace platform
