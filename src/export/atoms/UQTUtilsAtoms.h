#pragma once

#include "export/atoms/MPEGChunkLocator.h"
#include "export/atoms/QTAtomContainer.h"

#include <cstdint>
#include <span>
#include <vector>

class CBigFile;
class TFSSpec;

// Finding atoms in memory and in files, a track's sample table as a list of samples, the decoder
// configuration of a video sample description, and one setting of an exporter's settings store.
class UQTUtilsAtoms {
public:
    // Swap kinds of QTSwapInPlace.
    enum SwapKind : int32_t {
        kSwapNone = 0,
        kSwap16 = 1,
        kSwap32 = 2,
        kSwap16Array = 3,
        kSwap32Array = 4,
        kSwapSpatialSettings = 5,  // 32, 32, 16, 32 bits at bytes 0, 4, 8, 10 (14 bytes)
        kSwapTimeRecord = 6,       // 64 bits, then eight 32-bit values (40 bytes)
    };

    // The biggest movie atom the editors load.
    static constexpr int64_t kMaxMovieAtomSize = 0x1000000;
    // Zeroed room left after a loaded movie atom for edits that grow it.
    static constexpr int64_t kMovieAtomSlack = 4096;

    // The offset of the first sibling atom of that type in a run of atoms, or -1; a size below 8 or an
    // atom running past the run ends the walk.
    static int64_t FindItem(std::span<const uint8_t> atoms, uint32_t type);
    // The file offset of the first top-level atom of that type among the siblings from `start`, or -1.
    // 64-bit sizes (a size field of 1) and atoms that run to the end (0) are understood.
    static int64_t FindItem(CBigFile& file, int64_t start, int64_t length, uint32_t type);

    // The offset in `stbl` of the first sample description entry when it is an 'stbl' holding an
    // 'stsd' of more than 32 bytes, else -1.
    static int64_t FindSampleDescriptionInSampleTable(std::span<const uint8_t> stbl);
    // The offset in `trak` of the track's first sample description (and its samples in `samples`), when
    // its handler is `handlerType`; else -1.
    static int64_t FindSampleDescriptionInTrackData(std::span<const uint8_t> trak, uint32_t handlerType,
                                                    std::vector<MPEGChunkLocator>& samples);
    // Appends one locator per sample of the 'stbl'; times in 90 kHz ticks. Damaged tables add nothing.
    static void LoadSampleMapFromSampleTable(std::span<const uint8_t> stbl, int32_t timeScale,
                                             std::vector<MPEGChunkLocator>& samples);

    // The file's movie atom followed by kMovieAtomSlack zero bytes (the atom's length in `length`), or
    // empty for a missing file, a file of another kind, or a movie atom above kMaxMovieAtomSize.
    static std::vector<uint8_t> LoadMovieData(const TFSSpec& file, int64_t& length);

    // The MPEG-4 video decoder configuration of an 'mp4v' image description, copied to `out` (the rest
    // filled with 0xFF); its length, or 0.
    static int32_t GetMPEG4VideoConfiguration(std::span<const uint8_t> description, std::span<uint8_t> out);
    // The H.264 configuration of an 'avc1' description: the 'avcC' payload, or with `startCodes` the
    // parameter sets behind start codes; its length, or 0. `nalLengthSize` gets the NAL length size.
    static int32_t GetAVCVideoConfiguration(std::span<const uint8_t> description, std::span<uint8_t> out,
                                            bool startCodes, int32_t& nalLengthSize);

    // Converts values between host and big-endian order in place; 0, or -50 for an unknown kind.
    static int32_t QTSwapInPlace(void* data, int32_t length, int32_t kind);

    // A setting is the child of `childType` with id 1 under the first top-level atom of `parentType`
    // (at the top for a parent type of 0). 0, or -50 when the parent or setting is missing.
    static int32_t GetAtomData(const QTAtomContainer& settings, uint32_t parentType, uint32_t childType,
                               int32_t maxLength, void* destination, int32_t swapKind);
    // The setting's bytes; empty when missing.
    static std::vector<uint8_t> GetAtomDataAsHandle(const QTAtomContainer& settings, uint32_t parentType,
                                                    uint32_t childType);
    // Stores host-order data as big-endian with the swap kind; the caller's bytes are unchanged.
    static int32_t FindAndSetAtomData(QTAtomContainer& settings, uint32_t parentType, uint32_t childType,
                                      int32_t length, void* data, int32_t swapKind);
    // Stores the bytes unchanged; -50 for none.
    static int32_t FindAndSetAtomDataFromHandle(QTAtomContainer& settings, uint32_t parentType,
                                                uint32_t childType, std::span<const uint8_t> data);
    // 'isiz' / 'iwdt', 'ihgt', 'scam'.
    static int32_t SetVideoSizeAtomData(QTAtomContainer& settings, int32_t width, int32_t height,
                                        uint32_t scaling);
};
