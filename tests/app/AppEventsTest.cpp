// The application as scripts see it, through the installed handlers: the busy refusal, the suite's
// events and their errors, the properties and the disc element, server mode; and the idle work after
// device changes and the media-asset announcements.
#include "AppFixture.h"

#include "app/AppleEventSuite.h"
#include "app/CDiscAE.h"
#include "app/CRecorderSettingsDialog.h"
#include "app/CUpdateCheck.h"
#include "app/CUpdateWindow.h"
#include "app/CVeskoApp.h"
#include "app/CVeskoDoc.h"
#include "app/IMediaAssetDisc.h"
#include "app/MainModeControllers.h"

#include "core/LException.h"
#include "disc/CDisc.h"
#include "disc/UDisc.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "framework/events/CScriptingObjects.h"
#include "platform/Errors.h"
#include "platform/events/AEManager.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CDemoRecorder.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "support/SentEvent.h"
#include "support/TestFiles.h"

#include <QDialog>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The two disc types MakeTestDisc knows; for any other type it returns null.
constexpr int16_t kAudioType = 6;
constexpr int16_t kVideoType = 18;
const AEEventClass kCore = AECode("core");

// The video disc, which takes media assets; the assets are opaque tokens the disc never opens.
class AssetDisc : public CDisc, public IMediaAssetDisc {
public:
    AssetDisc() : CDisc(kTOCTypeVideo, kVideoType, false) {}
    void InsertAsset(VeskoMediaAsset* asset, int32_t index) override
    {
        EXPECT_EQ(index, kAssetIndexAtEnd);
        fAssets.push_back(asset);
    }
    // Positions count from 1, and 0 means the asset is not there: the second asset is found at
    // offset 1 and gives 2.
    int32_t FindIndexOf(VeskoMediaAsset* asset) override
    {
        const auto found = std::find(fAssets.begin(), fAssets.end(), asset);
        return found == fAssets.end() ? 0 : int32_t(found - fAssets.begin()) + 1;
    }
    // Takes a position as FindIndexOf gives it, so 1 erases the first asset. The 0 for "not there"
    // must not be passed.
    void DisposeAsset(int32_t index) override { fAssets.erase(fAssets.begin() + (index - 1)); }
    // Only noted, not freed: the assets in these tests are addresses of local integers.
    void DeleteAsset(VeskoMediaAsset* asset) override { fDeleted.push_back(asset); }
    std::vector<VeskoMediaAsset*> fAssets;
    std::vector<VeskoMediaAsset*> fDeleted;
};

CDisc* MakeTestDisc(int16_t type)
{
    if (type == kAudioType)
        return new CDisc(kTOCTypeAudio, kAudioType, false);
    if (type == kVideoType)
        return new AssetDisc;
    return nullptr;
}

// Gives the same plain controller for every role, so a document can change its type without the
// controllers of the real modes.
std::unique_ptr<CV5UIController> MakePlain(CV5Document& document, const ModeControllerRole&)
{
    return std::make_unique<CV5UIController>(document, true, std::span<const uint32_t>{});
}

// The main document, with a hand on its write flag; it records what it is asked to open.
class ScriptedDoc : public CVeskoDoc {
public:
    // Nothing is read or added to the disc. With fRefuse set it throws before noting the path, so
    // fOpened holds only what was accepted.
    void OpenFile(const TFSSpec& spec) override
    {
        if (fRefuse)
            LException::Throw(kErrParam);
        fOpened.push_back(spec.GetPOSIXPath());
    }
    // Sets the flag alone; no write is started. A test has to clear it again before it goes on to
    // things a write would block.
    void SetWriting(bool writing) { fWriting = writing; }
    std::vector<std::string> fOpened;
    bool fRefuse = false;
};

class ScriptedApp : public CVeskoApp {
public:
    void SetSetupAssistantRan(bool ran) { fSetupAssistantRan = ran; }
    // What a new launch starts with.
    void StartAnotherLaunch() { fUpdateCheckPending = true; }

protected:
    // Documents made by CreateDocument come from here, which is why the fixture can cast the main
    // document to ScriptedDoc.
    CVeskoDoc* NewMainDocument() override { return new ScriptedDoc; }
};

