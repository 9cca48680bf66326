#pragma once

#include "core/types/TFSSpec.h"
#include "platform/Errors.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// What a QuickTime or MPEG-4 file's movie atom ('moov') says about which stretch of its sound media the
// sound track plays. Atoms are big-endian: a 32-bit size that counts the 8-byte header (1: a 64-bit size
// follows the type; 0: to the end of what holds it), then a 32-bit type. Every value is read inside the
// atom that holds it; sizes that claim more than is there end the walk.
struct UMovieAtoms {
    // Blocks of the search for a movie atom that the file's top-level atoms do not lead to, and how much
    // of the file's start and end it searches.
    static constexpr int64_t kNumBytes = 65536;
    static constexpr int64_t kMaxSearch = 131072;
    // No sound file has a movie atom near this size; a larger claim is damage and is never allocated.
    static constexpr int64_t kMostMovieAtomBytes = 32 * 1024 * 1024;

    static constexpr uint32_t kMovieAtom = platform::FourCharCode("moov");
    static constexpr uint32_t kCompressedMovie = platform::FourCharCode("cmov");
    static constexpr uint32_t kCompressor = platform::FourCharCode("dcom");
    static constexpr uint32_t kCompressedData = platform::FourCharCode("cmvd");
    static constexpr uint32_t kZlib = platform::FourCharCode("zlib");

    // One entry of an edit list: how long it plays in the movie's time scale, where it starts in the
    // media's (-1: an empty stretch), and its rate in 16.16.
    struct Edit {
        int64_t trackDuration = 0;
        int64_t mediaTime = 0;
        int32_t rate = 0x10000;
    };
    struct SoundEdits {
        int32_t movieScale = 0;
        int32_t mediaScale = 0;
        std::vector<Edit> edits;
    };

    // A compressed movie atom ('cmov' holding a zlib stream) replaced by the atom it holds; false, with
    // the bytes left as they were, when it is not one or does not decompress.
    static bool Decompress(std::vector<uint8_t>& movie);
    // The edit list of the first sound track whose list has one or two entries.
    static std::optional<SoundEdits> FindSoundEdits(std::span<const uint8_t> movie);
};

// The movie atom of the file's data, header and all: found through its top-level atoms, or failing that
// by its type in the first 192 KiB and the last 64 to 128 KiB. None for a file without one, or whose atom
// claims more than the file holds or more than kMostMovieAtomBytes.
std::optional<std::vector<uint8_t>> MovieHandleFromDataFork(const TFSSpec& file);
// The movie atom of the file: the first 'moov' resource of its resource fork when it has one (a movie
// saved with its atom there), else the one of its data. None past kMostMovieAtomBytes either way.
std::optional<std::vector<uint8_t>> MovieHandle(const TFSSpec& file);
