// The application, its documents and windows as scripts see them: in this process through the
// installed handlers, and from another program over the session bus.
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CDocument.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/events/AppleEventDispatch.h"
#include "framework/events/CScriptingObjects.h"
#include "framework/views/CWindow.h"

#include "core/types/CFile.h"
#include "core/ui/UMessenger.h"
#include "platform/events/AEManager.h"
#include "platform/events/EventBus.h"
#include "support/ErrorOf.h"
#include "support/PrivateBus.h"
#include "support/SentEvent.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// The class of the count, get, set, close, save and clone events sent below; open, quit and the
// recorder switches go under aevt instead.
const AEEventClass kCore = AECode("core");

// A document known by the title of its window. It overrides neither GetName nor ChangeName, so
// tests that read or set its name exercise the base class.
class NamedDocument : public CDocument {
public:
    explicit NamedDocument(const QString& title) : CDocument(false)
    {
        const Rect bounds{60, 60, 260, 360};
        SetWindow(new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, this));
        GetWindow()->SetTitle(TCFString(title));
        // Selecting the window as it is made puts the newest document in front. Index and range
        // expectations rest on this: after Letter and then Notes, Notes is number 1.
        gDesktop->SelectWind(GetWindow());
    }
    void NewFile() override {}
    void OpenFile(const TFSSpec&) override {}
    // Clears the changed flag and reports success without writing anything, so a save of this
    // document cannot fail for want of a file.
    bool DoSave() override
    {
        SetChanged(false);
        return true;
    }
};

// A document without a window, which keeps its own name.
class PlainDocument : public CDocument {
public:
    PlainDocument() : CDocument(false) {}
    void NewFile() override {}
    void OpenFile(const TFSSpec&) override {}
    TCFString GetName() const override { return fName; }
    void ChangeName(const TCFString& name) override { fName = name; }
    TCFString fName = TCFString(QStringLiteral("Untitled"));
};

// Stands in for a real application: it makes test documents on request and keeps a list of the
// paths it was told to open, so a test can see that an event got as far as OpenDocument.
class ScriptedApp : public CApplication {
public:
    void CreateDocument() override
    {
        // The new document is not kept in a variable here. Tests find it afterwards through the
        // application, with CountDocuments or NthDirector.
        if (fPlain)
            new PlainDocument;
        else
            new NamedDocument(QStringLiteral("Untitled"));
    }
    // Chooses windowless documents. It must be set before the start-up or a create event asks for
    // a document.
    bool fPlain = false;
    void OpenDocument(const TFSSpec& spec) override
    {
        // The full path is recorded, while the new document is named by the file name alone. The
        // file itself is not read.
        fOpened.push_back(spec.GetFullPath().Ref().toStdString());
        new NamedDocument(spec.GetName().Ref());
    }
    std::vector<std::string> fOpened;
};

// A director that is no document and will not close.
class Stubborn : public CDirector {
public:
    explicit Stubborn(CDirectorOwner* owner) : CDirector(owner) {}
    // Refuses whatever the argument says, so a quit that has to close this director cannot succeed
    // until the director is deleted.
    bool Close(bool) override { return false; }
};

// Answers every alert with its cancel button and counts them.
class CountingAnswerer : public IAlertAnswerer {
public:
    // Installs itself for as long as it lives and remembers the answerer it displaced. Two of
    // these must end in the reverse order of their making, or the destructor would put back the
    // wrong one; scoped locals do this by themselves.
    CountingAnswerer() { fPrevious = SetAlertAnswerer(this); }
    ~CountingAnswerer() override { SetAlertAnswerer(fPrevious); }
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        ++fAsked;
        return request.cancelButton;
    }
    int fAsked = 0;
    IAlertAnswerer* fPrevious = nullptr;
};

// Builds one link of an object specifier. An empty container stands for the application, and links
// nest: NameOf(Document(1)) is the pName property of document 1 of the application.
AEDesc Spec(DescType desiredClass, const AEDesc& container, DescType form, const AEDesc& keyData)
{
    AEDesc spec;
    AECreateObjSpecifier(desiredClass, &container, form, &keyData, &spec);
    return spec;
}

// A property is addressed like an element, with the class cProperty and the property's code as a
// typeType key.
AEDesc NameOf(const AEDesc& object)
{
    return Spec(cProperty, object, formPropertyID, MakeLongDesc(typeType, int32_t(pName)));
}

// Counts from 1 at the front; a negative index counts from the back, so -1 is the last document.
AEDesc Document(int32_t index)
{
    return Spec(cDocument, AEDesc(), formAbsolutePosition, MakeLongDesc(typeSInt32, index));
}

// The name is matched without regard to case: a window titled Letter is found as letter.
AEDesc WindowNamed(const char16_t* name)
{
    return Spec(cWindow, AEDesc(), formName, MakeTextDesc(name));
}

AEDesc DocumentNamed(const char16_t* name)
{
    return Spec(cDocument, AEDesc(), formName, MakeTextDesc(name));
}

// Text that cannot be coerced comes back as a visible marker instead of an error, so a comparison
// with the expected name fails and shows why.
QString TextOf(const AEDesc& desc)
{
    AEDesc text;
    if (AECoerceDesc(&desc, typeUnicodeText, &text) != 0)
        return QStringLiteral("<not text>");
    return QString::fromStdU16String(ReadUnicodeText(text.data));
}

using Answer = SentEventAnswer;

