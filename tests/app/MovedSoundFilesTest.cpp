// A project whose sound files moved while it was closed: the application's finder finds a file by its id
// near where it was, or tells the user, who may locate it in a file chooser or go on without it. A sound
// track given no file asks for one. On a real display, the alert and the chooser are answered by clicks
// and keys.
#include "app/AppServices.h"

#include "audio/items/CSoundItem.h"
#include "audio/items/ISoundItemFileFinder.h"
#include "audio/items/ui/CSoundItemFileFinder.h"
#include "core/Failure.h"
#include "core/types/CResFile.h"
#include "core/ui/UMessenger.h"
#include "disc/CDataSound.h"
#include "disc/COtherDiscs.h"
#include "disc/CTrack.h"
#include "disc/CVeskoSaver.h"
#include "framework/app/CApplication.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/ChooserAnswerer.h"
#include "support/ui/XDisplay.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gmock/gmock.h>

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

// Runs `act` from the event loop once `ready` holds: the alert and the chooser run loops of their own,
// so what answers them must be waiting before they open.
void WhenReady(std::function<bool()> ready, std::function<void()> act)
{
    auto* poll = new std::function<void()>;
    *poll = [ready = std::move(ready), act = std::move(act), poll] {
        if (!ready()) {
            QTimer::singleShot(30, *poll);
            return;
        }
        act();
        delete poll;
    };
    QTimer::singleShot(30, *poll);
}

QWidget* Alert()
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->objectName() == QLatin1String("alert") && modal->isVisible() ? modal
                                                                                                   : nullptr;
}

QFileDialog* Chooser()
{
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return chooser != nullptr && chooser->isVisible() ? chooser : nullptr;
}

QPushButton* ButtonOf(QWidget* window, const QString& title)
{
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text().remove('&') == title)
            return button;
    return nullptr;
}

bool WhollyOnScreen(QWidget* window)
{
    return QRect(0, 0, 1024, 768).contains(window->frameGeometry());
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
    const fs::path moved = far / "Elsewhere/Renamed.wav";
    fs::create_directories(moved.parent_path());
    ShellOutput("mv " + Quoted(album.sound.string()) + " " + Quoted(moved.string()));

    // Locate: a click on the alert's first button, the path typed into the chooser, Return.
    QString message;
    bool alertOnScreen = false, chooserOnScreen = false, clicked = false;
    WhenReady([] { return Alert() != nullptr && WaitUntilSettled(Alert()); },
              [&] {
                  QWidget* alert = Alert();
                  if (auto* label = alert->findChild<QLabel*>(QStringLiteral("message")))
                      message = label->text();
                  alertOnScreen = WhollyOnScreen(alert);
                  Screenshot("moved-sound-alert.png");
                  if (QPushButton* locate = ButtonOf(alert, QStringLiteral("Locate…"))) {
                      ClickMiddle(locate);
                      clicked = true;
                  }
                  WhenReady([] { return Chooser() != nullptr && WaitUntilSettled(Chooser()); },
                            [&] {
                                QFileDialog* chooser = Chooser();
                                chooserOnScreen = WhollyOnScreen(chooser);
                                auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                if (name != nullptr)
                                    ClickMiddle(name);
                                WaitUntil([name] { return name == nullptr || name->hasFocus(); });
                                TypeText(QString::fromStdString(moved.string()));
                                WaitUntil([name, &moved] {
                                    return name == nullptr || name->text().toStdString() == moved.string();
                                });
                                Screenshot("moved-sound-chooser.png");
                                // The name's completion list may take the first Return.
                                const QPointer<QFileDialog> open(chooser);
                                PressKey("Return");
                                if (!WaitUntil([open] { return open.isNull() || !open->isVisible(); }, 3000))
                                    PressKey("Return");
                            });
              });
    {
        CAudioDisc disc;
        OpenProject(disc, album.project);
        EXPECT_TRUE(clicked);
        EXPECT_TRUE(alertOnScreen);
        EXPECT_TRUE(chooserOnScreen);
        EXPECT_TRUE(message.contains(QStringLiteral("Evening Song.wav"))) << message.toStdString();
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

TEST(MovedSoundDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnMovedSoundDisplay.*", "MOVED_SOUND_DISPLAY", 3810,
                   {"Xvfb", "openbox", "xdotool", "sox"});
}