// Builds a reference to an object inside a container. An empty container stands for the
// application itself.
AEDesc Spec(DescType desiredClass, const AEDesc& container, DescType form, const AEDesc& keyData)
{
    AEDesc spec;
    AECreateObjSpecifier(desiredClass, &container, form, &keyData, &spec);
    return spec;
}

AEDesc PropertyOf(const AEDesc& object, DescType property)
{
    return Spec(cProperty, object, formPropertyID, MakeLongDesc(typeType, int32_t(property)));
}

// Names the application's first disc by position. It is only a reference, resolved when an event
// is handled, so it can also be built and sent while there is no document.
AEDesc TheDisc()
{
    return Spec(cDisc, AEDesc(), formAbsolutePosition, MakeLongDesc(typeSInt32, 1));
}

AEDesc FileURL(const fs::path& path)
{
    // The URL is percent-encoded and passed with its length, without a closing zero byte.
    const QByteArray url = QUrl::fromLocalFile(QString::fromStdString(path.string())).toEncoded();
    AEDesc desc;
    AECreateDesc(typeFileURL, url.constData(), size_t(url.size()), &desc);
    return desc;
}

AEDesc Bool(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    AEDesc desc;
    AECreateDesc(typeBoolean, &byte, 1, &desc);
    return desc;
}

using Answer = SentEventAnswer;

Answer Send(AEEventClass eventClass, AEEventID eventID,
            const std::vector<std::pair<AEKeyword, AEDesc>>& params = {})
{
    return SendEventHere(eventClass, eventID, params);
}

// With an empty descriptor as the object, the property is one of the application.
Answer Get(const AEDesc& object, DescType property)
{
    return Send(kCore, kAEGetData, {{keyDirectObject, PropertyOf(object, property)}});
}

Answer Set(const AEDesc& object, DescType property, const AEDesc& value)
{
    return Send(kCore, kAESetData, {{keyDirectObject, PropertyOf(object, property)}, {keyAEData, value}});
}

// An answer that is not four bytes long gives INT32_MIN, so a missing result cannot be taken for a
// count of 0.
int32_t LongOf(const Answer& answer)
{
    return answer.result.data.size() == 4 ? ReadBigEndian32(answer.result.data) : INT32_MIN;
}

// A missing result reads as false, just like a real false. Where the difference matters, the
// caller checks the error too.
bool BoolOf(const Answer& answer)
{
    return answer.result.data.size() == 1 && answer.result.data[0] != 0;
}

// The application started, with its scripting object in place as the program has it once it runs.
class AppEvents : public testing::Test {
protected:
    AppEvents()
    {
        InstallQuilvarDiscs();
        // The makers are process-wide, so the earlier disc maker is kept for the destructor. They
        // are set before any test makes a document, because its discs and controllers come from
        // them.
        fPreviousMaker = UDisc::SetFeatureDiscMaker(MakeTestDisc);
        for (int role = 0; role < kModeControllerCount; ++role)
            SetModeControllerMaker(EModeController(role), MakePlain);
        fScripting = std::make_unique<CScripting>(fApp.Get());
        fApp->InstallScriptingObject();
    }
    // Runs while fApp is still alive, since members are destroyed after this body. Scripting goes
    // first, then the document, and only then the makers that its discs and controllers came from.
    ~AppEvents() override
    {
        fApp->RemoveScriptingObject();
        fScripting.reset();
        if (CVeskoDoc* document = Document()) {
            // The document leaves the type a test chose while the test's makers are still in
            // place.
            document->SetDiscType(kFallbackDiscType);
            delete document;
        }
        gPrefs->SetDiscType(kFallbackDiscType);
        for (int role = 0; role < kModeControllerCount; ++role)
            SetModeControllerMaker(EModeController(role), nullptr);
        UDisc::SetFeatureDiscMaker(fPreviousMaker);
        // Server mode and user interaction are static or global and would otherwise carry over
        // into the next test.
        CVeskoApp::SetServerMode(false);
        gServerMode = false;
        gUserInteractionAllowed = true;
    }
    // Null when there is no main document, as at the start of a test that has not made one.
    static ScriptedDoc* Document() { return dynamic_cast<ScriptedDoc*>(CZivaCommonDoc::GetMain(false)); }
    ScriptedDoc* MakeDocument()
    {
        fApp->CreateDocument();
        return Document();
    }

