#pragma once

#include "browser/ui/files/CMBFileBrowserSource.h"
#include "browser/ui/files/TMBNameTableSubView.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

// The file browser's panel: the pop-up of the shown folder and the folders that hold it (the computer
// last), Up and Home, and the table of the folder's contents. Opening a folder shows it; opening a file
// plays it. The folder shown last is remembered.
class FileBrowserMBSubView : public TMBNameTableSubView {
public:
    static constexpr const char* kClassID = "com.belka.vesko.FileBrowserMBSubView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("MBfb"))};
    static constexpr THIViewID kPanelID{uint32_t(platform::FourCharCode("SelL")), 0};
    static constexpr THIViewID kPathPopupID{uint32_t(platform::FourCharCode("MBpp")), 0};
    static constexpr THIViewID kHomeButtonID{uint32_t(platform::FourCharCode("MBhm")), 0};
    static constexpr THIViewID kUpButtonID{uint32_t(platform::FourCharCode("MBup")), 0};
    static constexpr THIViewID kContentViewID{uint32_t(platform::FourCharCode("MBcv")), 0};
    static constexpr THIViewID kTableContainerID{uint32_t(platform::FourCharCode("MBft")), 0};
    static constexpr THIViewID kTableID{uint32_t(platform::FourCharCode("Mbft")), 0};
    static constexpr uint32_t kHomeCommand = uint32_t(platform::FourCharCode("MBhm"));
    static constexpr uint32_t kPathCommand = uint32_t(platform::FourCharCode("MBpp"));
    static constexpr uint32_t kUpCommand = uint32_t(platform::FourCharCode("MBup"));

    explicit FileBrowserMBSubView(QWidget* view);
    // The table's storage goes before the source it reads.
    ~FileBrowserMBSubView() override;

    void FinishCreate() override;
    void DoFilter(const TCFString& text) override;
    void DoCheckForUpdates() override;
    TCFString GetSpotlightParameter() override;
    bool CanPlaySelection() override;
    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                              TCarbonEvent& event) override;

    virtual void SetDirectory(const TFSSpec& folder);
    virtual void RebuildPopupMenu();
    virtual void DoDoubleClickInDirectoryContentTable(STableIndex row);
    void DoDoubleClickRow(STableIndex row) override { DoDoubleClickInDirectoryContentTable(row); }
    // Shows the folder that holds the shown one (the computer level above a volume).
    virtual void GoUp();

    static void SourceChangedCB(Int64 id, void* subview);

    CMBFileBrowserSource* GetSource() const { return fSource.get(); }
    QComboBox* GetPathPopup() const { return fPathPopup.data(); }

private:
    QPointer<QComboBox> fPathPopup;
    std::unique_ptr<CMBFileBrowserSource> fSource;
};
