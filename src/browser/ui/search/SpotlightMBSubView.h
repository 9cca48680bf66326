#pragma once

#include "browser/ui/files/TMBNameTableSubView.h"
#include "browser/ui/search/CMBSpotlightSource.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include <memory>

// The search's panel: where to search and what kind of file, the table of what is found as the user
// types, a busy indicator while the search runs and a line that counts the results. The place and
// kind are remembered.
class SpotlightMBSubView : public TMBNameTableSubView {
public:
    static constexpr const char* kClassID = "com.belka.vesko.SpotlightMBSubView";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Belk")),
                                              uint32_t(platform::FourCharCode("MBsp"))};
    static constexpr THIViewID kPanelID{uint32_t(platform::FourCharCode("SelL")), 0};
    static constexpr THIViewID kPlacePopupID{uint32_t(platform::FourCharCode("MBwh")), 0};
    static constexpr THIViewID kKindPopupID{uint32_t(platform::FourCharCode("MBty")), 0};
    static constexpr THIViewID kContentViewID{uint32_t(platform::FourCharCode("MBsv")), 0};
    static constexpr THIViewID kProgressID{uint32_t(platform::FourCharCode("MBca")), 0};
    static constexpr THIViewID kStatusID{uint32_t(platform::FourCharCode("MBnt")), 0};
    static constexpr THIViewID kTableContainerID{uint32_t(platform::FourCharCode("MBst")), 0};
    static constexpr THIViewID kTableID{uint32_t(platform::FourCharCode("Mbst")), 0};
    static constexpr uint32_t kPlaceCommand = uint32_t(platform::FourCharCode("MBwh"));
    static constexpr uint32_t kKindCommand = uint32_t(platform::FourCharCode("MBty"));

    explicit SpotlightMBSubView(QWidget* view);
    ~SpotlightMBSubView() override;

    void FinishCreate() override;
    void DoFilter(const TCFString& text) override;
    void DoCheckForUpdates() override;
    bool CanPlaySelection() override;
    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef call,
                              TCarbonEvent& event) override;

    virtual void RebuildPopupMenus();
    virtual void UpdateStatusText();
    virtual void DoDoubleClickInSpotlightTable(STableIndex row);
    void DoDoubleClickRow(STableIndex row) override { DoDoubleClickInSpotlightTable(row); }
    // The place at popup entry `index` (from 0); the last entry asks for a folder.
    virtual void ChoosePlace(int index);
    virtual void ChooseKind(int index);

    static void SourceChangedCB(Int64 id, void* subview);

    CMBSpotlightSource* GetSource() const { return fSource.get(); }
    QComboBox* GetPlacePopup() const { return fPlacePopup.data(); }
    QComboBox* GetKindPopup() const { return fKindPopup.data(); }
    QLabel* GetStatusText() const { return fStatus.data(); }
    QWidget* GetProgress() const { return fProgress.data(); }

private:
    void SelectPlaceEntry(Int64 place);

    QPointer<QComboBox> fPlacePopup;
    QPointer<QComboBox> fKindPopup;
    QPointer<QWidget> fProgress;
    QPointer<QLabel> fStatus;
    int32_t fPlaceEntries = 0;
    std::unique_ptr<CMBSpotlightSource> fSource;
    TCFString fSearchText;
};
