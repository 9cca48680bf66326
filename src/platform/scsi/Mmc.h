#pragma once

#include <cstddef>
#include <cstdint>

// The numbers of the multimedia command set that both the drives and our code speak: operation codes,
// feature and profile numbers, sense codes and the sizes of the fixed records. Everything that builds or
// reads a command block takes its numbers from here.
namespace platform::mmc {

// Operation codes.
enum Opcode : uint8_t {
    kTestUnitReady = 0x00,
    kRequestSense = 0x03,
    kFormatUnit = 0x04,
    kInquiry = 0x12,
    kStartStopUnit = 0x1B,
    kPreventAllowMediumRemoval = 0x1E,
    kReadFormatCapacities = 0x23,
    kReadCapacity = 0x25,
    kRead10 = 0x28,
    kWrite10 = 0x2A,
    kSynchronizeCache = 0x35,
    kReadSubChannel = 0x42,
    kReadTocPmaAtip = 0x43,
    kGetConfiguration = 0x46,
    kGetEventStatusNotification = 0x4A,
    kReadDiscInformation = 0x51,
    kReadTrackInformation = 0x52,
    kReserveTrack = 0x53,
    kModeSelect10 = 0x55,
    kModeSense10 = 0x5A,
    kCloseTrackSession = 0x5B,
    kReadBufferCapacity = 0x5C,
    kBlank = 0xA1,
    kRead12 = 0xA8,
    kWrite12 = 0xAA,
    kGetPerformance = 0xAC,
    kReadDiscStructure = 0xAD,
    kSetStreaming = 0xB6,
    kSetSpeed = 0xBB,
    kReadCd = 0xBE,
    kSendDiscStructure = 0xBF,
};

// The length of a command block by its group (the top three bits of the operation code).
constexpr size_t CommandLength(uint8_t opcode)
{
    switch (opcode >> 5) {
    case 0: return 6;
    case 1:
    case 2: return 10;
    case 4: return 16;
    case 5: return 12;
    default: return 0;
    }
}

// SCSI status bytes.
constexpr uint8_t kStatusGood = 0x00;
constexpr uint8_t kStatusCheckCondition = 0x02;
constexpr uint8_t kStatusBusy = 0x08;

// Sense keys.
enum SenseKey : uint8_t {
    kNoSense = 0x0,
    kRecoveredError = 0x1,
    kNotReady = 0x2,
    kMediumError = 0x3,
    kHardwareError = 0x4,
    kIllegalRequest = 0x5,
    kUnitAttention = 0x6,
    kDataProtect = 0x7,
    kBlankCheck = 0x8,
    kAbortedCommand = 0xB,
};

// Additional sense code and qualifier pairs, as (ASC << 8) | ASCQ.
enum AdditionalSense : uint16_t {
    kAscNone = 0x0000,
    kAscBecomingReady = 0x0401,
    kAscFormatInProgress = 0x0404,
    kAscLongWriteInProgress = 0x0408,
    kAscWriteError = 0x0C00,
    kAscUnrecoveredReadError = 0x1100,
    kAscParameterListLengthError = 0x1A00,
    kAscInvalidOpcode = 0x2000,
    kAscLbaOutOfRange = 0x2100,
    kAscInvalidAddressForWrite = 0x2102,
    kAscInvalidFieldInCdb = 0x2400,
    kAscInvalidFieldInParameterList = 0x2600,
    kAscWriteProtected = 0x2700,
    kAscMediumChanged = 0x2800,
    kAscPowerOnReset = 0x2900,
    kAscCommandSequenceError = 0x2C00,
    kAscIncompatibleMedium = 0x3000,
    kAscCannotWriteIncompatibleFormat = 0x3005,
    kAscFormatFailed = 0x3101,
    kAscMediumNotPresent = 0x3A00,
    kAscMediumNotPresentTrayClosed = 0x3A01,
    kAscMediumNotPresentTrayOpen = 0x3A02,
    kAscEraseFailure = 0x5100,
    kAscMediumRemovalPrevented = 0x5302,
    kAscIllegalModeForTrack = 0x6400,
    kAscSessionFixationError = 0x7100,
    kAscNoMoreTrackReservations = 0x7205,
};

// Feature numbers of GET CONFIGURATION.
enum Feature : uint16_t {
    kFeatureProfileList = 0x0000,
    kFeatureCore = 0x0001,
    kFeatureMorphing = 0x0002,
    kFeatureRemovableMedium = 0x0003,
    kFeatureRandomReadable = 0x0010,
    kFeatureMultiRead = 0x001D,
    kFeatureCdRead = 0x001E,
    kFeatureDvdRead = 0x001F,
    kFeatureRandomWritable = 0x0020,
    kFeatureIncrementalStreamingWritable = 0x0021,
    kFeatureFormattable = 0x0023,
    kFeatureHardwareDefectManagement = 0x0024,
    kFeatureRestrictedOverwrite = 0x0026,
    kFeatureDvdPlusRw = 0x002A,
    kFeatureDvdPlusR = 0x002B,
    kFeatureCdTrackAtOnce = 0x002D,
    kFeatureCdMastering = 0x002E,
    kFeatureDvdMinusRWrite = 0x002F,
    kFeatureLayerJumpRecording = 0x0033,
    kFeatureDvdPlusRDualLayer = 0x003B,
    kFeatureBdRead = 0x0040,
    kFeatureBdWrite = 0x0041,
    kFeaturePowerManagement = 0x0100,
    kFeatureRealTimeStreaming = 0x0107,
};

// Profile numbers: the kinds of medium.
enum Profile : uint16_t {
    kProfileNone = 0x0000,
    kProfileCdRom = 0x0008,
    kProfileCdR = 0x0009,
    kProfileCdRw = 0x000A,
    kProfileDvdRom = 0x0010,
    kProfileDvdMinusR = 0x0011,
    kProfileDvdRam = 0x0012,
    kProfileDvdMinusRwOverwrite = 0x0013,
    kProfileDvdMinusRwSequential = 0x0014,
    kProfileDvdMinusRDualLayer = 0x0015,
    kProfileDvdMinusRDualLayerJump = 0x0016,
    kProfileDvdPlusRw = 0x001A,
    kProfileDvdPlusR = 0x001B,
    kProfileDvdPlusRDualLayer = 0x002B,
    kProfileBdRom = 0x0040,
    kProfileBdRSequential = 0x0041,
    kProfileBdRRandom = 0x0042,
    kProfileBdRe = 0x0043,
};

// GET CONFIGURATION request types (byte 1, bits 0-1).
constexpr uint8_t kConfigurationAll = 0;
constexpr uint8_t kConfigurationCurrent = 1;
constexpr uint8_t kConfigurationOne = 2;

// READ TOC/PMA/ATIP formats (byte 2, bits 0-3).
constexpr uint8_t kTocFormatToc = 0;
constexpr uint8_t kTocFormatSessionInfo = 1;
constexpr uint8_t kTocFormatFullToc = 2;
constexpr uint8_t kTocFormatAtip = 4;
constexpr uint8_t kTocFormatCdText = 5;
constexpr uint8_t kTocLeadOutTrack = 0xAA;

// READ SUB-CHANNEL formats (byte 3).
constexpr uint8_t kSubChannelMediaCatalog = 0x02;
constexpr uint8_t kSubChannelTrackIsrc = 0x03;
constexpr size_t kSubChannelCodeLength = 24;  // header and the media catalogue or ISRC block

// READ/SEND DISC STRUCTURE formats (byte 7) and media types (byte 1).
constexpr uint8_t kStructurePhysical = 0x00;
constexpr uint8_t kStructureCopyright = 0x01;
constexpr uint8_t kStructureLeadInPhysical = 0x10;
constexpr uint8_t kStructureLayerBoundary = 0x20;
constexpr uint8_t kStructureMediaDvd = 0;
constexpr uint8_t kStructureMediaBd = 1;

// Mode pages.
constexpr uint8_t kModePageWriteParameters = 0x05;
constexpr uint8_t kModePageCapabilities = 0x2A;

// Write types of the write parameters page (byte 2, bits 0-3).
constexpr uint8_t kWriteTypePacket = 0;
constexpr uint8_t kWriteTypeTrackAtOnce = 1;
constexpr uint8_t kWriteTypeSessionAtOnce = 2;
constexpr uint8_t kWriteTypeRaw = 3;
constexpr uint8_t kWriteTypeLayerJump = 4;
// Data block types of the write parameters page (byte 4, bits 0-3): the size of a sector as sent.
constexpr uint8_t kDataBlockRaw = 0;    // 2,352 bytes as they are: audio, or data with its own header
constexpr uint8_t kDataBlockMode1 = 8;  // 2,048 bytes of Mode 1 user data
// Track modes of the write parameters page (byte 3, bits 0-3).
constexpr uint8_t kTrackModeAudio = 0;
constexpr uint8_t kTrackModeData = 4;
// Multi-session field (byte 3, bits 6-7): 3 keeps the disc open for another session.
constexpr uint8_t kMultiSessionNone = 0;
constexpr uint8_t kMultiSessionOpen = 3;

// CLOSE TRACK/SESSION functions (byte 2, bits 0-2).
constexpr uint8_t kCloseTrack = 1;
constexpr uint8_t kCloseSession = 2;
constexpr uint8_t kCloseStopFormat = 3;
constexpr uint8_t kCloseFinalizeMinimalRadius = 5;
constexpr uint8_t kCloseFinalize = 6;

// BLANK types (byte 1, bits 0-2).
constexpr uint8_t kBlankFull = 0;
constexpr uint8_t kBlankMinimal = 1;

// FORMAT UNIT format types (descriptor byte 4, bits 2-7).
constexpr uint8_t kFormatFull = 0x00;
constexpr uint8_t kFormatSpareExpansion = 0x01;
constexpr uint8_t kFormatDvdMinusRwQuick = 0x15;
constexpr uint8_t kFormatDvdMinusRwFull = 0x10;
constexpr uint8_t kFormatDvdPlusRw = 0x26;
constexpr uint8_t kFormatBdWithSpare = 0x30;
constexpr uint8_t kFormatBdWithoutSpare = 0x31;
// FORMAT UNIT's parameter list header, byte 1: return at once and format on, reporting progress.
constexpr uint8_t kFormatImmediate = 0x02;

// READ DISC INFORMATION disc status (byte 2, bits 0-1) and session state (bits 2-3).
constexpr uint8_t kDiscEmpty = 0;
constexpr uint8_t kDiscIncomplete = 1;
constexpr uint8_t kDiscComplete = 2;
constexpr uint8_t kDiscOther = 3;
constexpr uint8_t kSessionEmpty = 0;
constexpr uint8_t kSessionIncomplete = 1;
constexpr uint8_t kSessionComplete = 3;

// READ TRACK INFORMATION address types (byte 1, bits 0-1).
constexpr uint8_t kTrackByAddress = 0;
constexpr uint8_t kTrackByNumber = 1;
constexpr uint8_t kTrackBySession = 2;
constexpr uint32_t kInvisibleTrack = 0xFF;

// READ CD: the expected sector type (byte 1, bits 2-4) and the parts of each sector sent (byte 9).
constexpr uint8_t kReadCdAnyType = 0;
constexpr uint8_t kReadCdAudio = 1;
constexpr uint8_t kReadCdMode1 = 2;
constexpr uint8_t kReadCdWholeSector = 0xF8;  // sync, header, subheader, user data, EDC and ECC
constexpr uint8_t kReadCdUserData = 0x10;

// SET CD SPEED: a speed of 0xFFFF kB/s asks for the fastest the drive has.
constexpr uint16_t kCdSpeedFastest = 0xFFFF;

// GET PERFORMANCE types (byte 10).
constexpr uint8_t kPerformanceData = 0x00;
constexpr uint8_t kPerformanceWriteSpeed = 0x03;

// Sizes of the fixed records.
constexpr size_t kSectorSize = 2048;
constexpr size_t kCdAudioSectorSize = 2352;
constexpr size_t kCdRawSectorSize = 2352;  // a CD sector as READ CD gives it whole
constexpr size_t kCdSyncHeaderLength = 16;
constexpr size_t kDvdEccBlock = 16;     // sectors written and padded as one
constexpr size_t kBdCluster = 32;       // sectors
constexpr size_t kMaxSenseLength = 64;  // the most sense bytes a command returns
constexpr size_t kFixedSenseLength = 18;
constexpr size_t kInquiryLength = 36;
constexpr size_t kConfigurationHeaderLength = 8;
constexpr size_t kFeatureHeaderLength = 4;
constexpr size_t kProfileDescriptorLength = 4;
constexpr size_t kDiscInformationLength = 34;
constexpr size_t kTrackInformationLength = 48;
constexpr size_t kTocHeaderLength = 4;
constexpr size_t kTocDescriptorLength = 8;
constexpr size_t kFullTocDescriptorLength = 11;
constexpr size_t kAtipLength = 28;  // header and data
constexpr size_t kCdTextPackLength = 18;
constexpr size_t kStructureHeaderLength = 4;
constexpr size_t kCopyrightInformationLength = 4;
constexpr size_t kPhysicalFormatLength = 2048;     // after the header
constexpr size_t kLayerBoundaryLength = 8;         // after the header
constexpr size_t kModeHeaderLength = 8;            // MODE SENSE/SELECT(10) parameter header
constexpr size_t kWriteParametersPageLength = 52;  // with its two header bytes
constexpr size_t kCapabilitiesPageLength = 32;     // with its two header bytes, before the speed list
constexpr size_t kWriteSpeedDescriptorLength = 4;
constexpr size_t kReadCapacityLength = 8;
constexpr size_t kPerformanceHeaderLength = 8;
constexpr size_t kPerformanceDescriptorLength = 16;
constexpr size_t kStreamingDescriptorLength = 28;
constexpr size_t kFormatCapacityHeaderLength = 4;
constexpr size_t kFormatCapacityDescriptorLength = 8;
constexpr size_t kBufferCapacityLength = 12;
constexpr size_t kEventHeaderLength = 4;

// The first physical sector of a DVD's data area; logical sector 0 lies there.
constexpr uint32_t kDvdDataStartPsn = 0x030000;
// Kilobytes per second at the nominal speed of each family.
constexpr uint32_t kCdSpeedKBps = 176;
constexpr uint32_t kDvdSpeedKBps = 1385;
constexpr uint32_t kBdSpeedKBps = 4495;

// Time-outs, in milliseconds, by what a command does.
constexpr uint32_t kTimeoutShort = 10'000;
constexpr uint32_t kTimeoutTransfer = 60'000;
constexpr uint32_t kTimeoutLong = 3'600'000;  // blank, format, close

}  // namespace platform::mmc
