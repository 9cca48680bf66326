#include "app/CVeskoDoc.h"

#include "app/CQuilvarDoc.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/LXThread.h"
#include "core/types/Formatting.h"
#include "disc/CDisc.h"
#include "dvdcopy/CQuilvarCache.h"
#include "dvdcopy/ui/CQuilvarItem.h"
#include "dvdcopy/ui/CVUIControllerQuilvar.h"
#include "mainwindow/CDiscPane.h"
#include "mainwindow/UDiscSubType.h"
#include "platform/Errors.h"
#include "videodisc/disc/CVideoDisc.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/skins/V6FillIndicator.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QCursor>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>

#include <cmath>

namespace {

using platform::FourCharCode;

constexpr THIViewID kFillIndicatorID{uint32_t(FourCharCode("6Fil")), 0};
constexpr THIViewID kFillSelectorID{uint32_t(FourCharCode("6FiC")), 0};

constexpr int16_t kFillTextsList = 8175;
constexpr int16_t kDeviceTextsFirst = 5;
constexpr int16_t kToolTipIndex = 12;
constexpr int16_t kToolTipMeasuringIndex = 13;
constexpr int64_t kSectorBytes = 2048;
// A Video CD's medium: an 80-minute CD, named by the format as the title above the content says it.
constexpr int16_t kDiscKindsList = 8119;
constexpr int kGaugeWidth = 56;
constexpr int kGaugeHeight = 34;

struct DeviceCapacity {
    int32_t sectors;
    const char* image;
};
constexpr DeviceCapacity kDeviceCapacities[] = {
    {65536, "V6Fill128"},  {131072, "V6Fill256"}, {262144, "V6Fill512"}, {524288, "V6Fill1G"},
    {1048576, "V6Fill2G"}, {2097152, "V6Fill4G"}, {4194304, "V6Fill8G"},
};
constexpr int32_t kDeviceCapacityCount = int32_t(std::size(kDeviceCapacities));

}  // namespace

CVeskoDoc::FillCapacity CVeskoDoc::CapacityForFillType(int32_t fillType)
{
    auto sectors = [](int32_t (CVeskoPrefs::*get)()) { return gPrefs != nullptr ? (gPrefs->*get)() : 0; };
    switch (fillType) {
    case 1: return {sectors(&CVeskoPrefs::GetFillIndicatorDVDSectors), "V6FillDVD", 1};
    case 2: return {sectors(&CVeskoPrefs::GetFillIndicatorDLSectors), "V6FillDL", 2};
    case 3: return {sectors(&CVeskoPrefs::GetFillIndicatorBDSectors), "V6FillBD", 3};
    case 4: return {sectors(&CVeskoPrefs::GetFillIndicatorBDDLSectors), "V6FillBDDL", 4};
    default: return {0, "", 0};
    }
}

CVeskoDoc::FillCapacity CVeskoDoc::CapacityForDeviceSectors(int32_t sectors)
{
    for (int32_t row = 0; row < kDeviceCapacityCount; ++row)
        if (kDeviceCapacities[row].sectors >= sectors)
            return {sectors, kDeviceCapacities[row].image, row + 1};
    return {sectors, kDeviceCapacities[kDeviceCapacityCount - 1].image, kDeviceCapacityCount};
}

TCFString CVeskoDoc::FillToolTip(int32_t used, int32_t capacity, bool provisional)
{
    const int64_t usedBytes = int64_t(used) * kSectorBytes;
    const int64_t capacityBytes = int64_t(capacity) * kSectorBytes;
    int64_t percent = capacityBytes > 0 ? int64_t(used) * 204800 / capacityBytes : 0;
    // Something on the disc never reads as nothing.
    if (percent == 0)
        percent = usedBytes > 0 ? 1 : 0;
    QString text = TCFString(kFillTextsList, kToolTipIndex).Ref();
    text.replace(QStringLiteral("^0"), BytesToSmartMBString(usedBytes, true).Ref());
    text.replace(QStringLiteral("^1"), BytesToSmartMBString(capacityBytes, true).Ref());
    text.replace(QStringLiteral("^2"), QString::number(percent));
    if (provisional)
        text += QLatin1Char('\n') + TCFString(kFillTextsList, kToolTipMeasuringIndex).Ref();
    return TCFString(text);
}

