/*
 * Moves the encoding preferences between a dictionary and the fields of the struct. Loading goes
 * through three small readers that take a key and a fallback; saving writes the same keys through
 * the same enumeration tables, so what one side writes the other can read back. Loading from the
 * application's preferences and resetting both end in the one dictionary loader, which assigns
 * every field, so nothing of the former state survives a load.
 */
#include "media/convert/settings/TMediaSettingsPrefs.h"

#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/settings/TMediaSettings.h"

// These texts are what a saved dictionary holds: changing one makes dictionaries saved with the
// old text read as the default.
const EnumStringPair sReEncodingEnumStringPair[] = {
    {kMediaSettingsReEncodeAuto, "Auto"},
    {kMediaSettingsReEncodeAlways, "Always"},
    {kMediaSettingsReEncodeNever, "Never"},
    {0, nullptr},
};

// Auto shares the value 0 with the closing entry, so only the null text tells where the table
// ends.
const EnumStringPair sBoolTriStateEnumStringPair[] = {
    {kMediaSettingsTriStateAuto, "Auto"},
    {kMediaSettingsTriStateOn, "On"},
    {kMediaSettingsTriStateOff, "Off"},
    {0, nullptr},
};

namespace {

using Keys = TMediaSettingsVideoKeys;

bool BoolOr(const CCFDictionary& dictionary, const char* key, bool fallback)
{
    bool value = false;
    return dictionary.GetBool(TCFString(key), value) ? value : fallback;
}

int32_t NumberOr(const CCFDictionary& dictionary, const char* key, int32_t fallback)
{
    int32_t value = 0;
    return dictionary.GetSInt32(TCFString(key), value) ? value : fallback;
}

int32_t EnumOr(const CCFDictionary& dictionary, const char* key, const EnumStringPair* table,
               int32_t fallback)
{
    int value = 0;
    return dictionary.GetEnum(TCFString(key), &value, table) ? int32_t(value) : fallback;
}

}  // namespace

void TMediaSettingsPrefs::LoadFromDictionary(const CCFDictionary& dictionary)
{
    // A fresh object supplies the fallbacks, which keeps the member initialisers the one place for
    // defaults. With no average rate stored, 4000000 is loaded whatever this object held before.
    const TMediaSettingsPrefs defaults;
    mFitToDisc = BoolOr(dictionary, Keys::kFitToDiskKey, defaults.mFitToDisc);
    mQuality = NumberOr(dictionary, Keys::kQualityKey, defaults.mQuality);
    mReEncoding = EnumOr(dictionary, Keys::kReEncodingKey, sReEncodingEnumStringPair, defaults.mReEncoding);
    mAspectRatio =
        EnumOr(dictionary, Keys::kAspectRatioKey, sBoolTriStateEnumStringPair, defaults.mAspectRatio);
    mTopFieldFirst =
        EnumOr(dictionary, Keys::kTopFieldFirstKey, sBoolTriStateEnumStringPair, defaults.mTopFieldFirst);
    mProgressive = BoolOr(dictionary, Keys::kProgressiveKey, defaults.mProgressive);
    mBitRateAverage = NumberOr(dictionary, Keys::kBitRateAveKey, defaults.mBitRateAverage);
    // The plain bit-rate key holds the maximum; the average has a key of its own.
    mBitRateMax = NumberOr(dictionary, Keys::kBitRateKey, defaults.mBitRateMax);
    mMotionEstimation = NumberOr(dictionary, Keys::kMotionInfo, defaults.mMotionEstimation);
}

CCFDictionary TMediaSettingsPrefs::CreateDictionary() const
{
    CCFDictionary dictionary;
    dictionary.SetBool(TCFString(Keys::kFitToDiskKey), mFitToDisc);
    dictionary.SetSInt32(TCFString(Keys::kQualityKey), mQuality);
    dictionary.SetEnum(TCFString(Keys::kReEncodingKey), mReEncoding, sReEncodingEnumStringPair);
    dictionary.SetEnum(TCFString(Keys::kAspectRatioKey), mAspectRatio, sBoolTriStateEnumStringPair);
    dictionary.SetEnum(TCFString(Keys::kTopFieldFirstKey), mTopFieldFirst, sBoolTriStateEnumStringPair);
    dictionary.SetBool(TCFString(Keys::kProgressiveKey), mProgressive);
    dictionary.SetSInt32(TCFString(Keys::kBitRateAveKey), mBitRateAverage);
    dictionary.SetSInt32(TCFString(Keys::kBitRateKey), mBitRateMax);
    dictionary.SetSInt32(TCFString(Keys::kMotionInfo), mMotionEstimation);
    return dictionary;
}

void TMediaSettingsPrefs::LoadFromPrefs()
{
    LoadFromDictionary(gPrefs ? gPrefs->GetMediaSettings() : CCFDictionary());
}

void TMediaSettingsPrefs::SaveToPrefs() const
{
    if (gPrefs)
        gPrefs->SetMediaSettings(CreateDictionary());
}

void TMediaSettingsPrefs::ResetDefaults()
{
    // No key is found in an empty dictionary, so each reader returns its fallback.
    LoadFromDictionary(CCFDictionary());
}
