#pragma once

#include "dvdcopy/ui/CQuilvarSourceTable.h"
#include "dvdcopy/ui/CVUIControllerQuilvarList.h"

class QLabel;

// A compilation row: the source's picture and name, and what the compilation takes from it.
class CQuilvarCompilationCell : public CQuilvarSourceCell {
public:
    static constexpr const char* kClassID = "com.quilvar.dvdcopy.CompilationItemCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Qlvr")),
                                              uint32_t(platform::FourCharCode("CpCl"))};
    explicit CQuilvarCompilationCell(QWidget* view) : CQuilvarSourceCell(view) {}
    void Init() override;
    void UpdateCell() override;
    void SetName(const TCFString& name);
    void SetIcon(const QIcon& icon);
    const TCFString& GetName() const { return fName; }
    QString GetInfoText() const;
    const QLabel* GetIconView() const { return fIconAndName.icon; }

private:
    CQuilvarIconAndName fIconAndName;
    QLabel* fInfo = nullptr;
    TCFString fName;
};

// Titles of several sources compiled onto one disc: one item holds every source, its summary shows
// under the list, and row r is source r of that item.
class CVUIControllerQuilvarCompilation : public CVUIControllerQuilvarList {
public:
    static constexpr float kRowHeight = 64;
    CVUIControllerQuilvarCompilation(CV5Document& document, int32_t discType);

    void AddControllerSpecificGUI(QWidget* page, QWidget* drop) override;
    CHIView MakeSourceCell(int32_t row) override;
    // False without the item, which comes with the page.
    bool AssignVideoTSSpec(const TFSSpec& folder, bool quiet) override;
    // Removes the selected rows and their sources.
    void DoClear() override;
    // The chosen rows' sources; opened again at the list's end, and with the compilation's titles and
    // tracks where every row was cleared.
    std::vector<ClearedSource> SourcesToReopen() const override;
    int32_t Reopen(const std::vector<ClearedSource>& sources) override;
    bool ShouldDisplaySummaryWhenEmpty() const override { return true; }
    void UpdateSummary() override;
    void UpdateControllerWatermark() override;
    // The name of source `index` as its row shows it; empty outside the sources.
    TCFString GetCompilationDiscName(int32_t index);
    // Gives a row the name and picture of its source `folder`: those of the image it was mounted
    // from, when it was.
    void IdentifyRow(CQuilvarCompilationCell& cell, const TFSSpec& folder) const;
};
