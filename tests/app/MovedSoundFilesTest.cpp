// A project whose sound files moved while it was closed: the application's finder finds a file by its id
// near where it was, or tells the user, who may locate it in a file chooser or go on without it. A sound
// track given no file asks for one. On a real display, the alert and the chooser are answered by clicks
// and keys.
#include "app/AppServices.h"

#include "support/ui/OnScreenAlerts.h"

#include "audio/items/CSoundItem.h"
#include "audio/items/ISoundItemFileFinder.h"
#include "audio/items/ui/CSoundItemFileFinder.h"
#include "core/Failure.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/AliasRecord.h"
#include "core/types/CResFile.h"
#include "core/ui/UMessenger.h"
#include "disc/CDataSound.h"
#include "disc/COtherDiscs.h"
#include "disc/CTrack.h"
#include "disc/CVeskoSaver.h"
#include "framework/app/CApplication.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/ChooserAnswerer.h"
#include "support/ui/XDisplay.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMissingMovie.h"
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

constexpr size_t kSector = CDataAudio::kSectorSize;

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

// A second and a half of stereo sound at the CD's rate, different on each side.
fs::path MakeSound(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    ShellOutput("sox -R -n -r 44100 -b 16 -c 2 " + Quoted(file.string()) +
                " synth 1.5 pinknoise sine 523 gain -6");
    return file;
}

// The file's samples as a CD holds them, through sox, padded to whole sectors.
std::vector<uint8_t> DiscSamples(const fs::path& sound)
{
    TempFolder temp;
    const fs::path raw = temp / "out.raw";
    ShellOutput("sox " + Quoted(sound.string()) + " -t raw -e signed -b 16 -L " + Quoted(raw.string()));
    std::vector<uint8_t> samples = ReadBytes(raw);
    samples.resize((samples.size() + kSector - 1) / kSector * kSector, 0);
    return samples;
}

std::vector<uint8_t> ReadAll(CDataSound& data)
{
    std::vector<uint8_t> bytes(size_t(data.GetNumSectors()) * kSector);
    data.ReadSectors(bytes.data(), 0, int32_t(data.GetNumSectors()));
    return bytes;
}

// A project of one track over `sound`, saved as `project`.
void SaveProjectOf(const fs::path& sound, const fs::path& project)
{
    CAudioDisc disc;
    auto* data = new CDataSound();
    const TFSSpec spec = Spec(sound);
    data->UseFSSpec(&spec, nullptr);
    disc.AddTrack(new CCDDATrack(data), 1);
    CVeskoSaver saver(Spec(project));
    disc.Save(saver);
    saver.ExchangeFiles();
}

void OpenProject(CAudioDisc& disc, const fs::path& project)
{
    auto* file = new CResFile();
    file->Specify(Spec(project));
    file->Open(kFileReadPermission);
    CVeskoSaver saver(file, true);
    disc.Open(saver);
}

CDataSound* SoundOf(CDisc& disc)
{
    CTrack* track = disc.NthTrack(1);
    return track ? dynamic_cast<CDataSound*>(track->GetTrackData()) : nullptr;
}

// Answers every alert with one of its items, and keeps what each said.
class AlertAnswers : public IAlertAnswerer {
public:
    explicit AlertAnswers(int16_t standardButton) : fButton(standardButton)
    {
        fBefore = SetAlertAnswerer(this);
    }
    ~AlertAnswers() override { SetAlertAnswerer(fBefore); }
    std::optional<int16_t> AnswerAlert(const AlertRequest& request) override
    {
        ids.push_back(request.alertID);
        texts.push_back((request.message.Ref() + " " + request.explanation.Ref()).toStdString());
        buttons = request.buttons.size();
        return fButton == 2 ? request.cancelButton : request.defaultButton;
    }
    std::vector<int16_t> ids;
    std::vector<std::string> texts;
    size_t buttons = 0;

private:
    int16_t fButton = 1;
    IAlertAnswerer* fBefore = nullptr;
};

// A project in Album/ whose sound lay in Album/Sounds/.
struct MovedProject {
    MovedProject()
    {
        MakeSound(sound);
        SaveProjectOf(sound, project);
    }
    TempFolder temp;
    fs::path sound = temp / "Album/Sounds/Evening Song.wav";
    fs::path project = temp / "Album/Album.vesko";
};

}  // namespace

