#pragma once

#include "framework/app/CDocument.h"

#include <cstdint>

class CPane;

// The demo's commands, which the document inserts into the Edit menu.
constexpr int32_t cmdDemoStamp = 1001;
constexpr int32_t cmdDemoClearMarks = 1002;
// The application's own: a text document, a command that fails, a worker that fails, the settings dialog.
constexpr int32_t cmdDemoNewText = 1003;
constexpr int32_t cmdDemoFail = 1004;
constexpr int32_t cmdDemoFailInWorker = 1005;
constexpr int32_t cmdDemoSettings = 1006;
// The dialog of the older settings, modal.
constexpr int32_t cmdDemoCacheSettings = 1007;

// An untitled document in a window of the framework, with one content pane that fills it. The pane is
// made by MakeContentPane, so that a document with other contents (a text pane) replaces just that.
// A text document writes its text to the log whenever it changes.
class CDemoDocument : public CDocument {
public:
    // A text document's content is a text pane; the others mark clicks and stamps.
    CDemoDocument(int32_t number, bool text = false);
    ~CDemoDocument() override;

    void NewFile() override;
    void OpenFile(const TFSSpec& spec) override;
    void MakeNewWindow() override;
    void SetupPrinter() override;
    bool ConfirmClose(bool quitting) override;
    bool DoSave() override;
    // Writes the document's text to the file, replacing one that is there only once it is complete.
    bool DoSaveAs(const TFSSpec& spec) override;
    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    void Activate() override;

    // The window's content: the main pane, printed as the document's page.
    virtual CPane* MakeContentPane(CWindow* window);
    CPane* GetContentPane() const { return fContent; }

private:
    void LogWindowPlace();

    int32_t fNumber = 0;
    bool fText = false;
    CPane* fContent = nullptr;
};
