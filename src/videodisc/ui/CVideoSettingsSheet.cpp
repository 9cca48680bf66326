/*
 * Runs the modal sheet for video disc settings: its controls are filled from the global
 * preferences, the disc and the UDVDMenu state, and read back when the sheet ends with cmdOK.
 * Control changes arrive through ProcessHICommand, from the nib or from Qt connections made late
 * in setup, and the reactions refresh the dependent controls and the preview. Menu choices such as
 * theme, button count, highlight colour and crop are stored as soon as they change, while the
 * encoding settings wait for OK. IVideoSettingsSheet must run before the sheet is shown, because
 * it loads the window and fixes the kind of disc.
 */
#include "videodisc/ui/CVideoSettingsSheet.h"

#include "authoring/menus/UDVDMenuPage.h"
#include "authoring/menus/UDVDMenuSettings.h"
#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/UVeskoThemes.h"
#include "core/LException.h"
#include "core/graphics/UQTUtilsPixels.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/ui/UVeskoGUI.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CV5UIController.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"
#include "videodisc/ui/CVUIControllerVideo.h"
#include "videodisc/ui/ComboThemesMenu.h"
#include "videodisc/ui/VideoDrawerSettings.h"
#include "views/controls/UColorPicker.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/toolkit/UViews.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

using platform::FourCharCode;

constexpr uint32_t Sig(const char (&s)[5])
{
    return uint32_t(FourCharCode(s));
}

constexpr uint32_t kTabs = Sig("Tabs");
constexpr uint32_t kPreview = Sig("Prev");
constexpr uint32_t kThemes = Sig("ThmM");
constexpr uint32_t kButtons = Sig("NbrB");
constexpr uint32_t kHighlight = Sig("HilC");
constexpr uint32_t kChooseBackground = Sig("BaSe");
constexpr uint32_t kCrop = Sig("Crop");
constexpr uint32_t kBackgroundNote = Sig("Itxt");
constexpr uint32_t kBackgroundName = Sig("BNam");
constexpr uint32_t kDiscName = Sig("dNam");
constexpr uint32_t kMenuTitle = Sig("menT");
constexpr uint32_t kAudioFormat = Sig("AufM");
constexpr uint32_t kAC3Group = Sig("CoDo");
constexpr uint32_t kPCMGroup = Sig("CoPC");
constexpr uint32_t kDynamicRange = Sig("DynR");
constexpr uint32_t kAC3Rate = Sig("MDRt");
constexpr uint32_t kPCMMode = Sig("PCMM");
constexpr uint32_t kPCMNote = Sig("PCMW");
constexpr uint32_t kAutoPlay = Sig("VASt");
constexpr uint32_t kContinuous = Sig("VCnt");
constexpr uint32_t kChapters = Sig("Chpt");
constexpr uint32_t kShuffle = Sig("Shuf");
constexpr uint32_t kSmartMenus = Sig("Smrt");
constexpr uint32_t kSlideMenus = Sig("Slde");
constexpr uint32_t kAddData = Sig("Arom");
constexpr uint32_t kAddPhotos = Sig("Apho");
constexpr uint32_t kEncoding = Sig("Enco");
constexpr uint32_t kFitGroup = 0x465444AA;  // 'FTD' and a mark: the fit-to-disc box
constexpr uint32_t kProfileGroup = Sig("Prof");
constexpr uint32_t kQuality = Sig("FtDQ");
constexpr uint32_t kAverageRate = Sig("BitA");
constexpr uint32_t kAverageText = Sig("Avbr");
constexpr uint32_t kMaximumRate = Sig("MaxR");
constexpr uint32_t kMaximumText = Sig("Mxbr");
constexpr uint32_t kMotion = Sig("MotE");
constexpr uint32_t kHalfPixel = Sig("HPEL");
constexpr uint32_t kReEncoding = Sig("Renc");
constexpr uint32_t kFieldOrder = Sig("FDom");
constexpr uint32_t kAspect = Sig("AspR");
constexpr uint32_t kResetDefaults = Sig("RDef");

// Shown only for content this version cannot put on a disc.
constexpr uint32_t kHiddenViews[] = {Sig("Arom"), Sig("AroM"), Sig("AroU"), Sig("Apho"), Sig("Smrt"),
                                     Sig("Shuf"), Sig("AphO"), Sig("DatL"), Sig("Line"), Sig("Slde")};

// Items 1 to 3 of the field order popup stand for mTopFieldFirst 0 to 2. Progressive is a separate
// flag in the preferences but shares the popup as its fourth item.
constexpr int32_t kProgressiveItem = 4;
constexpr int32_t kPCMNoteItem = 3;
// Used both as the stored audio format and as the popup item that shows it: AudioFormatChanged
// compares the popup's value with this constant directly, so item and format must keep the same
// number.
constexpr int32_t kAC3Format = 2;
constexpr int32_t kPCMFormat = 1;
// PCM is stored under two formats, this one for 96 kHz and kPCMFormat for the 48 kHz modes, though
// both are reached through one PCM mode popup.
constexpr int32_t kPCM96Format = 4;
constexpr int32_t kFitToDiscItem = 1;
constexpr int32_t kCustomItem = 2;
// The same second as kDawdleMilliseconds, expressed in ticks of a sixtieth of a second for callers
// of Dawdle that pass a sleep time.
constexpr int32_t kDawdleTicks = 60;
constexpr int kDawdleMilliseconds = 1000;
constexpr int16_t kMenuTexts = 8117;
constexpr int16_t kUntitledMenu = 100;
constexpr int16_t kVideoDiscType = 18;
constexpr int16_t kAlbumDiscType = 20;

// Shared by all sheets of the process. While it is null, DoVideoSettingsSheet runs the real modal
// dialog.
CVideoSettingsSheet::Answerer sAnswerer = nullptr;

