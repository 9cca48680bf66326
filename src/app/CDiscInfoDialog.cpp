#include "app/CDiscInfoDialog.h"

#include "app/CDiscInfoTable.h"
#include "core/LException.h"
#include "core/prefs/CPreferences.h"
#include "core/ui/UMessenger.h"
#include "recording/CRecorder.h"
#include "recording/devices/CMMCDrive.h"
#include "views/scroll/TScrollingView.h"
#include "views/tables/TTableAutoColumnResizer.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <thread>

namespace {

enum : int16_t {
    kStrTitle = 1,
    kStrUnitsLabel = 2,
    kStrBytes = 3,
    kStrBlocks = 4,
    kStrTime = 5,
    kStrErase = 6,
    kStrRefresh = 7,
    kStrOK = 8,
    kStrReading = 9,
    kStrDriveError = 10,
    kStrEraseFailed = 11,
    kStrUnexpected = 12,
    kStrNoDrive = 13,
    kStrErasing = 14,
    kStrAllRead = 15,
};
enum : int16_t { kEraseQuickly = 1, kEraseCompletely = 2, kEraseCancel = 3 };
constexpr uint32_t kTableSignature = 0x5461626C;  // 'Tabl'
constexpr uint16_t kLastCDProfile = 0x0A;

QString Text(int16_t index)
{
    return TCFString(CDiscInfoDialog::kStrings, index).Ref();
}

bool AskToErase(QWidget*, uint8_t& kind)
{
    return CDiscInfoDialog::AskEraseKind(kind);
}

QString ErrorText(const LException& e)
{
    const QString message = QString::fromStdString(e.GetErrorString().UTF8());
    if (!message.isEmpty())
        return message;
    return TCFString(CDiscInfoDialog::kStrings, kStrDriveError)
        .PlugParams(TCFString(QString::number(e.GetErrorCode())))
        .Ref();
}

}  // namespace

bool CDiscInfoDialog::AskEraseKind(uint8_t& kind)
{
    switch (UMessenger::PresentAlert(kEraseAlert, kEraseCancel)) {
    case kEraseQuickly: kind = 1; return true;
    case kEraseCompletely: kind = 0; return true;
    default: return false;
    }
}

