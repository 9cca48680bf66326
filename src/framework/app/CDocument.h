#pragma once

#include "framework/app/CDirector.h"

#include "core/types/CFile.h"
#include "core/types/TFSSpec.h"
#include "framework/app/CPrinter.h"

#include <memory>

class CPane;

// A director whose contents live in a file: it asks before a changed document closes, saves,
// reverts and prints.
class CDocument : public CDirector {
public:
    explicit CDocument(bool printable);
    ~CDocument() override;

    // A derived document calls it once constructed, so that its own SetupPrinter runs.
    void IDocument(CDirectorOwner* application, bool printable);

    // Answers whether the document may close; may save it first. False when the user cancels.
    virtual bool ConfirmClose(bool quitting);
    // Make the document's contents: a new untitled one, or one read from `spec`. A failure deletes
    // only what the call made.
    virtual void NewFile() = 0;
    virtual void OpenFile(const TFSSpec& spec) = 0;
    virtual void SetSaveType(uint32_t type) { fSaveType = type; }
    virtual void MakeNewWindow() {}
    virtual void ReadDocument() {}
    virtual void SetupPrinter() {}
    virtual void MakePrinter();
    virtual void Paginate();
    // Rows times columns of pages; 999 at most (more throws 128).
    virtual int16_t PageCount();
    virtual void AboutToPrint(int16_t* first, int16_t* last);
    virtual void PrintPageOfDoc(int16_t page);
    virtual void DonePrinting();
    virtual bool DoSave() { return false; }
    virtual bool DoSaveAs(const TFSSpec& spec);
    virtual void DoRevert() {}
    virtual bool DoSaveFileAs();
    virtual bool PickFileName(TFSSpec* spec);
    virtual TCFString GetName() const;
    virtual TCFString GetDocumentSuffix() const { return fDocumentSuffix; }
    virtual void SetAskToSave(bool ask) { fAskToSave = ask; }
    // 'ask ' asks the user, 'no  ' closes without saving, anything else saves without asking.
    static void SetSaveOption(uint32_t option) { saveOption = option; }
    static uint32_t saveOption;

    void DoCommand(int32_t command) override;
    void UpdateMenus() override;
    bool Close(bool quitting) override;

    CFile* GetFile() const { return fFile.get(); }
    void SetFile(std::unique_ptr<CFile> file) { fFile = std::move(file); }
    CPrinter* GetPrinter() const { return fPrinter.get(); }
    CPane* GetMainPane() const { return fMainPane; }
    void SetMainPane(CPane* pane) { fMainPane = pane; }

protected:
    // The printable page of the printer's format.
    void RefreshPageSize();

    CPane* fMainPane = nullptr;
    std::unique_ptr<CFile> fFile;
    std::unique_ptr<CPrinter> fPrinter;
    int16_t fPageWidth = 576;
    int16_t fPageHeight = 720;
    bool fAskToSave = true;
    uint32_t fSaveType = 0;
    TCFString fDocumentSuffix;
};

constexpr uint32_t kSaveOptionAsk = 0x61736B20;  // 'ask '
constexpr uint32_t kSaveOptionNo = 0x6E6F2020;   // 'no  '
constexpr uint32_t kSaveOptionYes = 0x79657320;  // 'yes '
constexpr int16_t kSaveChangesAlertID = 151;
constexpr int16_t kRevertAlertID = 150;