    // Declared before the app, so it is made first and destroyed last, and covers the app's whole
    // life.
    AlertsSeen fAlerts;
    StartedApp<ScriptedApp> fApp;
    std::unique_ptr<CScripting> fScripting;
    UDisc::FeatureDiscMaker fPreviousMaker = nullptr;
    TempFolder fWork;
};

}  // namespace

TEST_F(AppEvents, WithoutAMainDocumentTheSuiteAndTheDiscAnswerTheirErrors)
{
    for (const AEEventID id :
         {kAEWriteDisc, kAEExport, kAEAddItems, kAERequestBlankDisc, kAEEndSiblingSession, kAEAddTrack}) {
        const Answer answer = Send(kSuiteEventClass, id);
        EXPECT_EQ(answer.error, errAENotAnElement) << id;
        EXPECT_FALSE(answer.text.isEmpty()) << id;
    }
    // The same lack of a document gives two errors. The application's current-disc property has no
    // element to give, while the disc named by position asks for number 1 of none.
    EXPECT_EQ(Get(AEDesc(), pCurrentDisc).error, errAENotAnElement);
    EXPECT_EQ(Get(TheDisc(), pName).error, errAEIndexTooLarge);
    // Counting is no failure here: it answers 0 without an error.
    const Answer count = Send(kCore, kAECountElements, {{keyAEObjectClass, MakeLongDesc(typeType, cDisc)}});
    ASSERT_EQ(count.error, 0);
    EXPECT_EQ(LongOf(count), 0);
    // The sibling tool's add makes the document first, then still refuses: it had none to add to.
    EXPECT_EQ(Send(kSuiteEventClass, kAEAddSiblingTracks).error, errAENotAnElement);
    // The refused event has still left a document behind, so the count is now 1.
    ASSERT_NE(Document(), nullptr);
    EXPECT_EQ(LongOf(Send(kCore, kAECountElements, {{keyAEObjectClass, MakeLongDesc(typeType, cDisc)}})), 1);
}

TEST_F(AppEvents, AModalWindowRefusesTheSuiteButNotGetDataAndTheRecorderSettingsTakeEvents)
{
    ScriptedDoc* document = MakeDocument();
    ASSERT_NE(document, nullptr);
    {
        // The block ends the modal window; the checks after it depend on its being gone.
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        const Answer refused =
            Send(kSuiteEventClass, kAEAddItems, {{keyDirectObject, FileURL(fWork.Path())}});
        EXPECT_EQ(refused.error, kErrAEBusy);
        EXPECT_FALSE(refused.text.isEmpty());
        EXPECT_EQ(Send(kSuiteEventClass, kAEAddItems,
                       {{keyDirectObject, TheDisc()}, {keyTargetFile, FileURL(fWork.Path())}})
                      .error,
                  kErrAEBusy)
            << "an event sent to the disc itself is refused as well";
        // This event is of the core class, not the suite's, but it would change the disc and so is
        // refused too.
        EXPECT_EQ(
            Send(kCore, kAECreateElement, {{keyAEObjectClass, MakeLongDesc(typeType, AECode("dCDA"))}}).error,
            kErrAEBusy);
        const Answer busy = Get(AEDesc(), pBusy);
        ASSERT_EQ(busy.error, 0) << "get-data is answered while busy";
        EXPECT_TRUE(BoolOf(busy));
        // A refusal must come before any work: no file has reached the document.
        EXPECT_TRUE(document->fOpened.empty());
    }
    {
        // Modal in the same way as the dialog above, yet the event goes through. What counts is
        // which window it is, not that it is modal.
        CRecorderSettingsDialog settings(false);
        settings.setWindowModality(Qt::ApplicationModal);
        settings.show();
        EXPECT_EQ(Send(kSuiteEventClass, kAEAddItems, {{keyDirectObject, FileURL(fWork.Path())}}).error, 0);
    }
    EXPECT_FALSE(BoolOf(Get(AEDesc(), pBusy)));
    // While the document writes, the sibling tool's add is refused as busy, and Busy says so.
    document->SetWriting(true);
    // No window is open any more, so this refusal comes from the write flag alone.
    EXPECT_EQ(Send(kSuiteEventClass, kAEAddSiblingTracks).error, kErrAEBusy);
    EXPECT_TRUE(BoolOf(Get(AEDesc(), pBusy)));
    document->SetWriting(false);
}