Answer Send(AEEventClass eventClass, AEEventID eventID,
            const std::vector<std::pair<AEKeyword, AEDesc>>& params)
{
    return SendEventHere(eventClass, eventID, params);
}

// Gives each test a fresh application with scripting attached and no documents. The tests create
// their own and count from zero.
class Scripting : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = new ScriptedApp;
        // Without this a start-up could add an untitled document, and the counts and indexes in
        // the tests would be off by one.
        fApp->SetNewDocAtStartup(false);
        fApp->InitializeApp();
        fScripting = std::make_unique<CScripting>(fApp);
    }
    void TearDown() override
    {
        // The scripting object was given a pointer to the application, so it goes first and the
        // application after it.
        fScripting.reset();
        delete fApp;
    }
    ScriptedApp* fApp = nullptr;
    std::unique_ptr<CScripting> fScripting;
};

}  // namespace

TEST_F(Scripting, StartUpFilesArriveAsTheOpenEvent)
{
    const TempFolder folder;
    // The space and the accented letters show whether the path survives the trip through the event
    // unchanged.
    const std::string path = (folder / "Holiday \u00e9t\u00e9.qlv").string();
    std::ofstream(path) << "x";
    ASSERT_EQ(CApplicationObject::SendOpenDocuments({TFSSpec::FromPOSIXPath(path)}), 0);
    EXPECT_EQ(fApp->fOpened, (std::vector<std::string>{path}));
    EXPECT_EQ(fApp->CountDocuments(), 1);
    // A path that is no path is refused whole.
    const Answer refused =
        Send(AECode("aevt"), AECode("odoc"), {{keyDirectObject, MakeTextDesc(u"relative")}});
    EXPECT_EQ(refused.error, errAETypeError);
    EXPECT_EQ(fApp->fOpened.size(), 1u);
}

TEST_F(Scripting, DocumentsAndWindowsByIndexAndNameAndTheirNamesSet)
{
    new NamedDocument(QStringLiteral("Letter"));
    // A director placed between the two documents. If directors in general were counted, the
    // answer would be 3 and the indexes would shift.
    new Stubborn(fApp);
    new NamedDocument(QStringLiteral("Notes"));
    // Only documents count as documents.
    const Answer count =
        Send(kCore, AECode("cnte"), {{keyAEObjectClass, MakeLongDesc(typeType, int32_t(cDocument))}});
    ASSERT_EQ(count.error, 0) << count.text.toStdString();
    EXPECT_EQ(ReadBigEndian32(count.result.data), 2);

    const Answer last = Send(kCore, AECode("getd"), {{keyDirectObject, NameOf(Document(-1))}});
    ASSERT_EQ(last.error, 0);
    const Answer first = Send(kCore, AECode("getd"), {{keyDirectObject, NameOf(Document(1))}});
    // Notes was made last and is in front, so it is index 1, and Letter is index -1; joined they
    // read NotesLetter.
    EXPECT_EQ(TextOf(first.result) + TextOf(last.result),
              fApp->CountDocuments() == 2 ? QStringLiteral("NotesLetter") : QString());

    // Sets the name through the window and reads it back below through document 2, which shows
    // that window and document share one name. The lower-case letter finds the window titled
    // Letter.
    const Answer set =
        Send(kCore, AECode("setd"),
             {{keyDirectObject, NameOf(WindowNamed(u"letter"))}, {keyAEData, MakeTextDesc(u"M\u00e9mo")}});
    ASSERT_EQ(set.error, 0) << set.text.toStdString();
    const Answer again = Send(kCore, AECode("getd"), {{keyDirectObject, NameOf(Document(2))}});
    EXPECT_EQ(TextOf(again.result), QString::fromUtf8("M\u00e9mo"));

    // One past the two documents. The answer carries an error code for programs and a text for
    // people, and both are checked.
    const Answer missing = Send(kCore, AECode("getd"), {{keyDirectObject, NameOf(Document(3))}});
    EXPECT_EQ(missing.error, errAEIndexTooLarge);
    EXPECT_FALSE(missing.text.isEmpty());
    // The application's name cannot be set; its frontmost flag is read.
    const Answer app =
        Send(kCore, AECode("setd"), {{keyDirectObject, NameOf(AEDesc())}, {keyAEData, MakeTextDesc(u"x")}});
    EXPECT_EQ(app.error, errAEEventNotHandled);
}

