#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>
#include <memory>

// A watcher of the bytes that a muxer writes to a movie file: it sees (and may change) every write before
// it reaches the file, and may ask for room at the start of the file, where the movie atom is later put.
class DHOverride {
public:
    virtual ~DHOverride();
    // Called before each write reaches the file; the data may be changed in place. Must not throw.
    virtual void DHWriteCallback(uint8_t* data, int32_t size, int64_t offset) = 0;
    // The bytes to reserve at the start of the file; 0 for none.
    virtual int64_t DHGetHeaderSize() = 0;
};

// The file a muxer writes into, for the media layer's write callback to call. A new file starts with the
// client's reserved header as one zero-filled 'free' atom, and the muxer's writes follow it at their
// file offsets, so the offsets the muxer records are those of the file. Every call answers a result code
// and never throws, since it runs under a C callback; the first failure sticks and is answered again.
class DHFileSink {
public:
    static constexpr int64_t kReservePiece = 1048576;

    // `client` may be null: writes then reach the file unchanged.
    DHFileSink(const TFSSpec& file, DHOverride* client);
    // Closes and removes a file that was not closed: an abandoned write leaves nothing behind.
    ~DHFileSink();
    DHFileSink(const DHFileSink&) = delete;
    DHFileSink& operator=(const DHFileSink&) = delete;

    // Creates the file (replacing one there) and writes the reserved header; the position is then at
    // its end.
    int32_t Open();
    int32_t Write(const uint8_t* data, int32_t size);
    // To an absolute offset, which may be past the end (a later write fills the gap with zeros).
    int32_t Seek(int64_t offset);
    int64_t Position() const { return fPosition; }
    int64_t Size() const { return fSize; }
    int64_t HeaderSize() const { return fHeaderSize; }
    // Makes everything written reach the disk and closes; the first write or flush error.
    int32_t Close();
    // Closes and removes the file.
    void Abandon();
    int32_t Error() const { return fError; }

private:
    int32_t Fail(int32_t code);
    int32_t ReserveHeader();

    TFSSpec fFile;
    DHOverride* fClient = nullptr;
    int fDescriptor = -1;
    int64_t fPosition = 0;
    int64_t fSize = 0;
    int64_t fHeaderSize = 0;
    int32_t fError = 0;
    std::unique_ptr<uint8_t[]> fScratch;
    int32_t fScratchSize = 0;
};
