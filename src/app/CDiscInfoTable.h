#pragma once

#include "app/CDiscInfoStore.h"
#include "app/TDisclosureRows.h"
#include "views/tables/THugeMultiColumnTableView.h"

#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QUrl>

#include <cstdint>
#include <vector>

// The identity of one row of the Disc Info table in one word: the group in bits 24-31 (1 medium,
// 2 content, 3 sessions and tracks), the kind in bits 16-23 (1 the group's header; in groups 1 and 2
// the item; in group 3 a session, a track or one of a track's details), then the session and the track.
struct CDiscInfoTableItemID {
    enum : uint8_t { kMedium = 1, kContent = 2, kTracks = 3 };
    enum : uint8_t { kHeader = 1, kSession = 2, kTrack = 3 };

    uint32_t word = 0;

    constexpr CDiscInfoTableItemID() = default;
    constexpr CDiscInfoTableItemID(uint8_t group, uint8_t kind, uint8_t session = 0, uint8_t track = 0)
        : word(uint32_t(group) << 24 | uint32_t(kind) << 16 | uint32_t(session) << 8 | track)
    {
    }
    constexpr uint8_t Group() const { return uint8_t(word >> 24); }
    constexpr uint8_t Kind() const { return uint8_t(word >> 16); }
    constexpr uint8_t Session() const { return uint8_t(word >> 8); }
    constexpr uint8_t Track() const { return uint8_t(word); }
    constexpr bool IsHeader() const { return Group() >= kMedium && Group() <= kTracks && Kind() == kHeader; }
    constexpr bool IsSessionID() const { return Group() == kTracks && Kind() == kSession; }
    constexpr bool IsTrackID() const { return Group() == kTracks && Kind() == kTrack; }
    constexpr bool operator==(const CDiscInfoTableItemID&) const = default;
};

// The items of the medium and content groups and the details of a track, by their kind.
enum EDiscInfoMediumItem : uint8_t {
    kMediumType = 2,
    kMediumBookType,
    kMediumFreeSpace,
    kMediumUsedSpace,
    kMediumSpeeds,
    kMediumDiscSize,
    kMediumLayers,
    kMediumMakerID,
    kMediumMaker,
};
enum EDiscInfoContentItem : uint8_t {
    kContentTitle = 2,
    kContentCDTextTitle,
    kContentCDTextPerformer,
    kContentDataType,
    kContentFileSystems,
    kContentRegions,
    kContentCopyProtection,
    kContentMCN,
    kContentTrackCount,
    kContentSessionCount,
};
enum EDiscInfoTrackDetail : uint8_t {
    kDetailFirstVolume = 5,
    kDetailSecondVolume = 6,
    kDetailUDFRevision = 7,
    kDetailCDTextTitle = 10,
    kDetailCDTextPerformer = 11,
    kDetailISRC = 12,
};

// Everything Disc Info knows, in one outline table of three columns (title, start, size): the medium,
// the content, and the sessions with their tracks and each track's volumes. Medium and content rows
// show a label and a value in the title column. The table rebuilds its rows from the facts at every
// fill; a container shows open the first time it appears and keeps what the user made of it after.
// Selected rows copy and drag as tab-separated text; nothing can be dropped on it.
class CDiscInfoTable : public THugeMultiColumnTableView {
public:
    using ID = CDiscInfoTableItemID;
    static constexpr const char* kClassID = "com.belka.vesko.CDiscInfo7Table";
    static constexpr ControlKind kControlKind{0x42656C6B /* 'Belk' */, 0x44697462 /* 'Ditb' */};
    static constexpr bool kDragFlag = true;
    static constexpr uint32_t kTitleColumn = 0x5469746C;  // 'Titl'
    static constexpr uint32_t kStartColumn = 0x53746172;  // 'Star'
    static constexpr uint32_t kSizeColumn = 0x53697A65;   // 'Size'
    static constexpr int32_t kMinTitleWidth = 170;
    static constexpr int32_t kMinStartWidth = 80;
    static constexpr int32_t kMinSizeWidth = 80;

    enum class Units { kBytes = 1, kBlocks = 2, kTime = 3 };

    CDiscInfoTable(QWidget* view, bool dragAndDrop);
    ~CDiscInfoTable() override;

    // Adds the title, start and size columns.
    void AddStandardColumns();

    // Rebuilds the rows from the facts; `openAll` opens every container again.
    void Fill(const tDiscInfoFacts& facts, bool openAll);
    const tDiscInfoFacts& Facts() const { return fFacts; }
    void SetUnits(Units units);
    Units GetUnits() const { return fUnits; }

