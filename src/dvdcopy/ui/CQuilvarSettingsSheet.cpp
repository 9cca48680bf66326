#include "dvdcopy/ui/CQuilvarSettingsSheet.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/prefs/CVeskoPrefs.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/CQuilvarStrings.h"
#include "dvdcopy/QuilvarAlerts.h"
#include "dvdcopy/ui/CQuilvarPreview.h"
#include "dvdcopy/ui/QuilvarCompressionMeter.h"
#include "dvdcopy/ui/QuilvarListImages.h"
#include "dvdcopy/ui/TQuilvarTitlesTable.h"
#include "framework/app/CDesktop.h"
#include "platform/Errors.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTitlesMinimumHeight = 220;

enum : int16_t {
    kFirstCompressionStep = 101,
    kFirstQualityStep = 112,
    kNotAnalysed = 123,
    kCompressionPercent = 128,
    kTooMuchCompression = 167,
};
constexpr int32_t kLastStep = 10;
constexpr double kMaxVideoCompressionRatio = 0.33333;

// Texts of the sheet in the titles table's list.
constexpr int16_t kSheetMessagesList = 8142;
enum : int16_t {
    kIntroText = 40,
    kCustomVideoItem = 41,
    kDVDROMBox = 42,
    kDVDROMIncluded = 43,
    kPreviewUnavailable = 44,
    kMenusLeftOut = 45,
};

// A box whose Alt key ticks it at once. The library shows a box pressed for a tenth of a second before it
// ticks it, so a Return typed within that time accepted the sheet with the box as it was, and the content
// the user had just asked for was not copied.
class AtOnceCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut || !isEnabled())
            return QCheckBox::event(event);
        setFocus(Qt::ShortcutFocusReason);
        click();
        return true;
    }
};

constexpr uint32_t kCmdVideoPopup = 0x5669644D;  // 'VidM'
constexpr uint32_t kCmdAudioPopup = 0x4175644D;  // 'AudM'
constexpr uint32_t kCmdPreview = 0x4D507677;     // 'MPvw'
constexpr uint32_t kCmdDVDROM = 0x5652636F;      // 'VRco'

// Grown where it stands, a sheet could run past the bottom of the screen and take its buttons out of
// reach: after each resize it is kept on the screen.
class StaysOnScreen : public QObject {
public:
    explicit StaysOnScreen(QWidget* sheet) : QObject(sheet), fSheet(sheet) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == fSheet && event->type() == QEvent::Resize && fSheet->isVisible())
            QTimer::singleShot(0, this, [this] { Lift(); });
        return false;
    }

private:
    void Lift()
    {
        if (fSheet->isVisible())
            CDecorator::KeepOnScreen(fSheet);
    }

    QWidget* fSheet;
};

constexpr int kMinCustomHeight = 500;
constexpr int kMaxCustomHeight = 1500;
constexpr int kDefaultCustomHeight = 620;
constexpr int kScreenMargin = 80;  // title bar and panels
constexpr int kThumbnailWidth = 160;
constexpr int kThumbnailHeight = 120;
constexpr int kIdleMilliseconds = 30;

// The medium the copy is fitted to: the blank in the recorder when there is one, which the copy is
// written on, else the one chosen in the window's size pop-up (1 DVD, 2 dual-layer DVD, 3 Blu-ray, 4
// dual-layer Blu-ray), with its capacity.
struct FitTarget {
    int32_t sectors = kSingleLayerSectors;
    const char* title = "Fit on one single-layer DVD";
};

FitTarget ChosenFitTarget()
{
    if (const int32_t blank = BlankSectorsInRecorder(); blank > 0)
        return {blank, "Fit on the disc in the recorder"};
    if (gPrefs == nullptr)
        return {};
    switch (gPrefs->GetFillIndicatorType()) {
    case 2: return {gPrefs->GetFillIndicatorDLSectors(), "Fit on one dual-layer DVD"};
    case 3: return {gPrefs->GetFillIndicatorBDSectors(), "Fit on one Blu-ray disc"};
    case 4: return {gPrefs->GetFillIndicatorBDDLSectors(), "Fit on one dual-layer Blu-ray disc"};
    default: return {};
    }
}

