/*
 * Switches a CVeskoDoc between disc types and checks which disc, controller and error each switch
 * leaves. The fixture puts CountingController in place of the controllers for all roles, so that
 * SwapIn and SwapOut can be counted while the base class still does its work. SetDiscType leads to
 * a disc kept for each type and to the controller on show, which the tests read back through
 * GetDisc and Current. The makers are shared by the whole program, so the fixture's destructor
 * must reset them; the last test works without the fixture and needs the program's own
 * controllers.
 */
#include "AppFixture.h"

#include "app/CVeskoDoc.h"
#include "app/MainModeControllers.h"

#include "core/LException.h"
#include "core/ui/UMessenger.h"
#include "disc/CDisc.h"
#include "dvdcopy/CQuilvarDisc.h"
#include "framework/views/CWindow.h"
#include "platform/Errors.h"
#include "support/TestFiles.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A mode controller that counts how often it is shown and hidden.
class CountingController : public CV5UIController {
public:
    // Keeps the role and the mode number it was made for, so that a test can tell which controller
    // the document chose.
    CountingController(CV5Document& document, const ModeControllerRole& role)
        : CV5UIController(document, true, {}), fRole(role.role), fMode(role.mode)
    {
    }
    CPane* SwapIn() override
    {
        // Counted before the call is passed on; the base class must still run, as it supplies the
        // pane that is shown.
        ++fSwapIns;
        return CV5UIController::SwapIn();
    }
    void SwapOut(bool destroy) override
    {
        ++fSwapOuts;
        CV5UIController::SwapOut(destroy);
    }
    EModeController fRole;
    int32_t fMode = 0;
    int fSwapIns = 0;
    int fSwapOuts = 0;
};

// A plain function, so that it can be set as the maker for every role; the role given to it tells
// the controllers apart.
std::unique_ptr<CV5UIController> MakeCounting(CV5Document& document, const ModeControllerRole& role)
{
    return std::make_unique<CountingController>(document, role);
}

// The main document in its window, on the copy from a disc, with counting controllers.
class DiscTypes : public testing::Test {
protected:
    // The makers are set before the document exists, so that no controller of another class can
    // get into it. The application is a member and has already started when this body runs.
    DiscTypes()
    {
        InstallQuilvarDiscs();
        for (int role = 0; role < kModeControllerCount; ++role)
            SetModeControllerMaker(EModeController(role), MakeCounting);
        fDocument = new CVeskoDoc;
        fDocument->InitializeDoc(fApp.Get(), false);
    }
    // The document is deleted here in the body, while the application member is still alive;
    // members are destroyed only after it.
    ~DiscTypes() override
    {
        delete fDocument;
        // The next test gets the controllers of the program again.
        for (int role = 0; role < kModeControllerCount; ++role)
            SetModeControllerMaker(EModeController(role), nullptr);
    }

    // The unchecked cast holds only because the constructor set the counting maker for every role.
    // A null controller stays null, which the callers can test for.
    CountingController* Current() const
    {
        return static_cast<CountingController*>(fDocument->GetCurrentUIController());
    }
    // Turns a thrown LException into its code and gives 0 when the type was taken. Any other
    // exception passes through and fails the test.
    int32_t ErrorOfSetting(int16_t type)
    {
        try {
            fDocument->SetDiscType(type);
        } catch (const LException& failure) {
            return failure.GetErrorCode();
        }
        return 0;
    }

    StartedApp<CZivaCommonApp> fApp;
    CVeskoDoc* fDocument = nullptr;
};

}  // namespace