    // The maker lookup: a web page address (a setting, empty by default: then the maker identifier's row
    // has no Info button and nothing is contacted) in which ^0 stands for the identifier, percent-escaped.
    // Only an http or https address is ever opened.
    static constexpr const char* kMakerLookupKey = "maker lookup address";
    static QUrl MakerLookupURL(const QString& identifier);
    // Opens the lookup of the medium's maker identifier in the web browser, for that row only; false when
    // there is nothing to open.
    bool DoManufacturerIDLookup(STableIndex row);

    ID GetItemAt(STableIndex index) const { return fRows.At(index); }
    const std::vector<ID>& Rows() const { return fRows.Rows(); }
    bool ItemIsContainer(const ID& id) const;
    int32_t ItemContainedAtDepth(const ID& id) const;
    // The label and the value of a medium or content item or of a track's detail; false when the item
    // has nothing to show.
    bool LabelAndValue(const ID& id, QString& label, QString& value) const;
    // The plain text of a cell: label and value of an item are separated by a tab.
    QString GetTextForColumn(const ID& id, uint32_t column) const;
    // The width the labels of medium and content items, or of track details, take.
    int32_t LabelWidth(const ID& id) const;

    // The selected rows as tab-separated lines.
    QString SelectionText();
    void CopySelectionToScrap();

    // How a count of sectors and a start address read in the table's units; the kind of track decides
    // the bytes of a sector.
    QString SizeText(int64_t sectors, ETrackKind kind = ETrackKind::kData) const;
    QString UsedBytesText() const;
    QString StartText(int32_t address) const;

    bool DragIsAcceptable(const DragRef&) override { return false; }
    CHIView CreateNewCellForData(STableIndex row) override;
    void AddDragFlavors(CDragTask& task) override;
    int32_t GetNumRows() override { return fRows.Count(); }
    bool IndexIsContainer(STableIndex index) override { return ItemIsContainer(GetItemAt(index)); }
    int32_t IndexContainedAtDepth(STableIndex index) override
    {
        return ItemContainedAtDepth(GetItemAt(index));
    }
    bool IndexIsOpen(STableIndex index) override { return fRows.IsDisclosed(GetItemAt(index)); }
    void ToggleDisclosureAtIndex(STableIndex index, uint32_t modifiers) override;
    void RebuildTable(bool openAll) override { Fill(fFacts, openAll); }
    OSStatus ProcessCommand(const HICommandExtended& command) override;

private:
    bool HasSessions() const;
    QString MediumValue(uint8_t item) const;
    QString ContentValue(uint8_t item) const;
    void Append(const ID& id);
    bool AppendContainer(const ID& id);
    void AppendTrack(const tDiscTrackInfo& track);

    tDiscInfoFacts fFacts;
    Units fUnits = Units::kBytes;
    TDisclosureRows<ID> fRows;
    int32_t fItemLabelWidth = 0;
    int32_t fDetailLabelWidth = 0;
};

// A row of the Disc Info table: headers on a coloured band, items as a bold label and its value.

class CDiscInfoTableCell : public THugeMultiColumnTableViewCell {
public:
    static constexpr const char* kClassID = "com.belka.vesko.CDiscInfo7TableCell";
    static constexpr ControlKind kControlKind{0x42656C6B /* 'Belk' */, 0x44696365 /* 'Dice' */};
    explicit CDiscInfoTableCell(QWidget* view) : THugeMultiColumnTableViewCell(view) {}

    CDiscInfoTable* GetTable();
    CDiscInfoTableItemID GetCellData();

    bool GetIsSelected() override;
    TRGBColor GetTextColor() override;
    TRGBColor GetBackgroundColor() override;
    bool HasCustomBackgroundColor() const override { return true; }
    void DrawColumnOfCell(const QRegion& region, CGContext* context,
                          const CColumnDescriptor& column) override;
    TCFString GetTextForColumn(uint32_t column) override;
    // The maker identifier's row has an Info button while a maker lookup is set; no other row has one.
    void UpdateCell() override;
    // A cell moves to another row as the table scrolls or changes: its Info button follows the row.
    void UpdateCellNumber() override { UpdateCell(); }
    QToolButton* GetInfoButton() const { return fInfoButton; }

private:
    void DrawLabelAndValue(CGContext* context, const CColumnDescriptor& column, int32_t indent);
    QPointer<QToolButton> fInfoButton;
};