// Gives null both for an empty view and for a view of another widget class, so callers test just
// the pointer and skip controls that do not fit.
template <class Widget>
Widget* As(const CHIView& view)
{
    return view ? qobject_cast<Widget*>(view.Get()) : nullptr;
}

// A radio group is a box of radio buttons: its value is the 1-based place of the checked one.
int32_t RadioValue(const CHIView& group)
{
    if (!group)
        return 0;
    // The numbering follows the order of the child objects, so rearranging the buttons in the box
    // changes what each value means.
    const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
    for (qsizetype k = 0; k < buttons.size(); ++k)
        if (buttons[k]->isChecked())
            return int32_t(k + 1);
    // 0 is no valid place: it reports a box with nothing checked, just as a missing box does.
    return 0;
}

void SetRadioValue(const CHIView& group, int32_t value)
{
    if (!group)
        return;
    const QList<QRadioButton*> buttons = group->findChildren<QRadioButton*>();
    // A value outside the box, such as 0, leaves the present choice alone. Unlike SetPopupValue
    // this does not pull it to the nearest button.
    if (value >= 1 && value <= buttons.size())
        buttons[value - 1]->setChecked(true);
}

// A popup's value within its items; an out-of-range value selects the nearest.
void SetPopupValue(const CHIView& popup, int32_t value)
{
    // Values count from 1 and combo indexes from 0, so in a popup of 5 items a value of 9 selects
    // index 4 and a value of 0 selects index 0. Setting the index from code does not emit
    // activated, so callers must run the matching reaction themselves.
    if (auto* combo = As<QComboBox>(popup); combo != nullptr && combo->count() > 0)
        combo->setCurrentIndex(std::clamp(value, 1, int32_t(combo->count())) - 1);
}

// Hides the row in the drop-down list and also disables the model item, because a row that is
// merely hidden could still be reached with the keyboard. The item keeps its place, so the numbers
// of the items after it do not shift.
void SetPopupItemHidden(QComboBox* combo, int32_t item, bool hidden)
{
    if (auto* list = qobject_cast<QListView*>(combo->view()))
        list->setRowHidden(item - 1, hidden);
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
        if (QStandardItem* entry = model->item(item - 1))
            entry->setEnabled(!hidden);
}

// Reads the state back from the list view alone; a popup whose view is no QListView reports its
// items as shown.
bool IsPopupItemHidden(QComboBox* combo, int32_t item)
{
    const auto* list = qobject_cast<QListView*>(combo->view());
    return list != nullptr && list->isRowHidden(item - 1);
}

// Makes the item a separator line that cannot be chosen.
void MakeSeparator(QComboBox* combo, int32_t item)
{
    if (combo->count() < item)
        return;
    combo->setItemText(item - 1, QString());
    // Inserting first and removing afterwards keeps the item count, and with it the number of
    // every later item. For item 2 the separator goes in at index 1, the old entry moves to index
    // 2, and removeItem(2) takes it away.
    combo->insertSeparator(item - 1);
    combo->removeItem(item);
}

TRGBColor WellColorOf(uint32_t ycrcb)
{
    const RGBColor rgb = UQTUtilsPixels::YCrCbToRGB(ycrcb);
    return TRGBColor(rgb.red, rgb.green, rgb.blue, 1.0f);
}

// The well keeps the colour; the button shows it as a swatch across its face.
void ShowWellColor(const CHIView& well, const TRGBColor& colour)
{
    UColorPicker::SetWellColor(well, colour);
    if (auto* button = As<QPushButton>(well)) {
        // Leaves a margin inside the button, but never less than 8 by 8 for the swatch: a 60 by 24
        // button gets 44 by 12.
        const QSize size = button->size() - QSize(16, 12);
        // The pixmap is made in device pixels and then told its ratio, so that it stays sharp on a
        // dense screen. At a ratio of 2 the 44 by 12 swatch is drawn in 88 by 24 pixels.
        QPixmap swatch(size.expandedTo(QSize(8, 8)) * button->devicePixelRatioF());
        swatch.setDevicePixelRatio(button->devicePixelRatioF());
        swatch.fill(colour.ToQColor());
        button->setIcon(QIcon(swatch));
        button->setIconSize(size.expandedTo(QSize(8, 8)));
    }
}

uint16_t QuickDrawComponent(float component)
{
    return uint16_t(std::clamp(component, 0.0f, 1.0f) * 65535.0f);
}

}  // namespace

// ---- the rules of the controls

int32_t CVideoSettingsSheet::PCMModeToMenuIndex(int32_t mode, int32_t audioFormat)
{
    switch (mode) {
    case kPCM48k16: return 1;
    case kPCM48k24: return 2;
    case kPCM96k24: return 3;
    // A stored mode that is none of the three is judged by the audio format instead: format 4
    // shows the 96 kHz item, everything else shows item 1.
    default: return audioFormat == kPCM96Format ? 3 : 1;
    }
}

// The way back from PCMModeToMenuIndex. It returns the format together with the mode because item
// 3 changes both, and storing one without the other would let them disagree. Other items, 0
// included, count as the first.
CVideoSettingsSheet::PCMChoice CVideoSettingsSheet::MenuIndexToPCMMode(int32_t item)
{
    switch (item) {
    case 2: return {kPCM48k24, kPCMFormat};
    case 3: return {kPCM96k24, kPCM96Format};
    default: return {kPCM48k16, kPCMFormat};
    }
}

int32_t CVideoSettingsSheet::FieldOrderToMenuIndex(int32_t topFieldFirst, bool progressive)
{
    // Progressive wins over the field order. Otherwise the value is held between 0 and 2 before 1
    // is added, so a stored 7 shows item 3 and can't land on the progressive item.
    return progressive ? kProgressiveItem : std::clamp(topFieldFirst, 0, 2) + 1;
}

