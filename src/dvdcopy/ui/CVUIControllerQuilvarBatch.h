#pragma once

#include "dvdcopy/ui/CQuilvarSourceTable.h"
#include "dvdcopy/ui/CVUIControllerQuilvarList.h"

class QLabel;

// A batch row: the views of the batch item placed in it (its picture, its name and its summary).
class CQuilvarBatchCell : public CQuilvarSourceCell {
public:
    static constexpr const char* kClassID = "com.quilvar.dvdcopy.BatchItemCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Qlvr")),
                                              uint32_t(platform::FourCharCode("BtCl"))};
    explicit CQuilvarBatchCell(QWidget* view) : CQuilvarSourceCell(view) {}
    void Init() override;
    void UpdateCell() override {}
    CQuilvarIconAndName GetIconAndName() const { return {fName, fIcon}; }
    QWidget* GetSummaryContainer() const { return fSummary; }

private:
    QWidget* fName = nullptr;
    QLabel* fIcon = nullptr;
    QWidget* fSummary = nullptr;
};

// Several sources copied one after another: every source is a job of its own, with its own item,
// settings and summary, shown in its own row. Row r is item r.
class CVUIControllerQuilvarBatch : public CVUIControllerQuilvarList {
public:
    static constexpr float kRowHeight = 160;
    CVUIControllerQuilvarBatch(CV5Document& document, int32_t discType);

    void AddControllerSpecificGUI(QWidget* page, QWidget* drop) override;
    CHIView MakeSourceCell(int32_t row) override;
    bool AssignVideoTSSpec(const TFSSpec& folder, bool quiet) override;
    // Removes the selected rows and their items.
    void DoClear() override;
    // The chosen rows' sources, each with its job's titles and tracks; opened again at the list's end.
    std::vector<ClearedSource> SourcesToReopen() const override;
    int32_t Reopen(const std::vector<ClearedSource>& sources) override;
    bool TitleIsRenamable() const override { return false; }
    void UpdateControllerWatermark() override;

protected:
    void TakenFromImage(const TFSSpec& image) override;
};