TEST_F(Scripting, ADocumentsFileElementAndAWindowsVisibility)
{
    const TempFolder folder;
    auto* document = new NamedDocument(QStringLiteral("Report"));
    // No file is written to disk here. The document needs just a CFile that knows its path, since
    // the name is taken from the specification; SetFile then takes over ownership.
    auto file = std::make_unique<CFile>();
    file->Specify(TFSSpec::FromPOSIXPath((folder / "report.qlv").string()));
    document->SetFile(std::move(file));
    // A specifier three links deep once NameOf is added: the name of file 1 of document 1 of the
    // application.
    const AEDesc fileOne = Spec(cFile, Document(1), formAbsolutePosition, MakeLongDesc(typeSInt32, 1));
    const Answer name = Send(kCore, AECode("getd"), {{keyDirectObject, NameOf(fileOne)}});
    ASSERT_EQ(name.error, 0) << name.text.toStdString();
    EXPECT_EQ(TextOf(name.result), QStringLiteral("report.qlv"));
    const Answer stationery = Send(kCore, AECode("getd"),
                                   {{keyDirectObject, Spec(cProperty, fileOne, formPropertyID,
                                                           MakeLongDesc(typeType, int32_t(pStationery)))}});
    ASSERT_EQ(stationery.error, 0);
    // A boolean travels as a single byte, here 0 for false.
    EXPECT_EQ(stationery.result.data, (std::vector<uint8_t>{0}));
    // The file's index is asked of its document, which has one file.
    const Answer index = Send(kCore, AECode("getd"),
                              {{keyDirectObject, Spec(cProperty, fileOne, formPropertyID,
                                                      MakeLongDesc(typeType, int32_t(pIndex)))}});
    EXPECT_EQ(ReadBigEndian32(index.result.data), 1);
    const Answer second =
        Send(kCore, AECode("getd"),
             {{keyDirectObject,
               NameOf(Spec(cFile, Document(1), formAbsolutePosition, MakeLongDesc(typeSInt32, 2)))}});
    EXPECT_EQ(second.error, errAEIndexTooLarge);

    const AEDesc visible =
        Spec(cProperty, WindowNamed(u"Report"), formPropertyID, MakeLongDesc(typeType, int32_t(pVisible)));
    // The boolean is built by hand as one byte, the same form in which the stationery flag was
    // read above.
    const uint8_t no = 0;
    AEDesc hidden;
    AECreateDesc(typeBoolean, &no, 1, &hidden);
    ASSERT_EQ(Send(kCore, AECode("setd"), {{keyDirectObject, visible}, {keyAEData, hidden}}).error, 0);
    EXPECT_FALSE(document->GetWindow()->IsVisible());
}

TEST_F(Scripting, ClipboardEventsBecomeTheTargetsEnabledCommands)
{
    // A target of commands that can copy and nothing else.
    class Target : public CBureaucrat {
    public:
        using CBureaucrat::CBureaucrat;
        void DoCommand(int32_t command) override { fCommands.push_back(command); }
        // What is enabled here decides which clipboard events are accepted. Copy goes on to
        // DoCommand, while cut, which stays disabled, is answered with errAEEventNotHandled and
        // never arrives there.
        void UpdateMenus() override
        {
            CBureaucrat::UpdateMenus();
            gBartender->EnableCmd(cmdCopy);
        }
        std::vector<int32_t> fCommands;
    };
    // Sent before the target is in place, this shows that copy is refused when nothing in the
    // chain of command enables it.
    EXPECT_EQ(Send(kMiscEventClass, kAECopy, {}).error, errAEEventNotHandled);
    Target target(fApp);
    // The gopher is where the search for a command's handler begins; the target passes on to the
    // application, its supervisor.
    gGopher = &target;
    EXPECT_EQ(Send(kMiscEventClass, kAECopy, {}).error, 0);
    EXPECT_EQ(Send(kMiscEventClass, kAECut, {}).error, errAEEventNotHandled);
    EXPECT_EQ(target.fCommands, (std::vector<int32_t>{cmdCopy}));
    // The target is a local object, so the gopher must stop pointing at it before it is destroyed,
    // and before TearDown deletes the application.
    gGopher = fApp;
}

TEST_F(Scripting, ObjectsSendEventsToThemselves)
{
    // What a user does can go as an event, so that it is the same as a script doing it.
    fScripting->GetApplicationObject()->SendCreateElementToThis(cDocument);
    // The event has been carried out by the time the send returns, so the document can be counted
    // at once.
    ASSERT_EQ(fApp->CountDocuments(), 1);
    auto* document = dynamic_cast<CDocument*>(fApp->NthDirector(1));
    ASSERT_NE(document, nullptr);
    CDocumentObject object(document);
    const std::vector<uint8_t> name = MakeTextDesc(u"Renamed").data;
    object.SendSetPropertyToThis(pName, typeUnicodeText, name.data(), name.size(), kAENoReply);
    EXPECT_EQ(document->GetName().Ref(), QStringLiteral("Renamed"));
    // A property the document cannot take fails, and the sender hears of it.
    const uint8_t yes = 1;
    // Although kAENoReply asks for no answer, the handler's failure still reaches the caller, as
    // the error that ErrorOf reports for the lambda.
    EXPECT_EQ(ErrorOf([&] { object.SendSetPropertyToThis(pModified, typeBoolean, &yes, 1, kAENoReply); }),
              errAEEventNotHandled);
}

TEST_F(Scripting, QuitThatADirectorRefusesFailsAndTheApplicationGoesOn)
{
    auto* changed = new NamedDocument(QStringLiteral("Changed"));
    changed->SetChanged(true);
    // Would cancel any question about saving, which would also make the second quit fail. An
    // unwanted alert therefore shows up twice, in the count and in the result.
    const CountingAnswerer answerer;
    auto* stubborn = new Stubborn(fApp);
    const Rect bounds{80, 80, 200, 300};
    stubborn->SetWindow(new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, stubborn));
    // Puts the window of the refusing director in front of the changed document's.
    gDesktop->SelectWind(stubborn->GetWindow());

    const Answer refused = Send(AECode("aevt"), AECode("quit"), {});
    EXPECT_EQ(refused.error, errAEEventNotHandled);
    EXPECT_FALSE(refused.text.isEmpty());
    EXPECT_TRUE(fApp->IsRunning());
    // The option is static and so shared by all documents. A quit must put it back to asking
    // whether it succeeds or fails, or a later close would silently follow the choice of an
    // earlier event.
    EXPECT_EQ(CDocument::saveOption, kSaveOptionAsk);

    // Close will never agree, so the director is deleted outright to let the second quit go
    // through.
    delete stubborn;
    // Told not to save, the changed document closes without asking.
    const Answer quit = Send(AECode("aevt"), AECode("quit"),
                             {{keyAESaveOptions, MakeLongDesc(typeEnumerated, int32_t(kSaveOptionNo))}});
    EXPECT_EQ(quit.error, 0) << quit.text.toStdString();
    EXPECT_FALSE(fApp->IsRunning());
    // Covers both quits: neither the refused one nor the one told not to save put up an alert.
    EXPECT_EQ(answerer.fAsked, 0);
    EXPECT_EQ(fApp->CountDocuments(), 0);
    EXPECT_EQ(CDocument::saveOption, kSaveOptionAsk);
}

