/*
 * Runs the modal dialog in which the user picks a recorder and sets how it writes. A one-second
 * timer drives SpendTime, which polls the drive, looks at the medium when the drive's state
 * changes, and refreshes the controls, the information table and the recorder pop-up. Work is
 * passed on through flags: fMediumCheckPending asks for a medium check, fMediumChanged for updated
 * controls, and fTableDirty for a refilled table once its tab shows. Choosing a recorder makes it
 * current at once, not at OK. SetRecorderSettings loads the controls, and GetRecorderSettings
 * collects them to be saved after OK.
 */
#include "app/CRecorderSettingsDialog.h"

#include "app/CRecorderInfoTable.h"
#include "app/CRecorderMenu.h"
#include "app/CZivaCommonApp.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "framework/app/Globals.h"
#include "platform/Errors.h"
#include "recording/CDemoRecorder.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/UDevices.h"
#include "sharing/CTindrelwaveRecorder.h"
#include "views/images/UCGImagePool.h"
#include "views/scroll/TScrollingView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

CZivaCommonApp* App()
{
    return dynamic_cast<CZivaCommonApp*>(gApplication);
}

// The recorder-wide simulation flag goes through the application, which refuses it during a write.
void SetSimulation(bool on)
{
    if (CZivaCommonApp* app = App())
        app->SetSimulationMode(on);
    else
        CRecorder::SetSimulationMode(on);
}

// The dialog's texts, string list 8196.
constexpr int16_t kStrings = 8196;
// The width of the recorder pop-up, in characters; the speed pop-up has half of it.
constexpr int kPopupCharacters = 40;
// Each value is a position in string list 8196. The names are not in numeric order, so a new one
// needs its own explicit value.
enum : int16_t {
    kStrTitle = 1,
    kStrRecorderLabel = 2,
    kStrEject = 3,
    kStrCloseTray = 4,
    kStrMediumLabel = 5,
    kStrSpeedLabel = 6,
    kStrCopiesLabel = 7,
    kStrAfterEject = 8,
    kStrAfterMount = 9,
    kStrAfterNothing = 10,
    kStrAfterLabel = 11,
    kStrShowBeforeWrite = 12,
    kStrGeneralTab = 13,
    kStrVerify = 14,
    kStrSimulate = 15,
    kStrBufferUnderrun = 16,
    kStrCloseDisc = 17,
    kStrOptionsTab = 18,
    kStrCancel = 19,
    kStrWrite = 20,
    kStrOK = 21,
    kStrNoMedium = 25,
    kStrExamining = 26,
    kStrBusy = 27,
    kStrBlankMedium = 22,
    kStrAppendableMedium = 23,
    kStrWrittenMedium = 24,
    kStrInformationTab = 28,
    kStrDisc = 29,
    kStrRemoteMedium = 30,
};

QString Text(int16_t index)
{
    return TCFString(kStrings, index).Ref();
}

// Counted from 0 in the order in which the constructor adds the tabs. DoRescan, RecorderChanged
// and SpendTime use a plain 2 for the same tab, so putting a tab before it means changing those as
// well.
constexpr int kInformationTab = 2;

QString MediumName(const CRecorderMediaInfo& medium)
{
    const uint8_t t = medium.fMediaType;
    if (CRecorder::IsBDMedia(t))
        return t == kMediaBDROM ? "BD-ROM" : t == kMediaBDWritableDL ? "BD-R DL" : "BD-R";
    switch (t) {
    // Erasable is tested before writable, so a rewritable CD reads CD-RW, and CD-R is left for one
    // that is writable but not erasable.
    case kMediaCD: return medium.fIsErasable ? "CD-RW" : medium.fIsWritable ? "CD-R" : "CD";
    case kMediaDVDMinusR: return medium.fIsErasable ? "DVD-RW" : "DVD-R";
    case kMediaDVDPlusRW: return "DVD+RW";
    case kMediaDVDRAM: return "DVD-RAM";
    case kMediaDVDROM: return "DVD-ROM";
    case kMediaDVDPlusR: return "DVD+R";
    case kMediaDVDPlusRDL: return "DVD+R DL";
    case kMediaDVDMinusRDL: return "DVD-R DL";
    default: return Text(kStrDisc);
    }
}