TEST_F(AppEvents, TheApplicationsPropertiesReadAndSet)
{
    EXPECT_EQ(LongOf(Get(AEDesc(), pUserInteraction)), int32_t(kUserInteractionAllowed));
    // The setting travels as an enumeration code, and the global flag follows it; reading it back
    // gives the code again.
    EXPECT_EQ(Set(AEDesc(), pUserInteraction, MakeLongDesc(AECode("enum"), kUserInteractionNever)).error, 0);
    EXPECT_FALSE(gUserInteractionAllowed);
    EXPECT_EQ(LongOf(Get(AEDesc(), pUserInteraction)), int32_t(kUserInteractionNever));

    EXPECT_FALSE(BoolOf(Get(AEDesc(), pServerMode)));
    EXPECT_EQ(Set(AEDesc(), pServerMode, Bool(true)).error, 0);
    EXPECT_TRUE(CVeskoApp::GetFakeServerMode());
    EXPECT_FALSE(gServerMode) << "a script's server mode is not the start-up's";

    URecorder::SetCurrentRecorder(nullptr);
    // Having no recorder is a value of this property, not an error.
    EXPECT_EQ(LongOf(Get(AEDesc(), pMediaInfo)), kMediaInfoNoRecorder);
    EXPECT_FALSE(BoolOf(Get(AEDesc(), pSimulationMode)));
    // Busy and the media information can be read but not set, even with a value of a fitting type.
    EXPECT_EQ(Set(AEDesc(), pBusy, Bool(true)).error, -10003);
    EXPECT_EQ(Set(AEDesc(), pMediaInfo, MakeLongDesc(typeSInt32, 5)).error, -10003);
    EXPECT_TRUE(fApp->OKToAcceptVeskoAnywhereConnection()) << "idle and not writing";
    // The media browser's command opens it without a word, and closes it again.
    fApp->DoShowHideMediaBrowser();
    EXPECT_TRUE(fAlerts.fTexts.empty());
    fApp->DoHideMediaBrowser();
    EXPECT_FALSE(fApp->IsMediaBrowserVisible());
}

TEST_F(AppEvents, TheAutomaticUpdateCheckStartsOnceALaunchAndNotAfterTheSetupAssistant)
{
    // Nothing listens there: the check fails quietly, which is all an automatic one may do.
    UUpdateSettings::SetAddress(QStringLiteral("http://127.0.0.1:9/updates.plist"));
    // An idle step uses up the launch's chance even when it starts no check. So the second Dawdle
    // finds nothing to do, although the assistant no longer counts, and only a new launch brings a
    // check.
    fApp->SetSetupAssistantRan(true);
    int32_t sleep = 0;
    fApp->Dawdle(&sleep);
    EXPECT_EQ(fApp->GetUpdateCheck(), nullptr);
    fApp->SetSetupAssistantRan(false);
    fApp->Dawdle(&sleep);
    EXPECT_EQ(fApp->GetUpdateCheck(), nullptr) << "the launch's one chance has passed";

    fApp->StartAnotherLaunch();
    fApp->Dawdle(&sleep);
    EXPECT_NE(fApp->GetUpdateCheck(), nullptr);
    // The address is kept outside the fixture, whose destructor does not reset it.
    UUpdateSettings::SetAddress(QString());
}