// Collects the different button counts of a theme's layouts in rising order. Layouts with 6, 4 and
// 6 buttons give 4 and 6. An empty result means that the theme offers no fixed count.
std::vector<int32_t> CVideoSettingsSheet::OfferedButtonCounts(int32_t themeIndex)
{
    std::vector<int32_t> counts;
    const CVeskoTheme* theme = nullptr;
    try {
        theme = UVeskoThemes::GetIndThemeInfo(themeIndex);
    } catch (const LException&) {
        return counts;  // a damaged theme offers no layouts
    }
    if (theme == nullptr)
        return counts;
    for (const tVideoMenuMeasurements& layout : theme->videoLayouts)
        if (std::find(counts.begin(), counts.end(), layout.buttonCount) == counts.end())
            counts.push_back(layout.buttonCount);
    std::sort(counts.begin(), counts.end());
    return counts;
}

// ---- running

CVideoSettingsSheet::Answerer CVideoSettingsSheet::SetAnswererForTesting(Answerer answerer)
{
    // Returns the answerer that was set before, so that a caller can put it back when it is done.
    return std::exchange(sAnswerer, answerer);
}

// Returns true only when the sheet ended with cmdOK and its controls were written back. A tab of 0
// means no wish, and the sheet opens on the tab used last.
bool CVideoSettingsSheet::DoVideoSettingsSheet(CV5Document& document, bool album, int32_t tab)
{
    if (gPrefs == nullptr)
        LException::Throw(kErrNilPointer);
    if (tab != 0)
        sCurrentTab = tab;
    auto sheet = std::make_unique<CVideoSettingsSheet>(document);
    sheet->IVideoSettingsSheet(album);
    // The parent has to be set before the dialog runs; a document without a window gets a dialog
    // with no parent.
    if (CWindow* owner = document.GetDocumentWindow())
        sheet->GetNibDialog()->SetSheetWindowParent(owner);
    // An answerer takes the place of the modal loop: it gets the finished sheet, may work its
    // controls, and its result is treated like that of the dialog, so it must return cmdOK for the
    // settings to be stored.
    const int32_t result = sAnswerer != nullptr ? sAnswerer(*sheet) : sheet->DoModalDialog(cmdOK);
    if (result != cmdOK)
        return false;
    sheet->WindowToSettings();
    return true;
}

namespace {

// The sheet belongs to the document; a document that is no owner of directors leaves it to the
// application.
CDirectorOwner* OwnerOf(CV5Document& document)
{
    if (auto* owner = dynamic_cast<CDirectorOwner*>(document.GetControllerSupervisor()))
        return owner;
    if (gApplication == nullptr)
        LException::Throw(kErrNilPointer);
    return gApplication;
}

}  // namespace

CVideoSettingsSheet::CVideoSettingsSheet(CV5Document& document)
    : CNibDialogDirector(OwnerOf(document)), fDocument(document)
{
}

CVideoSettingsSheet::~CVideoSettingsSheet()
{
    // The preview holds a plain pointer to this object as its client. It is cleared here, while
    // the members still exist, so that no late picture change calls into a destroyed sheet.
    if (TCustomImageView* preview = Preview())
        preview->SetCustomImageClient(nullptr);
}

CHIView CVideoSettingsSheet::View(uint32_t signature) const
{
    CNibDialog* window = GetNibDialog();
    // Without a window the result is an empty view, which lets the destructor ask for the preview
    // even if setup did not get as far as loading the nib.
    return window != nullptr ? window->FindHIView(THIViewID{signature, 0}, false) : CHIView();
}

// Packs four characters into the code the other overload takes, the first one in the highest byte:
// "Crop" becomes 0x43726F70. Exactly four are read, so the string must not be shorter.
CHIView CVideoSettingsSheet::View(const char* signature) const
{
    uint32_t code = 0;
    for (int k = 0; k < 4; ++k)
        code = code << 8 | uint8_t(signature[k]);
    return View(code);
}

// Looks up the disc anew on each call and holds no reference. The result is null when the document
// hosts no discs or the one it returns is no CVideoDisc, so callers have to test it. The choice
// rests on fAlbum.
CVideoDisc* CVideoSettingsSheet::GetVideoDisc() const
{
    auto* host = dynamic_cast<IVideoDiscModeHost*>(&fDocument);
    return host != nullptr
               ? dynamic_cast<CVideoDisc*>(host->GetDiscForType(fAlbum ? kAlbumDiscType : kVideoDiscType))
               : nullptr;
}

TCustomImageView* CVideoSettingsSheet::Preview() const
{
    const CHIView view = View(kPreview);
    return view ? GetTViewFromControl<TCustomImageView>(view, false) : nullptr;
}

