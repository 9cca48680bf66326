#pragma once

#include "browser/ui/drags/UMediaBrowser.h"
#include "browser/ui/storage/CMediaBrowserStorage.h"
#include "views/attachments/HIViewAttachment.h"
#include "views/attachments/HIViewTooltipAttachment.h"
#include "views/hiview/TViewRegistrar.h"
#include "views/tables/THugeMultiColumnTableView.h"
#include "views/tables/TTableHeaderView.h"

#include <QPointer>

#include <memory>
#include <vector>

class CMBContextualMenuProvider;
class QAbstractButton;

// Any media-browser table, as a subview asks it for the drop data of its selection.
class TMediaBrowserTable : public THugeMultiColumnTableView {
public:
    using THugeMultiColumnTableView::THugeMultiColumnTableView;
    // Null without a storage or a selection.
    virtual std::unique_ptr<CMediaBrowserDropData> CreateDropDataFromSelection() = 0;
};

// The table of every media-browser list: cells only for the visible rows, fed by a media-browser
// storage that the table owns. Its rows drag out as media-browser entries (and their titles as text for
// other programs); Return and Enter add the selection to the document; typing selects by title; a
// click on a column header sorts, Ctrl-click on the sorted one unsorts. It takes no drops.
class CMediaBrowserTestTable : public TMediaBrowserTable {
public:
    static constexpr const char* kClassID = "com.belka.vesko.CMediaBrowserTestTable";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("Tabl"))};
    static constexpr bool kDragFlag = true;
    static constexpr int32_t kRowHeight = 18;
    static constexpr int32_t kItemRowHeight = 40;
    static constexpr int32_t kColumnMargin = 4;
    static constexpr int32_t kIndentPerLevel = 18;

    CMediaBrowserTestTable(QWidget* view, bool dragAndDrop);
    ~CMediaBrowserTestTable() override;

    // Makes one inside a scroll arrangement in `parent`, with the storage it then owns.
    static CMediaBrowserTestTable* Create(const CHIView& parent, THIViewID id);

    std::unique_ptr<CMediaBrowserDropData> CreateDropDataFromSelection() override;
    virtual void SetContextualMenuProvider(CMBContextualMenuProvider* provider) { fProvider = provider; }
    CMBContextualMenuProvider* GetContextualMenuProvider() const { return fProvider; }
    CMediaBrowserStorage* GetStorage() const;
    // The entries of the selected rows, in row order.
    std::vector<SMediaBrowserEntry> SelectedEntries();

    virtual TCFString GetTitleForItem(STableIndex row);
    virtual TCFString GetTitle2ForItem(STableIndex row);
    virtual TIconRef GetIconForItem(STableIndex row);
    virtual TCGImage GetImageForItem(STableIndex row);
    virtual TCFString GetArtistForItem(STableIndex row);
    virtual TCFString GetDurationForItem(STableIndex row);
    virtual TCFString GetCountSubitemsForItem(STableIndex row);
    virtual int32_t AdditionalIndent(STableIndex row);
    virtual bool ShowEjectButton(STableIndex row);
    virtual void DoEjectItem(STableIndex row);
    // The global rectangle of the picture (or text) of the first selected row; empty when none.
    virtual TRect GetRepresentativeGlobalRectForSelectedCell();

    CHIView CreateNewCellForData(STableIndex row) override;
    CHIView CreateHeader1() override;
    void AddDragFlavors(CDragTask& task) override;
    void TypeAheadEntered(const TCFString& text) override;
    OSStatus TextInput(TCarbonEvent& event) override;
    void PreserveSelection() override;
    void RestoreSelection() override;
    void RebuildTable(bool) override;
    QMenu* CopyContextualMenu(CGPoint where) override;
    bool ValidateHICommand(const HICommandExtended& command) override;
    bool DragIsAcceptable(const DragRef&) override { return false; }
    OSStatus SetFocusPart(int16_t part, bool focusEverywhere, int16_t* outPart) override;

    const std::vector<CMediaBrowserStorage::LocalItem>& PreservedSelection() const { return fPreserved; }

