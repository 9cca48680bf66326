#pragma once

#include "core/types/TCFString.h"

#include <vector>

// The named values of a DNS-SD TXT record (RFC 6763): entries of key, "=" and value, each behind a
// character that gives its length. Services publish their protocol details this way, and copies of the
// program pass settings and requests to each other in the same form. Each character of the text stands
// for one byte of the record.
class CDNSSDParser {
public:
    // Longest entry and longest record that Format writes, in characters.
    static constexpr int32_t kMaxEntryLength = 127;
    static constexpr int32_t kMaxRecordLength = 65535;

    class Tuple {
    public:
        Tuple(const TCFString& key, const TCFString& value) : fKey(key), fValue(value) {}
        // Split at the first "="; an entry without one has an empty key and is all value.
        explicit Tuple(const TCFString& entry);

        const TCFString& Key() const { return fKey; }
        const TCFString& Value() const { return fValue; }
        // key=value, or the empty string when the key is empty.
        TCFString Format() const;

    private:
        TCFString fKey;
        TCFString fValue;
    };

    CDNSSDParser() = default;
    // Fails with kErrTXTRecordDamaged when an entry's length runs past the end of the record.
    explicit CDNSSDParser(const TCFString& record);
    explicit CDNSSDParser(const Tuple& tuple) : fTuples{tuple} {}

    friend CDNSSDParser operator+(const CDNSSDParser& a, const CDNSSDParser& b);

    int32_t GetCount() const { return int32_t(fTuples.size()); }
    // From 0; kErrParam outside the list.
    Tuple GetTuple(int32_t index) const;
    // The value of the first tuple with this key.
    TCFString FindValue(const TCFString& key, const TCFString& defaultValue) const;
    // That value read as a decimal number; the default when there is none or it is not a number.
    int32_t FindIntValue(const TCFString& key, int32_t defaultValue) const;

    // The record, skipping tuples with an empty key. kErrParam for an entry longer than kMaxEntryLength
    // or a record longer than kMaxRecordLength.
    TCFString Format() const;

private:
    const Tuple* Find(const TCFString& key) const;

    std::vector<Tuple> fTuples;
};