// Builds the sheet in a fixed order: popups get their items, then the settings select among them,
// then the dependent views are hidden or greyed, and only then are the signals connected.
// Connecting earlier would make tab and slider values set during setup look like the user's
// actions.
void CVideoSettingsSheet::IVideoSettingsSheet(bool album)
{
    // Must be set before the controls are filled, because GetVideoDisc uses it to choose between
    // album and video disc.
    fAlbum = album;
    UVeskoThemes::InitThemes();
    UViews::Initialize();  // the preview is a well of the toolkit
    CNibDialog* window = INibDialogDirector(TCFString(kNib), TCFString(kWindow), OwnerOf(fDocument));
    for (const uint32_t required : {kTabs, kPreview, kThemes, kButtons, kHighlight, kAudioFormat, kEncoding,
                                    kAverageRate, kMaximumRate})
        window->FindHIView(THIViewID{required, 0}, true);

    // The remembered tab may lie outside this window's tabs, so it is brought into range from 1 to
    // the tab count.
    View(kTabs).SetValue(std::clamp(sCurrentTab, 1, View(kTabs).GetMaximum()));
    if (TCustomImageView* preview = Preview())
        preview->SetDrawShadow(true);

    if (auto* themes = As<QComboBox>(View(kThemes))) {
        ComboThemesMenu menu(themes);
        UVeskoThemes::BuildThemesMenu(&menu, uint16_t(kFirstThemeItem));
        // The separator sits just before the first theme, so the theme with index i stays at item
        // i + kFirstThemeItem.
        MakeSeparator(themes, kFirstThemeItem - 1);
    }
    if (auto* buttons = As<QComboBox>(View(kButtons)))
        MakeSeparator(buttons, kFirstButtonsItem - 1);
    if (auto* rates = As<QComboBox>(View(kAC3Rate))) {
        MakeSeparator(rates, videodrawer::kFirstAC3RateItem - 1);
        for (int32_t item = 1; item <= rates->count(); ++item)
            SetPopupItemHidden(rates, item, videodrawer::IsHiddenAC3RateItem(item));
    }

    SetupVideoBitrateControls();
    SetupDVDExtras();
    SettingsToWindow();
    for (const uint32_t hidden : kHiddenViews)
        if (const CHIView view = View(hidden))
            view.Hide();
    UpdateGrayOut();
    ConnectControls();

    // The timer is a child of the window and is deleted along with it, which also ends the calls
    // into this sheet.
    fDawdler = new QTimer(window->GetMacWindow());
    QObject::connect(fDawdler.data(), &QTimer::timeout, fDawdler.data(), [this] {
        int32_t sleep = 0;
        Dawdle(&sleep);
    });
    fDawdler->start(kDawdleMilliseconds);
}

// The pop-ups, the tabs and the sliders tell their changes here; the buttons and check boxes send their
// commands through the nib.
void CVideoSettingsSheet::ConnectControls()
{
    // activated reports choices by the user alone, so SetPopupValue does not come back as a
    // command. Popups missing from this list, such as the AC3 rate, need no reaction and are
    // simply read on OK.
    for (const uint32_t signature : {kThemes, kButtons, kAudioFormat, kPCMMode})
        if (auto* combo = As<QComboBox>(View(signature)))
            QObject::connect(combo, &QComboBox::activated, combo,
                             [this, signature] { ProcessHICommand(signature); });
    if (auto* tabs = As<QTabWidget>(View(kTabs)))
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this] { ProcessHICommand(kTabs); });
    // valueChanged is also emitted when code moves a slider, which is why the handler is guarded
    // by fMovingSliders.
    for (const uint32_t signature : {kAverageRate, kMaximumRate})
        if (auto* slider = As<QSlider>(View(signature)))
            QObject::connect(slider, &QSlider::valueChanged, slider,
                             [this, signature] { VideoBitrateSliderControlAction(signature); });
    if (auto* well = As<QPushButton>(View(kHighlight)))
        QObject::connect(well, &QPushButton::clicked, well, [this] {
            const CHIView view = View(kHighlight);
            TRGBColor colour = UColorPicker::GetWellColor(view);
            // A cancelled picker leaves well, swatch and stored colour as they were. On success
            // the well must get the new colour first, because DoHighlightColor reads it from
            // there.
            if (!UColorPicker::PickColor(colour, CGPoint{},
                                         UColorPicker::GetColorWellAttachment(view)->GetPrompt()))
                return;
            ShowWellColor(view, colour);
            DoHighlightColor();
        });
}

// With tracking on, the sliders report while they are being dragged, so the rate texts follow the
// pointer; without it they would change on release.
void CVideoSettingsSheet::SetupVideoBitrateControls()
{
    for (const uint32_t signature : {kAverageRate, kMaximumRate})
        if (auto* slider = As<QSlider>(View(signature)))
            slider->setTracking(true);
}

void CVideoSettingsSheet::SetupDVDExtras()
{
    View(kCrop).SetValue(UDVDMenu::GetDVDBackgroundCrop() ? 1 : 0);
    const int32_t buttons = UDVDMenu::GetDVDNumberOfTitleButtons();
    // A fixed count n sits at item n + 2, so 6 buttons select item 8. A stored 0 means automatic.
    // DoNumberOfButtons takes the same 2 off again.
    SetPopupValue(View(kButtons), buttons > 0 ? buttons + 2 : kAutomaticButtonsItem);
    const CHIView well = View(kHighlight);
    UColorPicker::MakeColorWell(well);
    UColorPicker::SetWellPrompt(well, TCFString(QStringLiteral("Highlight colour of the menu buttons")));
    ShowWellColor(well, WellColorOf(UDVDMenu::GetDVDHighlightColor()));

    TFSSpec file;
    QImage picture;
    UDVDMenu::GetDVDBackground(file, picture, false, false);
    // A background file that has been moved or deleted counts as no background: name, note and
    // picture all follow this one test.
    const bool exists = file.IsValid() && file.Exists();
    ShowBackgroundName(file, exists);
    if (TCustomImageView* preview = Preview()) {
        preview->SetCustomImage(exists && !picture.isNull() ? TCGImage(picture) : TCGImage(),
                                exists ? file : TFSSpec());
        // The sheet becomes the client after the stored picture is in place, so that this first
        // picture cannot reach CustomImageChanged and be stored again as a new choice.
        preview->SetCustomImageClient(this);
    }
}

void CVideoSettingsSheet::ShowBackgroundName(const TFSSpec& file, bool exists)
{
    View(kBackgroundName).SetStaticText(exists ? file.GetName() : TCFString());
    View(kBackgroundNote).SetStaticText(TCFString(kStrings, exists ? kBackgroundText : kNoBackgroundText));
}

