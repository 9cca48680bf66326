/*
 * Presents the output of several converters as one continuous file, produced while it is read.
 * AddMediaConverter queues the pieces in file order, Open refills their counts and starts a pass,
 * Read walks through them, and Close ends a pass still under way. fCurrent is the piece being
 * read, or -1 once the last is used up.
 */
#include "media/convert/VirtualAssetFileContents.h"

#include "core/LException.h"
#include "media/convert/CMediaConverter.h"
#include "platform/Errors.h"

#include <algorithm>

namespace {
// One job read asks for at most this much.
constexpr int64_t kLargestRead = 1 << 30;
}  // namespace

VirtualAssetFileContents::VirtualAssetFileContents(VeskoMediaAsset* asset) : fAsset(asset) {}

VirtualAssetFileContents::~VirtualAssetFileContents() = default;

// The flags mark the pieces at which the converter's pass begins and ends, so one pass can span
// several pieces.
void VirtualAssetFileContents::AddMediaConverter(CMediaConverter* converter, int64_t size, bool startPass,
                                                 bool endPass)
{
    fPieces.push_back(MediaConverterInfo{converter, startPass, endPass, size, size});
}

int64_t VirtualAssetFileContents::GetLength() const
{
    int64_t total = 0;
    for (const MediaConverterInfo& piece : fPieces)
        total += piece.size;
    return total;
}

// fCurrent must already be a valid index here.
void VirtualAssetFileContents::StartPieceIfFirst()
{
    const MediaConverterInfo& piece = fPieces[size_t(fCurrent)];
    if (piece.startPass && piece.converter)
        piece.converter->StartVirtualPass2();
}

void VirtualAssetFileContents::Open()
{
    for (MediaConverterInfo& piece : fPieces)
        piece.remaining = piece.size;
    if (fPieces.empty())
        return;
    // A full read leaves -1 here, which goes back to the first piece; a valid index is kept.
    if (fCurrent < 0 || size_t(fCurrent) >= fPieces.size())
        fCurrent = 0;
    StartPieceIfFirst();
}

void VirtualAssetFileContents::Read(void* buffer, int64_t length)
{
    if (length <= 0)
        return;
    // A read past the pieces would hand the reader whatever its buffer held before as file data.
    int64_t available = 0;
    if (fCurrent >= 0)
        for (size_t i = size_t(fCurrent); i < fPieces.size(); ++i)
            available += fPieces[i].remaining;
    // Checked before any byte is copied or any pass moves on. With fCurrent at -1 nothing is
    // available, so a read without a new Open throws too.
    if (available < length)
        LException::Throw(kErrEndOfFile);

    auto* out = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        MediaConverterInfo* piece = &fPieces[size_t(fCurrent)];
        // With 100 and 50 bytes remaining, a read of 120 takes 100, ends the first piece's pass,
        // starts the second's and takes 20.
        if (piece->remaining == 0) {
            if (piece->endPass && piece->converter)
                piece->converter->EndVirtualPass2();
            ++fCurrent;
            if (size_t(fCurrent) >= fPieces.size()) {
                fCurrent = -1;
                return;  // unreachable: the bytes were counted above
            }
            StartPieceIfFirst();
            continue;
        }
        if (!piece->converter)
            LException::Throw(kErrParam);
        // The cap keeps the count within the 32-bit argument; longer reads go round the loop
        // again.
        const int64_t n = std::min({length, piece->remaining, kLargestRead});
        piece->converter->ReadVirtualPass2(out, int32_t(n));
        piece->remaining -= n;
        out += n;
        length -= n;
    }
    // A file read to its end ends the last job's pass and starts again at the first piece next time.
    MediaConverterInfo& last = fPieces[size_t(fCurrent)];
    if (last.remaining == 0 && size_t(fCurrent) + 1 == fPieces.size()) {
        if (last.endPass && last.converter)
            last.converter->EndVirtualPass2();
        // Besides marking the end, this keeps Close from ending the same pass twice.
        fCurrent = -1;
    }
}

void VirtualAssetFileContents::Close()
{
    if (fCurrent >= 0 && size_t(fCurrent) < fPieces.size()) {
        const MediaConverterInfo& piece = fPieces[size_t(fCurrent)];
        if (piece.endPass && piece.converter)
            piece.converter->EndVirtualPass2();
    }
    Dump();
    for (MediaConverterInfo& piece : fPieces)
        piece.remaining = piece.size;
}