TEST(MovedSoundFiles, AFileMovedNearbyIsFoundByItsIdAndReadFromItsNewPlace)
{
    CApplication app;
    StAppServices services;
    AlertAnswers alerts(1);
    MovedProject album;
    const fs::path moved = album.temp / "Album/Sounds, kept/Evening Song (final).wav";
    fs::create_directories(moved.parent_path());
    fs::rename(album.sound, moved);

    CAudioDisc disc;
    OpenProject(disc, album.project);
    CDataSound* data = SoundOf(disc);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsAvailable());
    EXPECT_TRUE(alerts.ids.empty()) << "found without asking";
    TFSSpec file;
    ASSERT_TRUE(data->GetFSSpec(file));
    EXPECT_EQ(file.GetPOSIXPath(), moved.string());
    EXPECT_TRUE(ReadAll(*data) == DiscSamples(moved));
    EXPECT_TRUE(disc.WasChanged(true)) << "the project names the new place once saved";
}

TEST(MovedSoundFiles, AFileOutOfReachIsLocatedByTheUserOrLeftMissing)
{
    CApplication app;
    StAppServices services;
    MovedProject album;
    const TempFolder far;
    const fs::path moved = far / "Elsewhere/Renamed.wav";
    fs::create_directories(moved.parent_path());
    ShellOutput("mv " + Quoted(album.sound.string()) + " " + Quoted(moved.string()));
    {
        AlertAnswers alerts(1);
        ChooserAnswerer chooser;
        chooser.path = QString::fromStdString(moved.string());
        CAudioDisc disc;
        OpenProject(disc, album.project);
        ASSERT_EQ(alerts.ids, std::vector<int16_t>{CSoundItemFileFinder::kMissingFileAlert});
        EXPECT_THAT(alerts.texts.front(), testing::HasSubstr("“Evening Song.wav”"));
        EXPECT_EQ(alerts.buttons, 2u);
        ASSERT_EQ(chooser.kinds.size(), 1u);
        EXPECT_TRUE(chooser.titles.front().contains(QStringLiteral("Evening Song.wav")));
        CDataSound* data = SoundOf(disc);
        ASSERT_TRUE(data && data->IsAvailable());
        EXPECT_TRUE(ReadAll(*data) == DiscSamples(moved));
    }
    // Going on without it, or giving up in the chooser: the track stays, missing, and says so when read.
    for (const int16_t button : {2, 1}) {
        AlertAnswers alerts(button);
        ChooserAnswerer chooser;  // cancels
        CAudioDisc disc;
        OpenProject(disc, album.project);
        EXPECT_EQ(alerts.ids.size(), 1u);
        EXPECT_EQ(chooser.kinds.size(), button == 1 ? 1u : 0u);
        CDataSound* data = SoundOf(disc);
        ASSERT_NE(data, nullptr);
        EXPECT_FALSE(data->IsAvailable());
        std::vector<uint8_t> one(kSector);
        EXPECT_EQ(ErrorOf([&] { data->ReadSectors(one.data(), 0, 1); }), kErrFileNotFound);
    }
}

TEST(MovedSoundFiles, ATrackGivenNoFileAsksTheUserForOne)
{
    CApplication app;
    StAppServices services;
    TempFolder temp;
    const fs::path first = MakeSound(temp / "First.wav");
    const fs::path second = temp / "Second.aif";
    ShellOutput("sox " + Quoted(first.string()) + " " + Quoted(second.string()) + " reverse");
    CDataSound data;
    ChooserAnswerer chooser;
    chooser.path = QString::fromStdString(first.string());
    data.UseFSSpec(nullptr, nullptr);
    ASSERT_EQ(chooser.kinds.size(), 1u);
    EXPECT_EQ(chooser.kinds.front(), ModalKind::kOpenChooser);
    EXPECT_TRUE(ReadAll(data) == DiscSamples(first));

    // A cancelled choice changes nothing.
    chooser.path.clear();
    EXPECT_EQ(ErrorOf([&] { data.UseFSSpec(nullptr, nullptr); }), kErrQuietCancel);
    TFSSpec file;
    ASSERT_TRUE(data.GetFSSpec(file));
    EXPECT_EQ(file, Spec(first));
    EXPECT_TRUE(ReadAll(data) == DiscSamples(first));

    chooser.path = QString::fromStdString(second.string());
    data.UseFSSpec(nullptr, nullptr);
    EXPECT_TRUE(ReadAll(data) == DiscSamples(second));
}

// ---- on a real display

