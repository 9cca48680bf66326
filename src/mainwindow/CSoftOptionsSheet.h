#pragma once

#include "core/types/UHFS.h"
#include "views/dialogs/CNibDialog.h"
#include "views/filters/EditTextFilters.h"

#include <array>
#include <cstdint>
#include <vector>

class CWindow;

// The size field of the soft-partition sheet: whole megabytes from 1 to 2 TiB. While the text is not
// such a number the OK button is off and the message beside the field says why.
class CVolumeSizeFilter : public CIntegerEditTextFilter {
public:
    static constexpr int64_t kMaximumMB = 2097152;
    enum : int16_t { kEmptyMessage = 94, kTooSmallMessage = 95, kTooLargeMessage = 96 };

    CVolumeSizeFilter(CHIView okButton, CHIView message);
    void Monitor(const TCFString& text) override;
    // The message that refuses the text, 0 when the size is good.
    static int16_t MessageFor(const TCFString& text);

private:
    CHIView fOKButton;
    CHIView fMessage;
};

// Asks for the name, size, host volume and file system of a new soft partition, a sheet over a window.
class CSoftOptionsSheet : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "Vesko";
    static constexpr const char* kWindow = "SoftOptions";
    static constexpr THIViewID kNameID{uint32_t(platform::FourCharCode("VolN")), 0};
    static constexpr THIViewID kSizeID{uint32_t(platform::FourCharCode("Size")), 0};
    static constexpr THIViewID kVolumeID{uint32_t(platform::FourCharCode("VolP")), 0};
    static constexpr THIViewID kFormatID{uint32_t(platform::FourCharCode("FmtP")), 0};
    static constexpr THIViewID kOKID{uint32_t(platform::FourCharCode("okBt")), 0};
    static constexpr THIViewID kMessageID{uint32_t(platform::FourCharCode("siNV")), 0};
    static constexpr int16_t kFormatStrings = 7500;
    static constexpr int16_t kSheetStrings = 8101;
    static constexpr int16_t kVolumeItem = 93;
    // The file systems a soft partition may have, and which of them the menu lets through (entry 0
    // always).
    static constexpr std::array<uint32_t, 5> kValidFormats{0x6866732B /* 'hfs+' */, 0x68667320 /* 'hfs ' */,
                                                           0x6866736A /* 'hfsj' */, 0x6D736473 /* 'msds' */,
                                                           0x75667320 /* 'ufs ' */};
    static inline uint32_t sFormatsMask = 0x13;

    // Shows the four values as defaults; on OK writes the user's choice back and answers true, on
    // Cancel leaves them and answers false.
    static bool RunSoftOptionsSheet(TCFString& name, int16_t* vRefNum, int32_t* sizeMB, uint32_t* format,
                                    CWindow* parent);
    // The formats the menu offers, in its order: those of the table that the mask lets through and that
    // this system can make.
    static std::vector<uint32_t> OfferedFormats();
    // A name the volume can have: a leading period becomes a bullet (so the volume is not hidden), each
    // colon a blank.
    static TCFString CleanVolName(const TCFString& name);
    static CSoftOptionsSheet* GetCurrent() { return sCurrent; }

    CSoftOptionsSheet();
    ~CSoftOptionsSheet() override;
    void ISoftOptionsSheet();
    const std::vector<tVolume>& Volumes() const { return fVolumes; }

private:
    static inline CSoftOptionsSheet* sCurrent = nullptr;
    std::vector<tVolume> fVolumes;
    std::vector<uint32_t> fFormats;
};
