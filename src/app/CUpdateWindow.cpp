/*
 * Keeps the two update settings in the preferences, shows a newer version in one reusable dialog,
 * and starts the check that fills it. DoCheckForUpdates reads the stored address and hands
 * CUpdateCheck a listener, which later passes a newer version to CUpdateWindow::Show or, for a
 * check the user asked for, puts up an alert. The page address is tested when an offer is shown
 * and again when the button is pressed, so the window's URL is either empty or openable.
 */
#include "app/CUpdateWindow.h"

#include "core/prefs/CPreferences.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/prefs/VeskoPrefsKeys.h"
#include "core/ui/UStandardAlerts.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

TCFString Product()
{
    return TCFString(QString::fromLatin1(CUpdateCheck::kProductName));
}

}  // namespace

namespace UUpdateSettings {

// Gives an empty text when no address is stored. Trimming makes an address of blanks count as
// empty too, which DoCheckForUpdates takes as nothing to ask.
QString GetAddress()
{
    TCFString text;
    if (!CPreferences::RestoreNamedString(text, TCFString(kAddressKey)))
        return {};
    return QString::fromStdString(text.UTF8()).trimmed();
}

void SetAddress(const QString& address)
{
    CPreferences::SaveNamedString(TCFString(address.trimmed().toStdString()), TCFString(kAddressKey));
}

bool GetAutoUpdate()
{
    // The value set before the restore is the default: without a stored choice, the automatic
    // check is on exactly when an update address is set.
    bool on = CVeskoPrefs::UpdateAddressIsSet();
    CPreferences::RestoreNamedBoolean(on, TCFString(kAutoUpdateKey));
    return on;
}

void SetAutoUpdate(bool on)
{
    CPreferences::SaveNamedBoolean(on, TCFString(kAutoUpdateKey));
}

}  // namespace UUpdateSettings

CUpdateWindow::CUpdateWindow(QWidget* parent)
    : QDialog(parent), fOpen([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName("UpdateAvailable");
    setWindowTitle(QObject::tr("Software Update"));
    fHeader = new QLabel(this);
    fHeader->setObjectName("Head");
    QFont bold = fHeader->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    fHeader->setFont(bold);
    fHeader->setWordWrap(true);
    fDescription = new QLabel(this);
    fDescription->setObjectName("Desc");
    fDescription->setWordWrap(true);
    // Header and description may come from a fetched list, so both labels take plain text; with
    // Qt's automatic format, markup in them would be rendered instead of shown as typed.
    fDescription->setTextFormat(Qt::PlainText);
    fHeader->setTextFormat(Qt::PlainText);
    fAuto = new QCheckBox(QObject::tr("&Check for updates when Quilvar starts"), this);
    fAuto->setObjectName("Chec");
    fMore = new QPushButton(QObject::tr("&More Info…"), this);
    fMore->setObjectName("More");
    fMore->setDefault(true);
    auto* ignore = new QPushButton(QObject::tr("&Ignore"), this);
    ignore->setObjectName("Igno");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fAuto);
    buttons->addStretch(1);
    buttons->addWidget(ignore);
    buttons->addWidget(fMore);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fHeader);
    layout->addWidget(fDescription, 1);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // Each toggle is stored at once, so Ignore and More Info have no setting left to save.
    connect(fAuto, &QCheckBox::toggled, this, [](bool on) { UUpdateSettings::SetAutoUpdate(on); });
    connect(fMore, &QPushButton::clicked, this, &CUpdateWindow::MoreInfo);
    connect(ignore, &QPushButton::clicked, this, &QDialog::hide);
}

void CUpdateWindow::Show(const tUpdateOffer& offer)
{
    fHeader->setText(offer.header);
    fDescription->setText(offer.description);
    // The window is reused, so the URL is replaced on each call: an address that may not be opened
    // becomes an empty one, which also turns the button off and picks the tooltip.
    fURL = CUpdateCheck::IsOpenableURL(offer.browserURL) ? offer.browserURL : QUrl();
    fMore->setEnabled(!fURL.isEmpty());
    fMore->setToolTip(fURL.isEmpty() ? QObject::tr("The update gave no web page to open.") : fURL.toString());
    // setChecked emits toggled when the state changes, and that would store the value. Blocked,
    // merely showing the window does not turn a default into a stored choice.
    const QSignalBlocker quiet(fAuto);
    fAuto->setChecked(UUpdateSettings::GetAutoUpdate());
    show();
    raise();
    activateWindow();
}

void CUpdateWindow::MoreInfo()
{
    // Checked again here: nothing but a web page is ever handed to the desktop.
    if (CUpdateCheck::IsOpenableURL(fURL) && fOpen)
        fOpen(fURL);
    // Hides whether or not a page was opened; the window object stays for the next offer.
    hide();
}

CUpdateWindow& CUpdateWindow::Shared()
{
    // Made on first use, so the QApplication must exist by then. The pointer is not deleted, so no
    // widget destructor runs during static teardown, when the application object may be gone.
    static CUpdateWindow* window = new CUpdateWindow;
    return *window;
}

namespace {

// A note for a check the user asked for; an automatic check never speaks unless it finds something.
void Note(const TCFString& title, const TCFString& text)
{
    UStandardAlerts::StandardAlert(kAlertNoteAlert, title, text, false, nullptr, false, 0, nullptr);
}

}  // namespace

std::unique_ptr<CUpdateCheck> DoCheckForUpdates(bool userAsked, const QString& ourVersion)
{
    const QString address = UUpdateSettings::GetAddress();
    if (address.isEmpty()) {
        if (userAsked)
            Note(UpdateText(kUpdateNoAddress).PlugParams(Product()), TCFString());
        return nullptr;
    }
    auto check = std::make_unique<CUpdateCheck>();
    // The listener runs after this function has returned, so userAsked is captured by value. A
    // kNoCheck result matches no branch and stays silent.
    check->SetListener([userAsked](const tUpdateOffer& offer) {
        if (offer.result == tUpdateOffer::Result::kNewer)
            CUpdateWindow::Shared().Show(offer);
        else if (userAsked && offer.result == tUpdateOffer::Result::kUpToDate)
            Note(UpdateText(kUpdateCurrentTitle).PlugParams(Product()), UpdateText(kUpdateCurrentText));
        else if (userAsked && offer.result == tUpdateOffer::Result::kFailed)
            Note(
                UpdateText(kUpdateFailedTitle),
                UpdateText(kUpdateFailedText).PlugParams(TCFString(QString::number(offer.error)), Product()));
    });
    // The listener is in place before the check starts, so no report can be missed. Ownership
    // passes to the caller, and dropping the pointer destroys the check.
    check->Start(address, ourVersion);
    return check;
}
