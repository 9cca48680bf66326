#pragma once

#include "builders/CISOBuilder.h"
#include "core/threads/LPeriodical.h"
#include "mainwindow/CV5UIController.h"

#include <cstdint>

class CISOBuilderPane;
class TCustomIconView;
class CV5DataPane;
class IDataDiscDocument;

// The mode controller of data discs whose contents are a tree of files and folders: keeps the summary,
// the new-folder button and the fill indicator in step with the builder, carries the data options of the
// formats drawer and handles the tree commands of the window and its menus.
class CV5UIControllerData : public CV5UIController, public LPeriodical {
public:
    static constexpr int32_t cmdClear = 21;
    static constexpr int32_t cmdRemove = 25007;
    static constexpr int32_t cmdAdd = 25006;
    static constexpr int32_t cmdNewFolder = 25072;
    static constexpr int32_t cmdNothing = 25073;
    static constexpr int32_t cmdShowInfo = 8216;
    static constexpr int32_t cmdFirstFileSystem = 8203;
    static constexpr int32_t cmdLastFileSystem = 8206;
    static constexpr int32_t cmdOK = 100;
    static constexpr int32_t cmdDumpBuilder = 25099;
    static constexpr int16_t kMenuStrings = 8101;
    static constexpr int16_t kNewFolderItem = 10;
    static constexpr int16_t kNewDiscFolderItem = 8;

    // The buttons every data controller takes over.
    static const uint32_t kButtons[5];

    CV5UIControllerData(CV5Document& document, IDataDiscDocument& disc);
    ~CV5UIControllerData() override;

    virtual void AdjustButtons();
    void SpendTime(const EventRecord& event) override;
    virtual void SetFileSystemType(uint8_t type);
    virtual uint8_t GetFileSystemType();
    virtual CV5DataPane* GetT5DataPane();
    virtual CISOBuilder* GetBuilder();
    virtual CISOBuilderPane* GetISOBuilderPane();
    virtual void DoDiscSettingsSheet();
    virtual void DoShowInfo();
    virtual void DoRevealInFinder();
    virtual bool CanRevealInFinder();
    // Writes the builder's tree into a text file in `folder`; file errors are thrown.
    virtual TFSSpec DumpBuilder(const TFSSpec& folder);
    virtual void UpdateSummary();
    virtual void UpdateNewFolderButton();
    virtual void UpdateSpanningSummary();
    // The clipboard commands of the formats drawer's custom-icon well; true when handled.
    virtual bool HandleCommandInCustomIconView(TCustomIconView* view, int32_t command);
    // The drawer's icon well while it has the keyboard focus, else null.
    TCustomIconView* GetFocusedIconView();

    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override;
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;
    void DoCommand(int32_t command) override;
    void Dawdle(int32_t* maxSleep) override;
    void UpdateMenus() override;
    int32_t ProcessHICommand(uint32_t command) override;
    CPane* SwapIn() override;
    void SwapOut(bool destroy) override;
    void DisableUIForWriting() override;
    void RefreshContentsPane() override;
    void DoSimulateDrop(CDropData* drop, int where) override;
    bool MediaBrowserCanAddItems(int32_t) override { return true; }
    // The drawer's controls show the disc's options; a legacy file system that is no longer offered
    // becomes its current form.
    void UpdateFormatsDrawer() override;

    const tISOTreeInfo& GetTreeInfo() const { return fTreeInfo; }
    // The steps that found the builder changed; for the window's tests.
    int32_t GetSummaryUpdates() const { return fSummaryUpdates; }
    IDataDiscDocument& GetDataDisc() const { return fDisc; }

private:
    void RefillTreeInfo();

    IDataDiscDocument& fDisc;
    tISOTreeInfo fTreeInfo;
    int64_t fLastWriteCount = -1;
    bool fInBatch = false;
    int32_t fSummaryUpdates = 0;
};