// Fills the controls from the stored state. As values set by code do not run the popup reactions,
// the dependent views are brought up to date by the calls at the end, which must come after all
// the values are in.
void CVideoSettingsSheet::SettingsToWindow()
{
    CVeskoPrefs& prefs = *gPrefs;
    SetPopupValue(View(kThemes),
                  prefs.GetMakeOnDiscMenu() ? UVeskoThemes::GetThemeIndex() + kFirstThemeItem : kNoMenuItem);
    const std::pair<uint32_t, bool> flags[] = {
        {kDynamicRange, prefs.GetAC3DynRng()},
        {kAutoPlay, prefs.GetVideoAutoPlay()},
        {kContinuous, prefs.GetVideoPlayContinuously()},
        {kShuffle, prefs.GetVideoShufflePlay()},
        {kSmartMenus, prefs.GetVideoSmartMenus()},
        {kChapters, prefs.GetCreateChapterMenus()},
        {kSlideMenus, prefs.GetCreateSlideMenus()},
        {kAddData, prefs.GetAddDataContent()},
        {kAddPhotos, prefs.GetAddPhotos()},
    };
    for (const auto& [signature, on] : flags)
        if (const CHIView box = View(signature))
            box.SetValue(on ? 1 : 0);
    SetPopupValue(View(kAC3Rate), videodrawer::AC3BitRateToMenuIndex(prefs.GetAC3Bitrate()));
    const int32_t format = prefs.GetAudioFormat();
    int32_t formatItem = 1;
    try {
        formatItem = videodrawer::AudioFormatToMenuIndex(format);
    } catch (const LException&) {
        formatItem = 1;  // a format of another version shows as PCM
    }
    SetPopupValue(View(kAudioFormat), formatItem);
    const int32_t pcm = PCMModeToMenuIndex(prefs.GetDVDPCMMode(), format);
    SetPopupValue(View(kPCMMode), pcm);
    View(kPCMNote).SetVisible(pcm == kPCMNoteItem);

    View(kDiscName).Show();
    View(kMenuTitle).Show();
    if (CVideoDisc* disc = GetVideoDisc()) {
        View(kDiscName).SetEditText(disc->GetDiscName());
        if (VeskoMediaAssetList* list = disc->GetAssets(false)) {
            // Remembered as the title already shown, so the first Dawdle does not take the loaded
            // text for an edit.
            fShownTitle = list->GetAssetListName();
            View(kMenuTitle).SetEditText(fShownTitle);
        }
    }
    TMediaSettingsPrefs encoding;
    encoding.LoadFromPrefs();
    MediaSettingsPrefsToWindow(encoding);
    UpdatePreview();
    UpdateNumberOfButtonsMenu();
    AudioFormatChanged();
    EncodingChanged();
}

// Shows a set of encoding values without storing them. Both setup and DoResetDefaults use it, the
// latter with defaults that reach the preferences just when the user confirms.
void CVideoSettingsSheet::MediaSettingsPrefsToWindow(const TMediaSettingsPrefs& prefs)
{
    SetRadioValue(View(kEncoding), prefs.mFitToDisc ? kFitToDiscItem : kCustomItem);
    SetPopupValue(View(kQuality), prefs.mQuality);
    const int32_t maximum = TMediaSettings::GetVideoSliderMaximum();
    // Changing the ranges and values emits valueChanged. Without the guard, which holds to the end
    // of the method, the handler would see one slider new and the other old, and push one of them
    // to a wrong rate.
    const QScopedValueRollback moving(fMovingSliders, true);
    for (const uint32_t signature : {kAverageRate, kMaximumRate}) {
        View(signature).SetMinimum(0);
        View(signature).SetMaximum(maximum);
    }
    View(kAverageRate).SetValue(TMediaSettings::VideoBitrateToSliderValue(prefs.mBitRateAverage));
    View(kAverageText).SetStaticText(TMediaSettings::GetVideoBitrateString(prefs.mBitRateAverage));
    // The maximum is never shown below the average: a stored average of 6000 with a maximum of
    // 5000 shows 6000 for both.
    const int32_t top = std::max(prefs.mBitRateMax, prefs.mBitRateAverage);
    View(kMaximumRate).SetValue(TMediaSettings::VideoBitrateToSliderValue(top));
    View(kMaximumText).SetStaticText(TMediaSettings::GetVideoBitrateString(top));
    // The encoder reads four bits of level above the half-pixel bit (the stored default, 50, is
    // level 9): the menu shows that level, so OK without a change keeps what the encoder does.
    SetPopupValue(View(kMotion), (prefs.mMotionEstimation >> 1) & 15);
    // The lowest bit is the half-pixel flag, apart from the level above it: 50 is even, so the box
    // is off, while 51 would show the same level with the box on.
    View(kHalfPixel).SetValue(prefs.mMotionEstimation & 1);
    // Re-encoding and aspect ratio are stored from 0 and shown from 1; WindowToSettings takes the
    // 1 off again.
    SetPopupValue(View(kReEncoding), prefs.mReEncoding + 1);
    SetPopupValue(View(kFieldOrder), FieldOrderToMenuIndex(prefs.mTopFieldFirst, prefs.mProgressive));
    SetPopupValue(View(kAspect), prefs.mAspectRatio + 1);
}

