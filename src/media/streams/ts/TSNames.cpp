/*
 * Turns numeric codes found in transport stream tables into text for display. Each lookup searches
 * a constant table built into the program, so there is no shared mutable state and no required
 * order of calls. Dense codes index an array directly, table ids are matched against ranges by a
 * linear scan, and the sparse descriptor tags are found by binary search. Functions that take a
 * buffer fill it even for an unknown code and return the same pointer; those without one return a
 * constant string or null. The tables' order and name lengths are checked at compile time where a
 * lookup or a buffer depends on them.
 */
#include "media/streams/ts/TSNames.h"

#include "core/types/UTCDateTime.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

namespace {

// Both ends are inclusive, so a name for a single table_id carries the same value twice.
struct TableName {
    uint8_t first;
    uint8_t last;
    const char* name;
};

// The ranges do not overlap, so the first match is the only one and the order of rows does not
// affect the result. A new range that overlaps an old one would make the order matter.
constexpr TableName kTableNames[] = {
    {0x00, 0x00, "TID_PAT"},         {0x01, 0x01, "TID_CAT"},      {0x02, 0x02, "TID_PMT"},
    {0x03, 0x03, "TID_TSDT"},        {0x12, 0x12, "TID_EIT"},      {0x13, 0x13, "TID_RST"},
    {0x14, 0x14, "TID_ST"},          {0x40, 0x40, "TID_NIT_ACT"},  {0x41, 0x41, "TID_NIT_OTH"},
    {0x42, 0x42, "TID_SDT_ACT"},     {0x46, 0x46, "TID_SDT_OTH"},  {0x4A, 0x4A, "TID_BAT"},
    {0x4E, 0x4E, "TID_EIT_ACT"},     {0x4F, 0x4F, "TID_EIT_OTH"},  {0x50, 0x59, "TID_EIT_ACT_SCH"},
    {0x60, 0x69, "TID_EIT_OTH_SCH"}, {0x70, 0x70, "TID_TDT"},      {0x73, 0x73, "TID_TOT"},
    {0x7E, 0x7E, "TID_DIT"},         {0x7F, 0x7F, "TID_SIT"},      {0x80, 0x80, "TID_CA_ECM_0"},
    {0x81, 0x81, "TID_CA_ECM_1"},    {0xC0, 0xC0, "TID_ATSC_PIM"}, {0xC1, 0xC1, "TID_ATSC_PNM"},
    {0xC7, 0xC7, "TID_MGT"},         {0xC8, 0xC8, "TID_TVCT"},     {0xCD, 0xCD, "TID_STT"},
    {0xFE, 0xFE, "TID_KRT"},
};

// ISO/IEC 13818-1 stream_type 0x00 to 0x14, then H.264.
constexpr std::array<const char*, 0x15> kStreamTypeNames = {
    "ITU-T | ISO-IE Reserved",
    "ISO/IEC 11172 Video",
    "ITU-T Rec. H.262 | ISO/IEC 13818-2 Video | ISO/IEC 11172-2 constr. parameter video stream",
    "ISO/IEC 11172 Audio",
    "ISO/IEC 13818-3 Audio",
    "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 private sections",
    "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 PES packets containing private data",
    "ISO/IEC 13512 MHEG",
    "ITU-T Rec. H.222.0 | ISO/IEC 13818-1 Annex A  DSM CC",
    "ITU-T Rec. H.222.0 | ISO/IEC 13818-1/11172-1 auxiliary",
    "ISO/IEC 13818-6 Multiprotocol encapsulation",
    "ISO/IEC 13818-6 DSM-CC U-N Messages",
    "ISO/IEC 13818-6 Stream Descriptors",
    "ISO/IEC 13818-6 Sections (any type, including private data)",
    "ISO/IEC 13818-1 auxiliary",
    "ISO/IEC 13818-7 Audio with ADTS transport sytax",
    "ISO/IEC 14496-2 Visual",
    "ISO/IEC 14496-3 Audio with LATM transport syntax as def. in ISO/IEC 14496-3/AMD1",
    "ISO/IEC 14496-1 SL-packetized stream or FlexMux stream carried in PES packets",
    "ISO/IEC 14496-1 SL-packetized stream or FlexMux stream carried in ISO/IEC 14496 sections",
    "ISO/IEC 13818-6 DSM-CC synchronized download protocol",
};
// This code lies beyond the dense array, which ends at 0x14. Keeping it apart avoids filler
// entries for 0x15 to 0x1A, which are reported as unknown.
constexpr int32_t kStreamTypeH264 = 0x1B;
constexpr const char* kStreamTypeH264Name = "ITU-T Rec. H.264 | ISO/IEC 14496-10 AVC video stream";

struct DescriptorName {
    uint8_t tag;
    const char* name;
};

// Sorted by tag.
constexpr DescriptorName kDescriptorNames[] = {
    {0x02, "DESCR_VIDEO_STREAM"},
    {0x03, "DESCR_AUDIO_STREAM"},
    {0x04, "DESCR_HIERARCHY"},
    {0x05, "DESCR_REGISTRATION"},
    {0x06, "DESCR_DATA_STREAM_ALIGN"},
    {0x07, "DESCR_TARGET_BACKGRID"},
    {0x08, "DESCR_VIDEO_WINDOW"},
    {0x09, "DESCR_CA"},
    {0x0A, "DESCR_ISO_639_LANGUAGE"},
    {0x0B, "DESCR_SYSTEM_CLOCK"},
    {0x0C, "DESCR_MULTIPLEX_BUFFER_UTIL"},
    {0x0D, "DESCR_COPYRIGHT"},
    {0x0E, "DESCR_MAXIMUM_BITRATE"},
    {0x0F, "DESCR_PRIVATE_DATA_IND"},
    {0x10, "DESCR_SMOOTHING_BUFFER"},
    {0x11, "DESCR_STD"},
    {0x12, "DESCR_IBP"},
    {0x13, "DESCR_CAROUSEL"},
    {0x14, "DESCR_ASSOCIATION"},
    {0x15, "DESCR_DEFERRED_ASSOCIATION"},
    {0x16, "DESCR_ISO13818_6_RESERVED"},
    {0x17, "DESCR_NTP_REFERENCE"},
    {0x18, "DESCR_NTP_ENDPOINT"},
    {0x19, "DESCR_STREAM_MODE"},
    {0x1A, "DESCR_STREAM_EVENT"},
    {0x1B, "DESCR_MPEG4_VIDEO"},
    {0x1C, "DESCR_MPEG4_AUDIO"},
    {0x1D, "DESCR_IOD"},
    {0x1E, "DESCR_SL"},
    {0x1F, "DESCR_FMC"},
    {0x20, "DESCR_EXTERNAL_ES_ID"},
    {0x21, "DESCR_MUX_CODE"},
    {0x22, "DESCR_FMX_BUFFERSIZE"},
    {0x23, "DESCR_MULTIPLEX_BUFFER"},
    {0x24, "DESCR_FLEX_MUX_TIMING"},
    {0x40, "DESCR_NW_NAME"},
    {0x41, "DESCR_SERVICE_LIST"},
    {0x42, "DESCR_STUFFING"},
    {0x43, "DESCR_SAT_DEL_SYS"},
    {0x44, "DESCR_CABLE_DEL_SYS"},
    {0x45, "DESCR_VBI_DATA"},
    {0x46, "DESCR_VBI_TELETEXT"},
    {0x47, "DESCR_BOUQUET_NAME"},
    {0x48, "DESCR_SERVICE"},
    {0x49, "DESCR_COUNTRY_AVAIL"},
    {0x4A, "DESCR_LINKAGE"},
    {0x4B, "DESCR_NVOD_REF"},
    {0x4C, "DESCR_TIME_SHIFTED_SERVICE"},
    {0x4D, "DESCR_SHORT_EVENT"},
    {0x4E, "DESCR_EXTENDED_EVENT"},
    {0x4F, "DESCR_TIME_SHIFTED_EVENT"},
    {0x50, "DESCR_COMPONENT"},
    {0x51, "DESCR_MOSAIC"},
    {0x52, "DESCR_STREAM_ID"},
    {0x53, "DESCR_CA_IDENT"},
    {0x54, "DESCR_CONTENT"},
    {0x55, "DESCR_PARENTAL_RATING"},
    {0x56, "DESCR_TELETEXT"},
    {0x57, "DESCR_TELEPHONE"},
    {0x58, "DESCR_LOCAL_TIME_OFF"},
    {0x59, "DESCR_SUBTITLING"},
    {0x5A, "DESCR_TERR_DEL_SYS"},
    {0x5B, "DESCR_ML_NW_NAME"},
    {0x5C, "DESCR_ML_BQ_NAME"},
    {0x5D, "DESCR_ML_SERVICE_NAME"},
    {0x5E, "DESCR_ML_COMPONENT"},
    {0x5F, "DESCR_PRIV_DATA_SPEC"},
    {0x60, "DESCR_SERVICE_MOVE"},
    {0x61, "DESCR_SHORT_SMOOTH_BUF"},
    {0x62, "DESCR_FREQUENCY_LIST"},
    {0x63, "DESCR_PARTIAL_TP_STREAM"},
    {0x64, "DESCR_DATA_BROADCAST"},
    {0x65, "DESCR_CA_SYSTEM"},
    {0x66, "DESCR_DATA_BROADCAST_ID"},
    {0x67, "DESCR_TRANSPORT_STREAM"},
    {0x68, "DESCR_DSNG"},
    {0x69, "DESCR_PDC"},
    {0x6A, "DESCR_AC3"},
    {0x6B, "DESCR_ANCILLARY_DATA"},
    {0x6C, "DESCR_CELL_LIST"},
    {0x6D, "DESCR_CELL_FREQ_LINK"},
    {0x6E, "DESCR_ANNOUNCEMENT_SUPPORT"},
    {0x6F, "DESCR_APPLICATION_SIGNALLING"},
    {0x70, "DESCR_APPLICATION_FIELD_DATA"},
    {0x71, "DESCR_SERVICE_IDENTIFIER"},
    {0x72, "DESCR_SERVICE_AVAILABILITY"},
    {0x83, "DESCR_LCN"},
    {0xA0, "DESC_ATSC_EXTENDED_CHANNEL_NAME"},
    {0xA3, "DESC_ATSC_COMPONENT_NAME"},
    {0xFE, "DESCR_KRT"},
};
// Catches a row dropped or added by accident; change the number together with the table.
static_assert(std::size(kDescriptorNames) == 90);

// The comparison is strict, so two rows with one tag fail the build as well as rows out of order.
// The binary search in FindDescriptorName depends on this: in an unsorted table it could miss a
// tag that is present.
constexpr bool SortedByTag()
{
    for (size_t i = 1; i < std::size(kDescriptorNames); ++i)
        if (kDescriptorNames[i - 1].tag >= kDescriptorNames[i].tag)
            return false;
    return true;
}
static_assert(SortedByTag());

// The length excludes the terminator, hence >= and not >: with a buffer of 32 bytes a descriptor
// name of 31 characters passes and one of 32 fails the build. Only the descriptor names and the
// dense stream type array are checked here; names from the other tables are bounded by Copy when
// they are written.
constexpr bool NamesFit()
{
    for (const DescriptorName& entry : kDescriptorNames)
        if (std::char_traits<char>::length(entry.name) >= kTSDescriptorNameBufferSize)
            return false;
    for (const char* name : kStreamTypeNames)
        if (std::char_traits<char>::length(name) >= kTSNameBufferSize)
            return false;
    return true;
}
static_assert(NamesFit());

// Indexed by the nibble itself, so positions matter. All sixteen values have an entry, and those
// without a genre of their own hold a placeholder text, not null.
constexpr std::array<const char*, 16> kContentGenres = {
    "undefined content",
    "Movie / Drama",
    "News / Current Affairs",
    "Show / Game show",
    "Sports",
    "Children's / Youth programmes",
    "Musik / Ballt / Dance",
    "Arts / Culture",
    "Social / Political issues / Economics",
    "Education / Science / Factual topics",
    "Leisure hobbies",
    "Special Characteristics",
    "undefined content",
    "undefined content",
    "undefined content",
    "user defined",
};

// The position is the code: 0 is "MPEG-1/2 Video" and 13 is "H264 Video". Keep the array size
// equal to the number of names, because a larger size would leave null pointers at the end that
// pass the range check in GetKRTStreamTypeName.
constexpr std::array<const char*, 14> kKRTStreamTypeNames = {
    "MPEG-1/2 Video", "MPEG-1/2 Audio", "VBI",       "PCR",        "PMT",
    "Unspecified",    "AC3 Audio",      "DTS Audio", "PCM Audio",  "PSI Section",
    "MPEG-4 Video",   "MPEG-4 Audio",   "AAC Audio", "H264 Video",
};

// 1904-01-01 to 1970-01-01.

char* Copy(const char* text, char* name)
{
    // The buffer must hold kTSNameBufferSize bytes whatever the length of the text. snprintf cuts
    // a longer text and still writes the terminator.
    std::snprintf(name, kTSNameBufferSize, "%s", text);
    return name;
}

}  // namespace