namespace {

// A document whose text lives in a file; a save writes a finished file in place of the old one.
class FileDocument : public CDocument {
public:
    // With a path the document counts as having a file; with none it is untitled. The text comes
    // from the caller and the file is not read, so the two can differ, as they do after typing.
    FileDocument(const std::string& text, const std::optional<std::filesystem::path>& path) : CDocument(false)
    {
        fText = text;
        if (path) {
            auto file = std::make_unique<CFile>();
            file->Specify(TFSSpec::FromPOSIXPath(path->string()));
            SetFile(std::move(file));
        }
        const Rect bounds{60, 60, 260, 360};
        SetWindow(new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, this));
        gDesktop->SelectWind(GetWindow());
    }
    void NewFile() override {}
    void OpenFile(const TFSSpec&) override {}
    // Saves into the document's own file by way of DoSaveAs. An untitled document has no file and
    // returns false without writing.
    bool DoSave() override { return GetFile() != nullptr && DoSaveAs(GetFile()->GetFSSpec()); }
    // Writes to the file it is given and leaves the document's own file setting alone, so saving a
    // copy does not redirect later saves.
    bool DoSaveAs(const TFSSpec& spec) override
    {
        const std::string path = spec.GetPOSIXPath();
        // The stream is a temporary that is flushed and closed at the end of this statement. That
        // must happen before the rename, which puts the complete file in place of the old one, so
        // a half-written text never bears the final name.
        std::ofstream(path + ".part") << fText;
        std::filesystem::rename(path + ".part", path);
        // Counts saves by either route, since DoSave ends here too. The recorder test uses it to
        // tell one save from two.
        ++fSaves;
        SetChanged(false);
        return true;
    }
    std::string fText;
    int fSaves = 0;
};

// A file that does not exist reads as an empty string. To prove that nothing was written a test
// must therefore ask whether the file exists, not what it contains.
std::string Contents(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The descriptor holds the URL as UTF-8 bytes with no terminator; its length comes from the
// descriptor.
AEDesc FileURL(const std::filesystem::path& path)
{
    const std::string url = TFSSpec::FromPOSIXPath(path.string()).GetURLText().UTF8();
    AEDesc desc;
    AECreateDesc(typeFileURL, url.data(), url.size(), &desc);
    return desc;
}

// A descriptor of the type with no data: the examined object or the current container.
AEDesc Marker(DescType type)
{
    AEDesc marker;
    marker.descriptorType = type;
    return marker;
}

AEDesc SaveOption(uint32_t option)
{
    return MakeLongDesc(typeEnumerated, int32_t(option));
}

}  // namespace

TEST_F(Scripting, ACloseEventSavesIntoTheFileItNamesAndLeavesTheOldOne)
{
    const TempFolder folder;
    const auto original = folder / "Letter.txt";
    const auto copy = folder / "Letter copy.txt";
    // The text on disk differs from the text in the document, so the contents afterwards tell
    // which of the two files was written.
    std::ofstream(original) << "as saved";
    auto* document = new FileDocument("as typed", original);
    document->SetChanged(true);
    const Answer closed = Send(kCore, AECode("clos"),
                               {{keyDirectObject, Document(1)},
                                {keyAESaveOptions, SaveOption(kSaveOptionYes)},
                                {AECode("kfil"), FileURL(copy)}});
    EXPECT_EQ(closed.error, 0) << closed.text.toStdString();
    EXPECT_EQ(fApp->CountDocuments(), 0);
    EXPECT_EQ(Contents(copy), "as typed");
    EXPECT_EQ(Contents(original), "as saved");
    EXPECT_EQ(CDocument::saveOption, kSaveOptionAsk);

    // Told not to save, nothing is written anywhere; an untitled document saves into the named file.
    const auto refused = folder / "Not written.txt";
    (new FileDocument("draft", std::nullopt))->SetChanged(true);
    // The answer not to save wins over the named file: the close succeeds and the file is not
    // created.
    EXPECT_EQ(Send(kCore, AECode("clos"),
                   {{keyDirectObject, Document(1)},
                    {keyAESaveOptions, SaveOption(kSaveOptionNo)},
                    {AECode("kfil"), FileURL(refused)}})
                  .error,
              0);
    EXPECT_FALSE(std::filesystem::exists(refused));
    const auto untitled = folder / "Untitled.txt";
    (new FileDocument("first words", std::nullopt))->SetChanged(true);
    EXPECT_EQ(Send(kCore, AECode("clos"),
                   {{keyDirectObject, Document(1)},
                    {keyAESaveOptions, SaveOption(kSaveOptionYes)},
                    {AECode("kfil"), FileURL(untitled)}})
                  .error,
              0);
    EXPECT_EQ(Contents(untitled), "first words");

    // A document that stays open says so, and keeps its own file for later saves.
    const CountingAnswerer cancel;
    auto* kept = new FileDocument("kept", original);
    kept->SetChanged(true);
    // With no save option in the event the changed document asks. The answerer cancels, so the
    // close fails after exactly one alert.
    EXPECT_EQ(
        Send(kCore, AECode("clos"), {{keyDirectObject, Document(1)}, {AECode("kfil"), FileURL(copy)}}).error,
        errAEEventNotHandled);
    EXPECT_EQ(cancel.fAsked, 1);
    EXPECT_EQ(fApp->CountDocuments(), 1);
    EXPECT_FALSE(kept->GetSaveTarget());
    // A file that is no file URL is refused before anything happens.
    EXPECT_EQ(
        Send(kCore, AECode("clos"), {{keyDirectObject, Document(1)}, {AECode("kfil"), MakeTextDesc(u"x")}})
            .error,
        errAETypeError);
    EXPECT_EQ(cancel.fAsked, 1);
}

