#pragma once

#include "mainwindow/CCard.h"

#include <cstdint>
#include <memory>

class CBureaucrat;
class CISOLayout;
class QListWidget;
class QPushButton;

// The layout tab: the files in the order they lie on the disc. Entries move to the start or the end;
// leaving the tab stores the order into the builder. The layout is made afresh when the builder
// changed since.
class CISOLayoutCard : public CCard {
public:
    static constexpr int16_t kToStartButton = 1038;
    static constexpr int16_t kToEndButton = 1039;

    // The list is the page's view "Lay ", the buttons go into its row "LBtn".
    CISOLayoutCard(QWidget* tabPane, CISOBuilder* builder, CBureaucrat* supervisor);
    ~CISOLayoutCard() override;

    void Show() override;
    void Hide() override;
    // The selected entries go to the start or to the end, keeping their order, and stay selected.
    void MoveSelection(bool toEnd);
    int32_t CountSelectedCells() const;

    QListWidget* GetList() const { return fList; }
    QPushButton* GetToStartButton() const { return fToStart; }
    QPushButton* GetToEndButton() const { return fToEnd; }
    CISOLayout* GetLayout() const { return fLayout.get(); }

private:
    void FillList();

    std::unique_ptr<CISOLayout> fLayout;
    uint32_t fLayoutWriteCount = 0;
    QListWidget* fList = nullptr;
    QPushButton* fToStart = nullptr;
    QPushButton* fToEnd = nullptr;
};
