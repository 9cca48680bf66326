#pragma once

#include "authoring/vcd/UVideoStills.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <memory>
#include <span>

class CBigFile;
class CCachingConsumer;
class CMediaConverterDataConsumer;
class CProgressIndicator;
class TMediaSettingsSystem;
class IVCDPictureAssets;

// Sizes of a segment play item's sectors: Mode 2 Form 2, 2,324 bytes of stream behind a doubled XA
// subheader.
constexpr int32_t kVCDSectorSize = 2352;
constexpr int32_t kVCDSectorPayload = 2324;
constexpr int32_t kVCDSubheaderOffset = 16;
constexpr int32_t kVCDPayloadOffset = 24;
// Item numbers of the segment folder.
constexpr int32_t kVCDFirstItem = 1;
constexpr int32_t kVCDLastItem = 1980;
// The length-prefixed item name needs this many bytes.
constexpr int32_t kVCDItemNameBytes = 13;

// XA subheaders (file number, channel, submode, coding information) of still sectors.
constexpr uint32_t kVCDStillSubheader = 0x0102621F;
constexpr uint32_t kVCDStillLastSubheader = 0x0102E31F;
// The last sector of a mixed item's normal-resolution picture: the end of its record, not of the file.
constexpr uint32_t kVCDStillEndOfPictureSubheader = 0x0102631F;
constexpr uint32_t kSVCDStillSubheader = 0x01016280;
constexpr uint32_t kSVCDStillLastSubheader = 0x0101E380;
constexpr uint32_t kVCDHighResSubheader = 0x0103623F;
constexpr uint32_t kVCDHighResLastSubheader = 0x0103E33F;

// The folder among the converted items that keeps encoded slides (made unique: "Slideshow [1]"...).
inline constexpr char kVCDSlideshowFolderName[] = "Slideshow";

// Encodes pictures into Video CD and Super Video CD still segment play items.
struct UVCDStills {
    // The length-prefixed name "ITEMnnnn.DAT" (Super Video CD: ".MPG") in `name`, which holds at least
    // kVCDItemNameBytes bytes; returns it. n outside 1 to 1980 throws -50.
    static unsigned char* ItemName(int32_t n, unsigned char* name, bool superVideoCD);

    // The system media settings of a still encoding; null above the table.
    static std::unique_ptr<TMediaSettingsSystem>
    GetMediaSettingsFromStillSetting(UVideoStills::EStillSettings s, const UVideoStills::tSettings& row);

    // Encodes the picture of item `item` of the list into the consumer; returns the sectors produced.
    // `output` gets the converter's own output file (empty when it made none).
    static int32_t EncodeOneResolution(IVCDPictureAssets& list, int32_t item, UVideoStills::EStillSettings s,
                                       CMediaConverterDataConsumer& consumer, bool systemHeader,
                                       TFSSpec& output);
    // The same from a picture file.
    static int32_t EncodeOneResolution(const TFSSpec& source, UVideoStills::EStillSettings s,
                                       CMediaConverterDataConsumer& consumer, bool systemHeader,
                                       TFSSpec& output);
    // Encodes the picture into the consumer, both parts of a mixed setting one after the other; returns
    // the normal-resolution and high-resolution sector counts (the second 0 for a single picture).
    static void EncodePicture(const TFSSpec& source, UVideoStills::EStillSettings s,
                              CCachingConsumer& consumer, int32_t& firstSectors, int32_t& secondSectors);

    // Encodes every picture of the list into a segment item and gives it to its item as its encoded
    // video; pictures encoded before for the same source and settings are reused.
    static void EncodeAssetList(IVCDPictureAssets* list, UVideoStills::EStillSettings s,
                                const TFSSpec& folder, CProgressIndicator* progress, bool deleteSources);

    // Rewrites the pack headers of a mixed item's sectors and puts the system header of both streams in
    // sector 0. `sectors` holds at least `count` sectors of 2,324 bytes.
    static void ModifyMixedResolutionPicture(std::span<uint8_t> sectors, int32_t count,
                                             int32_t highResolutionBytes);

    // Where an earlier encode of that name is kept, if any.
    static bool FindEncodedStill(const TCFString& name, TFSSpec& found);
};

// Writes the consumer's stream as a segment play item at `file` (through a temporary file that becomes
// `file` only when whole) and returns the permanent file. For the mixed settings the consumer holds
// `normalSectors` normal-resolution sectors followed by `highSectors` high-resolution ones.
TFSSpec WriteSegmentPlayItem(const TFSSpec& file, CCachingConsumer& consumer, UVideoStills::EStillSettings s,
                             int32_t normalSectors, int32_t highSectors);
// The same, giving item `item` of the list the written file as its encoded video.
void WriteSegmentPlayItem(IVCDPictureAssets& list, int32_t item, const TFSSpec& file,
                          CCachingConsumer& consumer, UVideoStills::EStillSettings s, int32_t normalSectors,
                          int32_t highSectors);
// One sector: 2,324 bytes of `data` behind the subheader written twice, into `sector` (2,352 bytes
// whose sync and header stay as they are), appended to the file.
void DumpBytesWithSubheader(CBigFile& file, std::span<uint8_t> sector, const uint8_t* data,
                            uint32_t subheader);