// Stores what the controls show. It has to run while the window still exists, before the sheet is
// destroyed.
void CVideoSettingsSheet::WindowToSettings()
{
    CVeskoPrefs& prefs = *gPrefs;
    const int32_t theme = View(kThemes).GetValue();
    prefs.SetMakeOnDiscMenu(theme != kNoMenuItem);
    if (theme >= kFirstThemeItem)
        UVeskoThemes::SetThemeIndex(theme - kFirstThemeItem);
    prefs.SetAC3DynRng(View(kDynamicRange).GetValue() == 1);
    prefs.SetAC3Bitrate(videodrawer::AC3MenuIndexToBitRate(View(kAC3Rate).GetValue()));
    // A box that the window does not have counts as off. Hidden boxes still exist and keep the
    // value that was loaded, so their settings are written back too.
    const auto on = [this](uint32_t signature) { return View(signature) && View(signature).GetValue() == 1; };
    prefs.SetVideoAutoPlay(on(kAutoPlay));
    prefs.SetVideoPlayContinuously(on(kContinuous));
    prefs.SetVideoShufflePlay(on(kShuffle));
    prefs.SetVideoSmartMenus(on(kSmartMenus));
    prefs.SetCreateChapterMenus(on(kChapters));
    prefs.SetCreateSlideMenus(on(kSlideMenus));
    prefs.SetAddDataContent(on(kAddData));
    prefs.SetAddPhotos(on(kAddPhotos));

    int32_t format = videodrawer::MenuIndexToAudioFormat(std::clamp(View(kAudioFormat).GetValue(), 1, 3));
    // PCM needs the second popup to settle the format: with its item 3 chosen, format 1 is
    // replaced by 4. With another format the stored PCM mode is left as it was and is there again
    // when the user returns to PCM.
    if (format == kPCMFormat) {
        const PCMChoice pcm = MenuIndexToPCMMode(View(kPCMMode).GetValue());
        prefs.SetDVDPCMMode(pcm.mode);
        format = pcm.format;
    }
    prefs.SetAudioFormat(format);

    if (CVideoDisc* disc = GetVideoDisc()) {
        disc->SetDiscName(View(kDiscName).GetEditText());
        if (VeskoMediaAssetList* list = disc->GetAssets(false))
            list->SetAssetListName(View(kMenuTitle).GetEditText());
    }

    TMediaSettingsPrefs encoding;
    // Loading first keeps the values of fields that have no control here; saving a fresh object
    // would overwrite them.
    encoding.LoadFromPrefs();
    encoding.mFitToDisc = RadioValue(View(kEncoding)) == kFitToDiscItem;
    encoding.mQuality = View(kQuality).GetValue();
    encoding.mBitRateAverage = TMediaSettings::SliderValueToVideoBitrate(View(kAverageRate).GetValue());
    encoding.mBitRateMax = TMediaSettings::SliderValueToVideoBitrate(View(kMaximumRate).GetValue());
    encoding.mMotionEstimation =
        MotionEstimationValue(View(kMotion).GetValue(), View(kHalfPixel).GetValue() != 0);
    encoding.mReEncoding = View(kReEncoding).GetValue() - 1;
    const int32_t fields = View(kFieldOrder).GetValue();
    encoding.mProgressive = fields == kProgressiveItem;
    // Progressive has no field order, so 0 is stored with it. Otherwise item 3, for example, goes
    // back to 2.
    encoding.mTopFieldFirst = fields == kProgressiveItem ? 0 : fields - 1;
    encoding.mAspectRatio = View(kAspect).GetValue() - 1;
    encoding.SaveToPrefs();
    UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIFillIndicator);
}

// ---- reactions

int32_t CVideoSettingsSheet::ProcessHICommand(uint32_t command)
{
    try {
        switch (command) {
        case kResetDefaults: DoResetDefaults(); return noErr;
        case kAudioFormat: AudioFormatChanged(); return noErr;
        case kChooseBackground: DoSelectBackgroundPicture(); return noErr;
        case kCrop: DoBackgroundCropChanged(); return noErr;
        case kEncoding: EncodingChanged(); return noErr;
        case kHighlight: return noErr;  // the well reports through its picker
        case kButtons: DoNumberOfButtons(); return noErr;
        case kPCMMode: DoPCMModeChanged(); return noErr;
        case kSmartMenus: DoSmartMenusChanged(); return noErr;
        case kThemes: DoThemeChanged(); return noErr;
        case kTabs:
            // Stored at once, so the next sheet opens on this tab even if this one is cancelled.
            sCurrentTab = View(kTabs).GetValue();
            return eventNotHandledErr;  // the tabs switch themselves
        default: break;
        }
    } catch (const LException& error) {
        return error.GetErrorCode();
    }
    return CNibDialogDirector::ProcessHICommand(command);
}

// Stores the choice immediately and tells the formats drawer only about a real change: picking the
// current theme again with menus already on sends no update.
void CVideoSettingsSheet::DoThemeChanged()
{
    CVeskoPrefs& prefs = *gPrefs;
    const int32_t item = View(kThemes).GetValue();
    if (item == kNoMenuItem) {
        if (prefs.GetMakeOnDiscMenu()) {
            prefs.SetMakeOnDiscMenu(false);
            UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIFormatsDrawer);
        }
    } else if (item >= kFirstThemeItem) {
        bool changed = false;
        if (!prefs.GetMakeOnDiscMenu()) {
            prefs.SetMakeOnDiscMenu(true);
            changed = true;
        }
        // The comparison has to come before SetThemeIndex, after which the two indexes would be
        // equal.
        if (item - kFirstThemeItem != UVeskoThemes::GetThemeIndex())
            changed = true;
        UVeskoThemes::SetThemeIndex(item - kFirstThemeItem);
        if (changed)
            UVeskoGUI::UpdateGUI(UVeskoGUI::kGUIFormatsDrawer);
    }
    UpdatePreview();
    UpdateNumberOfButtonsMenu();
    UpdateGrayOut();
}

void CVideoSettingsSheet::AudioFormatChanged()
{
    // Everything that is not AC3 shows the PCM group, so exactly one of the two groups is visible.
    const bool ac3 = View(kAudioFormat).GetValue() == kAC3Format;
    View(kAC3Group).SetVisible(ac3);
    View(kPCMGroup).SetVisible(!ac3);
}

