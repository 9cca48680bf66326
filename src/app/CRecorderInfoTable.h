#pragma once

#include "app/TDisclosureRows.h"
#include "core/types/TCFString.h"
#include "recording/devices/MMCRecords.h"
#include "views/tables/THugeMultiColumnTableView.h"

#include <QPalette>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::scsi {
class Transport;
}

// The identity of one row of the recorder information table.
struct CRecorderInfoTableItemID {
    enum : uint8_t { kIdentification = 1, kCapabilities = 2, kConfiguration = 3 };
    enum : uint8_t { kHeaderKind = 1 };

    uint8_t group = kIdentification;
    uint8_t kind = 0;
    int16_t code = -1;
    int16_t sub = -1;

    bool operator==(const CRecorderInfoTableItemID&) const = default;
    bool IsHeader() const
    {
        return group >= kIdentification && group <= kConfiguration && kind == kHeaderKind;
    }
};

// What a recorder said about itself, gathered once on the main thread.
struct CRecorderFacts {
    struct Feature {
        uint16_t code = 0;
        uint8_t additionalLength = 0;
        int16_t state = 0;  // 2 persistent, 1 current, 0 supported only
    };
    std::string vendor;
    std::string product;
    std::string revision;
    uint8_t version = 0;
    std::vector<uint8_t> page;  // mode page 2Ah from its code byte on; empty when the drive has none
    bool hasConfiguration = false;
    uint16_t currentProfile = 0;
    tProfileListBE profiles;
    std::vector<Feature> features;

    // Reads the identification, the page and the configuration; the first error of the identification
    // is returned, a drive without the page or the configuration simply lacks those rows.
    int32_t Read(platform::scsi::Transport& transport);
};

// Who owns the table's rows and texts: the recorder settings dialog, or anything that knows a recorder.
class IRecorderInfoOwner {
public:
    virtual ~IRecorderInfoOwner() = default;
    virtual TCFString GetTextForColumn(const CRecorderInfoTableItemID& id, uint32_t column, bool helpTag) = 0;
    virtual void FillTable(bool resetDisclosure) = 0;
};

// The rows and texts of one recorder's facts, in the order the table shows them.
class CRecorderInfoRows : public IRecorderInfoOwner {
public:
    CRecorderInfoRows() = default;
    void SetFacts(CRecorderFacts facts) { fFacts = std::move(facts); }
    void SetTable(class CRecorderInfoTable* table) { fTable = table; }
    const CRecorderFacts& GetFacts() const { return fFacts; }

    TCFString GetTextForColumn(const CRecorderInfoTableItemID& id, uint32_t column, bool helpTag) override;
    void FillTable(bool resetDisclosure) override;

private:
    CRecorderFacts fFacts;
    CRecorderInfoTable* fTable = nullptr;
};

// The disclosure table of what a recorder reports: property and value columns, headers that open and
// close, and copying of the selected rows as tab-separated text. It accepts no drops.
class CRecorderInfoTable : public THugeMultiColumnTableView {
public:
    static constexpr const char* kClassID = "com.belka.vesko.CRecorderInfoTable";
    static constexpr ControlKind kControlKind{0x62656C6B /* 'belk' */, 0x52496E54 /* 'RInT' */};
    static constexpr uint32_t kPropertyColumn = 0x50726F70;  // 'Prop'
    static constexpr uint32_t kValueColumn = 0x56616C75;     // 'Valu'
    static constexpr uint32_t kOptionKey = 0x0800;

    static constexpr bool kDragFlag = true;

    CRecorderInfoTable(QWidget* view, bool dragAndDrop);
    ~CRecorderInfoTable() override;

    void SetOwner(IRecorderInfoOwner* owner) { fOwner = owner; }
    IRecorderInfoOwner* GetOwner() const { return fOwner; }
    // Adds the property and value columns.
    void AddStandardColumns();

    virtual void CopySelectionToScrap();
    virtual bool ItemIsOpen(const CRecorderInfoTableItemID& id);
    virtual bool ItemIsContainer(const CRecorderInfoTableItemID& id) const;
    virtual CRecorderInfoTableItemID GetItemAt(STableIndex index) const;
    virtual void AppendItem(const CRecorderInfoTableItemID& id);
    virtual void Clear(bool resetDisclosure);
    virtual int32_t ItemContainedAtDepth(const CRecorderInfoTableItemID& id) const;
    virtual void SelectionToUnicodeBuffer(std::vector<uint16_t>& buffer);

    TCFString GetTextForColumn(const CRecorderInfoTableItemID& id, uint32_t column, bool helpTag);
    // Called by the owner when a fill is done.
    void FinishFill();
    const std::vector<CRecorderInfoTableItemID>& Rows() const { return fRows.Rows(); }

    // Content rows follow the palette, so that a dark desktop stays readable; headers are a band of
    // their own with white text.
    static TRGBColor TableContentBackgroundColor(bool selected, bool active, const QPalette& palette);
    static TRGBColor TableHeaderBackgroundColor(bool selected, bool active);
    static TRGBColor TableContentTextColor(bool selectedAndActive, const QPalette& palette);

    bool DragIsAcceptable(const DragRef&) override { return false; }
    CHIView CreateNewCellForData(STableIndex row) override;
    void AddDragFlavors(CDragTask& task) override;
    int32_t GetNumRows() override { return fRows.Count(); }
    bool IndexIsContainer(STableIndex index) override { return ItemIsContainer(GetItemAt(index)); }
    int32_t IndexContainedAtDepth(STableIndex index) override
    {
        return ItemContainedAtDepth(GetItemAt(index));
    }
    bool IndexIsOpen(STableIndex index) override;
    void ToggleDisclosureAtIndex(STableIndex index, uint32_t modifiers) override;
    void RebuildTable(bool resetDisclosure) override;
    OSStatus ProcessCommand(const HICommandExtended& command) override;

private:
    IRecorderInfoOwner* fOwner = nullptr;
    TDisclosureRows<CRecorderInfoTableItemID> fRows;
};

// A row of the recorder information table: headers on a coloured band, help tags from the row's texts.
class CRecorderInfoTableCell : public THugeMultiColumnTableViewCell {
public:
    static constexpr const char* kClassID = "com.belka.vesko.CRecorderInfoTableCell";
    static constexpr ControlKind kControlKind{0x62656C6B /* 'belk' */, 0x52496E43 /* 'RInC' */};
    explicit CRecorderInfoTableCell(QWidget* view);

    CRecorderInfoTable* GetTable();
    CRecorderInfoTableItemID GetCellData();

    bool GetIsSelected() override;
    uint16_t GetFontID(uint32_t columnID) override;
    TRGBColor GetTextColor() override;
    TRGBColor GetBackgroundColor() override;
    bool HasCustomBackgroundColor() const override { return true; }
    void DrawColumnOfCell(const QRegion& region, CGContext* context,
                          const CColumnDescriptor& column) override;
    TCFString GetTextForColumn(uint32_t column) override;
    virtual void DrawHeaderItem(const CRecorderInfoTableItemID& id, const QRegion& region, CGContext* context,
                                const CColumnDescriptor& column);
    // The help tag of the row: the property's help text.
    TCFString ProvideTooltip();
};