char* GetTableName(uint8_t tableID, char* name)
{
    // For example 0x55 falls within 0x50 to 0x59 and gives "TID_EIT_ACT_SCH", while 0x05 matches
    // no row and comes out as "0x05".
    for (const TableName& entry : kTableNames)
        if (tableID >= entry.first && tableID <= entry.last)
            return Copy(entry.name, name);
    std::snprintf(name, kTSNameBufferSize, "0x%02X", tableID);
    return name;
}

char* GetStreamTypeName(int32_t type, char* name)
{
    // The sign is tested before the cast, since a negative type converted to size_t would become a
    // huge index. Negative values therefore end up in the unknown text below.
    if (type >= 0 && size_t(type) < kStreamTypeNames.size())
        return Copy(kStreamTypeNames[size_t(type)], name);
    if (type == kStreamTypeH264)
        return Copy(kStreamTypeH264Name, name);
    // %X expects an unsigned argument, hence the cast; -1 is shown as 0xFFFFFFFF, which still fits
    // the buffer.
    std::snprintf(name, kTSNameBufferSize, "Unknown stream type 0x%02X", unsigned(type));
    return name;
}

const char* FindDescriptorName(uint8_t tag)
{
    // lower_bound yields the first row whose tag is not below the key, which need not be an equal
    // one: 0x3F stops at the row for 0x40. The result must therefore be compared again.
    const auto* found =
        std::lower_bound(std::begin(kDescriptorNames), std::end(kDescriptorNames), tag,
                         [](const DescriptorName& entry, uint8_t key) { return entry.tag < key; });
    // The test against the end comes first because a tag above the last row, such as 0xFF, gives
    // an iterator that must not be dereferenced.
    return found != std::end(kDescriptorNames) && found->tag == tag ? found->name : nullptr;
}

