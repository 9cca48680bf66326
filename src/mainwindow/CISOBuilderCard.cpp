/*
 * Builds the contents tab from the page's named views and keeps its pane in step with the
 * builder's naming. The constructor makes the controls once, choosing them by the builder's state
 * at that moment; their commands go to the supervisor. Show runs later and adjusts the pane when
 * the naming has changed since it was last shown.
 */
#include "mainwindow/CISOBuilderCard.h"

#include "builders/CISOBuilder.h"
#include "framework/app/CBartender.h"
#include "framework/app/CBureaucrat.h"
#include "mainwindow/CISOBuilderPane.h"

#include <QCheckBox>
#include <QLayout>
#include <QMenu>
#include <QPushButton>

namespace {

constexpr uint8_t kUDFTarget = 2;

// The text is parsed before the action is made, so the action shows what ParseItemString leaves in
// it. The menu is the connection's context, so the connection ends with the menu; the supervisor
// is held as a plain pointer and must outlive it.
QAction* AddSessionItem(QMenu* menu, int16_t item, CBureaucrat* supervisor)
{
    TCFString text = TCFString::Res(CISOBuilderCard::kSessionStrings, item);
    const int32_t command = CBartender::ParseItemString(&text);
    QAction* action = menu->addAction(text.Ref());
    QObject::connect(action, &QAction::triggered, menu,
                     [supervisor, command] { SendCommandReporting(supervisor, command); });
    return action;
}

}  // namespace

CISOBuilderCard::CISOBuilderCard(QWidget* tabPane, CISOBuilder* builder, CBureaucrat* supervisor,
                                 IDataDiscOwner* owner)
    : CCard(tabPane, builder), fShownNaming(builder->GetNaming())
{
    // Both views must exist in the page, and the row must have a box layout, because the stretch
    // at the end casts to one unchecked.
    auto* host = tabPane->findChild<QWidget*>(QStringLiteral("CPan"));
    auto* row = tabPane->findChild<QWidget*>(QStringLiteral("CBtn"));
    fPane = CISOBuilderPane::Create(host, builder, owner);
    fPane->GetView()->setFocusPolicy(Qt::StrongFocus);

    const auto button = [&](int16_t id) {
        QPushButton* made = AddOneButton(id, row, supervisor, kSizingKeepLeft, kSizingKeepBottom);
        UseSmallSystemFont(made);
        return made;
    };
    fNewFolder = button(kNewFolderButton);
    fNewRoot = button(builder->GetTargetFileSystem() == kUDFTarget ? kNewUDFRootButton : kNewRootButton);
    const bool hasRoot = builder->GetRoot() != nullptr;
    fNewFolder->setVisible(hasRoot);
    fNewRoot->setVisible(!hasRoot);
    fAdd = button(kAddButton);
    fRemove = button(kRemoveButton);
    RGBColor unused;
    fResolveAliases =
        AddUsableCheckBox(kResolveAliasesBox, row, supervisor, kSizingKeepLeft, kSizingKeepBottom, unused);
    UseSmallSystemFont(fResolveAliases);
    fResolveAliases->setChecked(builder->GetResolveAliasOption() != 0);
    // When earlier sessions are ignored, the button and both actions stay null.
    if (!builder->GetIgnoreExistingSessions()) {
        fSessions = button(kSessionsButton);
        auto* menu = new QMenu(fSessions);
        fImport = AddSessionItem(menu, 1, supervisor);
        fRemoveSession = AddSessionItem(menu, 2, supervisor);
        fSessions->setMenu(menu);
    }
    static_cast<QBoxLayout*>(row->layout())->addStretch(1);
}

void CISOBuilderCard::Show()
{
    fPane->GetView()->setFocus();
    const uint8_t naming = GetBuilder()->GetNaming();
    if (naming != fShownNaming) {
        fShownNaming = naming;
        fPane->AdjustNaming();
    }
}
