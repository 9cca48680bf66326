#pragma once

#include <cstdint>

// A file whose bytes are made while it is read: Open, Read in consecutive blocks up to the length it
// was given, Close.
class VirtualFileContents {
public:
    virtual ~VirtualFileContents() = default;
    virtual void Open() = 0;
    virtual void Read(void* buffer, int64_t length) = 0;
    virtual void Close() = 0;
    virtual void Dump() {}
};
