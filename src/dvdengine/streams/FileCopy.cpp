/*
 * Copies between descriptors in two stages: the kernel copies as long as it makes progress, then a
 * read and write loop finishes the count and finds out whether the source ended or which side
 * failed. Both stages use the descriptors' own offsets, so the second picks up exactly where the
 * first stopped.
 */
#include "dvdengine/streams/FileCopy.h"

#include "dvdengine/FileLayer.h"
#include "dvdengine/streams/StreamCopy.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace dvdengine {

namespace {

// The most one system call is asked to move.
constexpr uint64_t kMostPerCall = 1 << 30;

}  // namespace

FileCopier::Moved FileCopier::Copy(int from, int to, uint64_t count)
{
    Moved moved;
    while (fInKernel && moved.bytes < count) {
        const auto asked = static_cast<size_t>(std::min(count - moved.bytes, kMostPerCall));
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, asked, 0);
        // Nothing copied is either the end of the source or a kernel that would not copy these files:
        // the reads tell which, as they tell a failed read from a failed write.
        if (copied <= 0) {
            // Stays off for later calls on this copier too, so they go straight to the buffer.
            fInKernel = false;
            break;
        }
        moved.bytes += static_cast<uint64_t>(copied);
    }
    if (moved.bytes < count) {
        const Moved rest = Buffered(from, to, count - moved.bytes);
        moved.bytes += rest.bytes;
        moved.read = rest.read;
        moved.written = rest.written;
    }
    return moved;
}

FileCopier::Moved FileCopier::Buffered(int from, int to, uint64_t count)
{
    Moved moved;
    // Allocated on first need and kept for later calls; a copy done wholly by the kernel takes no
    // memory for it.
    if (fBuffer.empty())
        fBuffer.resize(kBufferBytes);
    while (moved.bytes < count) {
        const auto asked = static_cast<size_t>(std::min<uint64_t>(count - moved.bytes, fBuffer.size()));
        const ssize_t got = ::read(from, fBuffer.data(), asked);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            NoteTransferFailure(TransferFailure::Kind::Read, from, -1, errno);
            moved.read = SystemFailure();
            break;
        }
        // The end of the source leaves both results S_OK; only a byte count below the request
        // shows it.
        if (got == 0)
            break;
        size_t put = 0;
        while (put < static_cast<size_t>(got)) {
            const ssize_t wrote = ::write(to, fBuffer.data() + put, static_cast<size_t>(got) - put);
            if (wrote < 0 && errno == EINTR)
                continue;
            // A write that takes nothing counts as failed, since retrying it could loop forever.
            if (wrote <= 0) {
                if (wrote < 0)
                    NoteTransferFailure(TransferFailure::Kind::Write, to, -1, errno);
                moved.written = wrote < 0 ? SystemFailure() : E_FAIL;
                break;
            }
            put += static_cast<size_t>(wrote);
        }
        // Includes what a failed piece wrote before the failure.
        moved.bytes += put;
        if (moved.written != S_OK)
            break;
    }
    return moved;
}

}  // namespace dvdengine
