/*
 * Runs the application around a single main document and keeps the list of recent projects.
 * Opening a file, whether from an event or the recent menu, goes through OpenDocument, which calls
 * CreateDocument first when there is no main document. The recent list is held oldest first while
 * its menu is built newest first, so the menu code converts between the two orders. Menu setup
 * comes before the preferences are read; InitRecentMenu then fills the list, and ProjectUsed and
 * Exit write it back.
 */
#include "app/CVeskoApp.h"
#include "app/VeskoSetupAssistant.h"
#include "platform/windowing/Choosers.h"

#include "app/CVeskoDoc.h"

#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "core/types/CFTypes.h"
#include "dvdcopy/ui/SourceFileTypes.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"

#include <QApplication>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

constexpr int16_t kAppNamesList = 200;
constexpr int16_t kProductNameIndex = 7;
// The document file kind, and the application's signature.
constexpr uint32_t kDocumentFileType = uint32_t(platform::FourCharCode("DaZA"));
constexpr uint32_t kBurnSignature = uint32_t(platform::FourCharCode("VAd3"));
constexpr int16_t kAfterOpenItem = 2;
constexpr char kBackspace = 8;

}  // namespace

constexpr int16_t kOpenChooserList = 8176;
constexpr int16_t kOpenChooserTitleIndex = 1;
constexpr int16_t kProjectsTextIndex = 4;

CVeskoApp::CVeskoApp() = default;

CVeskoApp::~CVeskoApp() = default;

void CVeskoApp::InitializeApp()
{
    fHelpDocumentName = TCFString(QStringLiteral("Quilvar.pdf"));
    CZivaCommonApp::InitializeApp();
    fDiscLabelBusy = false;
    // Needs the preferences, so it follows the base class's start-up; the menu built earlier by
    // SetUpMenus is rebuilt here with the stored projects.
    InitRecentMenu();
    OfferOpenProjects();
    NoteStartupStep("product");
}

void CVeskoApp::OfferOpenProjects()
{
    fOpenProjects = std::make_unique<platform::OpenProjectsService>();
    // Without a session bus each start of the program is on its own.
    fOpenProjects->Start([](const std::string& path) {
        // The document is looked up at each request because it can be replaced while the service
        // runs. The cast gives null both for no document and for one of another kind, and the
        // answer is then false.
        auto* document = dynamic_cast<CVeskoDoc*>(CZivaCommonDoc::GetMain(false));
        if (document == nullptr || !document->HoldsProject(path))
            return false;
        document->BringWindowForward();
        return true;
    });
}

void CVeskoApp::FetchAppName()
{
    fAppName = TCFString(kAppNamesList, kProductNameIndex);
}