void SetItemEnabled(QComboBox* box, int index, bool enabled)
{
    if (auto* model = qobject_cast<QStandardItemModel*>(box->model()))
        if (QStandardItem* item = model->item(index))
            item->setEnabled(enabled);
}

}  // namespace

CRecorderSettingsDialog::CRecorderSettingsDialog(bool beforeWriting, QWidget* parent)
    : QDialog(parent), fRows(std::make_unique<CRecorderInfoRows>())
{
    setObjectName("RecorderSettings1");
    setWindowTitle(Text(kStrTitle));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(MakeRecorderRows());
    fTabs = new QTabWidget;
    fTabs->setObjectName("Tabs");
    AddGeneralTab();
    AddOptionsTab();
    AddInformationTab();
    layout->addWidget(fTabs, 1);
    layout->addLayout(MakeButtons(beforeWriting));
    ConnectControls();

    // Needs the finished controls: filling the pop-up leads on to RecorderPopupChanged, which may
    // make another recorder current and refresh the tabs, the medium line and the buttons.
    DoRescan(false, false);
    BuildWriteSpeedMenu();
    fTimer = new QTimer(this);
    fTimer->setInterval(1000);
    connect(fTimer, &QTimer::timeout, this, [this] { SpendTime(); });
    fTimer->start();
}

// The recorder and its medium, above the tabs.
QFormLayout* CRecorderSettingsDialog::MakeRecorderRows()
{
    auto* top = new QFormLayout;
    fRecorders = new QComboBox;
    fRecorders->setObjectName("Rpop");
    top->addRow(Text(kStrRecorderLabel), fRecorders);
    auto* mediumRow = new QHBoxLayout;
    fMedium = new QLabel;
    fMedium->setObjectName("Rdsc");
    fMedium->setMinimumWidth(fontMetrics().horizontalAdvance(QString(36, QLatin1Char('x'))));
    // What the texts of another recorder need never widens the window: a long medium text wraps, and
    // the pop-ups are as wide as a typical name, not as their longest item.
    fMedium->setWordWrap(true);
    fMedium->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fRecorders->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fRecorders->setMinimumContentsLength(kPopupCharacters);
    fBusy = new QProgressBar;
    fBusy->setObjectName("Rbsy");
    fBusy->setRange(0, 0);
    fBusy->setTextVisible(false);
    fEject = new QPushButton(Text(kStrEject));
    fEject->setObjectName("Ejec");
    fCloseTray = new QPushButton(Text(kStrCloseTray));
    fCloseTray->setObjectName("TCls");
    // Push buttons in a dialog are auto-default, so one of these would take the Return key while
    // it has the focus; with that switched off, Return stays with OK.
    for (QPushButton* button : {fEject, fCloseTray})
        button->setAutoDefault(false);
    const int width = std::max(fEject->sizeHint().width(), fCloseTray->sizeHint().width());
    fEject->setMinimumWidth(width);
    fCloseTray->setMinimumWidth(width);
    // The busy indicator and the tray button come and go with the recorder and what it does: their
    // room stays, so that the window keeps its width.
    fBusy->setFixedWidth(80);
    for (QWidget* comingAndGoing : {static_cast<QWidget*>(fBusy), static_cast<QWidget*>(fCloseTray)}) {
        QSizePolicy policy = comingAndGoing->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        comingAndGoing->setSizePolicy(policy);
    }
    mediumRow->addWidget(fMedium, 1);
    mediumRow->addWidget(fBusy);
    mediumRow->addWidget(fEject);
    mediumRow->addWidget(fCloseTray);
    top->addRow(Text(kStrMediumLabel), mediumRow);
    return top;
}