TEST_F(Scripting, ASaveEventWithAFileOrWithoutOne)
{
    const TempFolder folder;
    const auto target = folder / "Saved.txt";
    // Has no file of its own, so the two saves below differ in one thing alone: whether the event
    // names a file.
    auto* untitled = new FileDocument("words", std::nullopt);
    // Without a file and without leave to interact there is nowhere to save.
    EXPECT_EQ(Send(kCore, AECode("save"), {{keyDirectObject, Document(1)}}).error, errAEEventNotHandled);
    EXPECT_EQ(untitled->fSaves, 0);
    // The same document now saves, because the file in the event leaves nothing to ask the user.
    EXPECT_EQ(Send(kCore, AECode("save"), {{keyDirectObject, Document(1)}, {AECode("kfil"), FileURL(target)}})
                  .error,
              0);
    EXPECT_EQ(Contents(target), "words");
}

TEST_F(Scripting, WindowsByRangeAndByTest)
{
    for (const char* title : {"Alpha", "Beta", "Gamma", "Delta"})
        new NamedDocument(QString::fromLatin1(title));
    // Front first: Delta, Gamma, Beta, Alpha.
    auto names = [](const AEDesc& windows) {
        // A get over several windows answers with a list, one item for each. Names are joined with
        // commas and a failure becomes the word error with its code, so a single string comparison
        // covers both outcomes; no match without an error gives an empty string.
        const Answer answer = Send(kCore, AECode("getd"), {{keyDirectObject, NameOf(windows)}});
        QStringList texts;
        for (const AEDesc& item : answer.result.items)
            texts << TextOf(item);
        return answer.error == 0 ? texts.join(u',') : QStringLiteral("error %1").arg(answer.error);
    };
    auto window = [](int32_t index) {
        // The ends of a range are placed relative to the container being searched, which this
        // marker stands for, and not from the application down.
        return Spec(cWindow, Marker(typeCurrentContainer), formAbsolutePosition,
                    MakeLongDesc(typeSInt32, index));
    };
    auto range = [&](int32_t from, int32_t to) {
        AEDesc record;
        AECreateList(true, &record);
        const AEDesc start = window(from);
        const AEDesc stop = window(to);
        AEPutKeyDesc(&record, keyAERangeStart, &start);
        AEPutKeyDesc(&record, keyAERangeStop, &stop);
        // A range is a record of its two ends under another type, so it is filled as a record and
        // relabelled at the end. The comparison and logical descriptors below are made the same
        // way.
        record.descriptorType = typeRangeDescriptor;
        return Spec(cWindow, AEDesc(), formRange, record);
    };
    EXPECT_EQ(names(range(2, 3)), "Gamma,Beta");
    // The ends may come in either order. From 4 to 3 yields windows 3 and 4, still front first:
    // Beta, then Alpha.
    EXPECT_EQ(names(range(4, 3)), "Beta,Alpha");
    // There are four windows, so an end at 9 fails the whole range; it is not cut short at the
    // last window.
    EXPECT_EQ(names(range(1, 9)), QStringLiteral("error %1").arg(errAEIndexTooLarge));

    // Stands for the window being tested. NameOf(examined) thus means the name of each candidate
    // in turn, not of one fixed window.
    const AEDesc examined = Marker(typeObjectBeingExamined);
    // The window's name is the left operand and the value the right, so kAEGreaterThan with beta
    // keeps names that sort after beta.
    auto compare = [&](DescType op, const AEDesc& value) {
        AEDesc record;
        AECreateList(true, &record);
        const AEDesc op1 = MakeLongDesc(typeEnumerated, int32_t(op));
        const AEDesc name = NameOf(examined);
        AEPutKeyDesc(&record, keyAECompOperator, &op1);
        AEPutKeyDesc(&record, keyAEObject1, &name);
        AEPutKeyDesc(&record, keyAEObject2, &value);
        record.descriptorType = typeCompDescriptor;
        return record;
    };
    auto whose = [](const AEDesc& test) { return Spec(cWindow, AEDesc(), formTest, test); };
    // Case is ignored here as well: ET is found in Beta.
    EXPECT_EQ(names(whose(compare(kAEContains, MakeTextDesc(u"ET")))), "Beta");
    EXPECT_EQ(names(whose(compare(kAEEndsWith, MakeTextDesc(u"a")))), "Delta,Gamma,Beta,Alpha");
    // The comparison is strict, so Beta itself is left out, and Alpha sorts before it.
    EXPECT_EQ(names(whose(compare(kAEGreaterThan, MakeTextDesc(u"beta")))), "Delta,Gamma");
    EXPECT_EQ(names(whose(compare(kAEEquals, MakeTextDesc(u"nobody")))), "");
    // Terms joined: names that begin with a letter after B and are not Gamma.
    AEDesc logical;
    AECreateList(true, &logical);
    AEDesc terms;
    AECreateList(false, &terms);
    AEDesc notGamma;
    AECreateList(true, &notGamma);
    const AEDesc notOp = MakeLongDesc(typeEnumerated, int32_t(kAENOT));
    AEDesc single;
    // A negation has one term, yet its terms are still passed as a list, just as the two terms of
    // the AND are.
    AECreateList(false, &single);
    const AEDesc gamma = compare(kAEEquals, MakeTextDesc(u"gamma"));
    AEPutDesc(&single, 0, &gamma);
    AEPutKeyDesc(&notGamma, keyAELogicalOperator, &notOp);
    AEPutKeyDesc(&notGamma, keyAELogicalTerms, &single);
    notGamma.descriptorType = typeLogicalDescriptor;
    const AEDesc afterB = compare(kAEGreaterThan, MakeTextDesc(u"c"));
    // Index 0 appends to the list, so this term and the next become items 1 and 2.
    AEPutDesc(&terms, 0, &afterB);
    AEPutDesc(&terms, 0, &notGamma);
    const AEDesc andOp = MakeLongDesc(typeEnumerated, int32_t(kAEAND));
    AEPutKeyDesc(&logical, keyAELogicalOperator, &andOp);
    AEPutKeyDesc(&logical, keyAELogicalTerms, &terms);
    logical.descriptorType = typeLogicalDescriptor;
    // Delta and Gamma sort after c, and the negated term removes Gamma. Alpha and Beta fail the
    // first term.
    EXPECT_EQ(names(whose(logical)), "Delta");
    // An order between a text and a number does not exist.
    EXPECT_EQ(names(whose(compare(kAELessThan, MakeLongDesc(typeSInt32, 3)))),
              QStringLiteral("error %1").arg(errAEEventNotHandled));
}

