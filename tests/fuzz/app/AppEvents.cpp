// Events from other programs, as the running copy application takes them from the bus: the input is the
// event class, the event ID (four bytes each) and the flattened event, handed to the bus method of an
// application that was started as the program starts it, with its main document. Every event answers a
// reply record with a result, the error of a failed one with its number in the reply; none crashes or
// hangs; and the only files written, made or removed in the application's home and in the folder of
// files it is given are the ones an event named (or what lies inside a folder an event named).
//
// An event that names any file outside the folder of given files is not sent: the entry runs with the
// rights of its user, and an event may well ask to write where it names. The folder has a fixed place in
// the temporary folder, so that seeds can name what it holds; the application's own settings and caches
// are its own to write.
//
// The seeds are real events made with the event functions, written by running the entry with
// QUILVAR_EVENT_SEEDS naming a folder: QUILVAR_EVENT_SEEDS=seeds/AppEvents fuzz_AppEvents empty
#include "app/AppleEventSuite.h"
#include "app/CQuilvarApp.h"
#include "app/CVeskoDoc.h"

#include "core/prefs/CVeskoPrefs.h"
#include "core/threads/EventRecord.h"
#include "core/threads/LPeriodical.h"
#include "core/ui/UMessenger.h"
#include "framework/app/Globals.h"
#include "framework/events/CAppleEventObject.h"
#include "framework/events/CScriptingObjects.h"
#include "platform/MainLoop.h"
#include "platform/events/AEManager.h"
#include "platform/events/EventBus.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

// Every alert gets its default button, as a user who only presses Return would answer it.
class DefaultAnswers : public IAlertAnswerer {
public:
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override { return request.defaultButton; }
};

// Fixed before the entry moves its temporary files into memory.
fs::path GivenFolder()
{
    static const fs::path folder = fs::temp_directory_path() / "quilvar-app-events";
    return folder;
}

// The files a script hands the application: a project-like text, some bytes that are no image, a
// folder with a file, and a place for an export that does not exist yet.
void MakeGivenFiles()
{
    const fs::path folder = GivenFolder();
    fs::remove_all(folder);
    WriteText(folder / "notes.txt", "Disc for the holidays\n");
    const std::vector<uint8_t> bytes(4096, 0x5A);
    WriteBytes(folder / "not-an-image.iso", bytes);
    WriteText(folder / "Pictures" / "readme.txt", "pictures of the trip\n");
}

// A path an event may name: inside the given folder, made only of plain names.
bool IsGivenPath(std::string path)
{
    if (path.starts_with("file://"))
        path.erase(0, 7);
    const std::string prefix = GivenFolder().string() + "/";
    if (!path.starts_with(prefix) && path != GivenFolder().string())
        return false;
    for (const char c : path)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '-' || c == '_'))
            return false;
    return path.find("/./") == std::string::npos && path.find("/../") == std::string::npos &&
           !path.ends_with("/.") && !path.ends_with("/..") && path.find("//") == std::string::npos;
}

// Each scalar of the event that holds a '/', read as UTF-8 or as big-endian UTF-16, must be a given
// path; `named` collects them.
bool OnlyGivenPaths(const AEDesc& desc, std::set<std::string>& named)
{
    for (const AEDesc& item : desc.items)
        if (!OnlyGivenPaths(item, named))
            return false;
    for (const auto* fields : {&desc.fields, &desc.attributes})
        for (const AEKeyDesc& field : *fields)
            if (!OnlyGivenPaths(field.descriptor, named))
                return false;
    std::vector<std::string> readings;
    // The bytes of UTF-16 text hold a '/' in every slash; only what they say counts.
    if (desc.descriptorType != typeUnicodeText)
        readings.emplace_back(desc.data.begin(), desc.data.end());
    if (desc.data.size() % 2 == 0)
        readings.push_back(QString::fromStdU16String(ReadUnicodeText(desc.data)).toStdString());
    for (std::string& text : readings) {
        if (text.find('/') == std::string::npos)
            continue;
        if (!IsGivenPath(text))
            return false;
        named.insert(text.starts_with("file://") ? text.substr(7) : text);
    }
    return true;
}

