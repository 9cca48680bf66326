#include "app/CDiscInfoDialog.h"

#include "app/CDiscInfoTable.h"
#include "core/LException.h"
#include "core/prefs/CPreferences.h"
#include "recording/CRecorder.h"
#include "recording/devices/CMMCDrive.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <thread>

namespace {

QString SpaceText(int64_t sectors, int units)
{
    if (units == 1)
        return QObject::tr("%1 blocks").arg(sectors);
    return QLocale().formattedDataSize(sectors * 2048, 2, QLocale::DataSizeTraditionalFormat);
}

bool AskToErase(QWidget* parent, uint8_t& kind)
{
    QMessageBox box(QMessageBox::Question, QObject::tr("Erase Disc"),
                    QObject::tr("Erase the disc in the drive?"), QMessageBox::Cancel, parent);
    box.setInformativeText(QObject::tr("Everything on the disc will be lost. A quick erase takes a minute; "
                                       "a complete erase overwrites the whole disc and takes much longer."));
    QPushButton* quick = box.addButton(QObject::tr("Erase Quickly"), QMessageBox::AcceptRole);
    QPushButton* full = box.addButton(QObject::tr("Erase Completely"), QMessageBox::AcceptRole);
    box.setDefaultButton(quick);
    box.exec();
    if (box.clickedButton() == quick)
        kind = 1;
    else if (box.clickedButton() == full)
        kind = 0;
    else
        return false;
    return true;
}

QString ErrorText(const LException& e)
{
    const QString message = QString::fromStdString(e.GetErrorString().UTF8());
    if (!message.isEmpty())
        return message;
    return QObject::tr("The drive could not tell what the disc holds (error %1).").arg(e.GetErrorCode());
}

}  // namespace

CDiscInfoDialog::CDiscInfoDialog(CMMCDrive& drive, QWidget* parent) : QDialog(parent), fAsk(AskToErase)
{
    setObjectName("DiscInfo7");
    setWindowTitle(QObject::tr("Disc Info"));
    setSizeGripEnabled(true);
    setMinimumSize(340, 320);
    setMaximumSize(1200, 1500);
    fStore = std::make_unique<CDiscInfoStore>(drive, [this](uint32_t changes) {
        // From the gathering thread: the window reads the facts on its own thread.
        QMetaObject::invokeMethod(
            this, [this, changes] { OnChanges(changes); }, Qt::QueuedConnection);
    });

    auto value = [this] {
        auto* label = new QLabel(this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setWordWrap(true);
        return label;
    };
    auto* medium = new QGroupBox(QObject::tr("Medium"), this);
    auto* mediumForm = new QFormLayout(medium);
    mediumForm->addRow(QObject::tr("Kind:"), fMedium = value());
    mediumForm->addRow(QObject::tr("Book type:"), fBook = value());
    mediumForm->addRow(QObject::tr("Free space:"), fFree = value());
    mediumForm->addRow(QObject::tr("Used space:"), fUsed = value());
    mediumForm->addRow(QObject::tr("Write speeds:"), fSpeeds = value());
    mediumForm->addRow(QObject::tr("Layers:"), fLayers = value());
    mediumForm->addRow(QObject::tr("Manufacturer:"), fMaker = value());
    auto* content = new QGroupBox(QObject::tr("Content"), this);
    auto* contentForm = new QFormLayout(content);
    contentForm->addRow(QObject::tr("Title:"), fTitle = value());
    contentForm->addRow(QObject::tr("File systems:"), fFileSystems = value());
    contentForm->addRow(QObject::tr("Sessions and tracks:"), fCounts = value());
    auto* sections = new QHBoxLayout;
    sections->addWidget(medium, 1);
    sections->addWidget(content, 1);

    auto* unitsRow = new QHBoxLayout;
    auto* unitsLabel = new QLabel(QObject::tr("Show &sizes in:"), this);
    unitsLabel->setObjectName("Unil");
    fUnits = new QComboBox(this);
    fUnits->setObjectName("Unit");
    fUnits->addItems({QObject::tr("Bytes"), QObject::tr("Blocks")});
    unitsLabel->setBuddy(fUnits);
    fProgress = new QProgressBar(this);
    fProgress->setObjectName("Prog");
    fProgress->setRange(0, 0);
    fProgress->setMaximumWidth(120);
    fProgress->setToolTip(QObject::tr("Reading the disc…"));
    unitsRow->addWidget(unitsLabel);
    unitsRow->addWidget(fUnits);
    unitsRow->addStretch(1);
    unitsRow->addWidget(fProgress);

    fTable = new CDiscInfoTable(this);
    fTable->setMinimumWidth(170 + 80 + 80 + 20);

    auto* buttons = new QHBoxLayout;
    fErase = new QPushButton(QObject::tr("&Erase…"), this);
    fErase->setObjectName("Eras");
    fRefresh = new QPushButton(QObject::tr("&Refresh"), this);
    fRefresh->setObjectName("Refr");
    auto* ok = new QPushButton(QObject::tr("OK"), this);
    ok->setObjectName("OKbu");
    ok->setDefault(true);
    buttons->addWidget(fErase);
    buttons->addWidget(fRefresh);
    buttons->addStretch(1);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sections);
    layout->addLayout(unitsRow);
    layout->addWidget(fTable, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(fErase, &QPushButton::clicked, this, &CDiscInfoDialog::Erase);
    connect(fRefresh, &QPushButton::clicked, this, &CDiscInfoDialog::Refresh);
    connect(fUnits, &QComboBox::currentIndexChanged, this, [this](int index) {
        fTable->SetUnits(index == 1 ? CDiscInfoTable::Units::kBlocks : CDiscInfoTable::Units::kBytes);
        ShowFacts();
    });
    // Never larger than the screen, which at a high scale may be small.
    QSize size(640, 560);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() - QSize(20, 40));
    resize(size.expandedTo(minimumSizeHint()));
    RestorePlace();
}

