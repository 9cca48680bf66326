#include "videodisc/ui/CVideoSettingsSheet.h"

#include "authoring/themes/CVeskoTheme.h"
#include "authoring/themes/UVeskoThemes.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CV5UIController.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/Errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

CVideoSettingsSheet::Answerer sAnswerer = nullptr;

// Bit rates are typed in kbit/s.
constexpr int32_t kLowestRate = 1000;
constexpr int32_t kHighestRate = 9800;

QComboBox* Choices(QWidget* parent, const char* name, std::initializer_list<const char*> items, int current)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const char* item : items)
        combo->addItem(QString::fromUtf8(item));
    combo->setCurrentIndex(std::clamp(current, 0, combo->count() - 1));
    return combo;
}

QSpinBox* Number(QWidget* parent, const char* name, int minimum, int maximum, int value, const char* suffix)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setValue(std::clamp(value, minimum, maximum));
    spin->setSuffix(QString::fromUtf8(suffix));
    return spin;
}

struct Controls {
    QSpinBox* seconds = nullptr;
    QListWidget* themes = nullptr;
    QSpinBox* buttons = nullptr;
    QCheckBox* crop = nullptr;
    QCheckBox* fit = nullptr;
    QComboBox* quality = nullptr;
    QComboBox* reEncoding = nullptr;
    QComboBox* aspect = nullptr;
    QComboBox* fields = nullptr;
    QCheckBox* progressive = nullptr;
    QSpinBox* average = nullptr;
    QSpinBox* maximum = nullptr;
};

QWidget* GeneralTab(CVeskoPrefs& prefs, Controls& c)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    c.seconds = Number(page, "Secs", 1, 600, prefs.GetSecondsBetweenSlides(), " s");
    form->addRow(QStringLiteral("&Each picture of a slideshow shows for:"), c.seconds);
    return page;
}

QWidget* MenuTab(CVeskoPrefs& prefs, Controls& c)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    c.themes = new QListWidget(page);
    c.themes->setObjectName(QStringLiteral("Thms"));
    for (int32_t i = 0; i < UVeskoThemes::GetThemeCount(); ++i) {
        QString name;
        try {
            if (const CVeskoTheme* theme = UVeskoThemes::GetIndThemeInfo(i))
                name = theme->name.Ref();
        } catch (const LException&) {
            // A theme that turns out damaged stays in the list, greyed, so the indexes keep their rows.
        }
        auto* row = new QListWidgetItem(name.isEmpty() ? QStringLiteral("(damaged theme)") : name, c.themes);
        if (name.isEmpty())
            row->setFlags(row->flags() & ~Qt::ItemIsEnabled);
    }
    c.themes->setCurrentRow(UVeskoThemes::GetThemeIndex());
    form->addRow(QStringLiteral("&Theme:"), c.themes);
    c.buttons = Number(page, "TBtn", 0, 12, prefs.GetDVDNumberOfTitleButtons(), "");
    c.buttons->setSpecialValueText(QStringLiteral("As the theme has them"));
    form->addRow(QStringLiteral("Title &buttons on a page:"), c.buttons);
    c.crop = new QCheckBox(QStringLiteral("&Crop a background picture to fill the menu"), page);
    c.crop->setChecked(prefs.GetDVDBackgroundCrop());
    form->addRow(QString(), c.crop);
    return page;
}

QWidget* EncodingTab(const TMediaSettingsPrefs& settings, Controls& c)
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    c.fit = new QCheckBox(QStringLiteral("&Fit the video to the disc"), page);
    c.fit->setObjectName(QStringLiteral("FitD"));
    c.fit->setChecked(settings.mFitToDisc);
    form->addRow(QString(), c.fit);
    c.quality = Choices(page, "Qual", {"Faster", "Balanced", "Better"}, settings.mQuality - 1);
    form->addRow(QStringLiteral("&Quality:"), c.quality);
    c.reEncoding = Choices(page, "ReEn", {"Only when the source cannot be kept", "Where needed", "Always"},
                           settings.mReEncoding);
    form->addRow(QStringLiteral("&Re-encode:"), c.reEncoding);
    c.aspect = Choices(page, "Aspc", {"As the source", "16:9", "4:3"}, settings.mAspectRatio);
    form->addRow(QStringLiteral("&Aspect ratio:"), c.aspect);
    c.fields = Choices(page, "Flds", {"As the source", "Top field first", "Bottom field first"},
                       settings.mTopFieldFirst);
    form->addRow(QStringLiteral("Field &order:"), c.fields);
    c.progressive = new QCheckBox(QStringLiteral("&Progressive video"), page);
    c.progressive->setChecked(settings.mProgressive);
    form->addRow(QString(), c.progressive);
    c.average = Number(page, "BrAv", kLowestRate, kHighestRate, settings.mBitRateAverage / 1000, " kbit/s");
    form->addRow(QStringLiteral("A&verage bit rate:"), c.average);
    c.maximum = Number(page, "BrMx", kLowestRate, kHighestRate, settings.mBitRateMax / 1000, " kbit/s");
    form->addRow(QStringLiteral("&Highest bit rate:"), c.maximum);
    // The highest rate is never below the average.
    QObject::connect(c.average, &QSpinBox::valueChanged, c.maximum,
                     [max = c.maximum](int average) { max->setMinimum(average); });
    c.maximum->setMinimum(c.average->value());
    const auto fitted = [c](bool fit) {
        for (QWidget* w : {static_cast<QWidget*>(c.reEncoding), static_cast<QWidget*>(c.aspect),
                           static_cast<QWidget*>(c.fields), static_cast<QWidget*>(c.progressive),
                           static_cast<QWidget*>(c.average), static_cast<QWidget*>(c.maximum)})
            w->setEnabled(!fit);
    };
    QObject::connect(c.fit, &QCheckBox::toggled, page, fitted);
    fitted(settings.mFitToDisc);
    return page;
}