// What a folder holds: every entry below it with its kind and size, but for what lies inside the folders
// `passedOver` names (they are listed, their contents are not).
std::map<std::string, std::pair<int, uintmax_t>> Listing(const fs::path& folder,
                                                         const std::vector<std::string>& passedOver = {})
{
    std::map<std::string, std::pair<int, uintmax_t>> listing;
    std::error_code error;
    for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
        const fs::file_status status = at->symlink_status(error);
        const bool file = status.type() == fs::file_type::regular;
        const std::string path = at->path().string();
        listing[path] = {int(status.type()), file ? at->file_size(error) : 0};
        if (std::find(passedOver.begin(), passedOver.end(), path) != passedOver.end())
            at.disable_recursion_pending();
    }
    return listing;
}

bool IsNamed(const std::string& path, const std::set<std::string>& named)
{
    for (const std::string& name : named)
        if (path == name || path.starts_with(name + "/"))
            return true;
    return false;
}

struct Application {
    Application()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        MakeGivenFiles();
        TemporaryFilesInMemory();
        // A name without a folder lands among the watched files.
        fs::current_path(GivenFolder());
        static int argc = 1;
        static char name[] = "quilvar";
        static char* argv[] = {name, nullptr};
        qt = std::make_unique<QApplication>(argc, argv);
        SetAlertAnswerer(&answers);
        app = new CQuilvarApp;
        app->InitializeApp();
        gPrefs->SetLastSetupAssistantRunVersion(1);
        scripting = std::make_unique<CScripting>(app);
        app->Preload();
        home = ::getenv("HOME");
        for (const char* own : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
            ownFolders.push_back(::getenv(own));
    }
    ~Application()
    {
        std::error_code ignored;
        fs::remove_all(GivenFolder(), ignored);
        if (notify >= 0)
            ::close(notify);
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // What may change without an event naming it: the application's settings, caches and state.
    bool IsOwn(const std::string& path) const
    {
        return std::any_of(ownFolders.begin(), ownFolders.end(), [&](const std::string& own) {
            return path == own || path.starts_with(own + "/");
        });
    }
    // The application's own folders are passed over, not listed and then left out: its caches grow with
    // every file it is shown, and the listing would grow with them. The listing is made again only when
    // the system reports a change in one of the folders listed: an entry made, removed, moved or written.
    const std::map<std::string, std::pair<int, uintmax_t>>& Watched()
    {
        if (listed && !Notified())
            return listing;
        listing = Listing(GivenFolder());
        for (auto& entry : Listing(home, ownFolders))
            if (!IsOwn(entry.first))
                listing.insert(entry);
        // Every folder listed is watched, the new ones too; one watched already keeps its watch. Where a
        // folder cannot be watched, every event lists them all again.
        bool watched = notify >= 0;
        const auto watch = [&](const std::string& folder) {
            watched = watched && ::inotify_add_watch(notify, folder.c_str(), kChanges) >= 0;
        };
        watch(GivenFolder().string());
        watch(home);
        for (const auto& [path, entry] : listing)
            if (entry.first == int(fs::file_type::directory) && !IsOwn(path))
                watch(path);
        listed = watched;
        return listing;
    }
    // Whether a change was reported since the last look; every report waiting is taken.
    bool Notified() const
    {
        alignas(inotify_event) char reports[16384];
        bool any = false;
        while (::read(notify, reports, sizeof reports) > 0)
            any = true;
        return any;
    }

    PrivateHome privateHome;
    DefaultAnswers answers;
    std::unique_ptr<QApplication> qt;
    CQuilvarApp* app = nullptr;
    std::unique_ptr<CScripting> scripting;
    std::string home;
    std::vector<std::string> ownFolders;
    // Every path events have named so far: a document opened from one is saved there later.
    std::set<std::string> named;
    // What the folders held when last listed, and the reports of changes to them since. A change made
    // between two events (by a job still running) is laid to the next one rather than missed.
    static constexpr uint32_t kChanges =
        IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    bool listed = false;
    std::map<std::string, std::pair<int, uintmax_t>> listing;
};

std::vector<uint8_t> Call(AEEventClass eventClass, AEEventID eventID, const AppleEvent& event)
{
    std::vector<uint8_t> call(8);
    for (int i = 0; i < 4; ++i) {
        call[size_t(i)] = uint8_t(eventClass >> (24 - 8 * i));
        call[size_t(4 + i)] = uint8_t(eventID >> (24 - 8 * i));
    }
    AEDesc parameters = event;
    parameters.descriptorType = typeAERecord;
    parameters.kind = AEDesc::Kind::kRecord;
    const std::vector<uint8_t> flat = FlattenDesc(parameters);
    call.insert(call.end(), flat.begin(), flat.end());
    return call;
}

AEDesc FileURL(const fs::path& path)
{
    const QByteArray url = QUrl::fromLocalFile(QString::fromStdString(path.string())).toEncoded();
    AEDesc desc;
    AECreateDesc(typeFileURL, url.constData(), size_t(url.size()), &desc);
    return desc;
}

AEDesc Property(DescType property, const AEDesc& container = AEDesc())
{
    AEDesc spec;
    const AEDesc key = MakeLongDesc(typeType, int32_t(property));
    AECreateObjSpecifier(cProperty, &container, formPropertyID, &key, &spec);
    return spec;
}

AEDesc TheDisc()
{
    AEDesc spec;
    const AEDesc none;
    const AEDesc first = MakeLongDesc(typeSInt32, 1);
    AECreateObjSpecifier(cDisc, &none, formAbsolutePosition, &first, &spec);
    return spec;
}

// The events a script sends the copy most, as the event functions make them.
void WriteSeeds(const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path given = GivenFolder();
    const auto event = [](std::vector<std::pair<AEKeyword, AEDesc>> parameters) {
        AppleEvent made;
        AECreateAppleEvent(0, 0, 0, &made);
        for (const auto& [keyword, desc] : parameters)
            AEPutParamDesc(&made, keyword, &desc);
        return made;
    };
    const AEDesc yes = [] {
        AEDesc desc;
        const uint8_t one = 1;
        AECreateDesc(typeBoolean, &one, 1, &desc);
        return desc;
    }();
    AEDesc properties;
    AECreateList(true, &properties);
    const AEDesc name = MakeTextDesc(u"Holidays");
    AEPutKeyDesc(&properties, pName, &name);
    AEDesc files;
    AECreateList(false, &files);
    for (const char* file : {"notes.txt", "Pictures"}) {
        const AEDesc url = FileURL(given / file);
        AEPutDesc(&files, 0, &url);
    }
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"open-documents", Call(kAppEventClass, kAEOpenDocuments, event({{keyDirectObject, files}}))},
        {"open-application-server", Call(kAppEventClass, kAEOpenApplication, event({{keyServerMode, yes}}))},
        {"get-busy", Call(kCoreEventClass, kAEGetData, event({{keyDirectObject, Property(pBusy)}}))},
        {"get-disc-name",
         Call(kCoreEventClass, kAEGetData, event({{keyDirectObject, Property(pName, TheDisc())}}))},
        {"set-user-interaction",
         Call(kCoreEventClass, kAESetData,
              event({{keyDirectObject, Property(pUserInteraction)},
                     {keyAEData, MakeLongDesc(typeEnumerated, int32_t(kUserInteractionNever))}}))},
        {"create-audio-disc", Call(kCoreEventClass, kAECreateElement,
                                   event({{keyAEObjectClass, MakeLongDesc(typeType, int32_t(AECode("dCDA")))},
                                          {keyAEPropertyData, properties}}))},
        {"count-discs", Call(kCoreEventClass, kAECountElements,
                             event({{keyAEObjectClass, MakeLongDesc(typeType, int32_t(cDisc))}}))},
        {"add-items", Call(kSuiteEventClass, kAEAddItems, event({{keyDirectObject, files}}))},
        {"export",
         Call(kSuiteEventClass, kAEExport,
              event({{keyDirectObject, TheDisc()}, {keyTargetFile, FileURL(given / "Export.iso")}}))},
        {"compare", Call(kSuiteEventClass, kAECompareFiles,
                         event({{keyCompareOriginal, FileURL(given / "notes.txt")},
                                {keyCompareCopy, FileURL(given / "Pictures" / "readme.txt")}}))},
        {"mount-image", Call(kSuiteEventClass, kAEMountImage,
                             event({{keyDirectObject, FileURL(given / "not-an-image.iso")}}))},
        {"write-disc", Call(kSuiteEventClass, kAEWriteDisc, event({{keyDirectObject, TheDisc()}}))},
        {"eject", Call(kSuiteEventClass, kAEEjectDisc, event({}))},
        {"device-changed", Call(kSuiteEventClass, kAEDeviceChanged, event({}))},
        {"quit", Call(kAppEventClass, kAEQuitApplication,
                      event({{keyAESaveOptions, MakeLongDesc(typeEnumerated, int32_t(AECode("no  ")))}}))},
    };
    for (const auto& [file, bytes] : seeds)
        WriteBytes(folder / file, bytes);
}

