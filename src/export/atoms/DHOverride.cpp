#include "export/atoms/DHOverride.h"

#include "export/atoms/AtomTypes.h"
#include "export/atoms/AtomWalk.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace {

// The watchers alive now. The lock is held while one is called, so that a watcher being destroyed
// waits for its callback to end and is never called afterwards.
std::mutex sClientLock;
std::array<DHOverride*, DHOverride::kMaxClients> sClients{};

// Where a process names its own open files.
constexpr char kHandedDescriptors[] = "/proc/self/fd/";

bool IsLive(int32_t slot, const DHOverride* client)
{
    return slot >= 0 && slot < DHOverride::kMaxClients && sClients[size_t(slot)] == client;
}

}  // namespace

DHOverride::DHOverride()
{
    const std::lock_guard lock(sClientLock);
    const auto free = std::find(sClients.begin(), sClients.end(), nullptr);
    if (free != sClients.end()) {
        *free = this;
        fSlot = int32_t(free - sClients.begin());
    }
}

DHOverride::~DHOverride()
{
    const std::lock_guard lock(sClientLock);
    if (IsLive(fSlot, this))
        sClients[size_t(fSlot)] = nullptr;
}

DHFileSink::DHFileSink(const TFSSpec& target, DHOverride* client)
    : fTarget(target), fClient(client), fClientSlot(client ? client->fSlot : -1)
{
}

DHFileSink::~DHFileSink()
{
    Abandon();
}

int32_t DHFileSink::Fail(int32_t code)
{
    if (fError == 0)
        fError = code;
    return fError;
}

TFSSpec DHFileSink::AsideFile() const
{
    // Named through the open descriptor, so that a fix-up never opens whatever may be put at a name.
    if (fHandedAside)
        return TFSSpec::FromPOSIXPath(fHandedPath);
    return fAside.IsOpen() ? TFSSpec::FromPOSIXPath(fAside.OpenablePath()) : TFSSpec();
}

platform::File& DHFileSink::Output()
{
    return fHandedAside ? fHanded : fAside.Output();
}

int32_t DHFileSink::Open()
{
    if (fWriting || fCommitted || fHandedAside || fAside.IsOpen())
        return Fail(kErrParam);
    if (!fTarget.IsValid() || fTarget.IsFolder())
        return Fail(kErrParam);
    int64_t header = 0;
    {
        const std::lock_guard lock(sClientLock);
        if (IsLive(fClientSlot, fClient))
            header = fClient->DHGetHeaderSize();
    }
    if (header < 0 || header > kMaxHeaderSize)
        return Fail(kErrParam);
    // Room too small for an atom header grows to one.
    fHeaderSize = header > 0 ? std::max<int64_t>(header, atoms::kAtomHeaderSize) : 0;

    const std::string target = fTarget.GetPOSIXPath();
    // A caller that writes aside itself hands over its open file by the descriptor's name: a second
    // file aside could not be made in that folder, and its caller's rename would not find its own.
    if (target.rfind(kHandedDescriptors, 0) == 0) {
        if (const int32_t error = fHanded.Open(target, platform::OpenMode::kReadWrite))
            return Fail(error);
        fHandedPath = target;
        fHandedAside = true;
    } else if (const int32_t error = fAside.Create(target)) {
        return Fail(error);
    }
    fWriting = true;
    if (const int32_t error = ReserveHeader()) {
        Abandon();
        return Fail(error);
    }
    fPosition = fHeaderSize;
    return 0;
}

