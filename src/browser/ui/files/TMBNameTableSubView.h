#pragma once

#include "browser/ui/frame/TMediaBrowserSubView.h"
#include "browser/ui/storage/CMediaBrowserStorage.h"
#include "views/hiview/TViewPlus.h"

#include <QPointer>

#include <memory>

class CMediaBrowserTestTable;

// A media-browser panel over one table of names, as the file browser and the search have it: the
// panel's controls from the nib above, the table below, and what the browser asks of the selection
// answered from that table. A double-click in the table reaches DoDoubleClickRow.
class TMBNameTableSubView : public TContainerView, public TMediaBrowserSubView {
public:
    explicit TMBNameTableSubView(QWidget* view);
    ~TMBNameTableSubView() override;

    void DoShowHide(bool show) override;
    std::unique_ptr<CMediaBrowserDropData> CreateDropDataFromSelection() override;
    bool HasSelection() override;
    STableIndex GetFirstSelectedIndex() override;
    CMediaBrowserStorage* GetItemStorage() override;
    void GetPreviewStartRect(QRect* rect) override;
    QMenu* CopyContextualMenu(CGPoint where) override;
    bool ValidateHICommand(const HICommandExtended& command) override;
    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                              TCarbonEvent& event) override;

    virtual void DoDoubleClickRow(STableIndex) {}
    CMediaBrowserTestTable* GetTable() const { return fTable; }

protected:
    // The nib's panel filling this view; an empty view when the nib cannot give it.
    CHIView LoadPanel(const char* name, THIViewID id);
    // The one-column table in `content`, over a storage that calls `callback` with `data` (local: it
    // filters and sorts; else the source's own order). The table owns the storage.
    void MakeTable(QWidget* content, THIViewID containerID, THIViewID tableID, CMediaBrowserSource* source,
                   CMediaBrowserStorage::OwnerCallback callback, void* data, bool local);
    // The storage reads the source: a subclass lets the table go before its source.
    void ReleaseTable();
    void FilterTable(const TCFString& text);
    bool TableIsVisible() const;
    // The item of the row as the source gives its file.
    TFSSpec FileOfRow(CMediaBrowserSource* source, STableIndex row);

private:
    CMediaBrowserTestTable* fTable = nullptr;
    QPointer<QWidget> fTableView;
};
