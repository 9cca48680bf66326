#pragma once

#include "core/ui/UVeskoGUI.h"
#include "views/attachments/CHITabsView.h"
#include "views/dialogs/CNibDialog.h"

#include <cstdint>

class CDisc;
class CPane;
class CTrack;
class CWindow;
class QObject;

namespace audio_info {
constexpr THIViewID View(const char (&code)[5])
{
    return {uint32_t(platform::FourCharCode(code)), 0};
}
constexpr uint32_t Command(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}
}  // namespace audio_info

// The sheet in which the user edits what an audio CD carries besides its sound: the disc's CD-Text and
// catalogue number and the silence around its tracks (tab 1), and per track its CD-Text, pause, ISRC and
// flags (tab 2), walking from track to track. Changes reach the disc on OK, and also whenever the user
// moves to another track or converts one, so a later Cancel keeps them.
class VeskoAudioInfoDialog : public CNibDialogDirector, public UVeskoGUI::NotificationTarget {
public:
    static constexpr const char* kNib = "AudioInfo";
    static constexpr const char* kWindow = "AudioInfo";
    static constexpr int16_t kDiscTab = 1;
    static constexpr int16_t kTrackTab = 2;

    static constexpr THIViewID kTabsID = audio_info::View("Tabs");
    static constexpr THIViewID kPreviousID = audio_info::View("L---");
    static constexpr THIViewID kNextID = audio_info::View("---R");
    static constexpr THIViewID kDiscTitleID = audio_info::View("Atit");
    static constexpr THIViewID kDiscArtistID = audio_info::View("Aart");
    static constexpr THIViewID kDiscLengthID = audio_info::View("Alen");
    static constexpr THIViewID kWriteCDTextID = audio_info::View("CTXT");
    static constexpr THIViewID kCatalogueID = audio_info::View("PIDT");
    static constexpr THIViewID kCatalogueKindID = audio_info::View("UCCR");
    static constexpr THIViewID kFirstOffsetID = audio_info::View("SoTT");
    static constexpr THIViewID kOtherOffsetID = audio_info::View("SaOT");
    static constexpr THIViewID kEndOffsetID = audio_info::View("SoOT");
    static constexpr THIViewID kApplyArtistID = audio_info::View("AApl");
    static constexpr THIViewID kTrackTitleID = audio_info::View("Ttit");
    static constexpr THIViewID kTrackArtistID = audio_info::View("Tart");
    static constexpr THIViewID kTrackKindID = audio_info::View("Ttyp");
    static constexpr THIViewID kTrackLengthID = audio_info::View("Tlen");
    static constexpr THIViewID kPauseID = audio_info::View("TPau");
    static constexpr THIViewID kISRCID = audio_info::View("ISRC");
    static constexpr THIViewID kCopyProhibitedID = audio_info::View("DCpy");
    static constexpr THIViewID kPreEmphasisID = audio_info::View("DPre");
    static constexpr THIViewID kOnCDLabelID = audio_info::View("TonC");
    static constexpr THIViewID kOnCDTitleID = audio_info::View("Tdtt");
    static constexpr THIViewID kWhereLabelID = audio_info::View("TwhE");
    static constexpr THIViewID kWhereID = audio_info::View("Twhe");
    static constexpr THIViewID kCachedNoteID = audio_info::View("TdsC");
    static constexpr THIViewID kSaveCopyID = audio_info::View("TsvA");
    static constexpr THIViewID kNoTrackID = audio_info::View("TnoT");
    static constexpr THIViewID kTrackNumberID = audio_info::View("Tnum");
    static constexpr THIViewID kDiscMasteringID = audio_info::View("DMas");
    static constexpr THIViewID kTrackMasteringID = audio_info::View("TMas");

    static constexpr uint32_t kPreviousCommand = audio_info::Command("L---");
    static constexpr uint32_t kNextCommand = audio_info::Command("---R");
    static constexpr uint32_t kApplyArtistCommand = audio_info::Command("AApl");
    static constexpr uint32_t kApplyCopyProhibitedCommand = audio_info::Command("DCap");
    static constexpr uint32_t kApplyPreEmphasisCommand = audio_info::Command("PEap");
    static constexpr uint32_t kApplyPauseCommand = audio_info::Command("TPap");
    static constexpr uint32_t kTabsCommand = audio_info::Command("Tabs");
    static constexpr uint32_t kSaveCopyCommand = audio_info::Command("TsvA");

