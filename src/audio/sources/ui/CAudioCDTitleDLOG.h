#pragma once

#include "audio/sources/UAudioCDTitles.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>
#include <optional>

// The sheet that asks for the title of an audio CD just inserted, which has none yet.
class CAudioCDTitleDLOG : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "AudioInfo";
    static constexpr const char* kWindow = "DiscName";
    static constexpr THIViewID kTitleFieldID{uint32_t(platform::FourCharCode("dTit")), 0};
    static constexpr THIViewID kLookUpID{uint32_t(platform::FourCharCode("dInt")), 0};
    static constexpr uint32_t kLookUpCommand = uint32_t(platform::FourCharCode("dInt"));
    static constexpr int32_t kMaxTitleLength = 128;

    explicit CAudioCDTitleDLOG(uint32_t discID);
    // Loads the sheet for the front window with the disc's title in its field.
    void ICAudioCDTitleDLOG(const TCFString& current);

    int32_t ProcessHICommand(uint32_t command) override;
    // Fills the field from the online database and confirms; this version has no such service.
    virtual void DoCDDB();

    // Runs the sheet; the title the user confirmed, or nothing.
    static std::optional<TCFString> Ask(uint32_t discID, const TCFString& current);
    // The sheet now up, if any (for tests).
    static CAudioCDTitleDLOG* GetCurrent() { return sCurrent; }

    // Makes the sheet and the alerts the titles' windows; the program calls it at start-up.
    static void Install();

private:
    uint32_t fDiscID = 0;
    static inline CAudioCDTitleDLOG* sCurrent = nullptr;
};
