/*
 * Turns write settings and the state of a medium into text of keyed numbers and back, and moves
 * the settings between the preferences, a disc and the current recorder. Parsing only overwrites a
 * field when its value is a valid number, so whatever the field held before acts as the fallback;
 * each constructor therefore settles its defaults before it reads any key. Serialize and the text
 * constructor of a class share their key names, and a key changed in one must change in the other.
 */
#include "recording/CRecorderSettings.h"

#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/CDNSSDParser.h"
#include "recording/CRecorder.h"

#include <string>

namespace {

// A decimal number filling the whole value, or nothing.
bool ParseNumber(const TCFString& value, int32_t& out)
{
    const std::string text = value.UTF8();
    // An empty value, which is also the default the Read functions pass for a key that isn't
    // found, ends here without an exception.
    if (text.empty())
        return false;
    size_t used = 0;
    try {
        const long long number = std::stoll(text, &used, 10);
        // stoll stops at the first character that is no digit, so "12x" gives 12 with `used` 2
        // against a size of 3 and is refused. The range check refuses numbers such as 3000000000,
        // which fit long long but not int32_t.
        if (used != text.size() || number < INT32_MIN || number > INT32_MAX)
            return false;
        out = int32_t(number);
        return true;
    } catch (const std::exception&) {
        // stoll throws for text without a number and for one beyond long long; `out` stays
        // untouched, as on every failure.
        return false;
    }
}

void Read(const CDNSSDParser& parser, const char* key, int32_t& field)
{
    // The result can be ignored because a failed parse leaves `field` as it was.
    ParseNumber(parser.FindValue(TCFString(key), TCFString()), field);
}

void Read(const CDNSSDParser& parser, const char* key, bool& field)
{
    int32_t number = 0;
    if (ParseNumber(parser.FindValue(TCFString(key), TCFString()), number))
        field = number != 0;
}

void Read(const CDNSSDParser& parser, const char* key, uint8_t& field)
{
    int32_t number = 0;
    if (ParseNumber(parser.FindValue(TCFString(key), TCFString()), number))
        field = uint8_t(number);
}

CDNSSDParser Entry(const char* key, int32_t value)
{
    // Flags arrive here converted to int32_t, so true is written as "1" and false as "0", which
    // the bool Read turns back.
    return CDNSSDParser(CDNSSDParser::Tuple(TCFString(key), TCFString(std::to_string(value))));
}

}  // namespace

CRecorderSettings::CRecorderSettings(bool fromPreferences, IDiscCopies* disc)
{
    // Without preferences the member initialisers stand, so the number of copies stays 0 here, not
    // 1.
    if (!fromPreferences)
        return;
    ReadPreferences();
    fNumCopies = disc ? disc->GetNumCopies() : 1;
    if (fNumCopies <= 0)
        fNumCopies = 1;
}

CRecorderSettings::CRecorderSettings(const TCFString& text)
{
    ReadPreferences();
    fNumCopies = 1;
    // ReadPreferences has just taken the simulation mode of the local recorder; clearing it keeps
    // that mode out of settings whose text doesn't mention it.
    fSimulationMode = false;
    const CDNSSDParser parser(text);
    Read(parser, "SpeedCD", fSpeedCD);
    Read(parser, "SpeedDVD", fSpeedDVD);
    Read(parser, "SpeedBD", fSpeedBD);
    // Taken as parsed: a 0 or a negative count stays in the field until SaveToPrefs raises it to 1
    // for the disc.
    Read(parser, "NumCopies", fNumCopies);
    Read(parser, "MountEjectOption", fMountEjectOption);
    Read(parser, "CloseDisc", fCloseDisc);
    Read(parser, "VerifyData", fVerifyData);
    Read(parser, "SimulationMode", fSimulationMode);
    Read(parser, "ZivaProof", fZivaProof);
    Read(parser, "WriteDAO", fWriteDAO);
    Read(parser, "DisplaySettings", fDisplaySettings);
    Read(parser, "CatalogSettings", fCatalogSettings);
    Read(parser, "ShowLabelReminder", fShowLabelReminder);
}