CDiscInfoDialog::~CDiscInfoDialog()
{
    // The gathering thread ends before the window it reports to.
    fStore->Stop();
}

bool CDiscInfoDialog::Begin()
{
    try {
        fStore->Preflight();
    } catch (const LException& e) {
        QMessageBox::warning(parentWidget(), QObject::tr("Disc Info"), ErrorText(e));
        return false;
    }
    fStore->StartGathering();
    ShowFacts();
    return true;
}

void CDiscInfoDialog::Refresh()
{
    fStore->Stop();
    try {
        fStore->Preflight();
        fStore->StartGathering();
    } catch (const LException& e) {
        QMessageBox::warning(this, QObject::tr("Disc Info"), ErrorText(e));
    }
    ShowFacts();
}

void CDiscInfoDialog::Erase()
{
    uint8_t kind = 1;
    if (!fStore->Facts().canBlank || !fAsk || !fAsk(this, kind))
        return;
    fStore->Stop();
    // The erase runs beside the window, which stays drawn and shows that it works; it cannot close
    // until the drive is done.
    fErasing = true;
    fErase->setEnabled(false);
    fRefresh->setEnabled(false);
    fProgress->setVisible(true);
    QString failure;
    QEventLoop wait;
    std::thread eraser([&] {
        try {
            fStore->Erase(kind);
        } catch (const LException& e) {
            failure = ErrorText(e);
        } catch (...) {
            failure = QObject::tr("The drive failed in an unexpected way.");
        }
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec();
    eraser.join();
    fErasing = false;
    fRefresh->setEnabled(true);
    ShowFacts();
    if (!failure.isEmpty())
        QMessageBox::warning(this, QObject::tr("Erase Disc"),
                             QObject::tr("The disc could not be erased.\n\n%1").arg(failure));
}

void CDiscInfoDialog::done(int result)
{
    if (fErasing)
        return;
    fStore->Stop();
    SavePlace();
    QDialog::done(result);
}

void CDiscInfoDialog::OnChanges(uint32_t changes)
{
    ShowFacts();
    if ((changes & kDiscInfoFinished) && fFinished)
        fFinished();
}

void CDiscInfoDialog::SetValue(QLabel* label, const QString& text)
{
    label->setText(text.isEmpty() ? QObject::tr("—") : text);
}

void CDiscInfoDialog::ShowFacts()
{
    const tDiscInfoFacts facts = fStore->Facts();
    const int units = fUnits->currentIndex();
    SetValue(fMedium, QString::fromStdString(facts.mediumName) +
                          (facts.erasable ? QObject::tr(" (rewritable)") : QString()));
    SetValue(fBook, QString::fromStdString(facts.bookType));
    QString free = SpaceText(facts.freeSectors, units);
    if (facts.freeSectors == 0 && facts.discStatus != 0)
        free = facts.erasable ? QObject::tr("None; erasing makes room")
                              : QObject::tr("None; the disc is full or closed");
    SetValue(fFree, free);
    SetValue(fUsed, SpaceText(facts.usedSectors, units));
    SetValue(fSpeeds, QString::fromStdString(SpeedMapText(facts.speedMap)));
    SetValue(fLayers, facts.layers == 2   ? QObject::tr("Two")
                      : facts.layers == 1 ? QObject::tr("One")
                                          : QString());
    QString maker = QString::fromStdString(facts.manufacturer);
    if (!facts.manufacturerID.empty())
        maker = maker.isEmpty()
                    ? QString::fromStdString(facts.manufacturerID)
                    : QObject::tr("%1 (%2)").arg(maker, QString::fromStdString(facts.manufacturerID));
    SetValue(fMaker, maker);
    SetValue(fTitle, QString::fromStdString(facts.title));
    QStringList systems;
    for (const auto& track : facts.tracks) {
        // Each kind once, however many tracks hold it.
        for (const QString& name :
             QString::fromStdString(FileSystemsText(track)).split(", ", Qt::SkipEmptyParts))
            if (!systems.contains(name))
                systems << name;
    }
    SetValue(fFileSystems, systems.join(", "));
    auto count = [](size_t n, const char* one, const char* many) {
        return n == 1 ? QObject::tr(one) : QObject::tr(many).arg(n);
    };
    SetValue(fCounts, facts.discStatus == 0 && facts.tracks.empty()
                          ? QObject::tr("None: the disc is blank")
                          : count(facts.sessions.size(), "1 session", "%1 sessions") + ", " +
                                count(facts.tracks.size(), "1 track", "%1 tracks"));
    fProgress->setVisible(facts.gathering || fErasing);
    fErase->setVisible(facts.canBlank || facts.erasable);
    fErase->setEnabled(facts.canBlank && !facts.gathering && !fErasing);
    fRefresh->setEnabled(!fErasing);
    fTable->Fill(facts);
}

void CDiscInfoDialog::SavePlace()
{
    CPreferences::SaveNamedString(TCFString(QString("%1,%2").arg(x()).arg(y()).toStdString()),
                                  TCFString(kPositionPref));
    CPreferences::SaveNamedString(TCFString(QString("%1,%2").arg(width()).arg(height()).toStdString()),
                                  TCFString(kSizePref));
}

void CDiscInfoDialog::RestorePlace()
{
    auto pair = [](const char* key, int& a, int& b) {
        TCFString text;
        if (!CPreferences::RestoreNamedString(text, TCFString(key)))
            return false;
        const QStringList parts = QString::fromStdString(text.UTF8()).split(',');
        bool okA = false, okB = false;
        if (parts.size() != 2)
            return false;
        a = parts[0].toInt(&okA);
        b = parts[1].toInt(&okB);
        return okA && okB;
    };
    int w = 0, h = 0, left = 0, top = 0;
    if (pair(kSizePref, w, h) && w >= minimumWidth() && h >= minimumHeight())
        resize(std::min(w, maximumWidth()), std::min(h, maximumHeight()));
    // A place on a screen that is no longer there is dropped.
    if (pair(kPositionPref, left, top) && QGuiApplication::screenAt(QPoint(left + 20, top + 20)))
        move(left, top);
}

void CDiscInfoDialog::RunDiscInfoDialog(CMMCDrive& drive, QWidget* parent)
{
    CDiscInfoDialog dialog(drive, parent);
    if (dialog.Begin())
        dialog.exec();
}

void CDiscInfoDialog::RunForCurrentRecorder(QWidget* parent)
{
    auto* drive = dynamic_cast<CMMCDrive*>(gRecorder);
    if (drive == nullptr) {
        QMessageBox::information(
            parent, QObject::tr("Disc Info"),
            QObject::tr("Disc Info needs a disc drive, and none is chosen. Choose a drive in "
                        "the recorder list and try again."));
        return;
    }
    RunDiscInfoDialog(*drive, parent);
}