void CVideoSettingsSheet::EncodingChanged()
{
    // A box with no button checked has the value 0 and is therefore treated as custom encoding.
    const bool fit = RadioValue(View(kEncoding)) == kFitToDiscItem;
    View(kFitGroup).SetVisible(fit);
    View(kProfileGroup).SetVisible(!fit);
}

void CVideoSettingsSheet::DoPCMModeChanged()
{
    View(kPCMNote).SetVisible(View(kPCMMode).GetValue() == kPCMNoteItem);
}

void CVideoSettingsSheet::DoNumberOfButtons()
{
    const int32_t item = View(kButtons).GetValue();
    // Takes off the 2 that SetupDVDExtras adds: item 8 stores 6 buttons. The automatic item and
    // those before it store 0.
    UDVDMenu::SetDVDNumberOfTitleButtons(item > kAutomaticButtonsItem ? item - 2 : 0);
    UpdatePreview();
}

// Leaves visible just the counts that the chosen theme has layouts for. With layouts of 4 and 6
// buttons, items 6 and 8 remain. With no theme chosen the list is empty and every fixed count is
// hidden.
void CVideoSettingsSheet::UpdateNumberOfButtonsMenu()
{
    auto* popup = As<QComboBox>(View(kButtons));
    if (popup == nullptr)
        return;
    const int32_t theme = View(kThemes).GetValue();
    const std::vector<int32_t> counts =
        theme >= kFirstThemeItem ? OfferedButtonCounts(theme - kFirstThemeItem) : std::vector<int32_t>();
    for (int32_t item = kFirstButtonsItem; item <= popup->count(); ++item)
        SetPopupItemHidden(popup, item, std::find(counts.begin(), counts.end(), item - 2) == counts.end());
    const int32_t selected = popup->currentIndex() + 1;
    // A count that the new theme lacks cannot stay selected, so popup and stored value go back to
    // automatic together; changing just one would make them disagree.
    if (selected >= kFirstButtonsItem && IsPopupItemHidden(popup, selected)) {
        popup->setCurrentIndex(kAutomaticButtonsItem - 1);
        UDVDMenu::SetDVDNumberOfTitleButtons(0);
    }
}

void CVideoSettingsSheet::DoHighlightColor()
{
    const TRGBColor colour = UColorPicker::GetWellColor(View(kHighlight));
    const RGBColor rgb{QuickDrawComponent(colour.red), QuickDrawComponent(colour.green),
                       QuickDrawComponent(colour.blue)};
    UDVDMenu::SetDVDHighlightColor(UQTUtilsPixels::RGBToYCrCb(rgb));
    UpdatePreview();
}

// Written to the preferences before the preview is drawn again, unlike the other play options,
// which wait for OK.
void CVideoSettingsSheet::DoSmartMenusChanged()
{
    gPrefs->SetVideoSmartMenus(View(kSmartMenus).GetValue() == 1);
    UpdatePreview();
}

void CVideoSettingsSheet::DoBackgroundCropChanged()
{
    UDVDMenu::SetDVDBackgroundCrop(View(kCrop).GetValue() != 0);
    UpdatePreview();
}

void CVideoSettingsSheet::DoSelectBackgroundPicture()
{
    // Nothing is stored here. A new picture comes back through CustomImageChanged, since the sheet
    // is the preview's client.
    if (TCustomImageView* preview = Preview())
        preview->PickImage(TCFString());
}

void CVideoSettingsSheet::CustomImageChanged(TCustomImageView* view)
{
    if (view == nullptr || view != Preview())
        return;
    const TCGImage image = view->GetCustomImage();
    // Without an image the file is dropped as well, so removing the picture stores an empty file
    // and an empty image instead of an old name.
    const TFSSpec file = image ? view->GetCustomImageSpec() : TFSSpec();
    const bool exists = file.IsValid() && file.Exists();
    ShowBackgroundName(file, exists);
    UDVDMenu::SetDVDBackground(file, image ? *image.Get() : QImage());
    UpdatePreview();
}

// Keeps the average at or below the maximum by moving the other slider along; the one the user
// holds wins. If the average goes to 70 with the maximum at 60, the maximum moves to 70; if the
// maximum then drops to 50, the average follows to 50.
void CVideoSettingsSheet::VideoBitrateSliderControlAction(uint32_t slider)
{
    if (fMovingSliders)
        return;
    // SetValue on the other slider calls this method again through valueChanged. The guard makes
    // that call return at once, so the other slider's text has to be set here explicitly.
    const QScopedValueRollback moving(fMovingSliders, true);
    const CHIView average = View(kAverageRate);
    const CHIView maximum = View(kMaximumRate);
    const auto showRate = [](const CHIView& rate, const CHIView& text) {
        text.SetStaticText(TMediaSettings::GetVideoBitrateString(
            TMediaSettings::SliderValueToVideoBitrate(rate.GetValue())));
    };
    if (slider == kAverageRate) {
        showRate(average, View(kAverageText));
        if (maximum.GetValue() < average.GetValue()) {
            maximum.SetValue(average.GetValue());
            showRate(maximum, View(kMaximumText));
        }
    } else if (slider == kMaximumRate) {
        showRate(maximum, View(kMaximumText));
        if (average.GetValue() > maximum.GetValue()) {
            average.SetValue(maximum.GetValue());
            showRate(average, View(kAverageText));
        }
    }
}