namespace {

using namespace xdisplay;
using namespace onscreen;

// Moves the file as a user's shell does, out of reach of its id's search; answers where it went.
fs::path MoveByShell(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to.parent_path());
    ShellOutput("mv " + Quoted(from.string()) + " " + Quoted(to.string()));
    return to;
}

// What the user met while locating a file: the alert's words, the chooser's title, and whether both were
// wholly on the screen and the alert's button was clicked.
struct LocateSeen {
    QString message;
    QString title;
    bool alertOnScreen = false;
    bool chooserOnScreen = false;
    bool clicked = false;
};

// Locates `moved` as the user does, once the alert comes: a click on its first button, the path typed
// into the chooser, Return. The pictures are named after `shots`.
void LocateByClicksAndKeys(const fs::path& moved, LocateSeen& seen, const QString& shots)
{
    WhenReady([] { return Alert() != nullptr && WaitUntilSettled(Alert()); },
              [&moved, &seen, shots] {
                  QWidget* alert = Alert();
                  if (auto* label = alert->findChild<QLabel*>(QStringLiteral("message")))
                      seen.message = label->text();
                  seen.alertOnScreen = WhollyOnScreen(alert);
                  Screenshot(shots + QStringLiteral("-alert.png"));
                  if (QPushButton* locate = ButtonOf(alert, QStringLiteral("Locate…"))) {
                      ClickMiddle(locate);
                      seen.clicked = true;
                  }
                  WhenReady([] { return Chooser() != nullptr && WaitUntilSettled(Chooser()); },
                            [&moved, &seen, shots] {
                                QFileDialog* chooser = Chooser();
                                seen.chooserOnScreen = WhollyOnScreen(chooser);
                                seen.title = chooser->windowTitle();
                                auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                if (name != nullptr)
                                    ClickMiddle(name);
                                WaitUntil([name] { return name == nullptr || name->hasFocus(); });
                                TypeText(QString::fromStdString(moved.string()));
                                WaitUntil([name, &moved] {
                                    return name == nullptr || name->text().toStdString() == moved.string();
                                });
                                Screenshot(shots + QStringLiteral("-chooser.png"));
                                // The name's completion list may take the first Return.
                                const QPointer<QFileDialog> open(chooser);
                                PressKey("Return");
                                if (!WaitUntil([open] { return open.isNull() || !open->isVisible(); }, 3000))
                                    PressKey("Return");
                            });
              });
}

}  // namespace

TEST(OnMovedSoundDisplay, TheUserLocatesTheFileByClicksAndKeysOrGoesOnWithout)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("MOVED_SOUND_DISPLAY");
    CApplication app;
    app.InitializeApp();
    StAppServices services;
    MovedProject album;
    const TempFolder far;
    const fs::path moved = MoveByShell(album.sound, far / "Elsewhere/Renamed.wav");

    // Locate: a click on the alert's first button, the path typed into the chooser, Return.
    LocateSeen seen;
    LocateByClicksAndKeys(moved, seen, QStringLiteral("moved-sound"));
    {
        CAudioDisc disc;
        OpenProject(disc, album.project);
        EXPECT_TRUE(seen.clicked);
        EXPECT_TRUE(seen.alertOnScreen);
        EXPECT_TRUE(seen.chooserOnScreen);
        EXPECT_TRUE(seen.message.contains(QStringLiteral("Evening Song.wav"))) << seen.message.toStdString();
        CDataSound* data = SoundOf(disc);
        ASSERT_TRUE(data && data->IsAvailable());
        TFSSpec file;
        ASSERT_TRUE(data->GetFSSpec(file));
        EXPECT_EQ(file.GetPOSIXPath(), moved.string());
        EXPECT_TRUE(ReadAll(*data) == DiscSamples(moved));
    }

    // Escape goes on without it.
    bool escaped = false;
    WhenReady([] { return Alert() != nullptr && WaitUntilSettled(Alert()); },
              [&] {
                  PressKey("Escape");
                  escaped = true;
              });
    CAudioDisc disc;
    OpenProject(disc, album.project);
    EXPECT_TRUE(escaped);
    EXPECT_EQ(Chooser(), nullptr);
    CDataSound* data = SoundOf(disc);
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->IsAvailable());
    std::vector<uint8_t> one(kSector);
    EXPECT_EQ(ErrorOf([&] { data->ReadSectors(one.data(), 0, 1); }), kErrFileNotFound);
}

