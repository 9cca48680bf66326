#pragma once

#include <cstdarg>
#include <cstdint>

// A read-only view of a text layer's engine data: dictionaries "<< /Name value >>", arrays "[ ]",
// strings "( )" (UTF-16 when they begin with FE FF), hex strings "< >" and bare tokens. Positions are
// byte offsets; kInvalidPosition marks nothing found. Skipping counts the nesting and refuses (-50)
// one deeper than kMaxDepth, as it refuses a name in the place of a value.
class CPSTextData {
public:
    static constexpr int32_t kMaxDepth = 64;

    enum RefType { kRefDict = 1, kRefArray = 2, kRefHex = 3, kRefString = 4, kRefName = 5 };

    CPSTextData(const uint8_t* data, int32_t length) : fData(data), fLength(length < 0 ? 0 : length) {}

    int32_t GetRootDict() const;
    int32_t GetRefType(int32_t pos) const;
    // `buf` holds size + 1 bytes.
    int32_t GetToken(int32_t pos, char* buf, int32_t size) const;
    int32_t GetTextToken(int32_t pos, char* buf, int32_t size) const;
    int32_t GetHexToken(int32_t pos, char* buf, int32_t size) const;
    int32_t SkipText(int32_t pos) const;
    int32_t SkipDict(int32_t pos, int32_t& count, int32_t depth = 0) const;
    int32_t SkipArray(int32_t pos, int32_t& count, int32_t depth = 0) const;
    int32_t GetArrayElem(int32_t arrayPos, int32_t index) const;
    int32_t GetDictElem(int32_t dictPos, const char* key) const;
    // Steps of a path, each passed as an intptr_t: above 4,095 a key (a const char*), else an array index.
    int32_t GetNestedElem(int32_t pos, int32_t count, ...) const;

    // The token at pos read as a number; false when it is not one.
    bool GetInteger(int32_t pos, int32_t& value) const;
    bool GetDouble(int32_t pos, double& value) const;

private:
    int32_t SkipWhite(int32_t pos) const;
    int32_t SkipValue(int32_t pos, int32_t depth) const;
    int32_t SkipHex(int32_t pos) const;
    int32_t SkipBare(int32_t pos) const;
    bool IsDelimiter(uint8_t byte) const;

    const uint8_t* fData = nullptr;
    int32_t fLength = 0;
};
