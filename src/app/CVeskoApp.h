#pragma once

#include "app/CZivaCommonApp.h"

#include "core/types/TFSSpec.h"
#include "platform/events/OpenProjects.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class CVeskoDoc;
class VeskoMediaAsset;

// Set at start-up when the S and M keys are held: the main document keeps its window hidden and writes
// what it receives without asking.
extern bool gServerMode;
// Whether scripts let the program ask the user; the 'AUia' property.
extern bool gUserInteractionAllowed;

// The project items of the recent menu carry this command plus their place in the list.
constexpr int32_t cmdOpenRecentFirst = 26400;
constexpr int32_t kMostRecentItems = 1000;

// The disc-burning product over the burn base: the first document, the files it is given, and the
// projects opened lately.
class CVeskoApp : public CZivaCommonApp {
public:
    CVeskoApp();
    ~CVeskoApp() override;

    void InitializeApp() override;
    void Exit() override;
    void FetchAppName() override;
    void SetUpFileParameters() override;

    // Makes the first (main) document unless there is one or one is being made.
    void CreateDocument() override;
    // The first start shows the setup assistant; once it was completed the program starts without it.
    bool RunSetupAssistant(bool required) override;
    // Open takes a folder as well as a file: a DVD folder, a disc image or a project.
    bool ChooseFile(TFSSpec* spec) override;
    // Opens a file into the main document, making that first when there is none.
    void OpenDocument(const TFSSpec& spec) override;
    void DoOpenOrPrintDocEvent(const std::vector<TFSSpec>& files, bool print) override;
    void SetUpMenus() override;
    void UpdateMenus() override;
    void DoCommand(int32_t command) override;
    // Command-Option-Control-Delete makes a fresh main document, unless a write runs or a modal window
    // stands in front.
    void DoKeyDown(char character, uint8_t keyCode, const EventRecord& event) override;

    // ---- scripting (CVeskoAppEvents.cpp)
    void DoAppleEvent(CAppleEvent* event, AEDesc* reply) override;
    // A disc element of one of the suite's disc classes: the main document switches to its disc type
    // and clears it, then takes the properties of 'prdt'. Answers the disc's token.
    void DoCreateElementEvent(CAppleEvent* event, AEDesc* reply) override;
    void DoPropertyGetDataEvent(DescType property, const AEDesc* requestedType, AEDesc* reply) override;
    void DoPropertySetDataEvent(DescType property, const AEDesc* data) override;
    void AccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                      DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon) override;
    void CountObjects(DescType elementClass, int32_t* count) override;
    void GetElementByIndex(DescType elementClass, int32_t index, AEDesc* token) override;
    void DoReopenApplicationEvent() override;
    // Compares the files of 'Cmpo' and 'Cmpc' and answers whether they are the same; a compare that
    // fails answers its error.
    virtual void DoCompareEvent(CAppleEvent* event, AEDesc* reply);
    // -2 without a recorder, -1 when its medium is not ready, else the medium's free sectors (0 when
    // they cannot be read).
    virtual int32_t GetAEMediaInfo();
    // The disc type and subtype a disc class of the suite selects; false for other classes.
    static bool DiscTypeOfClass(DescType discClass, int16_t* type, int32_t* subtype);
    // The events outside the suite: the open events first expand the main window, and take the server
    // mode of 'srVR' when asked to. False for a suite event, which is left to the caller.
    bool DoEventOutsideSuite(CAppleEvent* event, AEDesc* reply, bool takeServerMode);
    static bool GetServerMode() { return gServerMode; }
    static void SetServerMode(bool on) { cFakeServerMode = on; }
    static bool GetFakeServerMode() { return cFakeServerMode; }
    // Asked by the recorder-sharing layer from any thread: whether a remote burn may start now.
    bool OKToAcceptVeskoAnywhereConnection();
    // Announcements of the media sources, for the main document.
    void MediaAssetDetected(VeskoMediaAsset* asset);
    void MediaAssetDisappeared(VeskoMediaAsset* asset);
    void DoHotPlug() override;
    void SetDiscLabelBusy(bool busy) { fDiscLabelBusy = busy; }

    // ---- the projects opened lately, oldest first; the menu shows the newest on top
    // Adds an existing project file (not a folder) that the list does not hold yet; true when it did.
    bool NewRecentProject(const std::string& path);
    // A project the user opened or saved becomes the newest of the list, listed once, and the list is
    // stored at once: a program that ends abruptly still offers it next time.
    void ProjectUsed(const std::string& path);
    int32_t IndexOfFile(const std::string& path) const;
    // The last path component without its extension.
    static std::string GetBaseName(const std::string& path);
    // Opens the project of the menu's item (1 is the top one).
    void DoOpenRecentItem(int16_t item) override;
    void ClearOpenRecentMenu();
    const std::vector<std::string>& GetRecentProjects() const { return fRecentProjects; }
    // The texts of the menu's project items, top down: the base name, or the full path where two
    // projects share one.
    std::vector<QString> GetRecentMenuTexts() const;

protected:
    // The class of the main document; a product makes its own kind.
    virtual CVeskoDoc* NewMainDocument();

    // Reads the stored list; projects that are gone or became folders drop out.
    void InitRecentMenu();
    void SaveRecentMenu();

    bool fDiscLabelBusy = false;
    static inline bool cFakeServerMode = false;

private:
    void RebuildRecentMenu();
    // Another start of the program, about to open a project, asks first whether this one has it open.
    void OfferOpenProjects();

    std::unique_ptr<platform::OpenProjectsService> fOpenProjects;
    std::vector<std::string> fRecentProjects;
    int32_t fRecentItemsShown = 0;
    TCFString fClearMenuText;
};