namespace {

// A grainy movie of two seconds, as a camera's clip would be, by ffmpeg.
fs::path MakeMovie(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i "
                "sine=frequency=330:sample_rate=48000 -t 2 -vf noise=alls=12:allf=t -c:v mpeg2video -c:a mp2 "
                "-f mpeg " +
                Quoted(file.string()));
    return file;
}

// A new user's preferences, with the video discs installed, for as long as it lives.
struct StVideoDiscPrefs {
    StVideoDiscPrefs() : before(std::exchange(gPrefs, &prefs)) { InstallVideoDiscs(); }
    ~StVideoDiscPrefs() { gPrefs = before; }
    StVideoDiscPrefs(const StVideoDiscPrefs&) = delete;
    StVideoDiscPrefs& operator=(const StVideoDiscPrefs&) = delete;
    CVeskoPrefs prefs{false};
    CVeskoPrefs* before = nullptr;
};

// The record as the first version of the format wrote it: no size or date of the file.
std::vector<uint8_t> FirstVersionOf(const AliasRecord& record)
{
    std::vector<uint8_t> bytes;
    platform::BigEndianWriter out(bytes);
    out.U32(kAliasRecordSignature);
    out.U16(kAliasRecordVersionWithoutStamp);
    out.U16(record.isFolder ? 1 : 0);
    for (const std::string* text : {&record.relativePath, &record.absolutePath, &record.volumeName}) {
        out.U32(uint32_t(text->size()));
        out.Bytes(std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()));
    }
    out.U64(record.inode);
    return bytes;
}

// Gives the saved project's movies the records the previous version saved them with.
void SaveFirstVersionRecords(CVeskoSaver& saver)
{
    CFDictionaryRef stored = saver.ReadDictionary();
    ASSERT_NE(stored, nullptr);
    CCFDictionary project = CCFDictionary::Adopt(CFDictionaryCreateMutableCopy(stored));
    CFRelease(stored);
    CFArrayRef assets = nullptr;
    ASSERT_TRUE(project.GetArray(MediaAssetListKeys::kAssets, assets));
    CFMutableArrayRef older = CFArrayCreateMutable(0);
    for (int32_t i = 0; i < CFArrayGetCount(assets); ++i) {
        CCFDictionary entry = CCFDictionary::Adopt(
            CFDictionaryCreateMutableCopy(AsCFDictionary(CFArrayGetValueAtIndex(assets, i))));
        std::vector<uint8_t> bytes;
        AliasRecord record;
        EXPECT_TRUE(entry.GetDataHandle(MediaAssetKeys::kFile, bytes));
        EXPECT_EQ(AliasRecord::Parse(bytes, record), kNoErr);
        EXPECT_TRUE(record.stamp) << "a movie's record keeps its file's size and date";
        bytes = FirstVersionOf(record);
        entry.SetDataHandle(MediaAssetKeys::kFile, &bytes);
        CFArrayAppendValue(older, entry.GetDictionaryRef());
    }
    project.SetArray(MediaAssetListKeys::kAssets, older);
    CFRelease(older);
    saver.WriteDictionary(project.GetDictionaryRef());
}

// A video disc project in Trip/ of the two movies, saved; as the previous version saved it when asked.
struct MovedMovieProject {
    explicit MovedMovieProject(bool previousVersion = false)
    {
        MakeMovie(first);
        MakeMovie(second);
        Save(previousVersion);
    }
    void Save(bool previousVersion = false)
    {
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Trip"));
        for (const fs::path& movie : {first, second}) {
            const TFSSpec spec = Spec(movie);
            disc.GetMediaAssetList(true)->UseFSSpec(&spec, nullptr);
        }
        CVeskoSaver saver(Spec(project));
        disc.Save(saver);
        if (previousVersion)
            SaveFirstVersionRecords(saver);
        saver.ExchangeFiles();
    }
    TempFolder temp;
    fs::path first = temp / "Trip/Movies/Harbour.mpg";
    fs::path second = temp / "Trip/Movies/Boat Trip.mpg";
    fs::path project = temp / "Trip/Trip.qvd";
};

void OpenVideoProject(CVideoDisc& disc, const fs::path& project)
{
    auto* file = new CResFile();
    file->Specify(Spec(project));
    file->Open(kFileReadPermission);
    CVeskoSaver saver(file, true);
    disc.Open(saver);
}

uint64_t StatInode(const fs::path& file)
{
    return std::stoull(ShellOutput("stat -c %i " + Quoted(file.string())));
}