void CVeskoDoc::InstallFillIndicator()
{
    auto* bar = qobject_cast<QProgressBar*>(GetHIView(kFillIndicatorID, true).Get());
    if (bar == nullptr || bar->parentWidget() == nullptr)
        LException::Throw(kErrNilPointer);
    QWidget* parent = bar->parentWidget();
    const TRect frame(0, 0, kGaugeWidth, kGaugeHeight);
    fFillGauge = CreateTViewPlus<V6FillIndicator>(&frame, parent);
    QWidget* gauge = fFillGauge->GetCHIView().Get();
    gauge->setFixedSize(kGaugeWidth, kGaugeHeight);
    gauge->setAccessibleName(bar->accessibleName());
    gauge->setObjectName(bar->objectName());
    if (QLayout* layout = parent->layout())
        delete layout->replaceWidget(bar, gauge);
    bar->hide();
    bar->deleteLater();
    bar->setObjectName(QString());
    fFillGauge->GetCHIView().SetHIViewID(kFillIndicatorID);
    gauge->setVisible(false);
    // A pop-up button: its menu opens on the press, of the mouse or of Space, not on the release.
    if (auto* selector = qobject_cast<QAbstractButton*>(GetHIView(kFillSelectorID, false).Get())) {
        selector->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(selector, &QAbstractButton::pressed, selector, [this, selector] {
            // The menu takes the mouse; the button must not stay down behind it.
            selector->setDown(false);
            ProcessHICommand(uint32_t(FourCharCode("6FiC")));
        });
    }
}

void CVeskoDoc::UpdateFillIndicator()
{
    const int32_t subtype = fDisc != nullptr ? fDisc->GetDiscSubtype() : 0;
    int32_t fillType = gPrefs != nullptr ? gPrefs->GetFillIndicatorType() : 1;
    if (fFormatsDirty && fDisc != nullptr && gPrefs != nullptr) {
        switch (UDiscSubType::GetMediaRequirement(subtype)) {
        case 2: fillType = gPrefs->GetFillIndicatorDVDType(); break;
        case 3:
            if (fDisc->GetNumTracks() > 0 && !fDisc->IsMode1SingleTrack())
                fillType = 1;
            break;
        case 1: fillType = 1; break;
        default: break;
        }
        gPrefs->SetFillIndicatorType(fillType);
    }
    const bool device = IsQuilvarDeviceDiscType();
    FillCapacity capacity =
        device ? CapacityForDeviceSectors(gPrefs != nullptr ? gPrefs->GetFillIndicatorDeviceSectors() : 0)
               : CapacityForFillType(fillType);
    // The disc is written on the blank in the recorder, when there is one: the gauge measures against
    // it, as the copy's fit does, and the pop-up's size stands for the medium to come.
    if (!device)
        if (const int32_t blank = BlankSectorsInRecorder(); blank > 0)
            capacity.sectors = blank;
    const int16_t textIndex =
        device ? int16_t(kDeviceTextsFirst + capacity.item - 1) : int16_t(capacity.item);
    QString buttonText = TCFString(kFillTextsList, textIndex).Ref().section(QLatin1Char(' '), 0, 0);
    // A Video CD goes on a CD whatever DVD the pop-up remembers.
    const auto* video = device ? nullptr : dynamic_cast<const CVideoDisc*>(fDisc);
    if (const int32_t format = video != nullptr ? video->GetVideoCDFormat() : 0; format != 0) {
        buttonText = TCFString(kDiscKindsList, int16_t(format)).Ref();
        if (buttonText.endsWith(QLatin1Char(':')))
            buttonText.chop(1);
        if (BlankSectorsInRecorder() <= 0)
            capacity.sectors = int32_t(kVideoCDSectors);
    }
    if (CHIView selector = GetHIView(kFillSelectorID, false); selector && capacity.item > 0) {
        selector.Get()->setProperty("fillImage", QString::fromLatin1(capacity.image));
        if (auto* button = qobject_cast<QAbstractButton*>(selector.Get()))
            button->setText(buttonText);
    }

    int64_t used = 0;
    bool spanning = false;
    if (fDisc != nullptr) {
        used = fDisc->CalcDiscSize(true, true);
        spanning = UDiscSubType::SubtypeSupportsSpanning(subtype);
    }
    if (used < 0)
        used = 0;
    // A copy that is compressed to fit fills the medium; one that would not fit even so stays over it,
    // as its summary's Fit line says. Every copy mode but the device exports, each job of a batch on
    // a disc of its own.
    auto* copy = dynamic_cast<CVUIControllerQuilvar*>(fController);
    if (used > capacity.sectors && !device && copy != nullptr && copy->QuilvarModeEnabled() &&
        copy->QuilvarCompressionPossible()) {
        bool tooLarge = false;
        for (const auto& item : copy->GetQuilvarItemList())
            tooLarge = tooLarge || item->GetCache().conversion == QuilvarCompressionInfo::kConversionTooLarge;
        if (!tooLarge)
            used = capacity.sectors;
    }
    // A copy goes on one disc, never spread over several.
    if (copy != nullptr && !device)
        spanning = false;
    int32_t discs = 1;
    if (spanning && capacity.sectors > 0)
        discs = int32_t(std::ceil(float(used) / float(capacity.sectors)));
    const int32_t usedSectors = int32_t(std::min<int64_t>(used, INT32_MAX));
    if (fFillGauge != nullptr) {
        fFillGauge->SetSizes(usedSectors, capacity.sectors, discs);
        // Nothing to measure yet (a copy without its source): the gauge waits.
        const bool shown = fDisc != nullptr && (fDisc->GetNumTracks() > 0 || device) && usedSectors > 0;
        fFillGauge->GetCHIView().Get()->setVisible(shown);
        if (CHIView selector = GetHIView(kFillSelectorID, false))
            selector.Get()->setVisible(shown);
        // A video disc's first figure is refined as its trial encodes end, each of which asks again.
        auto* measured = device ? nullptr : dynamic_cast<CVideoDisc*>(fDisc);
        const TCFString tip = FillToolTip(usedSectors, capacity.sectors,
                                          measured != nullptr && measured->IsEstimateProvisional());
        fFillGauge->GetCHIView().SetTooltips(tip, TCFString());
        fFillGauge->GetCHIView().Get()->setToolTip(tip.Ref());
    }
    fFillDirty = false;
    fFormatsDirty = false;
}

