#pragma once

#include "core/types/TCFString.h"
#include "recording/devices/MMCRecords.h"

#include <cstdint>
#include <span>

// Turns what a recorder reports about itself into the labels, values and help tags of the recorder
// information table: the identification, the capabilities mode page (2Ah) and the configuration (the
// current profile, the profile list and the features). The page is given as its bytes, byte 0 being
// the page code; a byte past the end reads as 0.
namespace URecorderInfo {

enum EInquiryInfo : int16_t {
    kInquiryHeader = 1,
    kInquiryVendor = 2,
    kInquiryProduct = 3,
    kInquiryRevision = 4,
    kInquiryVersion = 5
};
enum ECapabilityInfo : int16_t {
    kCapabilityHeader = 1,
    kCapabilityBit = 2,
    kCapabilityLength = 3,
    kCapabilityVolumeLevels = 4,
    kCapabilityBufferSize = 5,
    kCapabilityLoadingMechanism = 6
};
enum EFeatureInfo : int16_t {
    kFeatureHeader = 1,
    kFeatureCurrentProfile = 2,
    kFeatureRow = 3,
    kFeatureProfile = 4
};

// The texts of string list 8140.
constexpr int16_t kStrings = 8140;
enum : int16_t {
    kStrCapabilitiesHeader = 6,
    kStrConfigurationHeader = 7,
    kStrCurrentProfile = 8,
    kStrProperty = 9,
    kStrValue = 10,
    kStrYes = 11,
    kStrNo = 12,
    kStrCurrent = 13,
    kStrPersistent = 14,
    kStrSupported = 15,
    kStrUnknownCode = 16
};

struct FeatureEntry {
    uint16_t code = 0;
    uint16_t minimumLength = 0;
    const char* name = "";
    const char* helpTag = "";
};

int32_t CapabilitiesPageMapSize();
int32_t FeaturesMapSize();
std::span<const FeatureEntry> FeaturesMap();
int32_t ProfilesMapSize();

TCFString StringProperty();
TCFString StringValue();

TCFString CapabilityProperty(ECapabilityInfo kind, int32_t index, bool helpTag);
TCFString CapabilityValue(ECapabilityInfo kind, int32_t index, std::span<const uint8_t> page);
TCFString InquiryInfoProperty(EInquiryInfo kind);
TCFString FeatureName(int16_t code, bool helpTag);
TCFString ProfileName(int16_t number);
TCFString ProfileValue(int16_t number, const tProfileListBE& list);
TCFString FeatureProperty(EFeatureInfo kind, int16_t code, int16_t sub);
TCFString FeatureValue(EFeatureInfo kind, int16_t code, int16_t sub, const tProfileListBE& list);
TCFString FeatureTooltip(EFeatureInfo kind, int16_t code, int16_t sub);

}  // namespace URecorderInfo