void CRecorderSettingsDialog::AddGeneralTab()
{
    auto* general = new QWidget;
    auto* form = new QFormLayout(general);
    fSpeed = new QComboBox;
    fSpeed->setObjectName("Rspd");
    fSpeed->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fSpeed->setMinimumContentsLength(kPopupCharacters / 2);
    form->addRow(Text(kStrSpeedLabel), fSpeed);
    fCopies = new QSpinBox;
    fCopies->setObjectName("Rcps");
    fCopies->setRange(1, 999);
    form->addRow(Text(kStrCopiesLabel), fCopies);
    fAfter = new QComboBox;
    fAfter->setObjectName("Raft");
    // The order matters: the item's index plus 1 is the stored fMountEjectOption, so 1 is eject, 2
    // is mount and 3 is nothing.
    fAfter->addItems({Text(kStrAfterEject), Text(kStrAfterMount), Text(kStrAfterNothing)});
    form->addRow(Text(kStrAfterLabel), fAfter);
    fDisplay = new QCheckBox(Text(kStrShowBeforeWrite));
    fDisplay->setObjectName("Rdis");
    form->addRow(fDisplay);
    fTabs->addTab(general, Text(kStrGeneralTab));
}

void CRecorderSettingsDialog::AddOptionsTab()
{
    auto* options = new QWidget;
    auto* column = new QVBoxLayout(options);
    fVerify = new QCheckBox(Text(kStrVerify));
    fVerify->setObjectName("Rver");
    fSimulate = new QCheckBox(Text(kStrSimulate));
    fSimulate->setObjectName("Rsim");
    fBufferUnderrun = new QCheckBox(Text(kStrBufferUnderrun));
    fBufferUnderrun->setObjectName("Rbuf");
    fCloseDisc = new QCheckBox(Text(kStrCloseDisc));
    fCloseDisc->setObjectName("Rses");
    fCloseDisc->hide();  // DVD and BD media are always closed; CDs follow the stored choice
    for (QCheckBox* box : {fVerify, fSimulate, fBufferUnderrun, fCloseDisc})
        column->addWidget(box);
    column->addStretch(1);
    fTabs->addTab(options, Text(kStrOptionsTab));
}

void CRecorderSettingsDialog::AddInformationTab()
{
    // The scroll arrangement and its header are bound to the host's edges; they need its size first.
    auto* host = new QWidget;
    host->setMinimumSize(420, 220);
    host->resize(420, 220);
    fTable = TScrollingView::CreateScrollingView<CRecorderInfoTable>(
        CHIView(host), THIViewID{0x54616260 /* 'Tabl' */, 1}, false);
    fTable->AddStandardColumns();
    fTable->CreateHeader();
    fTable->SetOwner(fRows.get());
    fRows->SetTable(fTable);
    fTabs->addTab(host, Text(kStrInformationTab));
}

QHBoxLayout* CRecorderSettingsDialog::MakeButtons(bool beforeWriting)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    fCancel = new QPushButton(Text(kStrCancel));
    fCancel->setObjectName("not!");
    fCancel->setAutoDefault(false);
    fOK = new QPushButton(beforeWriting ? Text(kStrWrite) : Text(kStrOK));
    fOK->setObjectName("R_ok");
    fOK->setDefault(true);
    buttons->addWidget(fCancel);
    buttons->addWidget(fOK);
    return buttons;
}