TEST_F(AppEvents, ServerModeFollowsTheOpenAndReopenEvents)
{
    EXPECT_EQ(Send(kAppEventClass, kAEOpenApplication, {{keyServerMode, Bool(true)}}).error, 0);
    EXPECT_TRUE(CVeskoApp::GetFakeServerMode());
    // A reopen clears it only when the program was started in server mode.
    EXPECT_EQ(Send(kAppEventClass, kAEReopenApplication).error, 0);
    EXPECT_TRUE(CVeskoApp::GetFakeServerMode());
    // Set by hand in place of a start in server mode. It makes the same reopen event, which
    // changed nothing a moment ago, clear the mode.
    gServerMode = true;
    EXPECT_EQ(Send(kAppEventClass, kAEReopenApplication).error, 0);
    EXPECT_FALSE(CVeskoApp::GetFakeServerMode());
}

TEST_F(AppEvents, ADiscElementSwitchesTheDocumentsTypeClearsItAndTakesItsProperties)
{
    ScriptedDoc* document = MakeDocument();
    ASSERT_NE(document, nullptr);
    document->SetDiscType(kAudioType);
    // An old name is there so that the test can tell a cleared disc from one that was only
    // renamed.
    document->GetDisc()->SetDiscName(TCFString(QStringLiteral("Old")));

    AEDesc properties;
    // The true asks for a record, whose entries go in by keyword; the lists of files further down
    // pass false and are filled by position.
    AECreateList(true, &properties);
    const AEDesc name = MakeTextDesc(u"Road Mix");
    AEPutKeyDesc(&properties, pName, &name);
    const AEDesc copies = MakeLongDesc(typeSInt32, 3);
    AEPutKeyDesc(&properties, pDiscCopies, &copies);
    const Answer made =
        Send(kCore, kAECreateElement,
             {{keyAEObjectClass, MakeLongDesc(typeType, AECode("dCD+"))}, {keyAEPropertyData, properties}});
    ASSERT_EQ(made.error, 0) << made.text.toStdString();
    EXPECT_EQ(made.result.descriptorType, cDisc);
    EXPECT_EQ(document->GetDiscType(), kAudioType);
    // The class asked for chooses the subtype as well: the type stays audio, as it was, and the
    // subtype becomes 8.
    EXPECT_EQ(document->GetDiscSubtype(), 8);
    EXPECT_EQ(LongOf(Get(TheDisc(), pDiscCopies)), 3);
    const Answer named = Get(AEDesc(), pCurrentDisc);
    ASSERT_EQ(named.error, 0);
    // The bytes are compared with those of a descriptor made from the same text, so the test does
    // not depend on how text is encoded.
    EXPECT_EQ(Get(TheDisc(), pName).result.data, MakeTextDesc(u"Road Mix").data)
        << "a cleared disc, then named";

    // Values out of range and read-only properties are refused, and change nothing.
    EXPECT_EQ(Set(TheDisc(), pDiscCopies, MakeLongDesc(typeSInt32, 0)).error, kErrParam);
    // One past the last disc type, the smallest value above the range; the 0 copies before it are
    // just below theirs.
    EXPECT_EQ(Set(TheDisc(), pDiscType, MakeLongDesc(typeSInt32, kLastDiscType + 1)).error, kErrParam);
    EXPECT_EQ(Set(TheDisc(), pDiscSectors, MakeLongDesc(typeSInt32, 10)).error, -10003);
    EXPECT_EQ(LongOf(Get(TheDisc(), pDiscCopies)), 3);
    EXPECT_EQ(document->GetDiscType(), kAudioType);

    // Not while writing; and a class that is no disc is not the suite's.
    document->SetWriting(true);
    // During a write the answer is that the element was not created, not the busy error given
    // under a modal window.
    EXPECT_EQ(
        Send(kCore, kAECreateElement, {{keyAEObjectClass, MakeLongDesc(typeType, AECode("dCDA"))}}).error,
        kErrAEElementNotCreated);
    document->SetWriting(false);
    EXPECT_EQ(
        Send(kCore, kAECreateElement, {{keyAEObjectClass, MakeLongDesc(typeType, AECode("zzzz"))}}).error,
        errAEEventNotHandled);
}