// Puts the controls back to their defaults. Button count, highlight colour and crop are also
// stored right away, like changes made by hand, while encoding, audio and play options are only
// shown and wait for OK.
void CVideoSettingsSheet::DoResetDefaults()
{
    SetPopupValue(View(kThemes), kFirstThemeItem);
    View(kDynamicRange).SetValue(0);
    SetPopupValue(View(kAC3Rate), videodrawer::AC3BitRateToMenuIndex(0));
    SetPopupValue(View(kAudioFormat), videodrawer::AudioFormatToMenuIndex(kAC3Format));
    SetPopupValue(View(kPCMMode), 1);
    View(kPCMNote).Hide();
    const std::pair<uint32_t, bool> flags[] = {
        {kAutoPlay, false}, {kContinuous, true}, {kShuffle, true},  {kSmartMenus, true},
        {kChapters, false}, {kSlideMenus, true}, {kAddData, false}, {kAddPhotos, true},
    };
    for (const auto& [signature, on] : flags)
        if (const CHIView box = View(signature))
            box.SetValue(on ? 1 : 0);
    SetPopupValue(View(kButtons), kAutomaticButtonsItem);
    UDVDMenu::SetDVDNumberOfTitleButtons(0);
    TMediaSettingsPrefs defaults;
    defaults.ResetDefaults();
    MediaSettingsPrefsToWindow(defaults);
    // The reset has to come before the colour is read back for the well, or the well would show
    // the old one.
    UDVDMenu::ResetDVDHighlightColor();
    ShowWellColor(View(kHighlight), WellColorOf(UDVDMenu::GetDVDHighlightColor()));
    UDVDMenu::SetDVDBackgroundCrop(true);
    View(kCrop).SetValue(1);
    if (TCustomImageView* preview = Preview())
        preview->DoClear();
    // Also makes the first theme current, since it takes the theme from the popup set above.
    UpdatePreview();
    AudioFormatChanged();
    EncodingChanged();
}

void CVideoSettingsSheet::UpdateGrayOut()
{
    // Without an on-disc menu the controls that shape its look have no effect, so they are greyed
    // together.
    const bool menu = View(kThemes).GetValue() != kNoMenuItem;
    for (const uint32_t signature : {kButtons, kHighlight, kChooseBackground, kCrop, kPreview})
        View(signature).SetEnabled(menu);
    View(kBackgroundNote).SetVisible(menu);
}

// Draws the menu as the present choices would make it. With no theme chosen, or one that cannot be
// opened, an empty picture is set and the old preview disappears.
void CVideoSettingsSheet::UpdatePreview()
{
    QImage picture;
    const int32_t item = View(kThemes).GetValue();
    if (item >= kFirstThemeItem) {
        // The popup decides: the current theme is brought into line with it first, because
        // GetCurrentTheme is what gets drawn.
        if (item - kFirstThemeItem != UVeskoThemes::GetThemeIndex())
            UVeskoThemes::SetThemeIndex(item - kFirstThemeItem);
        const CVeskoTheme* theme = nullptr;
        try {
            theme = UVeskoThemes::GetCurrentTheme();
        } catch (const LException&) {
            theme = nullptr;  // a theme that cannot be opened shows no preview
        }
        if (theme != nullptr) {
            fShownTitle = View(kMenuTitle).GetEditText();
            // The placeholder goes into a copy. fShownTitle keeps the empty text, since storing
            // the placeholder there would make Dawdle see a difference every second and redraw
            // without end.
            TCFString title = fShownTitle;
            if (title.Ref().isEmpty())
                title = TCFString(kMenuTexts, kUntitledMenu);
            CVideoDisc* disc = GetVideoDisc();
            VeskoMediaAssetList* list = disc != nullptr ? disc->GetAssets(false) : nullptr;
            // Without a disc or an asset list the preview is built from the title alone.
            picture = UDVDMenu::CreateDynamicPreview(theme, list != nullptr
                                                                ? list->MenuPreviewContent(title)
                                                                : UDVDMenu::PreviewContent{title, {}, false});
            // If no picture could be made, the theme's own ready-made preview is shown.
            if (picture.isNull())
                picture = theme->preview;
        }
    }
    if (TCustomImageView* preview = Preview())
        preview->SetImage(TCGImage(picture), true, true, false);
}

// No signal is connected to the title field, so typing is noticed by comparing its text with the
// title last drawn. Several keystrokes within a second cost one redraw. The timer's call ignores
// the sleep time it gets back.
void CVideoSettingsSheet::Dawdle(int32_t* maxSleep)
{
    if (View(kMenuTitle).GetEditText().Ref() != fShownTitle.Ref())
        UpdatePreview();
    if (maxSleep != nullptr)
        *maxSleep = kDawdleTicks;
}

// ---- edit commands of the preview

void CVideoSettingsSheet::UpdateMenus()
{
    // The base class goes first, so that the commands enabled below are added to its result and
    // are not undone by it.
    CNibDialogDirector::UpdateMenus();
    TCustomImageView* preview = Preview();
    if (preview == nullptr || gBartender == nullptr)
        return;
    if (preview->CanCutCopyOrClear()) {
        gBartender->EnableCmd(cmdCut);
        gBartender->EnableCmd(cmdCopy);
        gBartender->EnableCmd(cmdClear);
    }
    if (preview->CanPaste())
        gBartender->EnableCmd(cmdPaste);
}

void CVideoSettingsSheet::DoCommand(int32_t command)
{
    TCustomImageView* preview = Preview();
    // The preview takes the edit commands just while it has the focus. Otherwise they go on to the
    // base class, so that a cut meant for a text field does not remove the background picture.
    if (preview != nullptr && preview->HasFocus()) {
        switch (command) {
        case cmdCut: preview->DoCut(); return;
        case cmdCopy: preview->DoCopy(); return;
        case cmdPaste: preview->DoPaste(); return;
        case cmdClear: preview->DoClear(); return;
        default: break;
        }
    }
    CNibDialogDirector::DoCommand(command);
}