// Returns once this process neither holds the deleted `file` open nor has it mapped, or after a bound
// that only keeps a broken build from hanging.
void WaitUntilNoneHolds(const fs::path& file)
{
    const std::string deleted = file.string() + " (deleted)";
    const auto held = [&deleted] {
        std::error_code failure;
        for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", failure))
            if (fs::read_symlink(fd.path(), failure) == deleted)
                return true;
        return ReadText("/proc/self/maps").find(deleted) != std::string::npos;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (held() && std::chrono::steady_clock::now() < until)
        platform::WaitForEvents(10);
}

// Deletes `gone`, then makes `path` again and again, each one set aside, until the file system gives it
// the deleted file's id, as it gives a deleted file's id to the next file made. Another program's file
// may take the id first: `remake` then makes `gone` anew, and its project with it, to be deleted again.
// The id, or nothing when no round gave it.
std::optional<uint64_t> GiveItsIdTo(const fs::path& gone, const fs::path& path,
                                    const std::function<void()>& remake)
{
    fs::create_directories(path.parent_path());
    for (int round = 0; round < 20; ++round) {
        if (round > 0)
            remake();
        const uint64_t inode = StatInode(gone);
        fs::remove(gone);
        // The file system gives the id out only once nothing holds the deleted file: a reader of the
        // program's own may still have it mapped.
        WaitUntilNoneHolds(gone);
        for (int n = 0; n < 1000; ++n) {
            std::ofstream{path};
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && uint64_t(info.st_ino) == inode)
                return inode;
            fs::rename(path,
                       path.parent_path() / (".aside " + std::to_string(round) + "-" + std::to_string(n)));
        }
    }
    return std::nullopt;
}

const CFileInfo* FileInfoOfRow(CVideoDisc& disc, int32_t row)
{
    VeskoMediaAssetList& list = *disc.GetAssets(true);
    return row <= list.GetNumItems() ? list.GetNthAsset(row)->GetFileInfo() : nullptr;
}

}  // namespace

// A movie deleted while its project was closed, and a new movie of the same name made in a folder near
// it that the file system gave the deleted one's id: the project does not take the new movie for its
// own, but asks for it, and going on without it keeps it as a missing row.
TEST(MovedMovies, AMovieThatTookADeletedMoviesIdIsNotTakenForIt)
{
    CApplication app;
    StAppServices services;
    StVideoDiscPrefs prefs;
    MovedMovieProject trip;
    const fs::path other = trip.temp / "Trip/Other trip/Harbour.mpg";
    const std::optional<uint64_t> inode = GiveItsIdTo(trip.first, other, [&trip] {
        MakeMovie(trip.first);
        trip.Save();
    });
    if (!inode)
        GTEST_SKIP() << "this file system gave the deleted movie's id to none of the files made after it";
    // Another movie altogether, written into the file that holds the id.
    ShellOutput("ffmpeg -v error -y -f lavfi -i mandelbrot=size=352x288:rate=25 -t 3 -vf noise=alls=8:allf=t "
                "-c:v mpeg2video -f mpeg " +
                Quoted(other.string()));
    ASSERT_EQ(StatInode(other), *inode);

    AlertAnswers alerts(2);
    CVideoDisc disc(kDiscTypeVideo);
    OpenVideoProject(disc, trip.project);
    EXPECT_EQ(alerts.ids, std::vector<int16_t>{CSoundItemFileFinder::kMissingMovieAlert});
    VeskoMediaAssetList& list = *disc.GetAssets(true);
    ASSERT_EQ(list.GetNumItems(), 2);
    EXPECT_NE(dynamic_cast<const VeskoMediaAssetMissingMovie*>(list.GetNthAsset(1)), nullptr)
        << "taken: " << (FileInfoOfRow(disc, 1) ? FileInfoOfRow(disc, 1)->GetFSSpec().GetPOSIXPath() : "");
    ASSERT_NE(FileInfoOfRow(disc, 2), nullptr);
    EXPECT_EQ(FileInfoOfRow(disc, 2)->GetFSSpec().GetPOSIXPath(), trip.second.string());
}

