/*
 * Builds a sheet with a menu of DivX profiles and a line of text about the chosen one, and waits
 * for the answer. Run is the way in: it opens the sheet, spins a local event loop until the sheet
 * finishes, and answers the profile or -1. The text comes from the caller's Describe function,
 * asked again at each change of the menu.
 */
#include "videodisc/ui/CDivXProfileDialog.h"

#include "export/divx/DivXUtils.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Profiles are numbered 0 to 4, and the same number serves as menu index and item data.
constexpr int32_t kProfileCount = 5;

}  // namespace

CDivXProfileDialog::CDivXProfileDialog(QWidget* parent, const TCFString& itemName, int32_t profile,
                                       Describe describe)
    : QDialog(parent), fDescribe(std::move(describe))
{
    setWindowTitle(tr("DivX Settings"));
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(tr("Encode “%1” and the other selected items for:").arg(itemName.Ref()), this);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    fProfiles = new QComboBox(this);
    for (int32_t p = 0; p < kProfileCount; ++p)
        fProfiles->addItem(DivXUtils::GetProfileString(p).Ref(), p);
    // A profile outside the range, such as -1 or 5, selects index 2.
    fProfiles->setCurrentIndex(profile >= 0 && profile < kProfileCount ? profile : 2);
    form->addRow(tr("DivX profile:"), fProfiles);
    layout->addLayout(form);

    fDescription = new QLabel(this);
    fDescription->setWordWrap(true);
    fDescription->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(fDescription);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(fProfiles, &QComboBox::currentIndexChanged, this, [this](int) { ShowDescription(); });
    // The menu's index was set before the signal was connected, so the first description has to be
    // asked for here.
    ShowDescription();
}

int32_t CDivXProfileDialog::Profile() const
{
    return fProfiles->currentData().toInt();
}

void CDivXProfileDialog::ShowDescription()
{
    // An empty Describe function must not be called, as that would throw; the line is left blank
    // instead.
    fDescription->setText(fDescribe ? fDescribe(Profile()).Ref() : QString());
}

int32_t CDivXProfileDialog::Run(QWidget* parent, const TCFString& itemName, int32_t profile,
                                Describe describe)
{
    CDivXProfileDialog dialog(parent, itemName, profile, std::move(describe));
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // A sheet runs its own loop so that the window's other events wait for the answer.
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    // Returns at once, so the loop below does the waiting. The connection to quit has to exist
    // before the sheet can finish.
    dialog.open();
    loop.exec();
    return dialog.result() == QDialog::Accepted ? dialog.Profile() : -1;
}
