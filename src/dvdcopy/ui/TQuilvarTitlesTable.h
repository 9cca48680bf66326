#pragma once

// The titles of a copy job, listed by category: the main titles of every source first, then the other
// titles of each source, each category under a header with a checkbox and a disclosure button, each
// title in a row with a checkbox, its summaries, a tracks popup and a thumbnail. Thumbnails are made
// lazily, one at a time, the most recently shown row first.
//
// The table is a toolkit table view inside a scrolling view; each row is a cell view of its own
// height, and a closed category's rows take no room.

#include "core/graphics/TCGImage.h"
#include "views/tables/TTableView.h"
#include "views/tables/TTableViewCell.h"

#include <QPixmap>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CQuilvarOptionsBackEnd;
class CQuilvarTracksMenu;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QToolButton;
class TQuilvarTitlesTable;

// Commands the cells send on to the sheet after they changed the settings.
constexpr uint32_t kCmdCategoryOnOff = 0x534F6E4F;  // 'SOnO'
constexpr uint32_t kCmdTitleOnOff = 0x544F6E4F;     // 'TOnO'
constexpr uint32_t kCmdTitleTracks = 0x54504263;    // 'TPBc'

// Where a 1-based row of the table belongs.
struct QuilvarTitleRow {
    int32_t category = -1;  // number of the category, -1 past the last row
    bool isHeader = false;
    int32_t disc = -1;
    int32_t title = -1;
};
QuilvarTitleRow LookUpTitleRow(const CQuilvarOptionsBackEnd& backEnd, int32_t index);
// Rows of the table: a header and one row per title for each category that has titles.
int32_t CountTitleRows(const CQuilvarOptionsBackEnd* backEnd);
// A picture fitted into `size`, sharp at the screen's pixel ratio.
QPixmap FittedPixmap(const QImage& image, QSize size, qreal ratio);

class TQuilvarBaseCell : public TTableViewCell {
public:
    explicit TQuilvarBaseCell(QWidget* view) : TTableViewCell(view) {}
    virtual void DoUpdate(bool resetThumbnail) { (void)resetThumbnail; }
    virtual int32_t GetThumbnailQueueOrder() const { return 0; }
    virtual void CalculateThumbnailNow() {}
    // The height the row takes while it is shown.
    float GetFullHeight() const { return fFullHeight; }
    void SetFullHeight(float height) { fFullHeight = height; }

private:
    float fFullHeight = 0;
};

class TQuilvarHeaderCell : public TQuilvarBaseCell {
public:
    static constexpr const char* kClassID = "com.quilvar.dvdcopy.TitlesHeaderCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Qlvr")),
                                              uint32_t(platform::FourCharCode("TtHd"))};
    explicit TQuilvarHeaderCell(QWidget* view) : TQuilvarBaseCell(view) {}
    // Builds the row's views; `category` as the back end names it.
    void Build(TQuilvarTitlesTable* table, int32_t category);
    void Init(CQuilvarOptionsBackEnd* backEnd, int32_t category);
    void DrawCellBackground(CGContext* context) override;

    int32_t GetCategory() const { return fCategory; }
    QCheckBox* GetCheckbox() const { return fCheckbox; }
    QToolButton* GetTriangle() const { return fTriangle; }
    bool IsOpen() const;

private:
    void DoDisclosureTriangleChanged();

    TQuilvarTitlesTable* fTable = nullptr;
    CQuilvarOptionsBackEnd* fBackEnd = nullptr;
    int32_t fCategory = -1;  // as the back end names it: -1 the main titles, d source d
    QCheckBox* fCheckbox = nullptr;
    QToolButton* fTriangle = nullptr;
    QLabel* fHead = nullptr;
};