void CVeskoApp::SetUpFileParameters()
{
    CZivaCommonApp::SetUpFileParameters();
    // Set after the base call so that these values stand. The count must match the number of
    // entries in fOpenFileTypes.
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
    // Guards against re-entry: the assistant or the document's set-up can lead back here before
    // GetMain finds a document. Both ways out of the try block reset it, or no later call could
    // make a document.
    static bool creating = false;
    if (creating || CZivaCommonDoc::GetMain(false) != nullptr)
        return;
    creating = true;
    CVeskoDoc* document = nullptr;
    try {
        // A declined assistant takes the same path as a failed set-up: the document is still null,
        // deleting it does nothing, and the program stops running.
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
    // The media browser comes back beside the first document when it was left open.
    try {
        InitializeMediaBrowser();
    } catch (const LException&) {
        // The document works without it; the menu command tries again.
    }
}

bool CVeskoApp::RunSetupAssistant(bool required)
{
    if (!required && VeskoSetupAssistant::FirstStartDone())
        return true;
    return VeskoSetupAssistant::RunVeskoSetupAssistant(required);
}

bool CVeskoApp::ChooseFile(TFSSpec* spec)
{
    const TCFString title(kOpenChooserList, kOpenChooserTitleIndex);
    // The project filter is added to the source types, so one chooser offers both.
    LFileTypeList types = SourceFileTypes();
    types.push_back(FileTypeFilter{
        0, TCFString(kOpenChooserList, kProjectsTextIndex).Ref(), {CVeskoDoc::ProjectSuffix()}, {}});
    return UNavigation::AskChooseObject(*spec, 0, &title, nullptr, nullptr, false, &types);
}

void CVeskoApp::OpenDocument(const TFSSpec& spec)
{
    // A file given at start-up finds the program as the start-up action leaves it: recorders found,
    // main document made.
    if (CZivaCommonDoc::GetMain(false) == nullptr)
        CreateDocument();
    CZivaCommonDoc::GetMain(true)->OpenFile(spec);
}

void CVeskoApp::DoOpenOrPrintDocEvent(const std::vector<TFSSpec>& files, bool print)
{
    if (print)
        return;
    // Announcements of media sources wait until the whole open is done.
    const bool wasOpening = std::exchange(fOpeningDocuments, true);
    ScopeExit restore([&] { fOpeningDocuments = wasOpening; });
    // Each item is opened, and a refused one does not keep the others from opening.
    std::exception_ptr first;
    for (const TFSSpec& file : files) {
        try {
            OpenDocument(file);
        } catch (...) {
            // The first failure is kept and thrown again after the loop and DoneOpening; later
            // ones are dropped. With files A, B and C where B and C fail, A is opened and B's
            // error is reported.
            if (!first)
                first = std::current_exception();
        }
    }
    // Restored before DoneOpening so that the document finishes with the flag already back; the
    // guard later sets the same value again.
    fOpeningDocuments = wasOpening;
    if (auto* document = dynamic_cast<CVeskoDoc*>(CZivaCommonDoc::GetMain(false)))
        document->DoneOpening();
    if (first)
        std::rethrow_exception(first);
}

void CVeskoApp::SetUpMenus()
{
    CZivaCommonApp::SetUpMenus();
    gBartender->InsertHierMenu(kRecentMenuID, 0, kFileMenuID, kAfterOpenItem);
    // RebuildRecentMenu removes the Clear item and inserts it anew, so its text must be read
    // before the first rebuild.
    fClearMenuText = gBartender->GetCmdText(cmdClearRecent);
    // The projects come from the preferences, which are read after the menus are made.
    RebuildRecentMenu();
}

void CVeskoApp::UpdateMenus()
{
    CZivaCommonApp::UpdateMenus();
    // There is one main document; New makes none while it is there.
    if (CZivaCommonDoc::GetMain(false) != nullptr)
        gBartender->DisableCmd(cmdNew);
    if (fRecentProjects.empty()) {
        gBartender->DisableCmd(cmdClearRecent);
        return;
    }
    gBartender->EnableCmd(cmdClearRecent);
    for (int32_t index = 0; index < int32_t(fRecentProjects.size()); ++index)
        gBartender->EnableCmd(cmdOpenRecentFirst + index);
}

void CVeskoApp::DoCommand(int32_t command)
{
    if (command == cmdClearRecent) {
        ClearOpenRecentMenu();
        return;
    }
    // The command range covers 26400 to 27399. The offset is a place in fRecentProjects, not a
    // menu row: 26400 is the oldest project. An offset past the end of the list is ignored.
    if (command >= cmdOpenRecentFirst && command < cmdOpenRecentFirst + kMostRecentItems) {
        const int32_t index = command - cmdOpenRecentFirst;
        if (index < int32_t(fRecentProjects.size()))
            OpenDocument(TFSSpec::FromPOSIXPath(fRecentProjects[size_t(index)]));
        return;
    }
    CZivaCommonApp::DoCommand(command);
}

void CVeskoApp::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    if (character != kBackspace) {
        CZivaCommonApp::DoKeyDown(character, keyCode, event);
        return;
    }
    constexpr uint16_t kAll = kCommandKeyMask | kOptionKeyMask | kControlKeyMask;
    // All three modifiers must be held; others may be held too. A backspace without them ends here
    // and does not reach the base class.
    if ((event.modifiers & kAll) != kAll)
        return;
    CZivaCommonDoc* main = CZivaCommonDoc::GetMain(false);
    if (main == nullptr || main->IsWriting() || ModalWindowInFront()) {
        QApplication::beep();
        return;
    }
    // CreateDocument does nothing while a main document exists, so the old one has to go first.
    delete main;
    CreateDocument();
}

// ---- recent projects

