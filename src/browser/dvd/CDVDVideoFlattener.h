#pragma once

// Turns the sectors of a DVD-Video title into one plain program stream that plays straight through: the
// first angle of interleaved blocks is kept and the others dropped, empty sectors before the first data
// are dropped, and the interactive parts of every navigation pack are cleared.

#include "platform/Errors.h"

#include <cstdint>
#include <vector>

// A navigation pack whose interleaved-unit addresses point backwards.
constexpr int32_t kErrBadNavPack = platform::FourCharCode("NavB");

class CDVDVideoFlattenerClient {
public:
    virtual ~CDVDVideoFlattenerClient() = default;
    // Fills `buffer` with the next `length` bytes of the title: 0 or an error.
    virtual int32_t ReadDVDVideoData(void* buffer, int32_t& length, void* data) = 0;
    // Takes `length` bytes of output: 0 or an error.
    virtual int32_t WriteDVDVideoData(void* buffer, int32_t length, void* data) = 0;
};

class CDVDVideoFlattener {
public:
    static constexpr int32_t kSectorSize = 2048;
    static constexpr int32_t kBufferSize = 2'048'000;

    CDVDVideoFlattener(CDVDVideoFlattenerClient* client, int64_t totalSize, void* data);
    virtual ~CDVDVideoFlattener() = default;
    CDVDVideoFlattener(const CDVDVideoFlattener&) = delete;
    CDVDVideoFlattener& operator=(const CDVDVideoFlattener&) = delete;

    // 0, the first error of the client, -39 when the title ends early, or kErrBadNavPack.
    virtual int32_t Flatten();

protected:
    virtual int32_t GetSector(uint8_t** sector);
    virtual int32_t PutSector(const uint8_t* sector);
    virtual int32_t FlushDstBuffer();

private:
    CDVDVideoFlattenerClient* fClient = nullptr;
    void* fData = nullptr;
    std::vector<uint8_t> fSource;
    int32_t fSourceCount = 0;
    int32_t fSourcePosition = 0;
    std::vector<uint8_t> fDestination;
    int32_t fDestinationCount = 0;
    int64_t fTotalSize = 0;
    int64_t fRemainingSize = 0;
};
