#pragma once

#include "core/types/TCFString.h"
#include "views/dialogs/CNibDialog.h"
#include "views/wells/TCustomImageView.h"

#include <QPointer>

#include <cstdint>
#include <vector>

class CV5Document;
class CVideoDisc;
class QSlider;
class QTimer;
struct TMediaSettingsPrefs;

// The further options of a video disc, a sheet over the document window: the DVD menu (theme or none,
// title buttons per page, highlight colour, background picture and its cropping, with a preview of the
// first menu page), the playback options, the disc name and menu title, the video encoding and the
// audio format. OK writes the controls to the preferences and to the disc; the menu's extras (the
// theme, the on-disc-menu choice, the buttons, the highlight colour, the background and its cropping)
// take effect as soon as they are changed, so Cancel keeps them.
class CVideoSettingsSheet : public CNibDialogDirector, public TCustomImageViewClient {
public:
    static constexpr const char* kNib = "VideoSettings";
    static constexpr const char* kWindow = "VideoSettingsSheet";

    // Tabs; 0 opens the one shown last.
    static constexpr int32_t kGeneralTab = 1;
    static constexpr int32_t kMenuTab = 2;
    static constexpr int32_t kEncodingTab = 3;
    static constexpr int32_t kAudioTab = 4;

    // The texts beside the background button, without and with a picture of the user's.
    static constexpr int16_t kStrings = 8101;
    static constexpr int16_t kNoBackgroundText = 117;
    static constexpr int16_t kBackgroundText = 118;

    // The 'ThmM' pop-up: item 1 no menu, item 2 a separator, the themes from item 3. 'NbrB': item 1
    // lets the theme choose, item 2 a separator, item k >= 3 offers k - 2 buttons.
    static constexpr int32_t kNoMenuItem = 1;
    static constexpr int32_t kFirstThemeItem = 3;
    static constexpr int32_t kAutomaticButtonsItem = 1;
    static constexpr int32_t kFirstButtonsItem = 3;

    // PCM modes as the preference keeps them: rate, sample size and channels.
    static constexpr int32_t kPCM48k16 = 0x01301002;
    static constexpr int32_t kPCM48k24 = 0x01301802;
    static constexpr int32_t kPCM96k24 = 0x01601802;

    // True when the user confirmed and the settings were stored. `album` serves the DVD album's disc
    // (type 20) in place of the video disc's (type 18).
    static bool DoVideoSettingsSheet(CV5Document& document, bool album, int32_t tab);

    // Runs each sheet once it is set up, in place of the user: tests answer it with this. The action
    // returns the command that ends the sheet (100 for OK).
    using Answerer = int32_t (*)(CVideoSettingsSheet& sheet);
    static Answerer SetAnswererForTesting(Answerer answerer);

    // The 'PCMM' item of a stored PCM mode and audio format, and what an item stores: the PCM mode and
    // the audio format (1 PCM, 4 PCM at 96 kHz).
    static int32_t PCMModeToMenuIndex(int32_t mode, int32_t audioFormat);
    struct PCMChoice {
        int32_t mode = 0;
        int32_t format = 0;
    };
    static PCMChoice MenuIndexToPCMMode(int32_t item);
    // 'FDom': items 1 to 3 the top-field-first tri-state 0 to 2, item 4 progressive.
    static int32_t FieldOrderToMenuIndex(int32_t topFieldFirst, bool progressive);
    // 'MotE' and 'HPEL' stored as one number: level × 2 + half-pixel.
    static int32_t MotionEstimationValue(int32_t level, bool halfPixel)
    {
        return level * 2 + (halfPixel ? 1 : 0);
    }
    // The title-button counts the theme's main-menu layouts offer.
    static std::vector<int32_t> OfferedButtonCounts(int32_t themeIndex);

    explicit CVideoSettingsSheet(CV5Document& document);
    ~CVideoSettingsSheet() override;
    void IVideoSettingsSheet(bool album);

    CHIView View(uint32_t signature) const;
    CHIView View(const char* signature) const;
    // The menu title the preview was last made with.
    const TCFString& GetShownTitle() const { return fShownTitle; }

    void SettingsToWindow();
    void WindowToSettings();
    void MediaSettingsPrefsToWindow(const TMediaSettingsPrefs& prefs);
    void SetupDVDExtras();
    void SetupVideoBitrateControls();

    int32_t ProcessHICommand(uint32_t command) override;
    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    void CustomImageChanged(TCustomImageView* view) override;

    void AudioFormatChanged();
    void EncodingChanged();
    void DoPCMModeChanged();
    void DoThemeChanged();
    void DoNumberOfButtons();
    void UpdateNumberOfButtonsMenu();
    void DoHighlightColor();
    void DoSmartMenusChanged();
    void DoBackgroundCropChanged();
    void DoSelectBackgroundPicture();
    void VideoBitrateSliderControlAction(uint32_t slider);
    void DoResetDefaults();
    void UpdateGrayOut();
    void UpdatePreview();
    void Dawdle(int32_t* maxSleep) override;

private:
    CVideoDisc* GetVideoDisc() const;
    TCustomImageView* Preview() const;
    void ShowBackgroundName(const TFSSpec& file, bool exists);
    void ConnectControls();

    CV5Document& fDocument;
    bool fAlbum = false;
    TCFString fShownTitle;
    bool fMovingSliders = false;
    QPointer<QTimer> fDawdler;

    static inline int32_t sCurrentTab = kGeneralTab;
};