std::string CVeskoApp::GetBaseName(const std::string& path)
{
    // Drops just the last extension: "/a/Trip.v1.x" gives "Trip.v1".
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

int32_t CVeskoApp::IndexOfFile(const std::string& path) const
{
    // Compares the texts exactly, so two spellings of one path count as two projects.
    const auto found = std::find(fRecentProjects.begin(), fRecentProjects.end(), path);
    return found == fRecentProjects.end() ? -1 : int32_t(found - fRecentProjects.begin());
}

bool CVeskoApp::NewRecentProject(const std::string& path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a folder is refused as well.
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    // A full list refuses the newcomer here; ProjectUsed makes room beforehand.
    if (IndexOfFile(path) >= 0 || int32_t(fRecentProjects.size()) >= kMostRecentItems)
        return false;
    fRecentProjects.push_back(path);
    RebuildRecentMenu();
    return true;
}

void CVeskoApp::ProjectUsed(const std::string& path)
{
    // Taking the old entry out lets NewRecentProject append the path as the newest: with A, B, C,
    // using A gives B, C, A. If the path is new and the list is full, the oldest entry at the
    // front makes room.
    if (const int32_t index = IndexOfFile(path); index >= 0)
        fRecentProjects.erase(fRecentProjects.begin() + index);
    else if (int32_t(fRecentProjects.size()) >= kMostRecentItems)
        fRecentProjects.erase(fRecentProjects.begin());
    // NewRecentProject rebuilds the menu when it succeeds. When it refuses, say because the file
    // is gone, the entry may already have been removed above, so the menu is rebuilt here.
    if (!NewRecentProject(path))
        RebuildRecentMenu();
    SaveRecentMenu();
}

std::vector<QString> CVeskoApp::GetRecentMenuTexts() const
{
    std::vector<QString> texts;
    for (auto each = fRecentProjects.rbegin(); each != fRecentProjects.rend(); ++each) {
        const std::string base = GetBaseName(*each);
        // The count includes the project itself, so more than one means another shares the name.
        // "/a/Trip.x" and "/b/Trip.x" then both show their full paths.
        const bool clash =
            std::count_if(fRecentProjects.begin(), fRecentProjects.end(),
                          [&](const std::string& other) { return GetBaseName(other) == base; }) > 1;
        texts.push_back(QString::fromStdString(clash ? *each : base));
    }
    return texts;
}

void CVeskoApp::RebuildRecentMenu()
{
    if (gBartender == nullptr)
        return;
    // Removes what the last build inserted, going by fRecentItemsShown, because the list may have
    // grown or shrunk since. The flag below is true exactly when that build also put in a
    // separator.
    for (int32_t index = 0; index < fRecentItemsShown; ++index)
        gBartender->RemoveMenuCmd(cmdOpenRecentFirst + index);
    gBartender->RemoveMenuCommand(cmdClearRecent, fRecentItemsShown > 0);
    const std::vector<QString> texts = GetRecentMenuTexts();
    int16_t after = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        // A name is shown as it is: an ampersand is no keyboard mark.
        QString text = texts[i];
        text.replace(u'&', QStringLiteral("&&"));
        // Row i shows the newest first, so its place in the list counts from the end: with three
        // projects the top row gets place 2 and command 26402, which DoCommand uses directly as
        // the index.
        const int32_t index = int32_t(fRecentProjects.size() - 1 - i);
        gBartender->InsertMenuCmd(cmdOpenRecentFirst + index, TCFString(text), kRecentMenuID, after++);
    }
    if (!texts.empty()) {
        gBartender->InsertMenuCmd(0, TCFString(QStringLiteral("-")), kRecentMenuID, after);
        // Items count from 1 and "after" is the item inserted behind: with three projects the
        // separator goes in behind item 3 and is found as item 4.
        if (QAction* separator = gBartender->FindAction(kRecentMenuID, int16_t(after + 1)))
            separator->setSeparator(true);
        ++after;
    }
    gBartender->InsertMenuCmd(cmdClearRecent, fClearMenuText, kRecentMenuID, after);
    fRecentItemsShown = int32_t(texts.size());
}

void CVeskoApp::InitRecentMenu()
{
    std::vector<std::string> stored;
    if (gPrefs != nullptr) {
        const CCFArray projects = gPrefs->GetRecentProjects();
        for (int32_t i = 0; i < projects.GetCount(); ++i)
            if (CFStringRef text = AsCFString(projects.GetValueAtIndex(i)))
                stored.push_back(CFStringGetText(text).Ref().toStdString());
    }
    fRecentProjects.clear();
    // Each path passes NewRecentProject's tests, which also drops duplicates. The rebuild after
    // the loop covers a list from which nothing was accepted.
    for (const std::string& path : stored)
        NewRecentProject(path);
    RebuildRecentMenu();
}

void CVeskoApp::DoOpenRecentItem(int16_t item)
{
    // Item 1 is the newest project.
    if (item < 1 || item > int16_t(fRecentProjects.size()))
        return;
    // Item 1 maps to the last entry: with three projects, item 1 opens place 2 and item 3 opens
    // place 0.
    OpenDocument(TFSSpec::FromPOSIXPath(fRecentProjects[fRecentProjects.size() - size_t(item)]));
}

void CVeskoApp::ClearOpenRecentMenu()
{
    // Changes the list in memory and the menu; the preferences get the empty list at the next
    // SaveRecentMenu, from ProjectUsed or Exit.
    fRecentProjects.clear();
    RebuildRecentMenu();
}

void CVeskoApp::SaveRecentMenu()
{
    if (gPrefs == nullptr)
        return;
    CCFArray projects = CCFArray::CreateMutable(int32_t(fRecentProjects.size()));
    for (const std::string& path : fRecentProjects) {
        CFStringRef text = CFStringCreate(TCFString(QString::fromStdString(path)));
        projects.AppendValue(text);
        // Gives up the reference that CFStringCreate returned; without this each save would leak
        // one string per project.
        CFRelease(text);
    }
    gPrefs->SetRecentProjects(projects);
}

void CVeskoApp::Exit()
{
    // The service does not exist if start-up ended before OfferOpenProjects. It is stopped first,
    // so other starts are no longer answered while the program shuts down.
    if (fOpenProjects)
        fOpenProjects->Stop();
    SaveRecentMenu();
    NoteExitStep("product");
    CZivaCommonApp::Exit();
}