TEST_F(AppEvents, AddingByEventOpensEveryItemOrNoneWhenOneIsMissing)
{
    ScriptedDoc* document = MakeDocument();
    ASSERT_NE(document, nullptr);
    const fs::path first = fWork / "first";
    const fs::path second = fWork / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    AEDesc both;
    AECreateList(false, &both);
    const AEDesc firstURL = FileURL(first);
    // Index 0 appends, so the folders are opened in the order they are put in.
    AEPutDesc(&both, 0, &firstURL);
    const AEDesc secondURL = FileURL(second);
    AEPutDesc(&both, 0, &secondURL);
    // Copied before the missing file is added, so that the first list keeps its two folders for
    // the second half of the test.
    AEDesc withMissing = both;
    const AEDesc missing = FileURL(fWork / "gone");
    AEPutDesc(&withMissing, 0, &missing);

    // The missing file comes last, after two that exist. An empty fOpened therefore shows that all
    // are looked up before the first is opened.
    const Answer refused = Send(kSuiteEventClass, kAEAddItems, {{keyDirectObject, withMissing}});
    EXPECT_EQ(refused.error, kErrFileNotFound);
    EXPECT_TRUE(document->fOpened.empty()) << "nothing is added when one of the items is missing";

    // The other form of the event: the disc is the direct object and the files come in a parameter
    // of their own. Both forms lead to the same opening.
    const Answer added =
        Send(kSuiteEventClass, kAEAddItems, {{keyDirectObject, TheDisc()}, {keyTargetFile, both}});
    ASSERT_EQ(added.error, 0) << added.text.toStdString();
    EXPECT_EQ(document->fOpened, (std::vector<std::string>{first.string(), second.string()}));

    document->fRefuse = true;
    // The error thrown by OpenFile comes back as the answer of the event.
    EXPECT_EQ(Send(kSuiteEventClass, kAEAddItems, {{keyDirectObject, FileURL(first)}}).error, kErrParam);
    // The document would still refuse with kErrParam, so the type error shows that plain text is
    // turned down before anything is opened.
    EXPECT_EQ(Send(kSuiteEventClass, kAEAddItems, {{keyDirectObject, MakeTextDesc(u"relative")}}).error,
              errAETypeError);
}

TEST_F(AppEvents, TheSuitesOtherEventsAnswerWhatStopsThem)
{
    ScriptedDoc* document = MakeDocument();
    ASSERT_NE(document, nullptr);
    URecorder::SetCurrentRecorder(nullptr);
    struct Case {
        AEEventID id;
        int32_t error;
    };
    // Each event has the disc but lacks something else. Export lacks its target file and says so;
    // given one further down, it answers that it is not available, so the parameter is checked
    // first.
    for (const Case& c :
         {Case{kAEWriteDisc, kErrAENothingToWrite}, Case{kAERequestBlankDisc, kErrAENoRecorder},
          Case{kAEEndSiblingSession, kErrAENotAvailable}, Case{kAEAddSiblingTracks, kErrAENotAvailable},
          Case{kAEExport, errAEDescNotFound}, Case{AECode("zzzz"), errAEEventNotHandled}}) {
        const Answer answer = Send(kSuiteEventClass, c.id, {{keyDirectObject, TheDisc()}});
        EXPECT_EQ(answer.error, c.error) << c.id;
        EXPECT_FALSE(answer.text.isEmpty()) << c.id;
    }
    // A mount needs an image that is there.
    EXPECT_EQ(Send(kSuiteEventClass, kAEMountImage, {{keyDirectObject, FileURL(fWork / "none.iso")}}).error,
              kErrFileNotFound);
    WriteText(fWork / "plain.txt", "no image");
    const Answer notImage =
        Send(kSuiteEventClass, kAEMountImage, {{keyDirectObject, FileURL(fWork / "plain.txt")}});
    // The file exists this time, so the error comes from its content. Which one it is stays open;
    // there only has to be an error and a text.
    EXPECT_NE(notImage.error, 0);
    EXPECT_FALSE(notImage.text.isEmpty());
    // The export of a disc that is no copy belongs to a later version.
    EXPECT_EQ(Send(kSuiteEventClass, kAEExport,
                   {{keyDirectObject, TheDisc()}, {keyTargetFile, FileURL(fWork / "x.iso")}})
                  .error,
              kErrAENotAvailable);
    // The write refused at the top of the table must not stay behind as a waiting request.
    EXPECT_FALSE(document->GetDiscAE()->IsWriteRequestPending());
}

