#pragma once

#include "mainwindow/CISOText.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>
#include <span>

struct PrimaryVolumeDescriptorBE;
class CWindow;

// Edits the texts of an ISO 9660 volume's primary volume descriptor: the volume name in d-characters,
// the volume set, publisher, data preparer and application in a-characters, and the copyright,
// abstract and bibliographic file names as ISO file names, each no longer than its field. OK writes them
// back blank-padded; Cancel changes nothing.
class CPVDDialog : public CNibDialogDirector {
public:
    static constexpr const char* kNib = "Dialogs";
    static constexpr const char* kWindow = "PrimaryVolume";
    static constexpr THIViewID kVolumeID{uint32_t(platform::FourCharCode("PVol")), 0};
    static constexpr THIViewID kVolumeSetID{uint32_t(platform::FourCharCode("PSet")), 0};
    static constexpr THIViewID kPublisherID{uint32_t(platform::FourCharCode("PPub")), 0};
    static constexpr THIViewID kPreparerID{uint32_t(platform::FourCharCode("PPrp")), 0};
    static constexpr THIViewID kApplicationID{uint32_t(platform::FourCharCode("PApp")), 0};
    static constexpr THIViewID kCopyrightID{uint32_t(platform::FourCharCode("PCpy")), 0};
    static constexpr THIViewID kAbstractID{uint32_t(platform::FourCharCode("PAbs")), 0};
    static constexpr THIViewID kBibliographicID{uint32_t(platform::FourCharCode("PBib")), 0};

    // True when the user ended it with OK and the descriptor took the texts.
    static bool DoPVDDLOG(PrimaryVolumeDescriptorBE* pvd, CWindow* parent = nullptr);
    static CPVDDialog* GetCurrent() { return sCurrent; }

    // A descriptor field as text, without its padding, and a text written into one, blank-padded.
    static QString FieldText(std::span<const char> field);
    static void SetFieldText(std::span<char> field, const QString& text);

    explicit CPVDDialog(PrimaryVolumeDescriptorBE* pvd);
    ~CPVDDialog() override;
    void IPVDDialog();
    // The file names must be ISO file names; a wrong one is offered corrected.
    bool Validate() override;

private:
    static inline CPVDDialog* sCurrent = nullptr;
    PrimaryVolumeDescriptorBE* fPVD;
    CISOText fText;
};