class TQuilvarTitleCell : public TQuilvarBaseCell {
public:
    static constexpr const char* kClassID = "com.quilvar.dvdcopy.TitlesTitleCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Qlvr")),
                                              uint32_t(platform::FourCharCode("TtCl"))};
    explicit TQuilvarTitleCell(QWidget* view) : TQuilvarBaseCell(view) {}
    ~TQuilvarTitleCell() override;

    // Builds the row's views for the 1-based row `index`.
    void Build(TQuilvarTitlesTable* table, int32_t index);
    void UpdateCell() override;
    void DoUpdate(bool resetThumbnail) override;
    int32_t GetThumbnailQueueOrder() const override { return fThumbnailOrder; }
    void CalculateThumbnailNow() override;

    int32_t GetDisc() const { return fDisc; }
    int32_t GetTitle() const { return fTitle; }
    QCheckBox* GetCheckbox() const { return fCheckbox; }
    QToolButton* GetTracksButton() const { return fTracksButton; }
    QLabel* GetThumbnail() const { return fThumbnail; }
    CQuilvarTracksMenu* GetTracksMenu() const { return fTracksMenu.get(); }
    QString SummaryText() const;

    // Each showing renews the thumbnail's request, so the rows seen last get their pictures first.
    void Draw(const QRegion& region, CGContext* context) override;
    void DrawCellBackground(CGContext* context) override;

private:
    void TrackChosen(QAction* action);
    void SetThumbnailImage(const QImage& image);

    bool fIsSetUp = false;
    bool fIsFilled = false;
    TQuilvarTitlesTable* fTable = nullptr;
    std::unique_ptr<CQuilvarTracksMenu> fTracksMenu;
    int32_t fIndex = 0;
    int32_t fDisc = -1;
    int32_t fTitle = -1;
    QCheckBox* fCheckbox = nullptr;
    QLabel* fHeader = nullptr;
    QLabel* fVideo = nullptr;
    QLabel* fAudio = nullptr;
    QLabel* fSubtitles = nullptr;
    QToolButton* fTracksButton = nullptr;
    QLabel* fThumbnail = nullptr;
    int32_t fThumbnailOrder = 0;  // 0 never asked, above 0 the latest request, -1 done
};

class TQuilvarTitlesTable : public TTableView {
public:
    static constexpr const char* kClassID = "com.quilvar.dvdcopy.TitlesTable";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Qlvr")),
                                              uint32_t(platform::FourCharCode("TtTb"))};
    static constexpr bool kDragFlag = true;
    static constexpr uint32_t kSignature = 0x50547454;  // 'PTtT'
    // A thumbnail of a title (engine number) of a source; empty for none.
    using ThumbnailSource = std::function<TCGImage(int32_t disc, int32_t titleNumber)>;
    using CommandSink = std::function<void(uint32_t command)>;

    TQuilvarTitlesTable(QWidget* view, bool dragAndDrop);
    ~TQuilvarTitlesTable() override;

    // The table as a scrolling view filling `area`.
    static TQuilvarTitlesTable* Create(QWidget* area);

    // Builds the rows; the categories stay as they are while the table lives.
    void SetBackEnd(CQuilvarOptionsBackEnd* backEnd, bool deviceExport);
    CQuilvarOptionsBackEnd* GetBackEnd() const { return fBackEnd; }
    bool IsDeviceExport() const { return fDeviceExport; }
    void SetThumbnailSource(ThumbnailSource source) { fThumbnailSource = std::move(source); }
    void SetCommandSink(CommandSink sink) { fCommandSink = std::move(sink); }

    int32_t GetNumItems() const { return CountTitleRows(fBackEnd); }
    // The cell of a 1-based row.
    TQuilvarBaseCell* CellAt(int32_t index) const;
    const std::vector<TQuilvarBaseCell*>& Cells() const { return fCells; }
    // Shows or hides the rows of one category (as the back end names it).
    void SetCategoryOpen(int32_t category, bool open);
    CHIView CreateNewCellForData(STableIndex row) override;
    TCGImage ThumbnailOf(int32_t disc, int32_t title) const;
    // Hands a cell's command to the sheet that shows the table.
    void PostCommand(uint32_t command) const;

    // The picture shown until a title's thumbnail is made.
    static const QImage& BlackImage();
    static void ResetThumbnailRequests();
    static int32_t NextThumbnailRequest();

private:
    // Places the rows one under the other, a hidden row taking no room.
    void Restack();

    CQuilvarOptionsBackEnd* fBackEnd = nullptr;
    bool fDeviceExport = false;
    std::vector<TQuilvarBaseCell*> fCells;  // the table's cells, by row
    ThumbnailSource fThumbnailSource;
    CommandSink fCommandSink;
};
