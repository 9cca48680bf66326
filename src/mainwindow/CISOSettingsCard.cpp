/*
 * Connects the controls of the settings page to the builder. The constructor finds the page's
 * widgets by object name, fills both popups from menus and adds the check boxes and buttons. A
 * popup choice goes out at once as a command through the supervisor, while the check boxes are
 * only read in Hide(). Show() loads the builder's state and remembers the naming in fShownNaming,
 * and Hide() compares against that to decide whether the names must be made again.
 */
#include "mainwindow/CISOSettingsCard.h"

#include "builders/CISOBuilder.h"
#include "builders/ISONames.h"
#include "framework/app/CBureaucrat.h"
#include "framework/controls/CMenuController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace {

// Types below this have one popup item each. From here on the item also depends on the language,
// so the popup menu must list its language items in the order of the builder's language numbers.
constexpr uint8_t kLocalizedDiscType = 2;
constexpr int kLanguageCount = 8;

// The popup's items are the menu's; choosing one sends its command.
void FillPopup(QComboBox* popup, int16_t menuID, CBureaucrat* supervisor)
{
    std::vector<int32_t> commands;
    const std::unique_ptr<QMenu> menu = LoadMenuResource(menuID, &commands);
    const QList<QAction*> actions = menu->actions();
    // Separators are left out of the popup, so item and action indexes can drift apart. Each item
    // therefore carries its command as data, and commands must have an entry for every action,
    // separators included.
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (!actions[i]->isSeparator())
            popup->addItem(actions[i]->text(), commands[size_t(i)]);
    // The activated signal comes from a user's choice, not from setCurrentIndex(), so ShowPopups()
    // sends no commands. The supervisor is held as a plain pointer and must outlive the popup.
    QObject::connect(popup, &QComboBox::activated, popup, [popup, supervisor](int item) {
        if (const int32_t command = popup->itemData(item).toInt(); command != 0)
            SendCommandReporting(supervisor, command);
    });
}

}  // namespace

CISOSettingsCard::CISOSettingsCard(QWidget* tabPane, CISOBuilder* builder, CBureaucrat* supervisor)
    : CCard(tabPane, builder), fShownNaming(builder->GetNaming())
{
    fInner = tabPane->findChild<QWidget*>(QStringLiteral("SBox"));
    auto* row = tabPane->findChild<QWidget*>(QStringLiteral("SBtn"));
    fDiscType = tabPane->findChild<QComboBox*>(QStringLiteral("DTyp"));
    fNaming = tabPane->findChild<QComboBox*>(QStringLiteral("Nmng"));
    FillPopup(fDiscType, kDiscTypeMenu, supervisor);
    FillPopup(fNaming, kNamingMenu, supervisor);
    fApple = AddOneCheckBox(kAppleBox, fInner, supervisor, kSizingKeepLeft, kSizingKeepTop);
    fPosix = AddOneCheckBox(kPosixBox, fInner, supervisor, kSizingKeepLeft, kSizingKeepTop);
    fVersions = AddOneCheckBox(kVersionsBox, fInner, supervisor, kSizingKeepLeft, kSizingKeepTop);
    fPVD = AddOneButton(kPVDButton, row, supervisor, kSizingKeepLeft, kSizingKeepTop);
    fDefaults = AddOneButton(kDefaultsButton, row, supervisor, kSizingKeepLeft, kSizingKeepTop);
    // The cast is unchecked: the row must have a box layout. The stretch takes the spare width,
    // which keeps the buttons together at the left.
    static_cast<QBoxLayout*>(row->layout())->addStretch(1);
}

void CISOSettingsCard::ShowPopups()
{
    CISOBuilder* builder = GetBuilder();
    const uint8_t type = builder->GetDiscType();
    // Type 1 gives item 1. Type 2 with language 3 gives item 2 + 3 = 5, and language 9 is held to
    // 7, which gives item 9, the last one.
    const int typeItem = type < kLocalizedDiscType
                             ? type
                             : kLocalizedDiscType + std::min<int>(builder->GetLanguage(), kLanguageCount - 1);
    const QSignalBlocker quietType(fDiscType);
    const QSignalBlocker quietNaming(fNaming);
    fDiscType->setCurrentIndex(typeItem);
    fNaming->setCurrentIndex(builder->GetNaming());
}

void CISOSettingsCard::Show()
{
    CISOBuilder* builder = GetBuilder();
    fDiscType->setFocus();
    // Taken afresh at each showing, so that Hide() sees only naming changes made since then.
    fShownNaming = builder->GetNaming();
    fApple->setChecked(builder->GetUseAppleExtensions());
    fPosix->setChecked(builder->GetUsePosixExtensions());
    fVersions->setChecked(builder->GetAppendVersionNumbers());
    ShowPopups();
    // Has to follow the setChecked() calls above, because it may uncheck the versions box again.
    AdjustButtons();
}

void CISOSettingsCard::AdjustButtons()
{
    if (GetBuilder()->GetNaming() == kISONamingLong) {
        // Hide() stores this cleared state in the builder. Choosing another naming enables the box
        // again but does not bring its check mark back.
        fVersions->setChecked(false);
        fVersions->setEnabled(false);
    } else {
        fVersions->setEnabled(true);
    }
}

void CISOSettingsCard::Hide()
{
    CISOBuilder* builder = GetBuilder();
    builder->SetUseAppleExtensions(fApple->isChecked());
    builder->SetAppendVersionNumbers(fVersions->isChecked());
    builder->SetUsePosixExtensions(fPosix->isChecked());
    // Renaming runs only when the naming differs at the end, so switching away and back costs
    // nothing. The three flags are already in the builder by then.
    if (builder->GetNaming() != fShownNaming) {
        fShownNaming = builder->GetNaming();
        StBusyCursor busy;
        builder->UpdateNames(nullptr, true);
    }
}
