#pragma once

#include "mainwindow/CCard.h"

#include <cstdint>

class CBureaucrat;
class CISOBuilderPane;
class IDataDiscOwner;
class QAction;
class QCheckBox;
class QPushButton;

// The contents tab: the disc's items in a contents pane, with buttons to make a folder, add and remove
// items, the option to add what links point to, and, for a disc that may continue an earlier one, the
// sessions menu.
class CISOBuilderCard : public CCard {
public:
    static constexpr int16_t kNewFolderButton = 1035;
    static constexpr int16_t kNewRootButton = 1046;
    static constexpr int16_t kNewUDFRootButton = 1048;
    static constexpr int16_t kAddButton = 1036;
    static constexpr int16_t kRemoveButton = 1047;
    static constexpr int16_t kResolveAliasesBox = 1037;
    static constexpr int16_t kSessionsButton = 1049;
    static constexpr int16_t kSessionStrings = 8230;  // its menu: items 1 and 2

    // The pane goes into the page's view "CPan", the controls into its row "CBtn".
    CISOBuilderCard(QWidget* tabPane, CISOBuilder* builder, CBureaucrat* supervisor, IDataDiscOwner* owner);

    void Show() override;

    CISOBuilderPane* GetPane() const { return fPane; }
    QPushButton* GetNewFolderButton() const { return fNewFolder; }
    QPushButton* GetNewRootButton() const { return fNewRoot; }
    QPushButton* GetRemoveButton() const { return fRemove; }
    QCheckBox* GetResolveAliasesBox() const { return fResolveAliases; }
    // Null when the builder ignores earlier sessions.
    QPushButton* GetSessionsButton() const { return fSessions; }
    QAction* GetImportAction() const { return fImport; }
    QAction* GetRemoveSessionAction() const { return fRemoveSession; }

private:
    uint8_t fShownNaming = 0;
    CISOBuilderPane* fPane = nullptr;
    QPushButton* fNewFolder = nullptr;
    QPushButton* fNewRoot = nullptr;  // 1046, or 1048 for a UDF builder
    QPushButton* fAdd = nullptr;
    QPushButton* fRemove = nullptr;
    QCheckBox* fResolveAliases = nullptr;
    QPushButton* fSessions = nullptr;
    QAction* fImport = nullptr;
    QAction* fRemoveSession = nullptr;
};
