#pragma once

#include "core/types/TFSSpec.h"
#include "views/tables/THugeMultiColumnTableView.h"

#include <mutex>
#include <vector>

// One difference found by a comparison of two files or folders. The kind is also the index of its name
// in string list 227; the count, when not 0, follows the name.
struct tMismatch {
    int16_t kind = 0;
    int16_t count = 0;
    TFSSpec item;
    int16_t side = 0;  // 1 or 2; anything else is neither side
};

// The differences of a comparison, one row per mismatch: the side, the item's name and the kind of
// difference, coloured by kind. The part column names which part of a file differs, its data or its
// resource fork. The list belongs to the comparison, which appends to it from its own
// thread under its mutex; the table reads it only under that mutex. The listing copies and drags as
// text. The table is never sorted.
class TCompareTableView : public THugeMultiColumnTableView {
public:
    static constexpr const char* kClassID = "com.marvok.TCompareTableView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("CmpT"))};
    static constexpr bool kDragFlag = true;
    static constexpr int16_t kStringList = 227;
    static constexpr int16_t kSideOneString = 14;
    static constexpr int16_t kSideTwoString = 13;
    static constexpr uint32_t kSideColumn = uint32_t(platform::FourCharCode("RTfk"));
    static constexpr uint32_t kNameColumn = uint32_t(platform::FourCharCode("RTSn"));
    static constexpr uint32_t kKindColumn = uint32_t(platform::FourCharCode("RTSf"));
    static constexpr int32_t kMinimumTextColumn = 32;

    TCompareTableView(QWidget* view, bool dragAndDrop);

    virtual void SetMismatchListing(std::vector<tMismatch>* list) { fList = list; }
    // The mutex under which the comparison appends to the list.
    void SetListOwner(std::mutex* mutex) { fListMutex = mutex; }
    virtual void DrawColumnOfCell(STableIndex row, const TRect& bounds, const QRegion& region,
                                  CGContext* context, const CColumnDescriptor& column);
    // The selected mismatches, or all when none is selected, one padded line each, every line ended by
    // a carriage return.
    virtual TCFString GetText();
    virtual void CopySelectionToScrap();

    CHIView CreateNewCellForData(STableIndex row) override;
    void AddDragFlavors(CDragTask& task) override;
    int32_t SortColumnNumber() const override { return 0; }
    uint32_t SortColumnID() const override { return 0; }
    void SetSortColumnNumber(int32_t) override {}
    void SetSortColumnID(uint32_t) override {}
    OSStatus ProcessCommand(const HICommandExtended& command) override;

    // The text of a kind: its name, with " (count)" when the count is not 0.
    static TCFString KindText(const tMismatch& mismatch);
    static TCFString SideText(int16_t side);
    // The characters the listing gives the part of a file, its longest name and a space.
    static int32_t SideTextWidth();
    // The pixels the part column needs for its longest name in the table's font.
    int32_t SideColumnWidth() const;
    // The row's colour for a mismatch kind.
    static TRGBColor KindColor(int16_t kind);

private:
    std::vector<tMismatch> RowsTaken();

    std::vector<tMismatch>* fList = nullptr;
    std::mutex* fListMutex = nullptr;
};

// A row of the compare table: the table draws its columns.
class TCompareTableViewCell : public THugeMultiColumnTableViewCell {
public:
    static constexpr const char* kClassID = "com.marvok.THugeMultiColumnTableViewCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("CmpC"))};
    explicit TCompareTableViewCell(QWidget* view) : THugeMultiColumnTableViewCell(view) {}

    // Throws when the cell is not in a compare table.
    virtual TCompareTableView* GetTable();
    bool GetIsSelected() override;
    void DrawColumnOfCell(const QRegion& region, CGContext* context,
                          const CColumnDescriptor& column) override;
};