// The result is a constant string that the caller must not free. The full 32-bit value is checked,
// so pass the nibble already shifted down: 0x10 gives null, not the genre of 1.
const char* GetContentGenreName(uint32_t nibble)
{
    return nibble < kContentGenres.size() ? kContentGenres[nibble] : nullptr;
}

char* GetKRTStreamTypeName(uint32_t type, char* name)
{
    // Codes 0 to 13 have names; 14 becomes "TYPE_14".
    if (type < kKRTStreamTypeNames.size())
        return Copy(kKRTStreamTypeNames[type], name);
    std::snprintf(name, kTSNameBufferSize, "TYPE_%u", type);
    return name;
}

std::string GetReadableTime(uint32_t seconds, bool withDate)
{
    // Widening to 64 bits before subtracting lets times before 1970 become negative instead of
    // wrapping around as unsigned values.
    const std::time_t time = std::time_t(int64_t(seconds) - kSecondsFrom1904To1970);
    std::tm local{};
    // localtime_r fills the local structure and not a static one shared between threads. If the
    // conversion fails, the caller gets an empty string.
    if (localtime_r(&time, &local) == nullptr)
        return {};
    char text[64] = {};
    // tm_year counts from 1900 and tm_mon from 0, so both are adjusted for display. Seconds are
    // dropped, not rounded.
    if (withDate)
        std::snprintf(text, sizeof text, "%4d/%02d/%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}