    // Texts: the window's titles (list 8101), the alerts' texts (lists 224 and 8131).
    static constexpr int16_t kTitleStrings = 8101;
    static constexpr int16_t kStrNoTrackTitle = 51;
    static constexpr int16_t kStrDiscTitle = 52;
    static constexpr int16_t kStrTrackTitle = 53;
    static constexpr int16_t kFieldStrings = 224;
    static constexpr int16_t kStrCatalogueLength = 2;  // ^1 the digits expected
    static constexpr int16_t kStrCatalogueHint = 3;
    static constexpr int16_t kStrISRCForm = 4;  // ^1 the characters expected
    static constexpr int16_t kStrISRCHint = 5;
    static constexpr int16_t kCheckDigitStrings = 8131;
    static constexpr int16_t kStrCheckDigit = 9;  // ^1 the digit typed, ^2 the right one
    static constexpr int16_t kStrCheckDigitHint = 10;
    // The notification bit of a changed mastering preference.
    static constexpr int32_t kMasteringChanged = 0x40;
    static constexpr int32_t kMostPause = 1500;  // 20 seconds

    VeskoAudioInfoDialog();
    ~VeskoAudioInfoDialog() override;

    // Makes the sheet on `parent`, runs it and, on OK, writes what it shows into the disc. The track
    // from 1 (1 when there is none); tab 1 disc, 2 track.
    static int32_t DoVeskoAudioInfoDialog(CDisc* disc, int16_t track, CPane* pane, int16_t tab,
                                          CWindow* parent, CDirectorOwner* owner);
    void IVeskoAudioInfoDialog(CDisc* disc, int16_t track, CPane* pane, int16_t tab, CDirectorOwner* owner);

    // Frames from seconds typed ("2.02" is 151); -1 for no number; above 20 seconds beeps and gives 1500.
    static int32_t StringToPause(const TCFString& text);
    // Whole seconds, or seconds and tenths ("2", "2.1", "1.5"), never carrying into the next second.
    static TCFString PauseToString(int32_t frames);
    // A length-prefixed text of 12 characters gets a leading "0"; any other is left alone.
    static void MakeUCC13(unsigned char* text);
    // The EAN-13 check digit of the first 12 digits.
    static int CheckDigit(const QString& digits);

    // ---- the dialog
    void UpdateTrackAndDiscInfo();
    void SaveTrackAndDiscInfo();
    // Validates and saves, then shows track n; outside the disc beeps.
    void SetCurrentTrack(int16_t n);
    int16_t GetCurrentTrack() const { return fCurrentTrack; }
    void UpdateWindowTitle();
    void ButtonHygiene();
    void UpdateMasteringUIAvailability();
    void DoSaveAsQTConverted();
    bool Validate() override;

    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoCommand(int32_t command) override;
    int32_t ProcessHICommand(uint32_t command) override;
    void UpdateMenus() override;
    void HandleVeskoGUINotification(int32_t flags) override;

    // The sheet now up, if any (for tests).
    static VeskoAudioInfoDialog* GetCurrent() { return sCurrent; }

private:
    CHIView Find(const THIViewID& id) const;
    // An optional view: null when the layout has none.
    CHIView FindOptional(const THIViewID& id) const;
    CTrack* CurrentTrack() const;
    uint32_t CurrentDiscID() const;
    int CatalogueKind() const;
    void SetCatalogueKind(int kind);
    void ShowField(const THIViewID& id, bool shown) const;
    void Beep() const;
    // Shows the field's tab, selects its text and tells what is wrong with it (alert 129).
    void Refuse(int16_t tab, const CHIView& field, const TCFString& message, const TCFString& hint) const;
    void ApplyArtistToAll();
    void ApplyPauseToAll();

    CDisc* fDisc = nullptr;
    int16_t fCurrentTrack = 1;
    CPane* fPane = nullptr;
    CHITabsView fTabs;
    TCFString fTrackNumberTemplate;
    QObject* fKeys = nullptr;
    static inline VeskoAudioInfoDialog* sCurrent = nullptr;
};