void CRecorderSettings::ReadPreferences()
{
    // With no preferences object the fields keep the values they had.
    if (gPrefs) {
        fSpeedCD = gPrefs->GetCDWriteSpeed();
        fSpeedDVD = gPrefs->GetDVDWriteSpeed();
        fSpeedBD = gPrefs->GetBDWriteSpeed();
        fMountEjectOption = gPrefs->GetAfterWriteOption();
        fCloseDisc = gPrefs->GetCloseDisc();
        fVerifyData = gPrefs->GetVerifyData();
        fZivaProof = gPrefs->GetEnableZivaProof();
        fWriteDAO = gPrefs->GetPreferDAO();
        fDisplaySettings = gPrefs->GetDisplayRecorderSettings();
        fCatalogSettings = gPrefs->GetCatalogRecorderSettings();
        fShowLabelReminder = gPrefs->GetShowLabelReminder();
    }
    // Set outside the preferences check, as this comes from the recorder; with no current recorder
    // it is false.
    fSimulationMode = gRecorder && CRecorder::GetSimulationMode();
}

void CRecorderSettings::SaveToPrefs(IDiscCopies* disc) const
{
    if (gPrefs) {
        gPrefs->SetCDWriteSpeed(fSpeedCD);
        gPrefs->SetDVDWriteSpeed(fSpeedDVD);
        gPrefs->SetBDWriteSpeed(fSpeedBD);
        gPrefs->SetAfterWriteOption(fMountEjectOption);
        gPrefs->SetCloseDisc(fCloseDisc);
        gPrefs->SetVerifyData(fVerifyData);
        gPrefs->SetEnableZivaProof(fZivaProof);
        gPrefs->SetPreferDAO(fWriteDAO);
        gPrefs->SetDisplayRecorderSettings(fDisplaySettings);
        gPrefs->SetCatalogRecorderSettings(fCatalogSettings);
        gPrefs->SetShowLabelReminder(fShowLabelReminder);
    }
    // This doesn't depend on the preferences object: the disc gets its count even when there is
    // none.
    if (disc)
        disc->SetNumCopies(fNumCopies > 0 ? fNumCopies : 1);
    // The speeds chosen are those of the next write.
    if (gRecorder)
        gRecorder->ApplySettings(*this);
}

TCFString CRecorderSettings::Serialize() const
{
    const CDNSSDParser record =
        Entry("SpeedCD", fSpeedCD) + Entry("SpeedDVD", fSpeedDVD) + Entry("SpeedBD", fSpeedBD) +
        Entry("NumCopies", fNumCopies) + Entry("MountEjectOption", fMountEjectOption) +
        Entry("CloseDisc", fCloseDisc) + Entry("VerifyData", fVerifyData) +
        Entry("SimulationMode", fSimulationMode) + Entry("ZivaProof", fZivaProof) +
        Entry("WriteDAO", fWriteDAO) + Entry("DisplaySettings", fDisplaySettings) +
        Entry("CatalogSettings", fCatalogSettings) + Entry("ShowLabelReminder", fShowLabelReminder);
    return record.Format();
}

CRecorderMediaInfo::CRecorderMediaInfo(const TCFString& text)
{
    const CDNSSDParser parser(text);
    // A key that is absent keeps the member's initial value, for example 255 for the media type.
    Read(parser, "TestUnitReadyResult", fTestUnitReadyResult);
    Read(parser, "MediaType", fMediaType);
    Read(parser, "IsBlank", fIsBlank);
    Read(parser, "IsWritable", fIsWritable);
    Read(parser, "IsErasable", fIsErasable);
    Read(parser, "FreeSectors", fFreeSectors);
}

TCFString CRecorderMediaInfo::Serialize() const
{
    const CDNSSDParser record = Entry("TestUnitReadyResult", fTestUnitReadyResult) +
                                Entry("MediaType", fMediaType) + Entry("IsBlank", fIsBlank) +
                                Entry("IsWritable", fIsWritable) + Entry("IsErasable", fIsErasable) +
                                Entry("FreeSectors", fFreeSectors);
    return record.Format();
}
