/*
 * Turns what an optical drive reports about itself into the labels, values and help texts of a
 * table. Constant maps describe the capability bits, features and profiles; the functions look a
 * code or an index up there and take the remaining words from a string list. Property and value
 * functions come in pairs, so a caller passes the same kind and index to both to fill one row. An
 * unknown kind gives an empty string, while a feature or profile code missing from the maps still
 * gets a label showing its number. No state changes between calls, so they may come in any order.
 */
#include "app/URecorderInfo.h"

#include "core/types/Formatting.h"

#include <array>

namespace URecorderInfo {
namespace {

// One flag of the page: `byte` is the offset from the page's start and `bit` counts from 0 at the
// least significant end. For {2, 5}, a byte 2 of 0x20 shifted right by 5 leaves 1, so the flag is
// set.
struct PageBit {
    uint8_t byte = 0;
    uint8_t bit = 0;
    const char* name = "";
    const char* helpTag = "";
};

// The bits of the capabilities page, in the order the table lists them.
constexpr std::array<PageBit, 40> kPageBitsMap{{
    {2, 5, "DVD-RAM Read",
     "When DVD-RAM Read is set to one, the Logical Unit shall support reading DVD-RAM media."},
    {2, 4, "DVD-R Read",
     "When DVD-R Read is set to one, the Logical Unit shall support reading DVD-R media."},
    {2, 3, "DVD-ROM Read",
     "When DVD-ROM Read is set to one, the Logical Unit shall support reading DVD-ROM media."},
    {2, 2, "Method 2",
     "When Method 2 is set to one, the Logical Unit can read CD-R media written with fixed packets."},
    {2, 1, "CD-RW Read",
     "When CD-RW Read is set to one, the Logical Unit shall support reading CD-RW media."},
    {2, 0, "CD-R Read", "When CD-R Read is set to one, the Logical Unit shall support reading CD-R media."},
    {3, 5, "DVD-RAM Write",
     "When DVD-RAM Write is set to one, the Logical Unit shall support writing DVD-RAM media."},
    {3, 4, "DVD-R Write",
     "When DVD-R Write is set to one, the Logical Unit shall support writing DVD-R media."},
    {3, 2, "Test Write",
     "When Test Write is set to one, the Logical Unit can simulate a write without recording."},
    {3, 1, "CD-R/RW Write",
     "When CD-R/RW Write is set to one, the Logical Unit shall support writing CD-RW media."},
    {3, 0, "CD-R Write", "When CD-R Write is set to one, the Logical Unit shall support writing CD-R media."},
    {4, 7, "BUF", "When BUF is set to one, the Logical Unit protects a write against buffer underrun."},
    {4, 6, "Multi Session",
     "When Multi Session is set to one, the Logical Unit can read discs of several sessions."},
    {4, 5, "Mode 2 Form 2",
     "When Mode 2 Form 2 is set to one, the Logical Unit can read Mode 2 Form 2 sectors."},
    {4, 4, "Mode 2 Form 1",
     "When Mode 2 Form 1 is set to one, the Logical Unit can read Mode 2 Form 1 sectors."},
    {4, 3, "Digital Port (2)",
     "When Digital Port (2) is set to one, the Logical Unit supports digital output on port 2."},
    {4, 2, "Digital Port (1)",
     "When Digital Port (1) is set to one, the Logical Unit supports digital output on port 1."},
    {4, 1, "Composite",
     "When Composite is set to one, the Logical Unit can deliver a composite audio and video stream."},
    {4, 0, "Audio Play",
     "When Audio Play is set to one, the Logical Unit can play audio through its own output."},
    {5, 7, "Read Bar Code",
     "When Read Bar Code is set to one, the Logical Unit can read the disc's bar code."},
    {5, 6, "UPC", "When UPC is set to one, the Logical Unit can return the disc's catalogue number."},
    {5, 5, "ISRC", "When ISRC is set to one, the Logical Unit can return the recording codes of tracks."},
    {5, 4, "C2 Pointers supported",
     "When C2 Pointers is set to one, the Logical Unit can report C2 error pointers."},
    {5, 3, "R-W De-interleaved & corrected",
     "When set to one, the Logical Unit returns the R-W subcode de-interleaved and corrected."},
    {5, 2, "R-W Supported", "When R-W Supported is set to one, the Logical Unit can return R-W subcode."},
    {5, 1, "CD-DA Stream is Accurate",
     "When set to one, the Logical Unit can resume reading audio exactly where a stream stopped."},
    {5, 0, "CD-DA Cmds Supported",
     "When set to one, the Logical Unit can read audio sectors with the read commands."},
    {6, 3, "Eject (Individual or Magazine)",
     "When Eject is set to one, the Logical Unit can eject the disc or magazine."},
    {6, 2, "Prevent Jumper", "When set to one, the prevent jumper is absent and the unit starts unlocked."},
    {6, 1, "Lock State", "When Lock State is set to one, the Logical Unit is now locked against removal."},
    {6, 0, "Lock", "When Lock is set to one, the Logical Unit can lock the medium against removal."},
    {7, 5, "R-W in Lead-in", "When set to one, the Logical Unit can read the R-W subcode of the lead-in."},
    {7, 4, "Side Change Capable",
     "When set to one, the Logical Unit can turn a disc over to its other side."},
    {7, 3, "S/W Slot Selection (SSS)", "When set to one, the changer loads the slot chosen by software."},
    {7, 2, "Changer Supports Disc Present", "When set to one, the changer reports which slots hold a disc."},
    {7, 1, "Separate Channel Mute", "When set to one, the audio channels can be muted one by one."},
    {7, 0, "Separate volume levels", "When set to one, the audio channels have volume levels of their own."},
    {17, 3, "LSBF",
     "If either Digital Port (1) or Digital Port (2) is set to one:\nWhen LSBF is cleared to zero, data "
     "words are "
     "sent most significant bit first.\nWhen LSBF is set to one, data words are sent least significant bit "
     "first."},
    {17, 2, "RCK",
     "If either Digital Port (1) or Digital Port (2) is set to one:\nWhen RCK is cleared to zero, HIGH on "
     "LRCK "
     "indicates right channel.\nWhen RCK is set to one, HIGH on LRCK indicates left channel."},
    {17, 1, "BCK",
     "If either Digital Port (1) or Digital Port (2) is set to one:\nWhen BCKF is cleared to zero, data is "
     "valid on "
     "the rising edge of BCK.\nWhen BCKF is set to one, data is valid on the falling edge of BCK."},
}};

// Lookups scan from the front and stop at the first match, so a second entry with the same code
// would never be found. The array size is written out and is also what FeaturesMapSize answers: a
// new entry needs it raised, and a size too large would add blank entries of code 0 at the end.
constexpr std::array<FeatureEntry, 51> kFeatureCodesAndNames{{
    {0x0000, 0, "Profile List", "A list of all Profiles supported by the Logical Unit"},
    {0x0001, 8, "Core", "Mandatory behavior for all devices"},
    {0x0002, 4, "Morphing", "The Logical Unit can change its behavior as the medium changes"},
    {0x0003, 4, "Removable Medium", "The medium may be removed from the device"},
    {0x0004, 4, "Write Protect", "Write protection status can be read and set"},
    {0x0010, 8, "Random Readable", "Read ability for storage devices with random addressing"},
    {0x001D, 0, "Multi-Read", "The Logical Unit can read all CD media types; based on OSTA MultiRead"},
    {0x001E, 4, "CD Read", "The ability to read CD specific structures"},
    {0x001F, 4, "DVD Read", "The ability to read DVD specific structures"},
    {0x0020, 12, "Random Writable", "Write support for randomly addressed writes"},
    {0x0021, 4, "Incremental Streaming Write", "Write support for sequential recording"},
    {0x0022, 0, "Sector Erasable", "Write support for erasable media that must be erased before writing"},
    {0x0023, 8, "Formattable", "Support for formatting of media"},
    {0x0024, 4, "Defect Management", "The ability to provide an apparently defect-free space"},
    {0x0025, 8, "Write Once", "Write support for write once media that can be written in random order"},
    {0x0026, 0, "Restricted Overwrite",
     "Write support for media that must be written in multiples of blocks"},
    {0x0027, 4, "CD-RW CAV Write", "The ability to write high speed CD-RW media"},
    {0x0028, 4, "MRW", "The ability to read and write Mount Rainier formatted CD-RW media"},
    {0x0029, 4, "Enhanced Defect Reporting", "The ability to control the reporting of defects"},
    {0x002A, 4, "DVD+RW", "The ability to read and write DVD+RW media"},
    {0x002B, 4, "DVD+R", "The ability to read and write DVD+R media"},
    {0x002C, 4, "Rigid Restricted Overwrite",
     "Write support for media written in multiples of blocks, without gaps"},
    {0x002D, 4, "CD Track at Once", "The ability to write CD media a track at a time"},
    {0x002E, 4, "CD Mastering", "The ability to write CD media a session or a disc at a time"},
    {0x002F, 4, "DVD-R/RW Write", "The ability to write DVD-R and DVD-RW media a disc at a time"},
    {0x0033, 4, "Layer Jump Recording", "The ability to write dual layer DVD-R media by layer jump"},
    {0x0037, 4, "CD-RW Media Write", "The ability to write CD-RW media of the listed subtypes"},
    {0x0038, 4, "BD-R POW", "Logical overwrite on sequentially recorded BD-R media"},
    {0x003A, 4, "DVD+RW Dual Layer", "The ability to read and write dual layer DVD+RW media"},
    {0x003B, 4, "DVD+R Dual Layer", "The ability to read and write dual layer DVD+R media"},
    {0x0040, 28, "BD Read", "Read control structures and user data from Blu-ray discs"},
    {0x0041, 20, "BD Write", "Write control structures and user data to certain Blu-ray discs"},
    {0x0042, 0, "TSR", "Timely, safe recording of BD media"},
    {0x0050, 4, "HD DVD Read", "The ability to read HD DVD media"},
    {0x0051, 4, "HD DVD Write", "The ability to write HD DVD media"},
    {0x0080, 4, "Hybrid Disc", "The ability to reach every layer of a hybrid disc"},
    {0x0100, 0, "Power Management", "Host and device directed power management"},
    {0x0101, 4, "S.M.A.R.T.", "Self-monitoring and reporting of failures ahead of time"},
    {0x0102, 4, "Embedded Changer", "A changer with a single mechanism built into the device"},
    {0x0103, 4, "CD Audio analog play", "The ability to play audio CDs through an analog output"},
    {0x0104, 4, "Microcode Upgrade", "The ability to upgrade the device's firmware"},
    {0x0105, 4, "Time-out", "The ability to respond to all commands within a specific time"},
    {0x0106, 4, "DVD-CSS", "The ability to perform DVD CSS authentication and key management"},
    {0x0107, 4, "Real Time Streaming", "The ability to read and write using host requested performance"},
    {0x0108, 4, "Logical Unit serial number", "The Logical Unit has a unique identifier"},
    {0x0109, 0, "Media serial number", "The ability to read the medium's serial number"},
    {0x010A, 4, "Disc Control Blocks", "The ability to read and write Disc Control Blocks"},
    {0x010B, 4, "DVD CPRM", "Support for content protection of recordable DVD media"},
    {0x010C, 16, "Firmware Information", "Firmware creation date report"},
    {0x010D, 4, "AACS", "Support for advanced access content system authentication"},
    {0x0110, 4, "VCPS", "Support for video content protection of DVD+R and DVD+RW media"},
}};

// Pairs a profile number with its name. Profiles have no help text of their own, which is why
// their tooltip repeats the name.
struct ProfileEntry {
    uint16_t number = 0;
    const char* name = "";
};

// The size follows the same rule as in the feature map: raise it with each added entry, since
// ProfilesMapSize reports the array's size and not the entries written.
constexpr std::array<ProfileEntry, 33> kProfileCodesAndNames{{
    {0x0001, "Non-removable disk"},
    {0x0002, "Removable disk"},
    {0x0003, "MO Erasable"},
    {0x0004, "MO Write Once"},
    {0x0005, "AS-MO"},
    {0x0008, "CD-ROM"},
    {0x0009, "CD-R"},
    {0x000A, "CD-RW"},
    {0x0010, "DVD-ROM"},
    {0x0011, "DVD-R Sequential Recording"},
    {0x0012, "DVD-RAM"},
    {0x0013, "DVD-RW Restricted Overwrite"},
    {0x0014, "DVD-RW Sequential Recording"},
    {0x0015, "DVD-R Dual Layer Sequential Recording"},
    {0x0016, "DVD-R Dual Layer Jump Recording"},
    {0x0017, "DVD-RW Dual Layer"},
    {0x001A, "DVD+RW"},
    {0x001B, "DVD+R"},
    {0x0020, "DDCD-ROM"},
    {0x0021, "DDCD-R"},
    {0x0022, "DDCD-RW"},
    {0x002A, "DVD+RW DL"},
    {0x002B, "DVD+R DL"},
    {0x0040, "BD-ROM"},
    {0x0041, "BD-R Sequential Recording"},
    {0x0042, "BD-R Random Recording"},
    {0x0043, "BD-RE"},
    {0x0050, "HD DVD-ROM"},
    {0x0051, "HD DVD-R"},
    {0x0052, "HD DVD-RAM"},
    {0x0053, "HD DVD-RW"},
    {0x0058, "HD DVD-R Dual Layer"},
    {0x005A, "HD DVD-RW Dual Layer"},
}};

// Reads past the end give 0, so a page shorter than the maps expect needs no check by the callers.
// The missing flags then read as No and missing numbers as 0.
uint8_t PageByte(std::span<const uint8_t> page, size_t offset)
{
    return offset < page.size() ? page[offset] : 0;
}

// Joins two bytes, the high one first: 0x02 followed by 0x00 gives 512. Each byte is checked
// against the page's end on its own, so a page that stops between them still gives the high part.
uint32_t PageU16(std::span<const uint8_t> page, size_t offset)
{
    return uint32_t(PageByte(page, offset)) << 8 | PageByte(page, offset + 1);
}

// Fetches a text of this module from its string list by position; the indexes used below must
// therefore agree with the order of that list.
TCFString Text(int16_t index)
{
    return TCFString(kStrings, index);
}

// The label of a code the maps do not know.
TCFString UnknownCode(int32_t code)
{
    // The list's text serves as the printf format, so it must hold exactly one conversion for an
    // unsigned int. Going through uint16_t keeps a negative code to 16 bits: -1 is passed as
    // 0xFFFF and not as 0xFFFFFFFF.
    return TCFString(
        QString::asprintf(Text(kStrUnknownCode).Ref().toUtf8().constData(), unsigned(uint16_t(code))));
}

// Codes arrive signed, so they are made unsigned before the comparison; otherwise one from 0x8000
// up would be negative and could not equal its unsigned value. The answer points into the constant
// map and stays valid for the whole run; null means the code is unknown.
const FeatureEntry* FindFeature(int16_t code)
{
    for (const FeatureEntry& entry : kFeatureCodesAndNames)
        if (entry.code == uint16_t(code))
            return &entry;
    return nullptr;
}

}  // namespace

// The indexes accepted for kCapabilityBit run from 0 to one less than this. The other capability
// kinds are single rows and are not counted.
int32_t CapabilitiesPageMapSize()
{
    return int32_t(kPageBitsMap.size());
}

int32_t FeaturesMapSize()
{
    return int32_t(kFeatureCodesAndNames.size());
}

// The span refers to a constant of static lifetime, so a caller may keep it without copying the
// entries.
std::span<const FeatureEntry> FeaturesMap()
{
    return kFeatureCodesAndNames;
}

int32_t ProfilesMapSize()
{
    return int32_t(kProfileCodesAndNames.size());
}

TCFString StringProperty()
{
    return Text(kStrProperty);
}

TCFString StringValue()
{
    return Text(kStrValue);
}

// Only kCapabilityBit uses `index` and `helpTag`. The other kinds ignore both, so asking for their
// help text gives the plain label again.
TCFString CapabilityProperty(ECapabilityInfo kind, int32_t index, bool helpTag)
{
    switch (kind) {
    case kCapabilityBit:
        // The check must come before the conversion to size_t, which would turn a negative index
        // into a huge one and read outside the map.
        if (index < 0 || index >= CapabilitiesPageMapSize())
            return TCFString();
        return TCFString(helpTag ? kPageBitsMap[size_t(index)].helpTag : kPageBitsMap[size_t(index)].name);
    case kCapabilityLength: return TCFString("Length");
    case kCapabilityVolumeLevels: return TCFString("Number of Volume Levels Supported");
    case kCapabilityBufferSize: return TCFString("Buffer Size Supported");
    case kCapabilityLoadingMechanism: return TCFString("Loading Mechanism Type");
    default: return TCFString();
    }
}

// The counterpart of CapabilityProperty: the same kind and index give the value for that label,
// read from `page`. The bytes are taken at fixed offsets from the start of the span, so it must
// begin at the page's own first byte, without any header before it.
TCFString CapabilityValue(ECapabilityInfo kind, int32_t index, std::span<const uint8_t> page)
{
    switch (kind) {
    case kCapabilityBit: {
        if (index < 0 || index >= CapabilitiesPageMapSize())
            return TCFString();
        const PageBit& entry = kPageBitsMap[size_t(index)];
        // With 0x17 in byte 2, the entry {2, 4} gives 0x17 >> 4 = 1, hence Yes, while {2, 3} gives
        // 0x17 >> 3 = 2, whose lowest bit is 0, hence No.
        return Text((PageByte(page, entry.byte) >> entry.bit) & 1 ? kStrYes : kStrNo);
    }
    case kCapabilityLength: {
        static constexpr std::array<const char*, 4> kLengths{"32", "16", "24", "24 (I2S)"};
        // Bits 4 and 5 of byte 17 choose the text: 0x10 gives 1, "16". The mask limits the index
        // to 0 to 3, which matches the four entries, so no range check is needed. Bits 1 to 3 of
        // the same byte are rows of the bit map.
        return TCFString(kLengths[(PageByte(page, 17) >> 4) & 3]);
    }
    case kCapabilityVolumeLevels: return TCFString(QString::number(PageU16(page, 10)));
    // The page counts in units of 1024 bytes, and the formatter is given bytes: a field of 512
    // becomes 524288.
    case kCapabilityBufferSize: return BytesToSmartMBString(int64_t(PageU16(page, 12)) * 1024, false);
    case kCapabilityLoadingMechanism: {
        // The type is in the top three bits; the low bits of this byte are the eject and lock
        // flags of the bit map. A byte of 0x29 gives 1, "Tray".
        const uint8_t type = PageByte(page, 6) >> 5;
        switch (type) {
        case 0: return TCFString("Caddy");
        case 1: return TCFString("Tray");
        case 2: return TCFString("Popup");
        case 4: return TCFString("Changer with individually changeable discs");
        case 5: return TCFString("Changer using a Magazine mechanism");
        // Types 3, 6 and 7 have no name here and show as their number, so the row is not left
        // blank.
        default: return TCFString(QString::number(type));
        }
    }
    default: return TCFString();
    }
}

TCFString InquiryInfoProperty(EInquiryInfo kind)
{
    switch (kind) {
    case kInquiryHeader: return Text(5);
    case kInquiryVendor:
    case kInquiryProduct:
    case kInquiryRevision:
    // These four labels are found by arithmetic on the enumeration, so its values and the order of
    // the string list belong together: renumbering one without the other would put wrong labels on
    // the rows.
    case kInquiryVersion: return Text(int16_t(kind - 1));
    default: return TCFString();
    }
}

// An unknown code is treated differently by use: as a name it gives a label with the code, so that
// the row can still be told apart, and as help it gives nothing.
TCFString FeatureName(int16_t code, bool helpTag)
{
    if (const FeatureEntry* entry = FindFeature(code))
        return TCFString(helpTag ? entry->helpTag : entry->name);
    return helpTag ? TCFString() : UnknownCode(code);
}

// Numbers are compared unsigned, as for features. There is no empty answer: a number outside the
// map gets the label for unknown codes.
TCFString ProfileName(int16_t number)
{
    for (const ProfileEntry& entry : kProfileCodesAndNames)
        if (entry.number == uint16_t(number))
            return TCFString(entry.name);
    return UnknownCode(number);
}

// Answers the word for current only when the drive's list has this profile marked so. A profile
// listed but not current and one not listed at all both give an empty string. The search goes on
// past an entry that is not marked, so if a number occurs twice one marked entry is enough.
TCFString ProfileValue(int16_t number, const tProfileListBE& list)
{
    for (const tProfileListBE::Profile& profile : list.fProfiles)
        if (profile.fNumber == uint16_t(number) && profile.fCurrent)
            return Text(kStrCurrent);
    return TCFString();
}

// `sub` matters only for kFeatureProfile, where it is a profile number. Profiles belong to feature
// 0, the Profile List, so such a row under any other code has no label.
TCFString FeatureProperty(EFeatureInfo kind, int16_t code, int16_t sub)
{
    switch (kind) {
    case kFeatureHeader: return Text(kStrConfigurationHeader);
    case kFeatureCurrentProfile: return Text(kStrCurrentProfile);
    case kFeatureRow: return FeatureName(code, false);
    case kFeatureProfile: return code == 0 ? ProfileName(sub) : TCFString();
    default: return TCFString();
    }
}

// The meaning of `code` and `sub` depends on the kind. For kFeatureCurrentProfile, `code` is
// itself a profile number; for a feature row it is the feature's code and `sub` its state; below
// feature 0, `sub` is a profile number looked up in `list`.
TCFString FeatureValue(EFeatureInfo kind, int16_t code, int16_t sub, const tProfileListBE& list)
{
    switch (kind) {
    case kFeatureCurrentProfile: return ProfileName(code);
    case kFeatureRow:
        // Feature 0 has to be split off before the states are tested: its `sub` is taken as a
        // profile number, so a 1 asks whether profile 1 is current and does not mean the state
        // "current".
        if (code == 0)
            return ProfileValue(sub, list);
        // The states are 0 for supported, 1 for current and 2 for persistent, with one word shown
        // for each; another number leaves the value empty.
        return sub == 1   ? Text(kStrCurrent)
               : sub == 2 ? Text(kStrPersistent)
               : sub == 0 ? Text(kStrSupported)
                          : TCFString();
    case kFeatureProfile: return code == 0 ? ProfileValue(sub, list) : TCFString();
    default: return TCFString();
    }
}

// Feature rows show the map's description, or nothing for an unknown code. Profile rows show their
// name, and the header and current-profile rows have no tooltip.
TCFString FeatureTooltip(EFeatureInfo kind, int16_t code, int16_t sub)
{
    if (kind == kFeatureRow)
        return FeatureName(code, true);
    if (kind == kFeatureProfile && code == 0)
        return ProfileName(sub);
    return TCFString();
}

}  // namespace URecorderInfo
