#pragma once

#include "framework/app/CDirector.h"

#include "core/types/CFile.h"
#include "core/types/TFSSpec.h"
#include "framework/app/CPrinter.h"

#include <memory>
#include <optional>

class CPane;

// A director whose contents live in a file: it asks before a changed document closes, saves,
// reverts and prints.
class CDocument : public CDirector {
public:
    explicit CDocument(bool printable);
    ~CDocument() override;

    // A derived document calls it once constructed, so that its own SetupPrinter runs.
    void IDocument(CDirectorOwner* application, bool printable);

    // Events to the document itself, sent so that a script recorder sees what the user did; `sendMode`
    // kAEDontExecute records without performing. With `withFile` the save names the document's file.
    virtual void SendClose(int32_t sendMode);
    virtual void SendPrint(int32_t sendMode);
    virtual void SendOpen(int32_t sendMode);
    virtual void SendSave(bool withFile, int32_t sendMode);

    // A script's close, save and print. Close reads the save option ('savo', 'ask ' when absent) and a
    // file ('kfil'): a changed document that is saved then goes into that file. Save reads the file and
    // the type ('fltp'); an untitled document without a file and without leave to interact fails -1708.
    virtual void DoCloseEvent(CHandledEvent* event, AEDesc* reply) override;
    virtual void DoSaveEvent(CHandledEvent* event, AEDesc* reply);
    virtual void DoPrintEvent(CHandledEvent* event, AEDesc* reply);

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
    // The file a save of this close goes to instead of the document's own; none for its own.
    const std::optional<TFSSpec>& GetSaveTarget() const { return fSaveTarget; }
    void SetFile(std::unique_ptr<CFile> file) { fFile = std::move(file); }
    CPrinter* GetPrinter() const { return fPrinter.get(); }
    CPane* GetMainPane() const { return fMainPane; }
    void SetMainPane(CPane* pane) { fMainPane = pane; }

protected:
    // The printable page of the printer's format.
    void RefreshPageSize();
    // Saves where the close's save goes: the given file, or the document's own.
    bool SaveForClose();

    CPane* fMainPane = nullptr;
    std::unique_ptr<CFile> fFile;
    std::unique_ptr<CPrinter> fPrinter;
    int16_t fPageWidth = 576;
    int16_t fPageHeight = 720;
    bool fAskToSave = true;
    uint32_t fSaveType = 0;
    TCFString fDocumentSuffix;
    // The document's name as a save chooser first offers it, ending in its suffix.
    TCFString NameWithSuffix() const;
    std::optional<TFSSpec> fSaveTarget;
};

constexpr uint32_t kSaveOptionAsk = 0x61736B20;  // 'ask '
constexpr uint32_t kSaveOptionNo = 0x6E6F2020;   // 'no  '
constexpr uint32_t kSaveOptionYes = 0x79657320;  // 'yes '
constexpr int16_t kSaveChangesAlertID = 151;
constexpr int16_t kRevertAlertID = 150;