QString Text(int16_t list, int16_t index)
{
    return TCFString(list, index).Ref();
}

int32_t Clamp(int32_t step)
{
    return std::clamp(step, 0, kLastStep);
}

QLabel* NewLabel(const char* name, const QString& text = QString())
{
    auto* const label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

QuilvarSheetFigures ComputeSheetFigures(const QuilvarCompressionInfo* info, int32_t sourceCount)
{
    QuilvarSheetFigures figures;
    double ratio = 1.0;
    int32_t quality = 11;
    // A job that could not be sized has no figures to show, only that it is not sized yet.
    if (info && info->error == 0) {
        ratio = info->ratio;
        quality = Clamp(info->qualityStep);
        figures.compressionMessage = int16_t(kFirstCompressionStep + Clamp(info->compressionStep));
        figures.qualityMessage = int16_t(kFirstQualityStep + quality);
        if (sourceCount > 1 && ratio < kMaxVideoCompressionRatio)
            figures.qualityMessage = kTooMuchCompression;
    } else {
        figures.compressionMessage = kNotAnalysed;
        figures.qualityMessage = kNotAnalysed;
    }
    if (ratio != 1.0)
        figures.percent = 100 - static_cast<int32_t>(ratio * 100 + 0.5);
    figures.meterLevel = ((10 - quality) / 10.0) * 0.4 + 0.6 - 0.1 + 0.1 * ratio;
    if (figures.qualityMessage == kTooMuchCompression)
        figures.meterLevel = 0;
    return figures;
}

QuilvarSettings::CopyMode CopyModeOfPopups(int32_t videoItem, int32_t audioItem)
{
    if (videoItem == 3)
        return QuilvarSettings::kCopyCustom;
    if ((videoItem == 1 || videoItem == 2) && (audioItem == 1 || audioItem == 2))
        return QuilvarSettings::CopyMode((videoItem - 1) * 2 + (audioItem - 1));
    LException::Throw(kErrParam);
}

std::pair<int32_t, int32_t> PopupsOfCopyMode(int32_t mode)
{
    switch (mode) {
    case QuilvarSettings::kCopyWholeDiscFirstAudio: return {1, 2};
    case QuilvarSettings::kCopyMainTitles: return {2, 1};
    case QuilvarSettings::kCopyMainTitlesFirstAudio: return {2, 2};
    case QuilvarSettings::kCopyCustom: return {3, 1};
    default: return {1, 1};
    }
}

CQuilvarSettingsSheet::CQuilvarSettingsSheet(QWidget* documentWindow, CQuilvarCache* cache,
                                             bool isCompilation)
    : CQuilvarOptionsBackEnd(cache), fDocumentWindow(documentWindow), fIsCompilation(isCompilation)
{
}

CQuilvarSettingsSheet::~CQuilvarSettingsSheet()
{
    delete fDialog.data();
}

QuilvarSettings CQuilvarSettingsSheet::Run()
{
    TQuilvarTitlesTable::ResetThumbnailRequests();
    Build();
    const auto [video, audio] = PopupsOfCopyMode(GetSettings().copyMode);
    fVideoPopup->setCurrentIndex(video - 1);
    fAudioPopup->setCurrentIndex(audio - 1);
    fDVDROM->setChecked(GetSettings().copyDVDROMContent);
    UpdateState();

    fIdle->start();
    const bool accepted = fDialog->exec() == QDialog::Accepted;
    fIdle->stop();
    CQuilvarPreview::StopPreview();
    return GetResult(accepted);
}

void CQuilvarSettingsSheet::Build()
{
    QuilvarSettings& settings = GetSettings();
    delete fDialog.data();  // a second run starts from a fresh window
    fDialog = new QDialog(fDocumentWindow);
    fDialog->setObjectName(kSheetName);
    fDialog->setWindowTitle(QStringLiteral("Copy Settings"));
    fDialog->setWindowModality(fDocumentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    fDialog->installEventFilter(new StaysOnScreen(fDialog));
    auto* const layout = new QVBoxLayout(fDialog);
    layout->addWidget(NewLabel("intro", Text(kSheetMessagesList, kIntroText)));

    // The simple layout: what to copy of the video and the audio, and the main title to look at.
    fSimplePanel = new QWidget;
    fSimplePanel->setObjectName(QStringLiteral("SimC"));
    auto* const simple = new QHBoxLayout(fSimplePanel);
    simple->setContentsMargins(0, 0, 0, 0);
    auto* const choices = new QFormLayout;
    fVideoPopup = new QComboBox;
    fVideoPopup->setObjectName(QStringLiteral("VidM"));
    fAudioPopup = new QComboBox;
    fAudioPopup->setObjectName(QStringLiteral("AudM"));
    for (QComboBox* popup : {fVideoPopup, fAudioPopup})
        popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    choices->addRow(QStringLiteral("&Video:"), fVideoPopup);
    choices->addRow(QStringLiteral("&Audio:"), fAudioPopup);
    simple->addLayout(choices, 1);
    auto* const look = new QVBoxLayout;
    fMainThumbnail = NewLabel("MThm");
    fMainThumbnail->setFixedSize(kThumbnailWidth + 2, kThumbnailHeight + 2);
    fMainThumbnail->setFrameShape(QFrame::Box);
    fMainThumbnail->setAlignment(Qt::AlignCenter);
    fPreview = new QPushButton(QStringLiteral("&Preview"));
    fPreview->setObjectName(QStringLiteral("MPvw"));
    fPreview->setAutoDefault(false);
    look->addWidget(fMainThumbnail);
    look->addWidget(fPreview, 0, Qt::AlignHCenter);
    look->addStretch(1);
    simple->addLayout(look);
    layout->addWidget(fSimplePanel);

    // A compilation has no single main title to show.
    fMainThumbnail->setVisible(!fIsCompilation);
    fPreview->setVisible(!fIsCompilation);
    if (!fIsCompilation) {
        TCGImage thumbnail;
        if (settings.discs.Count() > 0 && GetCache()->SourceCount() > 0 && settings.GetDiscTitleCount(0) > 0)
            thumbnail = CQuilvarPreview::GetMainThumbnail(GetVideoTSFolder(0),
                                                          settings.GetDiscTitle(0, 0).titleNumber);
        fMainThumbnail->setPixmap(
            FittedPixmap(thumbnail ? *thumbnail.Get() : TQuilvarTitlesTable::BlackImage(),
                         QSize(kThumbnailWidth, kThumbnailHeight), fDialog->devicePixelRatioF()));
    }

    // The custom layout: the titles table.
    fCustomPanel = new QWidget;
    fCustomPanel->setObjectName(QStringLiteral("CusC"));
    auto* const custom = new QVBoxLayout(fCustomPanel);
    custom->setContentsMargins(0, 0, 0, 0);
    auto* const titlesArea = new QWidget;
    titlesArea->setObjectName(QStringLiteral("TtlA"));
    // Room for a header and two titles; the sheet gives the table what else it has.
    titlesArea->setMinimumHeight(kTitlesMinimumHeight);
    custom->addWidget(titlesArea, 1);
    fTitlesTable = TQuilvarTitlesTable::Create(titlesArea);
    fTitlesTable->SetBackEnd(this, settings.deviceExport);
    fTitlesTable->SetCommandSink([this](uint32_t command) { ProcessHICommand(command); });
    fCustomPanel->hide();
    layout->addWidget(fCustomPanel, 1);

    // What the choice costs on the medium it is fitted to; a device takes any size.
    // Asked of the recorder once: the medium does not change under an open sheet.
    const FitTarget fit = ChosenFitTarget();
    fFitSectors = fit.sectors;
    fQualityGroup = new QGroupBox(QString::fromLatin1(fit.title));
    fQualityGroup->setObjectName(QStringLiteral("QuCo"));
    auto* const quality = new QFormLayout(fQualityGroup);
    fCompression = NewLabel("tCmp");
    fQuality = NewLabel("tQua");
    fMeter = new QuilvarCompressionMeter;
    fMeter->setObjectName(QStringLiteral("mQuM"));
    fMeter->setAccessibleName(QStringLiteral("Quality of the copy"));
    auto* const qualityRow = new QHBoxLayout;
    qualityRow->addWidget(fQuality, 1);
    qualityRow->addWidget(fMeter, 1);
    fMenus = NewLabel("MenT");
    quality->addRow(NewLabel("ssCm", QStringLiteral("Compression:")), fCompression);
    quality->addRow(NewLabel("ssQu", QStringLiteral("Quality:")), qualityRow);
    quality->addRow(NewLabel("ssMe", QStringLiteral("Menus:")), fMenus);
    fMenusNote = NewLabel("MenN", Text(kSheetMessagesList, kMenusLeftOut));
    fMenusNote->setWordWrap(true);
    fMenusNote->hide();
    quality->addRow(fMenusNote);
    fQualityGroup->setVisible(!settings.deviceExport);
    layout->addWidget(fQualityGroup);

    fDVDROM = new AtOnceCheckBox(Text(kSheetMessagesList, kDVDROMBox));
    fDVDROM->setObjectName(QStringLiteral("VRco"));
    fIncludedNote = NewLabel("IncX", Text(kSheetMessagesList, kDVDROMIncluded));
    fIncludedNote->setWordWrap(true);
    layout->addWidget(fDVDROM);
    layout->addWidget(fIncludedNote);
    // DVD-ROM content goes with a DVD of one source only.
    fDVDROM->setVisible(!settings.deviceExport);
    const bool dvdromUsable = !settings.deviceExport && settings.discs.Count() == 1;
    fDVDROM->setEnabled(dvdromUsable);
    if (!dvdromUsable)
        settings.copyDVDROMContent = false;

    auto* const buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok  "));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("not!"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, fDialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, fDialog, &QDialog::reject);
    layout->addWidget(buttons);

    BuildPopupTexts();
    QObject::connect(fVideoPopup, &QComboBox::activated, fDialog,
                     [this] { ProcessHICommand(kCmdVideoPopup); });
    QObject::connect(fAudioPopup, &QComboBox::activated, fDialog,
                     [this] { ProcessHICommand(kCmdAudioPopup); });
    QObject::connect(fPreview, &QPushButton::clicked, fDialog, [this] { ProcessHICommand(kCmdPreview); });
    QObject::connect(fDVDROM, &QCheckBox::clicked, fDialog, [this] { ProcessHICommand(kCmdDVDROM); });

    fIdle = new QTimer(fDialog);
    fIdle->setInterval(kIdleMilliseconds);
    QObject::connect(fIdle, &QTimer::timeout, fDialog, [this] { SpendTime(); });
}

void CQuilvarSettingsSheet::BuildPopupTexts()
{
    const QuilvarSettings& settings = GetSettings();
    const auto settingsOf = [&settings](QuilvarSettings::CopyMode mode) {
        return QuilvarSettings(settings.deviceExport, settings.discs, mode, true, true, true);
    };
    const QuilvarSettings whole = settingsOf(QuilvarSettings::kCopyWholeDisc);
    const QuilvarSettings main = settingsOf(QuilvarSettings::kCopyMainTitles);
    const QuilvarSettings wholeFirst = settingsOf(QuilvarSettings::kCopyWholeDiscFirstAudio);
    const QuilvarSettings mainFirst = settingsOf(QuilvarSettings::kCopyMainTitlesFirstAudio);
    fVideoPopup->addItem(CQuilvarStrings(whole).GetVideoInfo(false, false).Ref());
    fVideoPopup->addItem(CQuilvarStrings(main).GetVideoInfo(false, true).Ref());
    fVideoPopup->addItem(Text(kSheetMessagesList, kCustomVideoItem));
    fAudioTexts = {CQuilvarStrings(whole).GetAudioInfo(false, true, 2),
                   CQuilvarStrings(main).GetAudioInfo(false, true, 2),
                   CQuilvarStrings(wholeFirst).GetAudioInfo(false, true, 2),
                   CQuilvarStrings(mainFirst).GetAudioInfo(false, true, 2)};
    fAudioPopup->addItem(fAudioTexts[0].Ref());
    fAudioPopup->addItem(fAudioTexts[2].Ref());
}

void CQuilvarSettingsSheet::MenusChanged()
{
    QuilvarSettings& settings = GetSettings();
    const QuilvarSettings::CopyMode chosen =
        CopyModeOfPopups(fVideoPopup->currentIndex() + 1, fAudioPopup->currentIndex() + 1);
    // The titles and tracks chosen one by one start from the simple choices made just before.
    if (chosen == QuilvarSettings::kCopyCustom && settings.copyMode != QuilvarSettings::kCopyCustom)
        settings.customTitles = *settings.GetNormalizedTitleList(nullptr);
    settings.copyMode = chosen;
    UpdateState();
}

bool CQuilvarSettingsSheet::ProcessHICommand(uint32_t command)
{
    QuilvarSettings& settings = GetSettings();
    switch (command) {
    case kCmdVideoPopup:
    case kCmdAudioPopup: MenusChanged(); return true;
    case kCmdPreview: {
        if (settings.discs.Count() == 0 || GetCache()->SourceCount() == 0 ||
            settings.GetDiscTitleCount(0) == 0)
            return true;
        const TFSSpec videoTS = GetVideoTSFolder(0);
        // A copy of the whole disc plays as the disc does, from its start and through its menus; a
        // copy of the main titles shows the first of them.
        const bool wholeDisc = settings.copyMode == QuilvarSettings::kCopyWholeDisc ||
                               settings.copyMode == QuilvarSettings::kCopyWholeDiscFirstAudio;
        // The player is named as the source is, after its image rather than the volume's mount folder.
        int32_t result = kNoErr;
        try {
            result = CQuilvarPreview::PlayTitlePreview(
                videoTS, wholeDisc ? 0 : settings.GetDiscTitle(0, 0).titleNumber, 0,
                QuilvarListImages::SourceNameOf(videoTS));
        } catch (...) {
            LogCaught();
            // Called from a button: a failure is told here, it must not leave through the event loop.
            result = kErrNilPointer;
        }
        if (result != kNoErr)
            QMessageBox::warning(fDialog, QStringLiteral("Preview"),
                                 Text(kSheetMessagesList, kPreviewUnavailable));
        return true;
    }
    case kCmdDVDROM: {
        const bool on = fDVDROM->isChecked();
        if (on && settings.dvdromContentSectors > kLargeDVDROMSectors)
            WarnLargeDVDROMContent();
        settings.copyDVDROMContent = on;
        UpdateState();
        return true;
    }
    case kCmdCategoryOnOff:
    case kCmdTitleOnOff:
    case kCmdTitleTracks: UpdateState(); return true;
    default: return false;
    }
}

void CQuilvarSettingsSheet::WarnLargeDVDROMContent()
{
    PresentQuilvarAlert(kAlertLargeDVDROMContent, 1);
}

void CQuilvarSettingsSheet::UpdateState()
{
    QuilvarSettings& settings = GetSettings();

    // The cells; the last fully chosen category cannot be switched off when nothing else is chosen.
    TQuilvarHeaderCell* onlyFull = nullptr;
    bool ruleHolds = true;
    for (TQuilvarBaseCell* cell : fTitlesTable->Cells()) {
        cell->DoUpdate(false);
        auto* const header = dynamic_cast<TQuilvarHeaderCell*>(cell);
        if (!header)
            continue;
        const int32_t state = GetCategoryState(header->GetCategory());
        header->GetCheckbox()->setEnabled(true);
        header->GetCheckbox()->setCheckState(state == kCategoryAll    ? Qt::Checked
                                             : state == kCategorySome ? Qt::PartiallyChecked
                                                                      : Qt::Unchecked);
        if (state == kCategorySome || (state == kCategoryAll && onlyFull))
            ruleHolds = false;
        else if (state == kCategoryAll)
            onlyFull = header;
    }
    if (ruleHolds && onlyFull)
        onlyFull->GetCheckbox()->setEnabled(false);

    fIncludedNote->setVisible(!settings.deviceExport && settings.copyDVDROMContent);

    // The fit on the chosen medium.
    QuilvarCompressionInfo info;
    QuilvarAnalyzer* const analyzer = GetCache()->GetAnalyzer();
    if (analyzer)
        info = analyzer->TrySettings(settings, fFitSectors, GetCache()->FixedSectors(settings));
    fFigures = ComputeSheetFigures(analyzer ? &info : nullptr, settings.discs.Count());
    QString compression = Text(kQuilvarMessagesList, fFigures.compressionMessage);
    if (fFigures.percent >= 0)
        compression += Text(kQuilvarMessagesList, kCompressionPercent)
                           .replace(QStringLiteral("^0"), QString::asprintf("%d", fFigures.percent));
    fCompression->setText(compression);
    fQuality->setText(Text(kQuilvarMessagesList, fFigures.qualityMessage));
    fMeter->SetLevel(fFigures.meterLevel);
    bool menusIncluded = false;
    fMenus->setText(CQuilvarStrings(settings).GetMenusIncluded(&menusIncluded).Ref());
    // The menus go only with a copy of the whole disc: a choice that leaves them out says so, rather
    // than changing the line alone.
    const bool sourceHasMenus = settings.discs.Count() == 1 && settings.discs[0].hasMenus;
    fMenusNote->setVisible(!settings.deviceExport && sourceHasMenus && !menusIncluded);

    const int32_t layout = settings.copyMode == QuilvarSettings::kCopyCustom ? kLayoutCustom
                           : settings.deviceExport                           ? kLayoutDevice
                                                                             : kLayoutSimple;
    if (layout != fLayout)
        SetLayout(layout);
}

void CQuilvarSettingsSheet::SetLayout(int32_t layout)
{
    if (fLayout == kLayoutCustom)
        fCustomSize = fDialog->size();
    fLayout = layout;
    const bool custom = layout == kLayoutCustom;
    // The simple panel stays in the custom layout for its video popup; only the pictures go.
    fMainThumbnail->setVisible(!custom && !fIsCompilation);
    fPreview->setVisible(!custom && !fIsCompilation);
    fCustomPanel->setVisible(custom);
    fAudioPopup->setEnabled(layout == kLayoutSimple);
    if (layout == kLayoutSimple) {
        const int32_t mode = GetSettings().copyMode;
        const bool main =
            mode == QuilvarSettings::kCopyMainTitles || mode == QuilvarSettings::kCopyMainTitlesFirstAudio;
        fAudioPopup->setItemText(0, fAudioTexts[main ? 1 : 0].Ref());
        fAudioPopup->setItemText(1, fAudioTexts[main ? 3 : 2].Ref());
    }
    // Wide enough for the longest choice of the popups, within the screen. The width never shrinks: a
    // switch of layout then only adds or takes height below, and the popup just chosen and the
    // buttons stay where they were.
    const QRect screen = fDialog->screen()->availableGeometry();
    fSheetWidth = std::max({fSheetWidth, kSheetWidth, fDialog->layout()->sizeHint().width()});
    const int width = std::min(fSheetWidth, screen.width());
    if (custom) {
        fDialog->setMinimumSize(width, kMinCustomHeight);
        fDialog->setMaximumSize(width, kMaxCustomHeight);
        const int fitting = std::max(kMinCustomHeight, screen.height() - kScreenMargin);
        const int height =
            fCustomSize.isValid() ? fCustomSize.height() : std::min(kDefaultCustomHeight, fitting);
        fDialog->resize(width, height);
        fDialog->setSizeGripEnabled(true);
    } else {
        fDialog->setSizeGripEnabled(false);
        fDialog->setMinimumSize(0, 0);
        fDialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (!fSimpleSize.isValid()) {
            fDialog->layout()->activate();
            fSimpleSize = QSize(width, fDialog->layout()->sizeHint().height());
        }
        fDialog->setFixedSize(fSimpleSize);
    }
}

void CQuilvarSettingsSheet::SpendTime()
{
    TQuilvarBaseCell* next = nullptr;
    int32_t highest = 0;
    for (TQuilvarBaseCell* cell : fTitlesTable->Cells()) {
        const int32_t order = cell->GetThumbnailQueueOrder();
        if (order > highest) {
            highest = order;
            next = cell;
        }
    }
    if (next)
        next->CalculateThumbnailNow();
}