void CRecorderSettingsDialog::ConnectControls()
{
    connect(fCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(fOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(fEject, &QPushButton::clicked, this, [this] { Eject(); });
    connect(fCloseTray, &QPushButton::clicked, this, [this] { CloseTray(); });
    // The activated signal comes only from the user's choice, not from setCurrentIndex, which is
    // why BuildRecorderMenu calls RecorderPopupChanged itself.
    connect(fRecorders, &QComboBox::activated, this, [this] { RecorderPopupChanged(); });
    connect(fSpeed, &QComboBox::activated, this, [this] { DoSpeedMenuSelection(); });
    connect(fSimulate, &QCheckBox::clicked, this, [this](bool on) {
        SetSimulation(on);
        // Reads the flag back, because the application may have refused the change; the box then
        // returns to the real state.
        fSimulate->setChecked(CRecorder::GetSimulationMode());
    });
    // Stored in the preferences at the click. The clicked signal is not sent by setChecked, so
    // DoUpdateZivaProof can force the box on or off without changing the preference.
    connect(fBufferUnderrun, &QCheckBox::clicked, this, [](bool on) {
        if (gPrefs)
            gPrefs->SetEnableZivaProof(on);
    });
    // Keeps the user's own choice apart from the box, which SpendTime forces on for DVD media.
    connect(fCloseDisc, &QCheckBox::clicked, this, [this](bool on) { fRememberedCloseDisc = on; });
    connect(fTabs, &QTabWidget::currentChanged, this, [this] { SpendTime(); });
    // Copy and Select All act on the information table while its tab shows; elsewhere the keys are the
    // fields' own.
    const auto tableAction = [this](QKeySequence::StandardKey key, auto act) {
        auto* action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setEnabled(false);
        addAction(action);
        connect(action, &QAction::triggered, this, act);
        connect(fTabs, &QTabWidget::currentChanged, action,
                [action](int tab) { action->setEnabled(tab == kInformationTab); });
    };
    tableAction(QKeySequence::Copy, [this] {
        if (fTable->HaveSelection())
            fTable->CopySelectionToScrap();
    });
    tableAction(QKeySequence::SelectAll, [this] {
        if (fTable->GetNumRows() <= 0)
            return;
        fTable->SelectAllItems(true);
        fTable->GetView()->update();  // the rows show their selection at once
    });
}

CRecorderSettingsDialog::~CRecorderSettingsDialog()
{
    // fRows is a member and is gone before the base class deletes the child widgets, so the table
    // lives on a little longer. Clearing its owner keeps it from reaching the deleted rows.
    fTable->SetOwner(nullptr);
}

// Returns true only after OK, when SaveToPrefs has been called; any other way of closing returns
// false without that call. A null disc is allowed and only disables the copies field.
bool CRecorderSettingsDialog::RunRecorderSettingsDialog(IDiscCopies* disc, bool beforeWriting,
                                                        QWidget* parent)
{
    CRecorderSettingsDialog dialog(beforeWriting, parent ? parent : QApplication::activeWindow());
    dialog.SetRecorderSettings(CRecorderSettings(true, disc));
    // Must follow SetRecorderSettings, which sets the boxes from the given values alone: this call
    // adapts them to what the current recorder and medium allow.
    dialog.RecorderChanged();
    if (!disc)
        dialog.fCopies->setEnabled(false);  // copies belong to a disc
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.GetRecorderSettings().SaveToPrefs(disc);
    return true;
}

void CRecorderSettingsDialog::SetRecorderSettings(const CRecorderSettings& settings)
{
    fSpeeds.cd = settings.fSpeedCD;
    fSpeeds.dvd = settings.fSpeedDVD;
    fSpeeds.bd = settings.fSpeedBD;
    fCopies->setValue(std::max(1, settings.fNumCopies));
    // Options 1 to 3 become indexes 0 to 2, and anything else goes to the nearer end: 0 gives -1
    // and then 0, while 7 gives 6 and then 2.
    fAfter->setCurrentIndex(std::clamp(settings.fMountEjectOption - 1, 0, fAfter->count() - 1));
    fRememberedCloseDisc = settings.fCloseDisc;
    fCloseDisc->setChecked(settings.fCloseDisc);
    fVerify->setChecked(settings.fVerifyData);
    fSimulate->setChecked(settings.fSimulationMode);
    fBufferUnderrun->setChecked(settings.fZivaProof && !settings.fSimulationMode);
    fDisplay->setChecked(settings.fDisplaySettings);
    // These three have no control here. They are held only so that GetRecorderSettings can hand
    // them back unchanged and saving does not lose them.
    fCatalog = settings.fCatalogSettings;
    fLabelReminder = settings.fShowLabelReminder;
    fWriteDAO = settings.fWriteDAO;
    BuildWriteSpeedMenu();
}

CRecorderSettings CRecorderSettingsDialog::GetRecorderSettings() const
{
    CRecorderSettings settings(false, nullptr);
    settings.fSpeedCD = fSpeeds.cd;
    settings.fSpeedDVD = fSpeeds.dvd;
    settings.fSpeedBD = fSpeeds.bd;
    settings.fNumCopies = fCopies->value();
    settings.fMountEjectOption = fAfter->currentIndex() + 1;
    settings.fCloseDisc = fCloseDisc->isChecked();
    settings.fVerifyData = fVerify->isChecked();
    settings.fSimulationMode = fSimulate->isChecked();
    // When the recorder lacks this feature the box may have been forced off, which says nothing
    // about the user's wish. The stored preference is passed on instead, or false if there are no
    // preferences.
    settings.fZivaProof = gRecorder && gRecorder->HasZivaProof() ? fBufferUnderrun->isChecked()
                          : gPrefs                               ? gPrefs->GetEnableZivaProof()
                                                                 : false;
    settings.fWriteDAO = fWriteDAO;
    settings.fDisplaySettings = fDisplay->isChecked();
    settings.fCatalogSettings = fCatalog;
    settings.fShowLabelReminder = fLabelReminder;
    return settings;
}

// An empty device list is searched again even when no scan was asked for. Rebuilding the menu can
// itself change the recorder, so the tab is named only afterwards.
void CRecorderSettingsDialog::DoRescan(bool scan, bool recorderChanged)
{
    if (scan || URecorder::GetRecorderDevices().empty())
        URecorder::FindRecorder();
    BuildRecorderMenu();
    if (recorderChanged)
        RecorderChanged();
    else
        fTabs->setTabText(2, gRecorder ? gRecorder->GetName().Ref() : Text(kStrInformationTab));
}

void CRecorderSettingsDialog::BuildRecorderMenu()
{
    // The value -1 marks the first build, so that drives present when the dialog opens are not
    // taken for newly attached ones.
    const int oldCount = fMenu ? int(fMenuDevices) : -1;
    int selected = 0;
    fMenu = std::make_unique<CRecorderMenu>(false, &selected);
    fMenuDevices = URecorder::GetRecorderDevices().size();
    // While this is set, RecorderPopupChanged returns at once, so clearing and filling the pop-up
    // cannot create recorders.
    fSettingPopup = true;
    fRecorders->clear();
    for (int i = 0; i < fMenu->CountItems(); ++i) {
        const CRecorderMenu::Item& item = fMenu->Items()[size_t(i)];
        if (item.separator) {
            // Separators take up an index in the pop-up as they do in the menu, so pop-up index i
            // stays menu item i + 1.
            fRecorders->insertSeparator(i);
        } else {
            const TCGImage picture = item.icon.IsEmpty() ? TCGImage() : UCGImagePool::GetImage(item.icon);
            if (const QImage* image = picture.Get(); image != nullptr && !image->isNull())
                fRecorders->addItem(QIcon(QPixmap::fromImage(*image)), item.text.Ref());
            else
                fRecorders->addItem(item.text.Ref());
            SetItemEnabled(fRecorders, i, item.enabled);
        }
    }
    int item = selected > 0 ? selected : 1;
    // A recorder was just attached: offer it.
    if (oldCount >= 0 && oldCount < int(fMenuDevices) && int(fMenuDevices) <= fMenu->CountItems())
        item = int(fMenuDevices);
    // The menu was built without a header, so the drive rows come first; when each drive has a
    // row, the drive count is also the number of the last one. Going from 1 drive to 2 chooses
    // item 2, which is index 1.
    fRecorders->setCurrentIndex(item - 1);
    fSettingPopup = false;
    RecorderPopupChanged();
}

// Makes the chosen item current, or falls back when that fails. Say item 2 was last in use and the
// user picks the address item but cancels: the pop-up returns to 2, which is still current, so the
// loop ends. If 2 failed as well, item 1 would be tried next. The limit of three tries keeps two
// failing items from alternating forever.
void CRecorderSettingsDialog::RecorderPopupChanged()
{
    if (fSettingPopup || !fMenu)
        return;
    int item = fRecorders->currentIndex() + 1;
    for (int tries = 0; tries < 3 && !fMenu->IsThisTheCurrentRecorder(item); ++tries) {
        std::unique_ptr<CRecorder> recorder;
        try {
            recorder = fMenu->CreateRecorderForItem(item);
        } catch (const LException&) {
            recorder = nullptr;
        }
        if (recorder) {
            // Ownership passes to URecorder here. The application is told next, and the dialog's
            // own controls are refreshed last, from the new current recorder.
            URecorder::SetCurrentRecorder(std::move(recorder));
            if (CZivaCommonApp* app = App())
                app->DoRecorderChanged();
            RecorderChanged();
            // A typed address becomes a row of its own, which the pop-up shows chosen.
            if (item == fMenu->AddressItem())
                BuildRecorderMenu();
            break;
        }
        int fallback = 0;
        if (fLastRecorderItem > 0 && fLastRecorderItem <= fRecorders->count() && fLastRecorderItem != item)
            fallback = fLastRecorderItem;
        else if (item >= 2)
            fallback = 1;
        if (fallback == 0)
            break;
        item = fallback;
        fSettingPopup = true;
        fRecorders->setCurrentIndex(item - 1);
        fSettingPopup = false;
    }
    fLastRecorderItem = fRecorders->currentIndex() + 1;
}

// Forgets what was known of the previous recorder. Both -1 values stand for no answer yet, so a
// real state differs from them and brings on a medium check. fMediumChanged is set by hand so that
// SpendTime refreshes the controls even if no new medium is found.
void CRecorderSettingsDialog::RecorderChanged()
{
    DoUpdateZivaProof();
    DoUpdateSimulationMode();
    const QString name = gRecorder ? gRecorder->GetName().Ref() : QString();
    fTabs->setTabText(2, name.isEmpty() ? Text(kStrInformationTab) : name);
    fTableDirty = fTableRebuild = true;
    fLastUnitState = -1;
    fMediaInfo = CRecorderMediaInfo();
    fMediaInfo.fTestUnitReadyResult = -1;
    fMedium->clear();
    fBusy->show();
    fMediumChanged = true;
    CheckDriveState();
    SpendTime();
}

// The order counts: CheckDriveState may request the check that CheckMedia makes, and that in turn
// may call for new controls and a new table. The menu comes last because rebuilding it can change
// the recorder, which calls this method again through RecorderChanged.
void CRecorderSettingsDialog::SpendTime()
{
    CheckDriveState();
    CheckMedia();
    if (fMediumChanged) {
        DoUpdateZivaProof();
        DoUpdateSimulationMode();
        const bool dvd = gRecorder && CRecorder::IsDVDMedia(fMediaInfo.fMediaType) &&
                         fMediaInfo.fTestUnitReadyResult == kUnitReady;
        fCloseDisc->setEnabled(!dvd);
        // A ready DVD forces the box on without touching fRememberedCloseDisc: if the user had it
        // off for CDs, it is on while the DVD is in and off again after a CD replaces it.
        fCloseDisc->setChecked(dvd || fRememberedCloseDisc);
        BuildWriteSpeedMenu();
        fMediumChanged = false;
        fTableDirty = true;
    }
    // Filling the table makes the drive report its facts again, so this waits until the tab shows;
    // fTableDirty stays set until then.
    if (fTableDirty && fTabs->currentIndex() == 2) {
        FillTable(fTableRebuild);
        fTableRebuild = fTableDirty = false;
    }
    if (fMenu && fMenu->IsMenuStale())
        BuildRecorderMenu();
}

void CRecorderSettingsDialog::CheckDriveState()
{
    const int32_t state = gRecorder ? gRecorder->TestUnitReady() : -1;
    // Only a changed state asks for the fuller medium check, so a drive at rest gets just the
    // readiness test at each tick.
    if (state != fLastUnitState) {
        fLastUnitState = state;
        fMediumCheckPending = true;
    }
    // The no-medium state stands for an open tray here, so an empty drive offers Close Tray
    // instead of Eject.
    const bool trayOpen = state == kUnitNoMedium;
    const bool present = gRecorder != nullptr;
    // For a recorder with a tray exactly one of the two buttons shows. If both are hidden or
    // neither is, the choice is made anew, which covers the first call and a change of recorder
    // that leaves the tray state the same.
    if (trayOpen != fTrayOpen || present != fRecorderPresent ||
        fEject->isHidden() == fCloseTray->isHidden()) {
        fTrayOpen = trayOpen;
        fRecorderPresent = present;
        AdjustEjectButton();
    }
}

void CRecorderSettingsDialog::CheckMedia()
{
    if (!fMediumCheckPending || !gRecorder)
        return;
    // A recorder of another computer tells of its medium only in a session: till then the line says
    // so, in place of a medium; a demonstration recorder's line names it.
    const auto* remote = dynamic_cast<const CTindrelwaveRecorder*>(gRecorder);
    if (remote != nullptr && !remote->KnowsMedium()) {
        fMedium->setText(Text(kStrRemoteMedium));
    } else if ((dynamic_cast<CDemoRecorder*>(gRecorder) && remote == nullptr) || gRecorder->IsVirtual()) {
        fMedium->setText(gRecorder->GetName().Ref());
    } else {
        const CRecorderMediaInfo info = gRecorder->GetMediaInfo();
        if (info != fMediaInfo) {
            fMediaInfo = info;
            fMediumChanged = true;
            QString text;
            switch (info.fTestUnitReadyResult) {
            case kUnitReady:
                // Blank is tested first, since a blank disc may be writable too; the appendable
                // text is left for a writable disc that is not blank.
                text = TCFString(kStrings, info.fIsBlank      ? kStrBlankMedium
                                           : info.fIsWritable ? kStrAppendableMedium
                                                              : kStrWrittenMedium)
                           .PlugParams(TCFString(MediumName(info)))
                           .Ref();
                break;
            case kUnitNoMedium: text = Text(kStrNoMedium); break;
            case kUnitNotReady:
            case kUnitMediumChanged: text = Text(kStrExamining); break;
            case kUnitBusy: text = Text(kStrBusy); break;
            default: break;
            }
            fMedium->setText(text);
        }
    }
    fMediumCheckPending = false;
    fBusy->hide();
}

void CRecorderSettingsDialog::AdjustEjectButton()
{
    if (!gRecorder || gRecorder->IsVirtual() || !gRecorder->HasTray()) {
        fEject->hide();
        fCloseTray->hide();
        return;
    }
    fEject->setVisible(!fTrayOpen);
    fCloseTray->setVisible(fTrayOpen);
    fEject->setEnabled(fRecorderPresent);
}

void CRecorderSettingsDialog::DoUpdateZivaProof()
{
    // The medium decides before the recorder does: with one of the types listed below ready, the
    // box is on and locked even if the recorder reports no such feature. While the drive is not
    // ready, only the recorder's own support counts.
    const uint8_t t = fMediaInfo.fMediaType;
    const bool ready = fMediaInfo.fTestUnitReadyResult == kUnitReady;
    if (!gRecorder) {
        fBufferUnderrun->setChecked(false);
        fBufferUnderrun->setEnabled(false);
    } else if (ready && (t == kMediaDVDPlusRW || t == kMediaDVDRAM || t == kMediaDVDPlusR ||
                         t == kMediaDVDPlusRDL || CRecorder::IsBDMedia(t))) {
        // These media never underrun: the drive paces the writing itself.
        fBufferUnderrun->setChecked(true);
        fBufferUnderrun->setEnabled(false);
    } else if (gRecorder->HasZivaProof()) {
        fBufferUnderrun->setEnabled(true);
        fBufferUnderrun->setChecked(gPrefs && gPrefs->GetEnableZivaProof());
    } else {
        fBufferUnderrun->setChecked(false);
        fBufferUnderrun->setEnabled(false);
    }
}

void CRecorderSettingsDialog::DoUpdateSimulationMode()
{
    if (!gRecorder)
        return;
    if (gRecorder->HasSimulationMode() && gRecorder->HasSimulationModeWithCurrentMedia()) {
        fSimulate->setEnabled(true);
        fSimulate->setChecked(CRecorder::GetSimulationMode());
    } else {
        // The flag is not tied to one recorder, so it has to be switched off when the present
        // recorder or medium cannot simulate. Testing it first avoids a needless request to the
        // application.
        if (CRecorder::GetSimulationMode())
            SetSimulation(false);
        fSimulate->setChecked(false);
        fSimulate->setEnabled(false);
    }
}

void CRecorderSettingsDialog::BuildWriteSpeedMenu()
{
    using namespace WriteSpeedMenu;
    fMaps = CalculateSpeedMap(gRecorder, fMediaInfo);
    fSpeed->clear();
    const std::vector<Item> items = BuildItems(fMaps);
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].separator) {
            fSpeed->insertSeparator(int(i));
            continue;
        }
        fSpeed->addItem(items[i].text.Ref());
        if (items[i].style != EItemStyle::kPlain) {
            QFont font = fSpeed->font();
            font.setBold(items[i].style == EItemStyle::kBold);
            font.setItalic(items[i].style == EItemStyle::kItalic);
            fSpeed->setItemData(int(i), font, Qt::FontRole);
        }
    }
    // LastSelectedSpeedType yields a reference, which is first brought in line with the new maps
    // and only then used to find the item. SelectedItem counts from 1, so item 3 is index 2.
    LastSelectedSpeedType() = FamilyShown(fMaps, LastSelectedSpeedType());
    fSpeed->setCurrentIndex(SelectedItem(fMaps, fSpeeds, LastSelectedSpeedType()) - 1);
}

