/*
 * Serves scripted input to code that expects a byte channel and collects what that code writes in
 * a separate buffer, so reads and writes do not affect each other.
 */
#pragma once

#include "core/LException.h"
#include "platform/Errors.h"
#include "sharing/CTindrelwaveIO.h"

#include <algorithm>
#include <string>
#include <vector>

// A connection whose peer has said `input` and then closed; what this side writes is kept.
class MemoryChannel : public tindrelwave::ByteChannel {
public:
    explicit MemoryChannel(std::vector<uint8_t> input = {}) : fInput(std::move(input)) {}
    explicit MemoryChannel(const std::string& input) : fInput(input.begin(), input.end()) {}

    void ReadExactly(std::span<uint8_t> bytes, const LXTimeStamp&) override
    {
        // `fAt` never passes the end of the input, so the subtraction cannot wrap. A read of more
        // than is left throws and consumes nothing: with 3 bytes left, asking for 4 leaves those 3
        // for a later read.
        if (fInput.size() - fAt < bytes.size())
            LException::Throw(kErrSocketIO);
        std::copy_n(fInput.begin() + std::ptrdiff_t(fAt), bytes.size(), bytes.begin());
        fAt += bytes.size();
    }
    void WriteAll(std::span<const uint8_t> bytes) override
    {
        fWritten.insert(fWritten.end(), bytes.begin(), bytes.end());
    }

    std::string WrittenText() const { return std::string(fWritten.begin(), fWritten.end()); }
    const std::vector<uint8_t>& Written() const { return fWritten; }

private:
    std::vector<uint8_t> fInput;
    size_t fAt = 0;
    std::vector<uint8_t> fWritten;
};
