// A small disc-subtype table and a document that records what the formats selector tells it.
#pragma once

#include "views/formats/TVeskoFormatsSelectorView.h"

#include <vector>

namespace formats_test {

struct Row {
    int32_t subtype;
    int32_t tab;
    int32_t index;
    const char* name;
    bool legacy;
};

// Tab 1: three rows, the second shared by subtypes 1 and 2, then a legacy row. Tab 2: three device
// rows. Subtype 30 belongs to no tab.
inline const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows{
        {0, 1, 0, "DVD-Video", false},
        {1, 1, 1, "DVD Copy", false},
        {2, 1, 1, "DVD Copy (Dual Layer)", false},
        {3, 1, 2, "Video CD", false},
        {4, 1, 3, "Super Video CD", true},
        {10, 2, 0, "Phone", false},
        {11, 2, 1, "Tablet", false},
        {12, 2, 2, "Television Box", false},
        {30, 0, 0, "Archive", false},
    };
    return rows;
}

class FakeTable : public CDiscSubtypeTable {
public:
    int32_t TabFromDiscSubType(int32_t subtype) const override
    {
        return Find(subtype) ? Find(subtype)->tab : 0;
    }
    int32_t IndexInTabFromDiscSubType(int32_t subtype) const override
    {
        return Find(subtype) ? Find(subtype)->index : -1;
    }
    int32_t CountSubtypes(int32_t tab) const override
    {
        int32_t count = 0;
        int32_t last = -1;
        for (const Row& row : Rows())
            if (row.tab == tab && row.index != last) {
                ++count;
                last = row.index;
            }
        return count;
    }
    int32_t NthSubtype(int32_t n, int32_t tab) const override { return GetSubtypeFromIndexInTab(tab, n - 1); }
    int32_t GetSubtypeFromIndexInTab(int32_t tab, int32_t index) const override
    {
        for (const Row& row : Rows())
            if (row.tab == tab && row.index == index)
                return row.subtype;
        return 0;
    }
    bool IsLegacySubtype(int32_t subtype, int32_t*) const override
    {
        return Find(subtype) && Find(subtype)->legacy;
    }
    TCFString GetFormatsTabName(int32_t tab) const override
    {
        return TCFString(tab == 1 ? "DVD" : tab == 2 ? "Devices" : "");
    }
    TCFString GetSubtypeName(int32_t subtype) const override
    {
        return Find(subtype) ? TCFString(Find(subtype)->name) : TCFString();
    }

private:
    static const Row* Find(int32_t subtype)
    {
        for (const Row& row : Rows())
            if (row.subtype == subtype)
                return &row;
        return nullptr;
    }
};

// Installs the table for the scope.
struct InstalledTable {
    FakeTable table;
    InstalledTable() { CDiscSubtypeTable::Install(&table); }
    ~InstalledTable() { CDiscSubtypeTable::Install(nullptr); }
};

// Takes each pick, and like the real document, tells the selector the subtype it now has.
class RecordingDocument : public CFormatsDocument {
public:
    explicit RecordingDocument(TVeskoFormatsSelectorView* selector = nullptr) : fSelector(selector) {}
    void SetDiscSubtype(int32_t subtype, bool markChanged) override
    {
        subtypes.push_back(subtype);
        marked.push_back(markChanged);
        if (fSelector != nullptr)
            fSelector->SetSelectedSubtype(subtype, false);
    }
    void DoSetFormatTab(int32_t tab) override
    {
        tabs.push_back(tab);
        // The tab's remembered format: its first row.
        if (fSelector != nullptr && (tab == 1 || tab == 2))
            fSelector->SetSelectedSubtype(tab == 1 ? 0 : 10, false);
    }
    void ExplainUnavailableSubtype(int32_t subtype) override { explained.push_back(subtype); }
    std::vector<int32_t> subtypes;
    std::vector<bool> marked;
    std::vector<int32_t> explained;
    std::vector<int32_t> tabs;

private:
    TVeskoFormatsSelectorView* fSelector = nullptr;
};

}  // namespace formats_test