Application& Shared()
{
    static Application application;
    return application;
}

uint32_t Code(std::span<const uint8_t> bytes)
{
    return bytes.size() < 4 ? 0 : uint32_t(ReadBigEndian32(bytes.first(4)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Application& application = Shared();
    if (const char* seeds = std::getenv("QUILVAR_EVENT_SEEDS")) {
        WriteSeeds(seeds);
        std::_Exit(0);
    }
    const std::span<const uint8_t> input(data, size);
    const std::span<const uint8_t> flat = input.subspan(std::min<size_t>(8, size));
    AEDesc event;
    std::set<std::string> named;
    if (!flat.empty() && (UnflattenDesc(flat, &event) != 0 || !OnlyGivenPaths(event, named)))
        return 0;
    application.named.insert(named.begin(), named.end());

    const auto before = application.Watched();
    int32_t error = 0;
    QString errorText;
    const QByteArray answer = platform::AnswerBusCall(
        Code(input), Code(input.subspan(std::min<size_t>(4, size))),
        QByteArray(reinterpret_cast<const char*>(flat.data()), qsizetype(flat.size())), error, errorText);
    // One turn of the application's loop: what waits is handled, the periodic tasks get their time and
    // what was left for later is deleted. Without the last, every window an event closes stays.
    QCoreApplication::processEvents();
    LPeriodical::DevoteTimeToRepeaters(MakeCurrentEvent());
    platform::DeleteObjectsLeftForLater();
    const auto& after = application.Watched();

    AEDesc reply;
    Require(UnflattenDesc({reinterpret_cast<const uint8_t*>(answer.constData()), size_t(answer.size())},
                          &reply) == 0 &&
            reply.IsRecord());
    if (error != 0) {
        AEDesc number;
        Require(AEGetKeyDesc(&reply, keyErrorNumber, typeSInt32, &number) == 0 && number.data.size() == 4);
    }
    // The path is told on the standard output, which the entry leaves open.
    const auto unnamed = [&](const std::string& path, const char* what) {
        if (IsNamed(path, application.named))
            return;
        std::printf("%s without an event naming it: %s\n", what, path.c_str());
        std::fflush(stdout);
        std::abort();
    };
    for (const auto& [path, entry] : after) {
        const auto was = before.find(path);
        if (was == before.end() || was->second != entry)
            unnamed(path, was == before.end() ? "made" : "changed");
    }
    for (const auto& [path, entry] : before)
        if (after.count(path) == 0)
            unnamed(path, "removed");
    return 0;
}
