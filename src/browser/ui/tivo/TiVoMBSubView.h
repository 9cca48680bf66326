#pragma once

#include "browser/ui/frame/TMediaBrowserSubView.h"
#include "browser/ui/tivo/CMBTiVoSource.h"
#include "views/hiview/TViewPlus.h"

#include <QPointer>

#include <memory>

class CMediaBrowserTestTable;
class TMediaBrowserTable;

// The TiVo recordings in the media browser: one table of the recordings in the desktop software's
// folder, over a panel with the content view 'MBtv'.
class TiVoMBSubView : public TContainerView, public TMediaBrowserSubView {
public:
    static constexpr const char* kClassID = "com.belka.vesko.TiVoMBSubView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("MaRv")),
                                              uint32_t(platform::FourCharCode("MBtv"))};
    static constexpr THIViewID kPanelID{uint32_t(platform::FourCharCode("SelL")), 0};
    static constexpr THIViewID kContentID{uint32_t(platform::FourCharCode("MBtv")), 0};
    static constexpr THIViewID kTableContainerID{uint32_t(platform::FourCharCode("MBcc")), 0};
    static constexpr THIViewID kTableID{uint32_t(platform::FourCharCode("MBct")), 0};

    explicit TiVoMBSubView(QWidget* view);
    // The table's storage reads the source: it goes first.
    ~TiVoMBSubView() override;

    // The desktop software names a folder for its recordings, and it exists.
    static bool IsTiVoInstalled();
    static void SourceChangedCB(Int64 id, void* subview);

    void FinishCreate() override;
    virtual void CreateTable(const CHIView& content);
    virtual void AddColumnsToTable(TMediaBrowserTable* table);

    void DoFilter(const TCFString& text) override;
    void DoCheckForUpdates() override;
    void DoShowHide(bool show) override;
    std::unique_ptr<CMediaBrowserDropData> CreateDropDataFromSelection() override;
    bool HasSelection() override;
    STableIndex GetFirstSelectedIndex() override;
    CMediaBrowserStorage* GetItemStorage() override;
    bool CanPlaySelection() override;
    void GetPreviewStartRect(QRect* rect) override;
    QMenu* CopyContextualMenu(CGPoint where) override;
    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                              TCarbonEvent& event) override;

    CMBTiVoSource* GetSource() const { return fSource.get(); }
    CMediaBrowserTestTable* GetTable() const { return fTable; }

private:
    bool TableIsVisible() const;

    std::unique_ptr<CMBTiVoSource> fSource;
    CMediaBrowserTestTable* fTable = nullptr;
    QPointer<QWidget> fTableView;
};
