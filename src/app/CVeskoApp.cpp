#include "app/CVeskoApp.h"

#include "app/CVeskoDoc.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "framework/app/Globals.h"

namespace {

constexpr int16_t kAppNamesList = 200;
constexpr int16_t kProductNameIndex = 7;
// The document file kind, and the application's signature.
constexpr uint32_t kDocumentFileType = uint32_t(platform::FourCharCode("DaZA"));
constexpr uint32_t kBurnSignature = uint32_t(platform::FourCharCode("VAd3"));

}  // namespace

CVeskoApp::CVeskoApp() = default;

CVeskoApp::~CVeskoApp() = default;

void CVeskoApp::InitializeApp()
{
    fHelpDocumentName = TCFString(QStringLiteral("Quilvar.pdf"));
    CZivaCommonApp::InitializeApp();
    fDiscLabelBusy = false;
    NoteStartupStep("product");
}

void CVeskoApp::MakePreferences()
{
    CZivaCommonApp::MakePreferences();
}

void CVeskoApp::FetchAppName()
{
    fAppName = TCFString(kAppNamesList, kProductNameIndex);
}

void CVeskoApp::SetUpFileParameters()
{
    CZivaCommonApp::SetUpFileParameters();
    fOpenFileTypeCount = 1;
    fOpenFileTypes = {kDocumentFileType};
    gSignature = kBurnSignature;
}

CVeskoDoc* CVeskoApp::NewMainDocument()
{
    return new CVeskoDoc;
}

void CVeskoApp::CreateDocument()
{
    static bool creating = false;
    if (creating || CZivaCommonDoc::GetMain(false) != nullptr)
        return;
    creating = true;
    CVeskoDoc* document = nullptr;
    try {
        if (!RunSetupAssistant(false))
            LException::Throw(kErrQuietCancel);
        InitRecorders();
        document = NewMainDocument();
        document->InitializeDoc(this, false);
    } catch (...) {
        // Without its first document the program has nothing to show: it ends.
        delete document;
        fRunning = false;
        creating = false;
        throw;
    }
    creating = false;
}

void CVeskoApp::OpenDocument(const TFSSpec& spec)
{
    if (CZivaCommonDoc::GetMain(false) == nullptr) {
        CVeskoDoc* document = NewMainDocument();
        try {
            document->InitializeDoc(this, false);
        } catch (...) {
            delete document;
            throw;
        }
    }
    CZivaCommonDoc::GetMain(true)->OpenFile(spec);
}

void CVeskoApp::DoOpenOrPrintDocEvent(const std::vector<TFSSpec>& files, bool)
{
    // Each item is opened, and a refused one does not keep the others from opening.
    std::exception_ptr first;
    for (const TFSSpec& file : files) {
        try {
            OpenDocument(file);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void CVeskoApp::Exit()
{
    NoteExitStep("product");
    CZivaCommonApp::Exit();
}