TEST_F(AppEvents, AFailedCompareAnswersItsError)
{
    const fs::path original = fWork / "a.bin";
    // This file exists for all three sends, so each error has another cause: a copy that is not
    // there, a parameter left out, or the question to the user.
    WriteText(original, "same");
    const Answer missing =
        Send(kSuiteEventClass, kAECompareFiles,
             {{keyCompareOriginal, FileURL(original)}, {keyCompareCopy, FileURL(fWork / "gone")}});
    EXPECT_EQ(missing.error, kErrFileNotFound);
    EXPECT_FALSE(missing.text.isEmpty());
    EXPECT_TRUE(missing.result.IsNull()) << "a failure is no answer";
    EXPECT_EQ(Send(kSuiteEventClass, kAECompareFiles, {{keyCompareOriginal, FileURL(original)}}).error,
              errAEDescNotFound);
    // The compare needs the user; a script that may not ask is told so instead of waiting.
    EXPECT_EQ(Send(kSuiteEventClass, kAECompareFiles,
                   {{keyCompareOriginal, FileURL(original)}, {keyCompareCopy, FileURL(original)}})
                  .error,
              -1713);
}

TEST_F(AppEvents, ABlankDiscIsAskedOfTheSimulatedRecorder)
{
    const std::string state = (fWork / "drive.state").string();
    ASSERT_EQ(platform::scsi::CreateSimulatedMedium(state, platform::scsi::MediumKind::kDvdMinusR), kNoErr);
    ::setenv(platform::scsi::kSimulatedDrivesVariable, state.c_str(), 1);
    // Run after the environment variable is set, because the simulated drive is found through it.
    URecorder::Init();
    URecorder::FindDefaultRecorder();
    ASSERT_NE(gRecorder, nullptr);
    ASSERT_NE(MakeDocument(), nullptr);

    const Answer blank = Send(kSuiteEventClass, kAERequestBlankDisc, {{keyDirectObject, TheDisc()}});
    ASSERT_EQ(blank.error, 0) << blank.text.toStdString();
    EXPECT_TRUE(BoolOf(blank));
    EXPECT_GT(LongOf(Get(AEDesc(), pMediaInfo)), 0) << "the free sectors of the blank disc";

    platform::scsi::SimulatedState taken;
    ASSERT_EQ(platform::scsi::ReadStateFile(state, taken), kNoErr);
    // Only the loaded flag changes, so the disc is taken out while the drive stays. The recorder
    // has to notice this from the file, as it is not looked for again.
    taken.loaded = false;
    ASSERT_EQ(platform::scsi::WriteStateFile(state, taken), kNoErr);
    const Answer none = Send(kSuiteEventClass, kAERequestBlankDisc, {{keyDirectObject, TheDisc()}});
    EXPECT_EQ(none.error, kErrAENoBlankDisc);
    EXPECT_FALSE(none.text.isEmpty());
    // A recorder without a disc gives a different value from no recorder at all.
    EXPECT_EQ(LongOf(Get(AEDesc(), pMediaInfo)), kMediaInfoNotReady);

    URecorder::SetCurrentRecorder(nullptr);
    ForgetSimulatedDrives();
}

