#pragma once

#include "core/types/TFSSpec.h"
#include "platform/AsideFile.h"
#include "platform/Files.h"
#include "platform/media/MovieExportComponent.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// A watcher of the bytes that a muxer writes to a movie file: it sees (and may change) every write before
// it reaches the file, and may ask for room at the start of the file, where the movie atom is later put.
// A watcher takes one of 256 places while it lives; one that found no place, or that has since been
// destroyed, is never called.
class DHOverride {
public:
    static constexpr int32_t kMaxClients = 256;

    DHOverride();
    virtual ~DHOverride();
    DHOverride(const DHOverride&) = delete;
    DHOverride& operator=(const DHOverride&) = delete;

    // Called before each write reaches the file; the data may be changed in place. Must not throw.
    virtual void DHWriteCallback(uint8_t* data, int32_t size, int64_t offset) = 0;
    // The bytes to reserve at the start of the file; 0 for none.
    virtual int64_t DHGetHeaderSize() = 0;

    bool IsRegistered() const { return fSlot >= 0; }

private:
    friend class DHFileSink;
    int32_t fSlot = -1;
};

// The file a muxer writes into. It is written aside through the one aside file, in the same folder, and
// replaces the target only when Commit() is called on a whole file, so that a failed or cancelled export
// leaves the old target as it was and no partial file. A client's reserved header comes first, as one
// zero-filled 'free' atom; the muxer writes from HeaderSize() on at file offsets. Every call answers a
// result code and never throws, since it runs under a C callback; the first failure sticks and is
// answered again.
class DHFileSink : public platform::media::ExportByteSink {
public:
    static constexpr int64_t kReservePiece = 1048576;
    static constexpr int64_t kMaxHeaderSize = 0x10000000;  // 256 MiB, far beyond any movie atom

    // `client` may be null: writes then reach the file unchanged.
    DHFileSink(const TFSSpec& target, DHOverride* client);
    // Removes the aside file unless it was committed: an abandoned write leaves nothing behind.
    ~DHFileSink() override;
    DHFileSink(const DHFileSink&) = delete;
    DHFileSink& operator=(const DHFileSink&) = delete;

    // Creates the aside file and writes the reserved header. -50 for a target that is a folder or a
    // header size the 'free' atom cannot hold.
    int32_t Open();
    // At a file offset; a write into the reserved header is refused (-50), since the movie atom goes
    // there. Past the end leaves a gap of zeros.
    int32_t Write(std::span<const uint8_t> data, int64_t offset) override;
    // Reads back what was written; `got` is short only at the end.
    int32_t Read(std::span<uint8_t> data, int64_t offset, int64_t& got) override;

    // Writes in order from the position, for writers without offsets of their own.
    int32_t Write(const uint8_t* data, int32_t size);
    int32_t Seek(int64_t offset);
    int64_t Position() const { return fPosition; }

    int64_t Size() const { return fSize; }
    int64_t HeaderSize() const { return fHeaderSize; }
    // The file being written, named through its open descriptor, for the fix-ups made between Close()
    // and Commit().
    TFSSpec AsideFile() const;
    // Makes everything written reach the disk and ends the writes; the first write or flush error.
    int32_t Close();
    // Closes when still open and puts the whole file in the target's place.
    int32_t Commit();
    // Closes and removes the aside file.
    void Abandon();
    int32_t Error() const { return fError; }

private:
    int32_t Fail(int32_t code);
    int32_t ReserveHeader();
    int32_t WriteThrough(std::span<const uint8_t> data, int64_t offset);
    platform::File& Output();

    TFSSpec fTarget;
    DHOverride* fClient = nullptr;
    int32_t fClientSlot = -1;
    platform::AsideFile fAside;
    // The target is a file its caller made aside and renames into place itself: written as it is.
    bool fHandedAside = false;
    platform::File fHanded;
    std::string fHandedPath;
    bool fWriting = false;
    bool fCommitted = false;
    int64_t fPosition = 0;
    int64_t fSize = 0;
    int64_t fHeaderSize = 0;
    int32_t fError = 0;
    std::unique_ptr<uint8_t[]> fScratch;
};