void CRecorderSettingsDialog::DoSpeedMenuSelection()
{
    // Separators were inserted as entries of their own, so the index plus 1 is the item number
    // that goes with fMaps.
    WriteSpeedMenu::ApplySelection(fMaps, fSpeed->currentIndex() + 1, fSpeeds,
                                   WriteSpeedMenu::LastSelectedSpeedType());
}

void CRecorderSettingsDialog::FillTable(bool rebuild)
{
    CRecorderFacts facts;
    // Only a real drive with a valid device is asked. For other recorders the facts keep their
    // defaults, and the rows are still filled from those.
    if (gRecorder && !gRecorder->IsVirtual() && UDevices::IsValidDeviceRef(gRecorder->GetDeviceRef())) {
        // A drive that does not answer simply shows fewer rows.
        UDevices::WithTransport(gRecorder->GetDeviceRef(), [&facts](platform::scsi::Transport& transport) {
            return facts.Read(transport);
        });
    }
    fRows->SetFacts(std::move(facts));
    if (gRecorder)
        fRows->FillTable(rebuild);
    else
        fTable->Clear(rebuild);
}

void CRecorderSettingsDialog::Eject()
{
    if (gRecorder)
        gRecorder->Eject();
    // Polls now, so that the buttons and the medium line need not wait for the next tick.
    SpendTime();
}

void CRecorderSettingsDialog::CloseTray()
{
    if (gRecorder && gRecorder->HasTray())
        gRecorder->CloseTray();
    SpendTime();
}
