#pragma once

#include <cstdint>

// A read-only view of an action descriptor: the keyed, typed values in which a text layer keeps its
// settings. Positions are byte offsets in the view; kInvalidPosition marks one past the data or an item
// not found, and every read at it finds nothing. Descriptors nest, so skipping counts the nesting and
// refuses (-50) one nested deeper than any document needs, as it refuses an unknown item type or a
// value that runs past the data.
class CPSDescriptor {
public:
    static constexpr int32_t kMaxDepth = 32;

    CPSDescriptor(const uint8_t* data, int32_t length) : fData(data), fLength(length < 0 ? 0 : length) {}

    uint16_t GetUInt16(int32_t& pos) const;
    uint32_t GetUInt32(int32_t& pos) const;
    // Big-endian UTF-16 to UTF-8; stops before a character that would leave no room for the NUL.
    static int32_t UnicodeToUTF8(const uint8_t* units, int32_t count, char* dst, int32_t size);
    // `dst` holds 256 bytes.
    void GetUnicodeText(int32_t& pos, char* dst) const;
    void GetUnicodeID(int32_t& pos, char* dst) const;
    void GetCharID(int32_t& pos, char* dst) const;
    void GetEnum(int32_t& pos, char* type, char* value) const;
    void GetUnicodeAndCharID(int32_t& pos, char* dst) const;
    int32_t GetDictInfo(int32_t pos, char* name, int32_t& count) const;
    int32_t GetDictElem(int32_t pos, const char* key, uint32_t& type) const;
    void SkipItem(int32_t& pos, uint32_t type, int32_t depth = 0) const;
    void SkipDict(int32_t& pos, int32_t depth = 0) const;
    void SkipArray(int32_t& pos, int32_t depth = 0) const;
    void SkipObjectArray(int32_t& pos, int32_t depth = 0) const;
    // 8 bytes as a big-endian IEEE double; 0 and the invalid position when they are not there.
    double GetDouble(int32_t& pos) const;

private:
    bool Has(int32_t pos, int64_t count) const;
    void Advance(int32_t& pos, int64_t count) const;
    void SkipUnicodeName(int32_t& pos) const;
    void SkipID(int32_t& pos) const;
    void SkipDictBody(int32_t& pos, int32_t depth) const;

    const uint8_t* fData = nullptr;
    int32_t fLength = 0;
};
