#pragma once

#include "core/types/TFSSpec.h"

#include <cstdint>

class CProgressIndicator;
class CRecorder;

// Copies the MPEG stream of a Video CD or Super Video CD track to a file. Such a track is written in
// Mode 2 Form 2 sectors: 12 bytes of sync, a 4-byte header and an 8-byte subheader, then 2,324 bytes of
// stream and a 4-byte error-detection code. The sectors are read whole and only their stream bytes are
// kept. The file is written under a temporary name beside the destination and renamed into place once
// it is whole, so a failed or stopped copy leaves nothing behind, and an existing file of that name is
// only replaced by a finished copy. The medium is only read.
struct UMPEGExtractor {
    static constexpr int32_t kStreamOffset = 24;
    static constexpr int32_t kStreamBytes = 2324;
    static constexpr int32_t kSectorsPerRead = 27;  // about 63 KiB of whole sectors

    // Through the current recorder; throws kErrNoRecorder without one.
    static void ExtractTrack(long track, long start, long length, const TFSSpec& file,
                             CProgressIndicator* progress);
    // Reads `length` sectors from `start` on a worker thread while the main thread serves the progress;
    // the progress gets one unit per sector. Throws what the read or the write threw, kErrUserCanceled
    // when stopped, and kErrIO for a sector that is not a Mode 2 sector.
    static void ExtractTrack(CRecorder& recorder, long start, long length, const TFSSpec& file,
                             CProgressIndicator* progress);
};
