#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

class CRecordableDisc;

// The number of copies lives with the disc; the settings reach it through this.
class IDiscCopies {
public:
    virtual ~IDiscCopies() = default;
    virtual int32_t GetNumCopies() = 0;
    virtual void SetNumCopies(int32_t copies) = 0;
};

// The write settings of a burn, as the recorder-settings dialog, the project's settings and network
// peers exchange them. The text form is a DNS-SD TXT record.
class CRecorderSettings {
public:
    // Cleared defaults; with `fromPreferences` every field takes its preference and the number of
    // copies is the disc's (1 for none or a count below 1).
    explicit CRecorderSettings(bool fromPreferences = false, IDiscCopies* disc = nullptr);
    // Every field from its key; a missing, empty or malformed value leaves the field at its
    // preference (1 copy, no simulation).
    explicit CRecorderSettings(const TCFString& text);

    // Every field back to its preference except simulation mode; the copies go to the disc (at least 1)
    // and the write speeds to the current recorder.
    void SaveToPrefs(IDiscCopies* disc) const;
    TCFString Serialize() const;

    int32_t fSpeedCD = 0;
    int32_t fSpeedDVD = 0;
    int32_t fSpeedBD = 0;
    int32_t fNumCopies = 0;
    int32_t fMountEjectOption = 0;
    bool fCloseDisc = false;
    bool fVerifyData = false;
    bool fSimulationMode = false;
    bool fZivaProof = false;
    bool fWriteDAO = false;
    bool fDisplaySettings = false;
    bool fCatalogSettings = true;
    bool fShowLabelReminder = false;

private:
    void ReadPreferences();
};

// The state of the medium in a recorder.
class CRecorderMediaInfo {
public:
    CRecorderMediaInfo() = default;
    explicit CRecorderMediaInfo(const TCFString& text);

    TCFString Serialize() const;
    bool operator==(const CRecorderMediaInfo& other) const = default;

    int32_t fTestUnitReadyResult = 1;
    uint8_t fMediaType = 255;
    bool fIsBlank = false;
    bool fIsWritable = false;
    bool fIsErasable = false;
    int32_t fFreeSectors = 0;
};