TEST_F(Scripting, WithARecorderOnCommandsTravelAsEventsAndUserSavesAreRecordedOnly)
{
    const TempFolder folder;
    EXPECT_FALSE(fApp->Factoring());
    ASSERT_EQ(Send(AECode("aevt"), AECode("rec1"), {}).error, 0);
    ASSERT_TRUE(fApp->Factoring());
    fApp->DoCommand(cmdNew);
    // One document, not two: with the recorder on, the command goes out as an event and the event
    // does the creating.
    ASSERT_EQ(fApp->CountDocuments(), 1);
    // Reads the event's ID from its attributes. A missing attribute gives 0, which matches none of
    // the expected codes.
    auto eventID = [](const AppleEvent& event) {
        AEDesc id;
        return AEGetAttributeDesc(&event, keyEventIDAttr, typeType, &id) == 0
                   ? uint32_t(ReadBigEndian32(id.data))
                   : 0u;
    };
    // The event that switched recording on is not in the list; the first entry is the creation.
    ASSERT_EQ(fScripting->Recorded().size(), 1u);
    EXPECT_EQ(eventID(fScripting->Recorded()[0]), AECode("crel"));

    auto* document = new FileDocument("text", folder / "Recorded.txt");
    document->SetChanged(true);
    document->DoCommand(cmdSave);
    // Saved once, by the command; the event only tells the recorder.
    EXPECT_EQ(document->fSaves, 1);
    ASSERT_EQ(fScripting->Recorded().size(), 2u);
    const AppleEvent& save = fScripting->Recorded()[1];
    EXPECT_EQ(eventID(save), AECode("save"));
    AEDesc direct;
    // The recorded save names its document by an object specifier, which a script can express, and
    // not by a pointer.
    EXPECT_EQ(AEGetParamDesc(&save, keyDirectObject, typeObjectSpecifier, &direct), 0);

    // Closing a window the user's way travels as an event too, and performs the close.
    auto* closing = new NamedDocument(QStringLiteral("Closing"));
    closing->DoCommand(cmdClose);
    // Three documents stood before the close: the one from cmdNew, the file document and this one.
    EXPECT_EQ(fApp->CountDocuments(), 2);
    ASSERT_EQ(fScripting->Recorded().size(), 3u);
    EXPECT_EQ(eventID(fScripting->Recorded()[2]), AECode("clos"));

    // The recorder hears the event that stops it, and nothing after.
    ASSERT_EQ(Send(AECode("aevt"), AECode("rec0"), {}).error, 0);
    EXPECT_FALSE(fApp->Factoring());
    fApp->DoCommand(cmdNew);
    // The command still works with the recorder off. It now creates the document directly, and the
    // recorded list stays at four.
    EXPECT_EQ(fApp->CountDocuments(), 3);
    ASSERT_EQ(fScripting->Recorded().size(), 4u);
    EXPECT_EQ(eventID(fScripting->Recorded()[3]), AECode("rec0"));
}

TEST_F(Scripting, AWindowNobodyCanCopyRefusesTheCopy)
{
    new NamedDocument(QStringLiteral("Only"));
    EXPECT_EQ(Send(kCore, AECode("clon"), {{keyDirectObject, WindowNamed(u"Only")}}).error,
              errAEEventNotHandled);
    // The refusal leaves no half-made window behind.
    EXPECT_EQ(gDesktop->GetNumWindows(), 1);
}