// Three outcomes are told apart: a type with a disc of its own is shown, a type in range without
// one ends on 22 without an error, and a type out of range throws and changes nothing. So 24 to 13
// gives 22 and error 0, while 24 to 35 stays on 24 with kErrParam.
TEST_F(DiscTypes, EachTypeEndsOnItsOwnModeOrOnTheCopyFromADiscAndATypeOutOfRangeIsRefused)
{
    struct Case {
        int16_t from;
        int16_t asked;
        int16_t shown;               // the type on show afterwards
        EModeController controller;  // its controller
        int32_t error = 0;
    };
    const Case cases[] = {
        {22, 24, 24, EModeController::kQuilvarFolder},
        {22, 23, 23, EModeController::kQuilvarImage23},
        {22, 31, 31, EModeController::kQuilvarBatch31},
        {22, 26, 26, EModeController::kQuilvarDisc26},
        {24, 34, 34, EModeController::kQuilvarCompilation34},
        // Types the factory does not make show the copy from a disc.
        {24, 13, 22, EModeController::kQuilvarDisc22},
        {24, 6, 22, EModeController::kQuilvarDisc22},
        {26, 18, 22, EModeController::kQuilvarDisc22},
        {24, 30, 22, EModeController::kQuilvarDisc22},
        {22, 13, 22, EModeController::kQuilvarDisc22},
        // Out of range: refused, and the type on show stays.
        {24, 35, 24, EModeController::kQuilvarFolder, kErrParam},
        {24, 0, 24, EModeController::kQuilvarFolder, kErrParam},
        {22, -4, 22, EModeController::kQuilvarDisc22, kErrParam},
        {22, 32767, 22, EModeController::kQuilvarDisc22, kErrParam},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << each.from << " -> " << each.asked);
        fDocument->SetDiscType(each.from);
        CDisc* const before = fDocument->GetDisc();
        // The starting type must be one that has its own disc; otherwise the document would
        // already be on 22 and the case would test another switch.
        ASSERT_EQ(before->GetDiscType(), each.from);
        EXPECT_EQ(ErrorOfSetting(each.asked), each.error);
        EXPECT_EQ(fDocument->GetDiscType(), each.shown);
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->fRole, each.controller);
        // The disc in use must be the very object kept for the type on show, not a second one of
        // the same type.
        EXPECT_EQ(fDocument->GetDisc(), fDocument->PeekDiscForType(each.shown));
        EXPECT_EQ(fDocument->PeekDiscForType(each.from), before) << "a switch keeps the disc of each type";
        // Some cases ask for 13, but the disc they end on is kept under 22, so nothing may ever be
        // kept under 13.
        EXPECT_EQ(fDocument->PeekDiscForType(13), nullptr);
    }
    // The folder copy runs in the batch mode's number.
    EXPECT_EQ(
        static_cast<CountingController*>(fDocument->GetController(EModeController::kQuilvarFolder))->fMode,
        31);
}

TEST_F(DiscTypes, ARefusedTypeLeavesTheLiveDiscAlone)
{
    fDocument->SetDiscType(22);
    CDisc* live = fDocument->GetDisc();
    live->SetDiscName(TCFString(QStringLiteral("Holiday")));
    live->SetNumCopies(4);
    // The count so far is kept because the document has already swapped the controller in; only a
    // further call matters.
    const int swapIns = Current()->fSwapIns;

    // Type 13 falls back to 22, which is already on show, so the disc, its settings and the pane
    // must all stay as they are.
    fDocument->SetDiscType(13);
    EXPECT_EQ(fDocument->GetDisc(), live);
    EXPECT_EQ(live->GetDiscName().Ref(), QStringLiteral("Holiday"));
    EXPECT_EQ(live->GetNumCopies(), 4);
    EXPECT_EQ(Current()->fSwapIns, swapIns) << "nothing to swap when the copy from a disc is on show";

    // From another type, the refused one comes back to that same disc too.
    fDocument->SetDiscType(24);
    fDocument->SetDiscType(13);
    EXPECT_EQ(fDocument->GetDisc(), live);
    EXPECT_EQ(live->GetDiscName().Ref(), QStringLiteral("Holiday"));
    // The tab remembers the type that was shown in the end: 22, and neither the 13 asked for nor
    // the 24 before it.
    EXPECT_EQ(fDocument->GetLastTypeOfTab(1), 22);
}

TEST_F(DiscTypes, SwitchingCarriesTheOptionsKeepsEachDiscAndShowsOneControllerAtATime)
{
    fDocument->SetDiscType(22);
    CDisc* copy = fDocument->GetDisc();
    auto* copyController = Current();
    // The value is set on the copy's disc only, so finding 3 on the other disc below proves that
    // the switch carried it over.
    copy->SetNumCopies(3);

    // The same type again changes nothing but the watermark.
    const int swapIns = copyController->fSwapIns;
    fDocument->SetDiscType(22);
    EXPECT_EQ(copyController->fSwapIns, swapIns);
    EXPECT_EQ(copyController->fSwapOuts, 0);

    fDocument->SetDiscType(26);
    CDisc* device = fDocument->GetDisc();
    EXPECT_NE(device, copy);
    EXPECT_EQ(device->GetNumCopies(), 3);
    EXPECT_FALSE(device->WasChanged(false)) << "carried options are no change of the user's";
    // One switch is one SwapOut of the old controller and one SwapIn of the new one.
    EXPECT_EQ(copyController->fSwapOuts, 1);
    EXPECT_EQ(Current()->fSwapIns, 1);
    EXPECT_TRUE(fDocument->IsQuilvarDeviceDiscType());
    EXPECT_EQ(fDocument->GetLastTypeOfTab(2), 26);

    fDocument->SetDiscType(22);
    // Going back finds the same disc and the same controller again; neither was rebuilt.
    EXPECT_EQ(fDocument->GetDisc(), copy);
    EXPECT_EQ(Current(), copyController);
    EXPECT_FALSE(fDocument->IsQuilvarDeviceDiscType());

    // A tab brings back the last type chosen in it.
    fDocument->SetDiscType(28);
    fDocument->SetDiscType(24);
    // Types 22 and 24 belong to tab 1, 26 and 28 to tab 2. Tab 2 must bring back 28 and not the
    // earlier 26, and tab 1 then 24 and not 22.
    fDocument->DoSetFormatTab(2);
    EXPECT_EQ(fDocument->GetDiscType(), 28);
    fDocument->DoSetFormatTab(1);
    EXPECT_EQ(fDocument->GetDiscType(), 24);
}

