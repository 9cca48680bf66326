#pragma once

#include "core/types/CCFDictionary.h"

#include <cstdint>

// The user's encoding preferences, kept as one dictionary under the "Media Settings" preference. Any
// key that is missing, of the wrong type or holds a text outside its table reads as its default, so a
// dictionary from anywhere loads.

enum MediaSettingsTriState : int32_t {
    kMediaSettingsTriStateAuto = 0,
    kMediaSettingsTriStateOn = 1,
    kMediaSettingsTriStateOff = 2,
};

// The keys of the dictionary.
struct TMediaSettingsVideoKeys {
    static constexpr char kFitToDiskKey[] = "Fit-to-Disk";
    static constexpr char kQualityKey[] = "QualityKey";
    static constexpr char kReEncodingKey[] = "Re-Encoding";
    static constexpr char kAspectRatioKey[] = "Aspect Ratio";
    static constexpr char kTopFieldFirstKey[] = "TopFieldFirst";
    static constexpr char kProgressiveKey[] = "Progressive";
    static constexpr char kBitRateKey[] = "BitRate";
    static constexpr char kBitRateAveKey[] = "BitRate Ave";
    static constexpr char kMotionInfo[] = "Motion Estimation";
};

// The texts of the two enumerations; each table ends with a null text.
extern const EnumStringPair sReEncodingEnumStringPair[];
extern const EnumStringPair sBoolTriStateEnumStringPair[];

struct TMediaSettingsPrefs {
    void LoadFromDictionary(const CCFDictionary& dictionary);
    CCFDictionary CreateDictionary() const;
    // Through the application's preferences; without them the defaults load and saving does nothing.
    void LoadFromPrefs();
    void SaveToPrefs() const;
    void ResetDefaults();

    bool mFitToDisc = true;
    int32_t mQuality = 2;  // 1 to 3
    int32_t mReEncoding = 0;
    int32_t mAspectRatio = kMediaSettingsTriStateAuto;
    int32_t mTopFieldFirst = kMediaSettingsTriStateAuto;
    bool mProgressive = false;
    int32_t mBitRateAverage = 4000000;
    int32_t mBitRateMax = 8000000;
    int32_t mMotionEstimation = 50;
};