void CVeskoDoc::DoFillSelectorClicked(std::optional<int32_t> chosen)
{
    const bool device = IsQuilvarDeviceDiscType();
    const int32_t count = device ? kDeviceCapacityCount : 4;
    const int32_t marked =
        device
            ? CapacityForDeviceSectors(gPrefs != nullptr ? gPrefs->GetFillIndicatorDeviceSectors() : 0).item
            : (gPrefs != nullptr ? gPrefs->GetFillIndicatorType() : 1);
    int32_t item = 0;
    if (chosen) {
        item = *chosen;
    } else {
        QMenu menu(GetWindowWidget());
        QActionGroup group(&menu);
        for (int32_t i = 1; i <= count; ++i) {
            QAction* action = menu.addAction(
                TCFString(kFillTextsList, int16_t(device ? kDeviceTextsFirst + i - 1 : i)).Ref());
            action->setCheckable(true);
            action->setChecked(i == marked);
            action->setData(i);
            group.addAction(action);
        }
        QPoint where = QCursor::pos();
        if (CHIView selector = GetHIView(kFillSelectorID, false))
            where = selector.Get()->mapToGlobal(QPoint(0, 0));  // the marked size over the button
        if (QAction* picked = menu.exec(where, menu.actions().value(marked - 1)))
            item = picked->data().toInt();
    }
    if (item <= 0 || gPrefs == nullptr)
        return;
    if (device) {
        gPrefs->SetFillIndicatorDeviceSectors(kDeviceCapacities[std::min(item, count) - 1].sectors);
    } else {
        item = std::min(item, count);
        // The single- and dual-layer DVD are remembered as the DVD the user prefers.
        if (item == 1 || item == 2)
            gPrefs->SetFillIndicatorDVDType(item);
        gPrefs->SetFillIndicatorType(item);
    }
    UpdateFillIndicator();
}

void CVeskoDoc::DoRecorderChanged()
{
    CZivaCommonDoc::DoRecorderChanged();
    fFillDirty = true;
}

void CVeskoDoc::SpendTime(const EventRecord& event)
{
    CZivaCommonDoc::SpendTime(event);
    if (event.what != kNullEvent)
        return;
    // Measuring walks the whole disc: only when something changed.
    if (fFillDirty && fInitialized) {
        UpdateFillIndicator();
        // What the Write button offers follows from what the disc holds.
        UpdateWriteButton();
    }
    HandleMediaAssetTodos();
    LXThread::Yield(nullptr);
    if (auto* pane = dynamic_cast<CDiscPane*>(fContentPane); pane != nullptr && pane->ReallyVisible())
        pane->UpdateButtons();
}