bool Apply(CVeskoPrefs& prefs, TMediaSettingsPrefs& settings, const Controls& c, bool withEncoding)
{
    bool changed = false;
    const auto set = [&changed](auto get, auto put, auto value) {
        if (get() != value) {
            put(value);
            changed = true;
        }
    };
    set([&] { return prefs.GetSecondsBetweenSlides(); }, [&](int32_t v) { prefs.SetSecondsBetweenSlides(v); },
        int32_t(c.seconds->value()));
    set([&] { return prefs.GetDVDNumberOfTitleButtons(); },
        [&](int32_t v) { prefs.SetDVDNumberOfTitleButtons(v); }, int32_t(c.buttons->value()));
    set([&] { return prefs.GetDVDBackgroundCrop(); }, [&](bool v) { prefs.SetDVDBackgroundCrop(v); },
        c.crop->isChecked());
    if (const int row = c.themes->currentRow(); row >= 0 && row != UVeskoThemes::GetThemeIndex()) {
        ThrowIfOSErr(UVeskoThemes::SetThemeIndex(row));
        changed = true;
    }
    if (!withEncoding)
        return changed;
    TMediaSettingsPrefs edited = settings;
    edited.mFitToDisc = c.fit->isChecked();
    edited.mQuality = c.quality->currentIndex() + 1;
    edited.mReEncoding = c.reEncoding->currentIndex();
    edited.mAspectRatio = c.aspect->currentIndex();
    edited.mTopFieldFirst = c.fields->currentIndex();
    edited.mProgressive = c.progressive->isChecked();
    edited.mBitRateAverage = c.average->value() * 1000;
    edited.mBitRateMax = std::max(c.maximum->value(), c.average->value()) * 1000;
    if (edited.mFitToDisc != settings.mFitToDisc || edited.mQuality != settings.mQuality ||
        edited.mReEncoding != settings.mReEncoding || edited.mAspectRatio != settings.mAspectRatio ||
        edited.mTopFieldFirst != settings.mTopFieldFirst || edited.mProgressive != settings.mProgressive ||
        edited.mBitRateAverage != settings.mBitRateAverage || edited.mBitRateMax != settings.mBitRateMax) {
        edited.SaveToPrefs();
        settings = edited;
        changed = true;
    }
    return changed;
}

}  // namespace

CVideoSettingsSheet::Answerer CVideoSettingsSheet::SetAnswererForTesting(Answerer answerer)
{
    return std::exchange(sAnswerer, answerer);
}

bool CVideoSettingsSheet::DoVideoSettingsSheet(CV5Document& document, bool dvdAlbum, int32_t tab)
{
    if (gPrefs == nullptr)
        LException::Throw(kErrNilPointer);
    CVeskoPrefs& prefs = *gPrefs;
    UVeskoThemes::InitThemes();
    TMediaSettingsPrefs settings;
    settings.LoadFromPrefs();

    QWidget* window = nullptr;
    if (CWindow* owner = document.GetDocumentWindow())
        window = owner->GetWidget() != nullptr ? owner->GetWidget() : owner->GetMacWindow();
    QDialog sheet(window);
    sheet.setObjectName(QStringLiteral("VideoSettings"));
    sheet.setWindowTitle(QStringLiteral("Video Disc Settings"));
    sheet.setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(&sheet);
    auto* tabs = new QTabWidget(&sheet);
    tabs->setObjectName(QStringLiteral("Tabs"));
    Controls controls;
    tabs->addTab(GeneralTab(prefs, controls), QStringLiteral("&General"));
    tabs->addTab(MenuTab(prefs, controls), QStringLiteral("&Menus"));
    if (!dvdAlbum)
        tabs->addTab(EncodingTab(settings, controls), QStringLiteral("&Encoding"));
    tabs->setCurrentIndex(std::clamp(tab - 1, 0, tabs->count() - 1));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addWidget(buttons);

    const int result = sAnswerer != nullptr ? sAnswerer(sheet) : sheet.exec();
    if (result != QDialog::Accepted)
        return false;
    return Apply(prefs, settings, controls, !dvdAlbum);
}