int32_t DHFileSink::ReserveHeader()
{
    if (fHeaderSize == 0)
        return 0;
    const int64_t piece = std::min(fHeaderSize, kReservePiece);
    std::vector<uint8_t> zeros(size_t(piece), 0);
    for (int64_t at = 0; at < fHeaderSize; at += piece) {
        const int64_t length = std::min(piece, fHeaderSize - at);
        if (at == 0) {
            // The movie atom is later put into this room: until then it is free space.
            atoms::PutU32(zeros, 0, uint32_t(fHeaderSize));
            atoms::PutU32(zeros, 4, atoms::kFree);
        }
        const int32_t error = Output().WriteAt(at, std::span<const uint8_t>(zeros).first(size_t(length)));
        if (at == 0)
            std::fill_n(zeros.begin(), 8, uint8_t(0));
        if (error)
            return error;
    }
    fSize = fHeaderSize;
    return 0;
}

int32_t DHFileSink::WriteThrough(std::span<const uint8_t> data, int64_t offset)
{
    if (const int32_t error = Output().WriteAt(offset, data))
        return Fail(error);
    fSize = std::max(fSize, offset + int64_t(data.size()));
    return 0;
}

int32_t DHFileSink::Write(std::span<const uint8_t> data, int64_t offset)
{
    if (fError)
        return fError;
    if (!fWriting)
        return Fail(kErrFileNotOpen);
    if (offset < fHeaderSize || offset > INT64_MAX - int64_t(data.size()))
        return Fail(kErrParam);
    if (data.empty())
        return 0;
    if (fClientSlot < 0)
        return WriteThrough(data, offset);
    // The watcher may change what it sees, so it sees a copy, a piece at a time; the lock is held
    // only while it looks.
    if (!fScratch)
        fScratch = std::make_unique<uint8_t[]>(size_t(kReservePiece));
    for (size_t done = 0; done < data.size();) {
        const size_t length = std::min(data.size() - done, size_t(kReservePiece));
        std::memcpy(fScratch.get(), data.data() + done, length);
        {
            const std::lock_guard lock(sClientLock);
            if (IsLive(fClientSlot, fClient))
                fClient->DHWriteCallback(fScratch.get(), int32_t(length), offset + int64_t(done));
        }
        if (const int32_t error = WriteThrough({fScratch.get(), length}, offset + int64_t(done)))
            return error;
        done += length;
    }
    return 0;
}

int32_t DHFileSink::Read(std::span<uint8_t> data, int64_t offset, int64_t& got)
{
    got = 0;
    if (fError)
        return fError;
    if (!fWriting)
        return Fail(kErrFileNotOpen);
    size_t count = 0;
    if (const int32_t error = Output().ReadAt(offset, data, count))
        return Fail(error);
    got = int64_t(count);
    return 0;
}

int32_t DHFileSink::Write(const uint8_t* data, int32_t size)
{
    if (size < 0 || (size > 0 && !data))
        return Fail(kErrParam);
    if (const int32_t error = Write(std::span<const uint8_t>(data, size_t(size)), fPosition))
        return error;
    fPosition += size;
    return 0;
}

int32_t DHFileSink::Seek(int64_t offset)
{
    if (offset < fHeaderSize)
        return Fail(kErrParam);
    fPosition = offset;
    return 0;
}

int32_t DHFileSink::Close()
{
    if (!fWriting)
        return fError ? fError : (fHandedAside || fAside.IsOpen() || fCommitted ? 0 : Fail(kErrFileNotOpen));
    fWriting = false;
    // The file aside stays open, though written no more: the fix-ups reach it through its descriptor.
    if (const int32_t synced = Output().Sync())
        return Fail(synced);
    if (fHandedAside)
        if (const int32_t closed = fHanded.Close())
            return Fail(closed);
    return fError;
}

int32_t DHFileSink::Commit()
{
    if (const int32_t error = Close())
        return error;
    if (fCommitted || fHandedAside) {
        fCommitted = true;
        return 0;
    }
    if (const int32_t error = fAside.Commit())
        return Fail(error);
    fCommitted = true;
    return 0;
}

void DHFileSink::Abandon()
{
    fWriting = false;
    // A file handed over is its caller's to remove.
    if (fHanded.IsOpen())
        fHanded.Close();
    fAside.Discard();
}