private:
    // The storage's answer for a row; the empty value without a storage.
    template <class Result>
    Result AskStorage(Result (CMediaBrowserStorage::*question)(STableIndex), STableIndex row)
    {
        CMediaBrowserStorage* storage = GetStorage();
        return storage != nullptr ? (storage->*question)(row) : Result();
    }

    std::vector<CMediaBrowserStorage::LocalItem> fPreserved;
    CMBContextualMenuProvider* fProvider = nullptr;
};

// A row of a media-browser table: title (with a second line in '2Tit'), artist, count and time
// columns, a picture or icon in front of the title, and an eject button on rows that can be ejected.
class CMediaBrowserTestCell : public THugeMultiColumnTableViewCell, public CTooltipProvider {
public:
    static constexpr const char* kClassID = "com.belka.vesko.CMediaBrowserTestCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("MBce"))};
    static constexpr THIViewID kEjectButtonID{uint32_t(platform::FourCharCode("MBEj")), 0};
    static constexpr int32_t kEjectSize = 16;

    explicit CMediaBrowserTestCell(QWidget* view);

    CMediaBrowserTestTable* GetTable();

    OSStatus ProcessCommand(const HICommandExtended& command) override;
    void BindSubviews() override;
    void UpdateCellNumber() override;
    bool GetIsSelected() override;
    uint16_t GetFontID(uint32_t column) override;
    void DrawColumnOfCell(const QRegion& region, CGContext* context,
                          const CColumnDescriptor& column) override;
    TCFString GetTextForColumn(uint32_t column) override;
    TIconRef GetIconForColumn(uint32_t column) override;
    TCGImage GetImageForColumn(uint32_t column) override;
    QMenu* CopyContextualMenu(CGPoint where) override;
    bool ValidateHICommand(const HICommandExtended& command) override;
    void ProvideTooltips(void* data, QWidget* control, TCFString& mainText, TCFString& extendedText,
                         Point mouse, Rect& hotRect) override;

    // The picture's and the text's rectangles of a column in the cell.
    virtual void GetImageAndTextRectOfColumn(const CColumnDescriptor& column, TRect& image, TRect& text);
    virtual TCFString GetTitle(long line);
    virtual TIconRef GetIcon();
    virtual TCGImage GetImage();
    virtual TCFString GetArtist();
    virtual TCFString GetDuration();
    virtual TCFString GetCountItems();
    virtual TCFString GetText2ForColumn(uint32_t column);
    virtual int32_t AdditionalIndent(uint32_t column);
    virtual bool ShowEjectButton();
    virtual void DoEjectButton();

    QAbstractButton* GetEjectButton() const { return fEjectButton.data(); }

private:
    // The table's answer for this cell's row; the empty value outside a table.
    template <class Result>
    Result AskTable(Result (CMediaBrowserTestTable::*question)(STableIndex))
    {
        CMediaBrowserTestTable* table = GetTable();
        return table != nullptr ? (table->*question)(GetCellIndex()) : Result();
    }

    QPointer<QAbstractButton> fEjectButton;
    bool fTooltipAttached = false;
};

// The header of a media-browser table.
class TMediabrowserTableHeaderView : public TTableHeaderView {
public:
    static constexpr const char* kClassID = "com.belka.hif.TMediabrowserTableHeaderView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("MBth"))};
    static constexpr uint32_t kCommandKeyModifier = 256;

    explicit TMediabrowserTableHeaderView(QWidget* view) : TTableHeaderView(view) {}
    OSStatus ControlHit(int16_t part, uint32_t modifiers) override;
};

// Lets a click into a side panel that is not the focus window take the keyboard focus with it.
class HIViewFocusFixAttachment : public HIViewAttachment {
public:
    static constexpr uint32_t kSignature = uint32_t(platform::FourCharCode("Hvfx"));
    static void FixHIViewFocus(const CHIView& view);
    OSStatus ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event) override;

private:
    explicit HIViewFocusFixAttachment(const CHIView& view);
};