TEST_F(DiscTypes, ASubtypeSetWithoutMarkingLeavesTheProjectUnmodified)
{
    fDocument->SetDiscType(22);
    CDisc* disc = fDocument->GetDisc();
    // Clears any change left by setting up, so that the checks below see only what SetDiscSubtype
    // does.
    disc->SetChanged(false);
    fDocument->SetDiscSubtype(disc->GetDiscSubtype() + 1, false);
    EXPECT_FALSE(disc->WasChanged(true));
    // Adding 1 to the present subtype makes this a real change again, so the flag is the only
    // difference between the two calls.
    fDocument->SetDiscSubtype(disc->GetDiscSubtype() + 1, true);
    EXPECT_TRUE(disc->WasChanged(true));
    // The idle step marks the window: a disc of the copy always has its track.
    QWidget* window = fDocument->GetWindow()->GetMacWindow();
    // The disc is already changed, but the window does not show it until SpendTime has run.
    EXPECT_FALSE(window->isWindowModified());
    fDocument->SpendTime(EventRecord{});
    EXPECT_TRUE(window->isWindowModified());
    // The mark follows the disc in the other direction too, again only at the idle step.
    disc->SetChanged(false);
    fDocument->SpendTime(EventRecord{});
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(DiscTypes, AFolderOpensAsAFolderCopyAnImageAsAnImageCopyAndAnythingElseIsRefusedAsItWas)
{
    TempFolder folder;
    // The folder opened is the parent, "Film", and the lower-case name inside it must still be
    // recognised.
    fs::create_directories(folder / "Film" / "video_ts");
    // One sector of 2,048 zero bytes is enough for the file to be taken as an image.
    std::ofstream(folder / "Film.iso") << std::string(2048, '\0');
    fs::create_directories(folder / "Photos");
    std::ofstream(folder / "notes.txt") << "not a disc";
    fDocument->SetDiscType(22);

    const auto open = [&](const fs::path& path) {
        try {
            fDocument->OpenFile(TFSSpec::FromPOSIXPath(path.string()));
        } catch (const LException& failure) {
            return failure.GetErrorCode();
        }
        return 0;
    };
    EXPECT_EQ(open(folder / "Film"), 0);
    EXPECT_EQ(fDocument->GetDiscType(), 24);
    EXPECT_EQ(fDocument->GetWindow()->GetTitle().Ref(), QStringLiteral("Film"));
    EXPECT_EQ(open(folder / "Film.iso"), 0);
    EXPECT_EQ(fDocument->GetDiscType(), 23);

    // A folder without a video_ts in it, a file that is no image, and a path that does not exist.
    for (const char* refused : {"Photos", "notes.txt", "missing"}) {
        SCOPED_TRACE(refused);
        // Made anew in each round, so the single alert counted below belongs to this path alone.
        AlertsSeen alerts;
        EXPECT_EQ(open(folder / refused), kErrQuietCancel) << "told once, by the document itself";
        ASSERT_EQ(alerts.fTexts.size(), 1u);
        EXPECT_TRUE(alerts.fTexts.front().contains(QString::fromUtf8(refused)));
        EXPECT_EQ(fDocument->GetDiscType(), 23);
        // The refused path must not replace the source: the image opened before is still the one
        // to copy.
        EXPECT_EQ(fDocument->GetSource().GetPOSIXPath(), (folder / "Film.iso").string());
    }
    // A refused folder is left as it was, with nothing written into it.
    EXPECT_TRUE(fs::is_empty(folder / "Photos"));
}

TEST(MainDocumentWindow, AJobWhoseControllerIsNotInThisVersionSaysSoByName)
{
    InstallQuilvarDiscs();
    StartedApp<CZivaCommonApp> app;
    auto* document = new CVeskoDoc;
    document->InitializeDoc(app.Get(), false);
    for (const auto& [type, name] :
         {std::pair{24, "Copy a VIDEO_TS folder"}, std::pair{31, "Copy several sources"}}) {
        // No counting makers are set here, so the document shows the program's own page for a
        // controller that it lacks.
        document->SetDiscType(int16_t(type));
        const CHIView page = document->GetCurrentUIController()->GetCustomGUI();
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->isHidden());
        QStringList texts;
        for (const QLabel* label : page->findChildren<QLabel*>())
            texts << label->text();
        // The labels are joined in the order found, so the name of the job has to come first on
        // the page.
        EXPECT_TRUE(
            texts.join(u' ').startsWith(QString::fromUtf8(name) + QStringLiteral(" is not available")))
            << texts.join(u' ').toStdString();
    }
    delete document;
}