// The same for a sound track's file: a new song of the same name that took a deleted one's id is not
// the track's, and the user is asked for it.
TEST(MovedSoundFiles, ASongThatTookADeletedSongsIdIsNotTakenForIt)
{
    CApplication app;
    StAppServices services;
    MovedProject album;
    const fs::path other = album.temp / "Album/Other sounds/Evening Song.wav";
    const std::optional<uint64_t> inode = GiveItsIdTo(album.sound, other, [&album] {
        MakeSound(album.sound);
        SaveProjectOf(album.sound, album.project);
    });
    if (!inode)
        GTEST_SKIP() << "this file system gave the deleted song's id to none of the files made after it";
    ShellOutput("sox -R -n -r 44100 -b 16 -c 2 " + Quoted(other.string()) + " synth 2.5 brownnoise gain -9");
    ASSERT_EQ(StatInode(other), *inode);

    AlertAnswers alerts(2);
    CAudioDisc disc;
    OpenProject(disc, album.project);
    EXPECT_EQ(alerts.ids, std::vector<int16_t>{CSoundItemFileFinder::kMissingFileAlert});
    CDataSound* data = SoundOf(disc);
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->IsAvailable()) << "the other song was taken for the track's";
}

// A movie moved near its project is found by its id with nothing asked, as it kept its size and date;
// one edited after it was moved is the user's to locate, and is taken once located.
TEST(MovedMovies, AMovedMovieIsFoundByItsIdUnlessItWasEditedSince)
{
    CApplication app;
    StAppServices services;
    StVideoDiscPrefs prefs;
    for (const bool edited : {false, true}) {
        MovedMovieProject trip;
        const fs::path moved = trip.temp / "Trip/Kept/Boat Trip.mpg";
        fs::create_directories(moved.parent_path());
        fs::rename(trip.second, moved);
        if (edited) {
            // Cut to its first second in place, as an editor that saves over its file does.
            const fs::path cut = trip.temp / "cut.mpg";
            ShellOutput("ffmpeg -v error -y -i " + Quoted(moved.string()) + " -t 1 -c copy -f mpeg " +
                        Quoted(cut.string()) + " && cat " + Quoted(cut.string()) + " > " +
                        Quoted(moved.string()));
        }
        AlertAnswers alerts(1);
        ChooserAnswerer chooser;
        chooser.path = QString::fromStdString(moved.string());
        CVideoDisc disc(kDiscTypeVideo);
        OpenVideoProject(disc, trip.project);
        EXPECT_EQ(alerts.ids.size(), edited ? 1u : 0u) << (edited ? "edited" : "moved");
        EXPECT_EQ(chooser.kinds.size(), edited ? 1u : 0u);
        ASSERT_NE(FileInfoOfRow(disc, 2), nullptr);
        EXPECT_EQ(FileInfoOfRow(disc, 2)->GetFSSpec().GetPOSIXPath(), moved.string());
        EXPECT_TRUE(disc.WasChanged(true)) << "the project names the new place once saved";
    }
}

// A project saved by the previous version, whose records keep no size or date, still opens and finds
// its moved movie by its id and name, with nothing asked.
TEST(MovedMovies, AProjectOfThePreviousVersionFindsItsMovedMovie)
{
    CApplication app;
    StAppServices services;
    StVideoDiscPrefs prefs;
    MovedMovieProject trip(true);
    const fs::path moved = trip.temp / "Trip/Kept/Harbour.mpg";
    fs::create_directories(moved.parent_path());
    fs::rename(trip.first, moved);
    AlertAnswers alerts(2);
    CVideoDisc disc(kDiscTypeVideo);
    OpenVideoProject(disc, trip.project);
    EXPECT_TRUE(alerts.ids.empty());
    ASSERT_EQ(disc.GetAssets(true)->GetNumItems(), 2);
    ASSERT_NE(FileInfoOfRow(disc, 1), nullptr);
    EXPECT_EQ(FileInfoOfRow(disc, 1)->GetFSSpec().GetPOSIXPath(), moved.string());
    ASSERT_NE(FileInfoOfRow(disc, 2), nullptr);
    EXPECT_EQ(FileInfoOfRow(disc, 2)->GetFSSpec().GetPOSIXPath(), trip.second.string());
    // Saved again, the movie's record is of the new version, with the file's size and date.
    const fs::path again = trip.temp / "Trip/Trip again.qvd";
    {
        CVeskoSaver saver(Spec(again));
        disc.Save(saver);
        saver.ExchangeFiles();
    }
    ShellOutput("mv " + Quoted(moved.string()) + " " + Quoted((trip.temp / "Trip/Harbour.mpg").string()));
    CVideoDisc reopened(kDiscTypeVideo);
    OpenVideoProject(reopened, again);
    EXPECT_TRUE(alerts.ids.empty());
    ASSERT_NE(FileInfoOfRow(reopened, 1), nullptr);
    EXPECT_EQ(FileInfoOfRow(reopened, 1)->GetFSSpec().GetPOSIXPath(),
              (trip.temp / "Trip/Harbour.mpg").string());
}

