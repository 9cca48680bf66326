#pragma once

#include "dvdcopy/ui/CQuilvarSourceTable.h"
#include "dvdcopy/ui/CVUIControllerQuilvar.h"
#include "dvdcopy/ui/QuilvarListImages.h"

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
    QLabel* fName = nullptr;
    QLabel* fIcon = nullptr;
    QWidget* fSummary = nullptr;
};

// Several sources copied one after another: every source is a job of its own, with its own item,
// settings and summary, shown in its own row. Row r is item r.
class CVUIControllerQuilvarBatch : public CVUIControllerQuilvar {
public:
    static constexpr float kRowHeight = 132;
    CVUIControllerQuilvarBatch(CV5Document& document, int32_t discType);

    void AddControllerSpecificGUI(QWidget* page, QWidget* drop) override;
    CHIView MakeSourceCell(int32_t row) override;
    bool AssignVideoTSSpec(const TFSSpec& folder, bool quiet) override;
    // Removes the selected rows and their items.
    void DoClear() override;
    // A DVD disc image is taken by its mounted volume, which stays mounted while a job uses it.
    bool OpenFSSpec(const TFSSpec& spec) override;
    bool HasVideoTSSpec() const override;
    bool HasValidSource() const override { return CVUIControllerQuilvar::HasVideoTSSpec(); }
    bool QuilvarCompressionPossible() const override { return CVUIControllerQuilvar::HasVideoTSSpec(); }
    bool TitleIsRenamable() const override { return false; }
    // The empty list says what to do; the page's own text would repeat it.
    void SetBackgroundTextVisible(bool) override { CVUIControllerQuilvar::SetBackgroundTextVisible(false); }
    void SetIconRef(const QIcon&) override {}
    void SetDisplayName(const TCFString&) override {}
    void UpdateControllerWatermark();

private:
    QuilvarListImages fImages;
};