CDiscInfoDialog::CDiscInfoDialog(CMMCDrive& drive, QWidget* parent) : QDialog(parent), fAsk(AskToErase)
{
    setObjectName("DiscInfo7");
    setWindowTitle(Text(kStrTitle));
    setSizeGripEnabled(true);
    setMinimumSize(340, 320);
    setMaximumSize(1200, 1500);
    fStore = std::make_unique<CDiscInfoStore>(drive, [this](uint32_t changes) {
        // From the gathering thread: the window reads the facts on its own thread.
        QMetaObject::invokeMethod(
            this, [this, changes] { OnChanges(changes); }, Qt::QueuedConnection);
    });

    auto* statusRow = new QHBoxLayout;
    fStatus = new QLabel(this);
    fStatus->setObjectName("Stat");
    fProgress = new QProgressBar(this);
    fProgress->setObjectName("Prog");
    fProgress->setRange(0, 0);
    fProgress->setTextVisible(false);
    fProgress->setMaximumWidth(120);
    statusRow->addWidget(fStatus, 1);
    statusRow->addWidget(fProgress);

    // The scroll arrangement and its header are bound to the host's edges; they need its size first.
    auto* host = new QWidget(this);
    host->setObjectName("Deta");
    fTableHost = host;
    const int minimumTableWidth =
        CDiscInfoTable::kMinTitleWidth + CDiscInfoTable::kMinStartWidth + CDiscInfoTable::kMinSizeWidth + 40;
    host->setMinimumSize(minimumTableWidth, 160);
    host->resize(560, 300);
    fTable = TScrollingView::CreateScrollingView<CDiscInfoTable>(CHIView(host), THIViewID{kTableSignature, 0},
                                                                 false);
    fTable->AddStandardColumns();
    fTable->CreateHeader();
    new TTableAutoColumnResizer(fTable->GetCHIView(), CDiscInfoTable::kTitleColumn);

    auto* unitsRow = new QHBoxLayout;
    auto* unitsLabel = new QLabel(Text(kStrUnitsLabel), this);
    unitsLabel->setObjectName("Unil");
    fUnits = new QComboBox(this);
    fUnits->setObjectName("Unit");
    fUnits->addItems({Text(kStrBytes), Text(kStrBlocks), Text(kStrTime)});
    unitsLabel->setBuddy(fUnits);
    unitsRow->addWidget(unitsLabel);
    unitsRow->addWidget(fUnits);
    unitsRow->addStretch(1);

    auto* buttons = new QHBoxLayout;
    fErase = new QPushButton(Text(kStrErase), this);
    fErase->setObjectName("Eras");
    fRefresh = new QPushButton(Text(kStrRefresh), this);
    fRefresh->setObjectName("Refr");
    auto* ok = new QPushButton(Text(kStrOK), this);
    ok->setObjectName("OKbu");
    ok->setDefault(true);
    for (QPushButton* button : {fErase, fRefresh})
        button->setAutoDefault(false);
    buttons->addWidget(fErase);
    buttons->addWidget(fRefresh);
    buttons->addStretch(1);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(statusRow);
    layout->addWidget(host, 1);
    layout->addLayout(unitsRow);
    layout->addLayout(buttons);

    // Copy and Select All act on the table wherever the focus is in the window.
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, [this] { fTable->CopySelectionToScrap(); });
    auto* selectAll = new QShortcut(QKeySequence::SelectAll, this);
    connect(selectAll, &QShortcut::activated, this, [this] { fTable->SelectAll(false); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(fErase, &QPushButton::clicked, this, &CDiscInfoDialog::Erase);
    connect(fRefresh, &QPushButton::clicked, this, &CDiscInfoDialog::Refresh);
    connect(fUnits, &QComboBox::currentIndexChanged, this, [this](int index) {
        fTable->SetUnits(index == 1   ? CDiscInfoTable::Units::kBlocks
                         : index == 2 ? CDiscInfoTable::Units::kTime
                                      : CDiscInfoTable::Units::kBytes);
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
        QMessageBox::warning(parentWidget(), Text(kStrTitle), ErrorText(e));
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
        QMessageBox::warning(this, Text(kStrTitle), ErrorText(e));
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
            failure = Text(kStrUnexpected);
        }
        QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
    });
    wait.exec();
    eraser.join();
    fErasing = false;
    fRefresh->setEnabled(true);
    ShowFacts();
    if (!failure.isEmpty())
        QMessageBox::warning(this, Text(kStrTitle), Text(kStrEraseFailed) + QStringLiteral("\n\n") + failure);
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

void CDiscInfoDialog::ShowFacts()
{
    const tDiscInfoFacts facts = fStore->Facts();
    // Time is a unit of CDs only.
    const bool cd = facts.profile != 0 && facts.profile <= kLastCDProfile;
    if (auto* model = qobject_cast<QStandardItemModel*>(fUnits->model()))
        if (QStandardItem* item = model->item(2))
            item->setEnabled(cd);
    if (!cd && fUnits->currentIndex() == 2)
        fUnits->setCurrentIndex(0);
    fStatus->setText(fErasing ? Text(kStrErasing) : facts.gathering ? Text(kStrReading) : Text(kStrAllRead));
    fProgress->setVisible(facts.gathering || fErasing);
    // A recorder that erases offers it on every medium, usable on a rewritable one.
    fErase->setVisible(facts.recorderCanBlank);
    fErase->setEnabled(facts.canBlank && !facts.gathering && !fErasing);
    fRefresh->setEnabled(!fErasing);
    fTable->Fill(facts, true);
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
        QMessageBox::information(parent, Text(kStrTitle), Text(kStrNoDrive));
        return;
    }
    RunDiscInfoDialog(*drive, parent);
}