namespace {

// The edited copy of `file` that a cut writes first, beside it.
fs::path EditedCopyOf(const fs::path& file)
{
    return file.parent_path() / ("edited" + file.extension().string());
}

// While `disc` has its project open, moves its file `from` nearby as a user's shell does; when a `cut`
// is given (a command that writes the file's first part to EditedCopyOf(to)), puts that over the moved
// file in place, as an editor that saves over its file does: it keeps its name and id, not its size
// and date. Then saves the project, with nothing asked.
template <class Disc>
void MoveWhileOpenAndSave(Disc& disc, const fs::path& project, const fs::path& from, const fs::path& to,
                          const std::string& cut)
{
    AlertAnswers alerts(2);
    fs::create_directories(to.parent_path());
    ShellOutput("mv " + Quoted(from.string()) + " " + Quoted(to.string()));
    if (!cut.empty())
        ShellOutput(cut + " && cat " + Quoted(EditedCopyOf(to).string()) + " > " + Quoted(to.string()) +
                    " && rm " + Quoted(EditedCopyOf(to).string()));
    CVeskoSaver saver(Spec(project));
    disc.Save(saver);
    saver.ExchangeFiles();
    EXPECT_TRUE(alerts.ids.empty());
}

}  // namespace

// A song moved nearby while its project is open, and the project then saved: reopened, the project finds
// it by its id with nothing asked, as it kept its size and date; edited after it moved, it is the user's
// to locate, as for a project that was closed.
TEST(MovedSoundFiles, ASongMovedWhileItsProjectIsOpenIsFoundByItsIdUnlessEditedSince)
{
    CApplication app;
    StAppServices services;
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "moved");
        MovedProject album;
        const fs::path moved = album.temp / "Album/Sounds, kept/Evening Song.wav";
        {
            CAudioDisc disc;
            OpenProject(disc, album.project);
            ASSERT_TRUE(SoundOf(disc) && SoundOf(disc)->IsAvailable());
            MoveWhileOpenAndSave(disc, album.project, album.sound, moved,
                                 edited ? "sox " + Quoted(moved.string()) + " " +
                                              Quoted(EditedCopyOf(moved).string()) + " trim 0 0.75"
                                        : "");
        }
        AlertAnswers alerts(2);
        CAudioDisc disc;
        OpenProject(disc, album.project);
        CDataSound* data = SoundOf(disc);
        ASSERT_NE(data, nullptr);
        if (edited) {
            EXPECT_EQ(alerts.ids, std::vector<int16_t>{CSoundItemFileFinder::kMissingFileAlert});
            EXPECT_FALSE(data->IsAvailable()) << "the edited song was taken for the one saved";
            continue;
        }
        EXPECT_TRUE(alerts.ids.empty()) << "found without asking";
        ASSERT_TRUE(data->IsAvailable());
        TFSSpec file;
        ASSERT_TRUE(data->GetFSSpec(file));
        EXPECT_EQ(file.GetPOSIXPath(), moved.string());
        EXPECT_EQ(std::stol(ShellOutput("soxi -s " + Quoted(file.GetPOSIXPath()))), 66150)
            << "the whole song";
        EXPECT_TRUE(ReadAll(*data) == DiscSamples(moved));
    }
}

