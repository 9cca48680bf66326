/*
 * Checks that encoding preferences survive being stored as a property list and that unusable input
 * falls back to defaults. Dictionaries are built from XML text and loaded into
 * TMediaSettingsPrefs, whose fields are compared; the way back goes through CreateDictionary, once
 * read by Python and once by a second object. The last test takes the same values through the
 * global gPrefs, which has to point at a live CVeskoPrefs while it is used.
 */
#include "media/convert/settings/TMediaSettingsPrefs.h"

#include "core/prefs/CVeskoPrefs.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

namespace {

using Keys = TMediaSettingsVideoKeys;

// The body is pasted in unescaped, so it must be well-formed key and value pairs. EXPECT_EQ is
// used because a fatal assertion cannot stand in a function that returns a value.
CCFDictionary FromPlist(const std::string& body)
{
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
    CCFDictionary dictionary;
    EXPECT_EQ(CCFDictionary::CreateFromData(
                  std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), dictionary),
              0);
    return dictionary;
}

// One list of defaults serves loading from an empty dictionary, from foreign values and without
// preferences, as well as ResetDefaults, so all four must end in the same state.
void ExpectDefaults(const TMediaSettingsPrefs& prefs)
{
    EXPECT_TRUE(prefs.mFitToDisc);
    EXPECT_EQ(prefs.mQuality, 2);
    EXPECT_EQ(prefs.mReEncoding, 0);
    EXPECT_EQ(prefs.mAspectRatio, kMediaSettingsTriStateAuto);
    EXPECT_EQ(prefs.mTopFieldFirst, kMediaSettingsTriStateAuto);
    EXPECT_FALSE(prefs.mProgressive);
    EXPECT_EQ(prefs.mBitRateMax, 8000000);
    EXPECT_EQ(prefs.mBitRateAverage, 4000000);
    EXPECT_EQ(prefs.mMotionEstimation, 50);
}

TEST(TMediaSettingsPrefsTest, MissingOrForeignValuesLoadAsDefaults)
{
    TMediaSettingsPrefs prefs;
    // Moves a field off its default first, so that the test shows a missing key resets the field
    // instead of leaving the old value.
    prefs.mQuality = 3;
    prefs.LoadFromDictionary(CCFDictionary());
    ExpectDefaults(prefs);

    // Every key present, each of the wrong type or outside its table.
    prefs.LoadFromDictionary(FromPlist("<key>Fit-to-Disk</key><string>yes</string>"
                                       "<key>QualityKey</key><string>3</string>"
                                       "<key>Re-Encoding</key><string>Sometimes</string>"
                                       "<key>Aspect Ratio</key><integer>1</integer>"
                                       "<key>TopFieldFirst</key><string>on</string>"
                                       "<key>Progressive</key><integer>1</integer>"
                                       "<key>BitRate</key><real>6.5</real>"
                                       "<key>BitRate Ave</key><integer>99999999999</integer>"
                                       "<key>Motion Estimation</key><dict/>"));
    // Nothing is converted: the text "3" is no quality, the integer 1 is no boolean, 6.5 is no bit
    // rate, and 99999999999 does not fit 32 bits. "Sometimes" has the right type but is not one of
    // the known texts.
    ExpectDefaults(prefs);
}

TEST(TMediaSettingsPrefsTest, StoredValuesRoundTripAsTheirTexts)
{
    TMediaSettingsPrefs prefs;
    prefs.LoadFromDictionary(FromPlist("<key>Fit-to-Disk</key><false/>"
                                       "<key>QualityKey</key><integer>3</integer>"
                                       "<key>Re-Encoding</key><string>Never</string>"
                                       "<key>Aspect Ratio</key><string>On</string>"
                                       "<key>TopFieldFirst</key><string>Off</string>"
                                       "<key>Progressive</key><true/>"
                                       "<key>BitRate</key><integer>9000000</integer>"
                                       "<key>BitRate Ave</key><integer>5000000</integer>"
                                       "<key>Motion Estimation</key><integer>75</integer>"));
    // Each value differs from its default, so a key that was not read would show up here.
    EXPECT_FALSE(prefs.mFitToDisc);
    EXPECT_EQ(prefs.mQuality, 3);
    // Choices are stored as words and held as numbers: "Never" is 2, where the default is 0.
    EXPECT_EQ(prefs.mReEncoding, 2);
    EXPECT_EQ(prefs.mAspectRatio, kMediaSettingsTriStateOn);
    EXPECT_EQ(prefs.mTopFieldFirst, kMediaSettingsTriStateOff);
    EXPECT_TRUE(prefs.mProgressive);
    EXPECT_EQ(prefs.mBitRateMax, 9000000);
    EXPECT_EQ(prefs.mBitRateAverage, 5000000);
    EXPECT_EQ(prefs.mMotionEstimation, 75);

    // Another reader of property lists sees the nine keys with their stored types.
    std::vector<uint8_t> bytes;
    // The write must succeed for the file to mean anything, hence the fatal check.
    ASSERT_EQ(prefs.CreateDictionary().WriteToData(platform::PlistFormat::kXml, bytes), 0);
    const TempFolder folder;
    WriteBytes(folder / "settings.plist", bytes);
    // Printing the type names tells a real boolean from the integer 0 or 1. Sorting by key makes
    // the text independent of the order in the file.
    EXPECT_EQ(
        ShellOutput("python3 -c " +
                    Quoted("import plistlib, sys\n"
                           "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                           "print(sorted((k, type(v).__name__, v) for k, v in d.items()))\n") +
                    " " + Quoted((folder / "settings.plist").string())),
        "[('Aspect Ratio', 'str', 'On'), ('BitRate', 'int', 9000000), ('BitRate Ave', 'int', 5000000), "
        "('Fit-to-Disk', 'bool', False), ('Motion Estimation', 'int', 75), ('Progressive', 'bool', True), "
        "('QualityKey', 'int', 3), ('Re-Encoding', 'str', 'Never'), ('TopFieldFirst', 'str', 'Off')]\n");

    TMediaSettingsPrefs again;
    again.LoadFromDictionary(prefs.CreateDictionary());
    EXPECT_EQ(again.mReEncoding, 2);
    EXPECT_EQ(again.mTopFieldFirst, kMediaSettingsTriStateOff);
    // The object holds loaded values at this point, so the reset has real work to do.
    again.ResetDefaults();
    ExpectDefaults(again);
}

TEST(TMediaSettingsPrefsTest, LivesInTheApplicationsPreferences)
{
    CVeskoPrefs prefs(false);
    // The global points at a local object and must be cleared before that object goes out of
    // scope.
    gPrefs = &prefs;
    TMediaSettingsPrefs stored;
    stored.mFitToDisc = false;
    stored.mBitRateMax = 7000000;
    // The seed is read before saving. Only a change is asked for, not a particular new value.
    const int32_t seed = CVeskoPrefs::GetMediaSettingsSeed();
    stored.SaveToPrefs();
    EXPECT_NE(CVeskoPrefs::GetMediaSettingsSeed(), seed);
    TMediaSettingsPrefs loaded;
    loaded.LoadFromPrefs();
    EXPECT_FALSE(loaded.mFitToDisc);
    EXPECT_EQ(loaded.mBitRateMax, 7000000);
    // Without a preferences object loading must not keep what was there: the 7000000 just loaded
    // goes back to 8000000.
    gPrefs = nullptr;
    loaded.LoadFromPrefs();
    ExpectDefaults(loaded);
}

}  // namespace
