#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class TFSSpec;

// Finishing movie files that a muxer wrote: edits made in the file itself, each of them either complete
// or not made at all (a refused file is not written to).
class UQTUtilsMovieFile {
public:
    // Makes 64-bit an 'mdat' behind an 8-byte 'wide' whose 32-bit size wrapped; 0 or -43.
    static int32_t FixupMediaDataAtom(const TFSSpec& file);
    // Moves the movie atom into the room reserved in front of the media data; 0 (also when it does not
    // fit, leaving the file as it was) or -43. `movieBrand` writes a 'qt  ' 'ftyp' before it.
    static int32_t PlaceMovieAtomInFront(const TFSSpec& file, bool movieBrand);
    // Sets the track matrices for a pixel aspect ratio; 0, -43.
    static int32_t ApplyQTPixelAspectRatio(const TFSSpec& file, double aspect);
    static int32_t ApplyQTPixelAspectRatioToMovieAtom(std::span<uint8_t> moov, double aspect);
    // Sets the sample aspect in the first H.264 track's sequence parameter set; 0, -43, -50, -208.
    static int32_t ApplyAVCPixelAspectRatio(const TFSSpec& file, double aspect);
    // Puts a 'meta' atom (64 bytes to 256 MiB) into the movie's user data; 0, -43, -208.
    static int32_t AddMetaData(const TFSSpec& file, std::span<const uint8_t> meta);

    // The shared rewrite: reads the file's movie atom, lets `edit` change it (answering 0 to write), and
    // writes it back in place, into the free space after it, or appended at the end; an appended movie
    // atom is complete in the file before the old one becomes free space. -208 for a file without a
    // usable movie atom. `appendMedia`, when not empty, is added at the end of the file first as an
    // 'mdat' atom whose data starts at the offset handed to `edit`.
    using MovieEdit = std::function<int32_t(class CQTContainer& moov, int64_t appendedDataOffset)>;
    static int32_t RewriteMovieAtom(const TFSSpec& file, const MovieEdit& edit,
                                    std::span<const uint8_t> appendMedia = {});
};
