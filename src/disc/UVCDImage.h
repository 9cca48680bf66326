#pragma once

#include "platform/scsi/CdSector.h"

#include <cstdint>
#include <span>
#include <string>

class CDisc;
class CISOBuilder;
class CProgressIndicator;

// Writes a Video CD or Super Video CD as a disc image of raw 2,352-byte sectors and its cue sheet: the
// data track as Mode 2 sectors (Form 1, or Form 2 for its real-time files) and each MPEG track as Form 2
// sectors after its two-second pause. The image file is replaced only once both files are complete.
struct UVCDImage {
    static constexpr int32_t kRawSectorSize = 2352;

    // Finalizes the disc's data track and writes the image; the cue sheet names the image by its file
    // name alone. `progress` counts the image's sectors and may stop the write, which then leaves
    // nothing of it behind.
    static void WriteBinCue(CDisc& disc, const std::string& binPath, const std::string& cuePath,
                            CProgressIndicator* progress = nullptr);
    // The pair of files a save chooser's name stands for: the name the user typed with the extensions
    // of a bin/cue pair, an image's extension he typed (".iso", ".img", ".bin", ".cue", in any case)
    // taking their place.
    static void BinCueNames(const std::string& chosen, std::string& binPath, std::string& cuePath);

    // Fills the sync, header, subheader, EDC and (for Form 1) ECC of a raw sector whose user data is
    // already in place at offset 24: `address` is the disc sector, `form2` picks the form.
    // The subheader of an MPEG track's sector by what its pack carries: video, audio, or other packs of
    // the stream (real-time Form 2 without a kind); without a pack, an empty Form 2 sector. `payload`
    // is a sector's 2,324 bytes.
    static platform::scsi::cd::Mode2Subheader PayloadSubheader(std::span<const uint8_t> payload);

    static void FinishSector(std::span<uint8_t> sector, int32_t address, bool form2, uint8_t file,
                             uint8_t channel, uint8_t submode, uint8_t coding);
    // An empty Form 2 sector at `address`: the pauses, margins and padding around an MPEG track's stream.
    static void MakeEmptyForm2Sector(std::span<uint8_t> sector, int32_t address, uint8_t file);
    // A Form 2 sector of an MPEG track's stream at `address`, its subheader by what the payload's pack
    // carries; the stream's last sector also ends the record and the file.
    static void MakeStreamSector(std::span<uint8_t> sector, std::span<const uint8_t> payload, int32_t address,
                                 uint8_t file, bool last);

    // The raw sectors of a Video CD data track from `first` on, one for each 2,048 bytes of `form1` (the
    // builder's sectors there): Form 1 sectors around them, except the sectors of the files that hold
    // raw sectors of their own (the segment items), which are copied with this sector's address.
    static void MakeRawDataSectors(const CISOBuilder& builder, int64_t first, std::span<const uint8_t> form1,
                                   std::span<uint8_t> raw);
};