TEST_F(AppEvents, ADeviceChangeRescansAtTheNextIdleStepOnlyWhenThatIsSafe)
{
    // The event itself only marks the change as pending; the search for recorders is left to
    // Dawdle.
    EXPECT_EQ(Send(kSuiteEventClass, kAEDeviceChanged).error, 0);
    EXPECT_TRUE(fApp->IsHotPlugPending());
    int32_t sleep = 0;
    // Without a main document the recorders are looked for at once.
    fApp->Dawdle(&sleep);
    EXPECT_FALSE(fApp->IsHotPlugPending());

    ScriptedDoc* document = MakeDocument();
    ASSERT_NE(document, nullptr);
    fApp->SetHotPlugPending();
    fApp->SetBlanking(true);
    fApp->Dawdle(&sleep);
    // The mark outlives the idle step, so the change is put off and not lost.
    EXPECT_TRUE(fApp->IsHotPlugPending()) << "not while blanking";
    fApp->SetBlanking(false);

    // While writing to an image recorder the change waits for the end; to a real drive it is dropped.
    URecorder::SetCurrentRecorder(std::make_unique<CDemoRecorder>());
    document->SetWriting(true);
    fApp->Dawdle(&sleep);
    EXPECT_TRUE(fApp->IsHotPlugPending());
    // The document is still writing here. With the image recorder gone, the idle step clears the
    // mark instead of keeping it.
    URecorder::SetCurrentRecorder(nullptr);
    fApp->Dawdle(&sleep);
    EXPECT_FALSE(fApp->IsHotPlugPending());
    document->SetWriting(false);

    // The disc-label tool holds the change back while it works.
    fApp->SetDiscLabelBusy(true);
    // The mark was cleared by the step before, so it is set again for this case.
    fApp->SetHotPlugPending();
    fApp->Dawdle(&sleep);
    EXPECT_TRUE(fApp->IsHotPlugPending());
    fApp->SetDiscLabelBusy(false);
    fApp->Dawdle(&sleep);
    EXPECT_FALSE(fApp->IsHotPlugPending());
}

TEST_F(AppEvents, MediaAssetsWaitForTheWriteAndADetectionUndoneLeavesNothing)
{
    ScriptedDoc* document = MakeDocument();
    ASSERT_NE(document, nullptr);
    // Four integers give four different addresses. They serve only as identities: they are
    // compared and stored, never read as assets.
    int tokens[4] = {};
    const auto asset = [&](int n) -> VeskoMediaAsset* {
        return reinterpret_cast<VeskoMediaAsset*>(&tokens[n]);
    };

    document->SetWriting(true);
    document->MediaAssetDetected(asset(0));
    document->MediaAssetDetected(asset(1));
    // Asset 1 came and went during the write, so its two announcements cancel out and only the
    // detection of asset 0 is left waiting.
    document->MediaAssetDisappeared(asset(1));
    EXPECT_NE(document->GetDiscType(), kVideoType) << "nothing switches during a write";
    ASSERT_EQ(document->GetMediaAssetTodos().size(), 1u);
    document->SetWriting(false);
    // The waiting work is handled with the video disc already showing, so that disc takes the
    // asset.
    document->SetDiscType(kVideoType);
    document->HandleMediaAssetTodos();
    auto* disc = dynamic_cast<AssetDisc*>(document->GetDisc());
    ASSERT_NE(disc, nullptr);
    EXPECT_EQ(disc->fAssets, std::vector<VeskoMediaAsset*>(1, asset(0)));
    EXPECT_TRUE(document->GetMediaAssetTodos().empty());

    // Applied at once when nothing stands in the way; a disappearance the disc never saw is deleted.
    document->SetDiscType(kAudioType);
    // The document goes to audio and back, and the disc pointer from above is used again below, so
    // the video disc must be kept, not made anew.
    document->MediaAssetDetected(asset(2));
    EXPECT_EQ(document->GetDiscType(), kVideoType) << "a detection shows the video disc";
    // The disc holds 0 and 2 by now. Asset 0 is found at position 1 and taken out, which leaves 2;
    // asset 3 is not found and goes to DeleteAsset.
    document->MediaAssetDisappeared(asset(0));
    document->MediaAssetDisappeared(asset(3));
    EXPECT_EQ(disc->fAssets, std::vector<VeskoMediaAsset*>(1, asset(2)));
    EXPECT_EQ(disc->fDeleted, std::vector<VeskoMediaAsset*>(1, asset(3)));
}