// The same for a video disc's movie: moved while the project is open and then saved, it is saved with
// the id, size and date it was taken with, so that the reopened project finds it by its id as any moved
// movie; edited after it moved, it is asked for, and going on without it keeps it as a missing row.
TEST(MovedMovies, AMovieMovedWhileItsProjectIsOpenIsFoundByItsIdUnlessEditedSince)
{
    CApplication app;
    StAppServices services;
    StVideoDiscPrefs prefs;
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "moved");
        MovedMovieProject trip;
        const fs::path moved = trip.temp / "Trip/Kept/Boat Trip.mpg";
        {
            CVideoDisc disc(kDiscTypeVideo);
            OpenVideoProject(disc, trip.project);
            ASSERT_EQ(disc.GetAssets(true)->GetNumItems(), 2);
            MoveWhileOpenAndSave(disc, trip.project, trip.second, moved,
                                 edited ? "ffmpeg -v error -y -i " + Quoted(moved.string()) +
                                              " -t 1 -c copy -f mpeg " + Quoted(EditedCopyOf(moved).string())
                                        : "");
        }
        AlertAnswers alerts(2);
        CVideoDisc disc(kDiscTypeVideo);
        OpenVideoProject(disc, trip.project);
        VeskoMediaAssetList& list = *disc.GetAssets(true);
        ASSERT_EQ(list.GetNumItems(), 2);
        if (edited) {
            EXPECT_EQ(alerts.ids, std::vector<int16_t>{CSoundItemFileFinder::kMissingMovieAlert});
            EXPECT_NE(dynamic_cast<const VeskoMediaAssetMissingMovie*>(list.GetNthAsset(2)), nullptr)
                << "the edited movie was taken for the one saved";
            continue;
        }
        EXPECT_TRUE(alerts.ids.empty()) << "found without asking";
        ASSERT_NE(FileInfoOfRow(disc, 2), nullptr);
        const std::string taken = FileInfoOfRow(disc, 2)->GetFSSpec().GetPOSIXPath();
        EXPECT_EQ(taken, moved.string());
        // The whole movie of two seconds, as ffprobe reads the file taken.
        const double seconds = std::stod(ShellOutput(
            "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + Quoted(taken)));
        EXPECT_NEAR(seconds, 2.0, 0.1);
        EXPECT_TRUE(disc.WasChanged(true)) << "the project names the new place once saved";
    }
}

// A video disc's movie moved out of reach is asked for with the same alert and chooser, in a movie's
// words: located by a click and typed path, it takes its place; escaped, it stays as a missing row.
TEST(OnMovedMovieDisplay, AVideoDiscsMovedMovieIsLocatedTheSameWayOrStaysMissing)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("MOVED_MOVIE_DISPLAY");
    CApplication app;
    app.InitializeApp();
    StAppServices services;
    StVideoDiscPrefs prefs;
    MovedMovieProject trip;
    const TempFolder far;
    const fs::path moved = MoveByShell(trip.second, far / "Elsewhere/Boat Trip (kept).mpg");

    LocateSeen seen;
    LocateByClicksAndKeys(moved, seen, QStringLiteral("moved-movie"));
    {
        CVideoDisc disc(kDiscTypeVideo);
        OpenVideoProject(disc, trip.project);
        EXPECT_TRUE(seen.clicked);
        EXPECT_TRUE(seen.alertOnScreen);
        EXPECT_TRUE(seen.chooserOnScreen);
        EXPECT_TRUE(seen.message.contains(QStringLiteral("The movie “Boat Trip.mpg” could not be found")))
            << seen.message.toStdString();
        EXPECT_TRUE(seen.title.contains(QStringLiteral("Locate the movie “Boat Trip.mpg”")))
            << seen.title.toStdString();
        VeskoMediaAssetList& list = *disc.GetAssets(true);
        ASSERT_EQ(list.GetNumItems(), 2);
        const CFileInfo* info = list.GetNthAsset(2)->GetFileInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetFSSpec().GetPOSIXPath(), moved.string());
        EXPECT_TRUE(disc.WasChanged(true)) << "the project names the new place once saved";
    }

    // Escape goes on without it: the movie stays as a row that says it is missing.
    bool escaped = false;
    WhenReady([] { return Alert() != nullptr && WaitUntilSettled(Alert()); },
              [&] {
                  PressKey("Escape");
                  escaped = true;
              });
    CVideoDisc disc(kDiscTypeVideo);
    OpenVideoProject(disc, trip.project);
    EXPECT_TRUE(escaped);
    EXPECT_EQ(Chooser(), nullptr);
    VeskoMediaAssetList& list = *disc.GetAssets(true);
    ASSERT_EQ(list.GetNumItems(), 2);
    const auto* missing = dynamic_cast<const VeskoMediaAssetMissingMovie*>(list.GetNthAsset(2));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->GetCellSummaryText().Ref().contains(QStringLiteral("“Boat Trip.mpg”")));
}

TEST(MovedSoundDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnMovedSoundDisplay.*", "MOVED_SOUND_DISPLAY", 3810,
                   {"Xvfb", "openbox", "xdotool", "sox"});
}

TEST(MovedMovieDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnMovedMovieDisplay.*", "MOVED_MOVIE_DISPLAY", 3811,
                   {"Xvfb", "openbox", "xdotool", "ffmpeg"});
}