namespace {

// Kept at file scope because the handler is a plain function and has no object in which to count.
int sOpenEvents = 0;

// Counts the open event and then hands it on to the general handler, so the files are still opened
// and the test can check both.
int32_t CountingOpenHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon)
{
    ++sOpenEvents;
    return GenericAppHandler(event, reply, refCon);
}

}  // namespace

TEST(StartUp, FileArgumentsArriveAsTheOpenEvent)
{
    // The test plays two parts. Run normally it finds no .qlv argument and starts this program
    // again with one; that second run finds the argument and does the actual checking further
    // down.
    const QStringList arguments = QCoreApplication::arguments();
    const auto file = std::find_if(arguments.begin(), arguments.end(), [](const QString& argument) {
        return argument.endsWith(QStringLiteral(".qlv"));
    });
    if (file == arguments.end()) {
        // This program again, with a file argument of the kind a user's launcher gives.
        const TempFolder folder;
        const std::string path = (folder / "Start up.qlv").string();
        std::ofstream(path) << "x";
        const ShellResult run =
            Shell(Quoted(QCoreApplication::applicationFilePath().toStdString()) +
                  " --gtest_filter=StartUp.FileArgumentsArriveAsTheOpenEvent " + Quoted(path));
        EXPECT_EQ(run.status, 0) << run.output;
        // The exit status alone would not do: a filter that matched no test would also end with
        // status 0.
        EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
        return;
    }
    auto* app = new ScriptedApp;
    app->InitializeApp();
    auto scripting = std::make_unique<CScripting>(app);
    // Must come after the scripting object is made and before Preload, so that this handler is in
    // place when the start-up files are sent.
    AEInstallEventHandler(AECode("aevt"), AECode("odoc"), CountingOpenHandler, 0);
    app->Preload();
    EXPECT_EQ(sOpenEvents, 1);
    EXPECT_EQ(app->fOpened, (std::vector<std::string>{file->toStdString()}));
    scripting.reset();
    delete app;
}

namespace {

// The bytes of a GVariant byte array as gdbus prints it: [byte 0x01, 0x02] or b'...' with escapes.
std::optional<std::vector<uint8_t>> ParseBytes(const QString& printed)
{
    std::vector<uint8_t> bytes;
    // The bytes can be printed in two forms. Whichever opens first is taken, so a later occurrence
    // of the other opening inside the text is not mistaken for the start.
    const qsizetype list = printed.indexOf(QStringLiteral("[byte "));
    const qsizetype string = printed.indexOf(QStringLiteral("b'"));
    if (list >= 0 && (string < 0 || list < string)) {
        const qsizetype end = printed.indexOf(u']', list);
        // The opening is six characters long. For [byte 0x01, 0x02] at position 0 the bracket
        // closes at 16, and the ten characters from position 6 are split at the comma.
        for (const QString& item : printed.mid(list + 6, end - list - 6).split(u',')) {
            bool ok = false;
            bytes.push_back(uint8_t(item.trimmed().toUInt(&ok, 16)));
            // One item that is no number discards the whole answer, so that a partial list is not
            // taken for a complete one.
            if (!ok)
                return std::nullopt;
        }
        return bytes;
    }
    if (string < 0)
        return std::nullopt;
    const QByteArray text = printed.mid(string + 2).toUtf8();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A bare quote ends the string. An escaped quote never gets here, because the backslash
        // before it sends it through the escape handling below.
        if (c == '\'')
            return bytes;
        if (c != '\\') {
            bytes.push_back(uint8_t(c));
            continue;
        }
        const char e = text[++i];
        // Two hexadecimal digits follow the x. Moving on by two leaves i on the last digit, and
        // the loop's own step passes it.
        if (e == 'x') {
            bytes.push_back(uint8_t(text.mid(i + 1, 2).toUInt(nullptr, 16)));
            i += 2;
        } else if (e >= '0' && e <= '7') {
            // An octal escape has one to three digits. For \303 n becomes 3 and the byte is 195; i
            // then moves by two to the last digit, and the loop steps past it.
            qsizetype n = 0;
            while (n < 3 && text[i + n] >= '0' && text[i + n] <= '7')
                ++n;
            bytes.push_back(uint8_t(text.mid(i, n).toUInt(nullptr, 8)));
            i += n - 1;
        } else {
            // Letters with a special meaning become their control character. Others, such as the
            // quote and the backslash, stand for themselves.
            const std::map<char, uint8_t> named = {{'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'a', '\a'},
                                                   {'b', '\b'}, {'f', '\f'}, {'v', '\v'}};
            bytes.push_back(named.count(e) ? named.at(e) : uint8_t(e));
        }
    }
    // The closing quote never came, so the text was cut off and the bytes gathered so far are not
    // used.
    return std::nullopt;
}

// The way out, as ParseBytes is the way back: the flattened descriptor as a GVariant array, such
// as [0x01,0xff].
std::string GVariantBytes(const AEDesc& desc)
{
    std::string text = "[";
    for (uint8_t byte : FlattenDesc(desc)) {
        char item[8];
        snprintf(item, sizeof item, "0x%02x,", byte);
        text += item;
    }
    // Removes the comma after the last byte. With no bytes the text is still just the bracket,
    // which must stay, and the result is [].
    if (text.size() > 1)
        text.pop_back();
    return text + "]";
}

// One shell command that sends an event over the session bus, with its class and ID as decimal
// numbers. The array stands in single quotes so that the shell passes it on as one word; it holds
// nothing but hexadecimal numbers, commas and brackets, so it cannot close them.
std::string GdbusCall(AEEventClass eventClass, AEEventID eventID, const AEDesc& params)
{
    return "gdbus call --session --dest " + std::string(platform::kEventServiceName) + " --object-path " +
           platform::kEventObjectPath + " --method " + platform::kEventInterface + "." +
           platform::kEventMethod + " " + std::to_string(eventClass) + " " + std::to_string(eventID) + " '" +
           GVariantBytes(params) + "'";
}

// Packs the parameters into one record, the form in which they cross the bus. An empty list gives
// an empty record, as the quit uses.
AEDesc Params(const std::vector<std::pair<AEKeyword, AEDesc>>& params)
{
    AEDesc record;
    AECreateList(true, &record);
    for (const auto& [keyword, desc] : params)
        AEPutKeyDesc(&record, keyword, &desc);
    return record;
}

}  // namespace

TEST(ScriptingOverTheBus, AnotherProgramGetsAndSetsANameAndQuitsTheApplication)
{
    // As with the start-up test, the first run merely starts a second. That one has a session bus
    // to itself, so the service name cannot clash with a running copy.
    if (!InPrivateBus()) {
        for (const char* tool : {"gdbus", "dbus-run-session"})
            if (Shell(std::string("command -v ") + tool + " >/dev/null").status != 0)
                GTEST_SKIP() << tool << " is not installed";
        const ShellResult run = RunInPrivateBus(
            "", "", "ScriptingOverTheBus.AnotherProgramGetsAndSetsANameAndQuitsTheApplication");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, testing::HasSubstr("[  PASSED  ] 1 test"));
        return;
    }
    auto* app = new ScriptedApp;
    app->fPlain = true;
    app->InitializeApp();
    auto scripting = std::make_unique<CScripting>(app);
    // The service must be up before the other program starts, for its first call goes out straight
    // away.
    ASSERT_TRUE(scripting->StartBusService()) << scripting->LastError().toStdString();
    app->Preload();  // the start-up's new document, "Untitled"
    ASSERT_EQ(app->CountDocuments(), 1);

    // Another program: get the name, set it, get it again, ask for a window that is not there, quit.
    const std::string script =
        GdbusCall(kCore, AECode("getd"), Params({{keyDirectObject, NameOf(Document(1))}})) + "; echo; " +
        GdbusCall(kCore, AECode("setd"),
                  Params({{keyDirectObject, NameOf(Document(1))}, {keyAEData, MakeTextDesc(u"\u00dcber")}})) +
        "; echo; " +
        GdbusCall(kCore, AECode("getd"), Params({{keyDirectObject, NameOf(DocumentNamed(u"\u00fcber"))}})) +
        "; echo; " +
        GdbusCall(kCore, AECode("getd"), Params({{keyDirectObject, NameOf(DocumentNamed(u"gone"))}})) +
        "; echo; " + GdbusCall(AECode("aevt"), AECode("quit"), Params({}));
    QProcess other;
    other.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString(script)});
    ASSERT_TRUE(other.waitForStarted(5000));
    // The program's own loop serves the calls until the quit ends it.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [app] { app->DoCommand(1); });
    deadline.start(30000);
    // The loop has to run before the wait for the other program. That program waits for replies
    // which this loop gives, so waiting for it first would hold up both until the timeout.
    app->Run();
    // A single-shot timer is active until it fires. If it still is, the loop ended because of the
    // quit and not because of the 30-second guard.
    EXPECT_TRUE(deadline.isActive()) << "the quit never came";
    ASSERT_TRUE(other.waitForFinished(10000));
    // The echo between the calls keeps each answer on its own line, and the blank lines this can
    // leave are dropped, so five calls give five lines.
    const QStringList lines =
        QString::fromUtf8(other.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << other.readAllStandardError().toStdString();

    // Undoes the journey of an answer: printed text to bytes, bytes to the reply record, and from
    // that the direct object in whatever type it has.
    auto reply = [&lines](int n) {
        AEDesc desc;
        const auto bytes = ParseBytes(lines[n]);
        EXPECT_TRUE(bytes.has_value()) << lines[n].toStdString();
        if (bytes) {
            EXPECT_EQ(UnflattenDesc(*bytes, &desc), 0) << lines[n].toStdString();
        }
        AEDesc result;
        AEGetKeyDesc(&desc, keyDirectObject, typeWildCard, &result);
        return result;
    };
    EXPECT_EQ(TextOf(reply(0)), QStringLiteral("Untitled"));
    // A printed answer ends with the error number and the error text; 0 and an empty text mean
    // success.
    EXPECT_THAT(lines[1].toStdString(), testing::EndsWith(", 0, '')"));
    EXPECT_EQ(TextOf(reply(2)), QString::fromUtf8("\u00dcber"));
    // A failed event is still an answered call: the error number and its explanation come back in
    // the reply, so this line is printed to standard output like the others.
    EXPECT_THAT(lines[3].toStdString(),
                testing::HasSubstr(", -10008, 'No element has that name or number.')"));
    EXPECT_THAT(lines[4].toStdString(), testing::EndsWith(", 0, '')"));
    EXPECT_FALSE(app->IsRunning());
    scripting.reset();
    delete app;
}
