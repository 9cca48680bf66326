/*
 * Opens, saves, clears and names the project file behind the main document's window. Files arrive
 * from a drop or a call to OpenFiles, and projects go through OpenDisc, which looks for a window
 * already holding the file before LoadProject reads it. Loading and saving both go through a
 * CVeskoSaver, and each touches the state on show only after the risky part has succeeded. The
 * shared state is the one file, the disc type it belongs to (fFileDiscType) and a slot per type in
 * fDiscs, so a file counts for the disc on show only while the types agree. Controllers are
 * swapped out before the disc they show is let go.
 */
#include "app/CVeskoApp.h"
#include "app/CVeskoDoc.h"
#include "app/MainDiscTypes.h"

#include "audio/files/UQTAudioConverter.h"
#include "core/LException.h"
#include "core/types/CResFile.h"
#include "core/ui/UMessenger.h"
#include "disc/CDataSound.h"
#include "disc/CDisc.h"
#include "disc/CVeskoSaver.h"
#include "disc/UDisc.h"
#include "framework/app/CApplication.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"
#include "platform/Errors.h"
#include "platform/events/OpenProjects.h"
#include "platform/windowing/Choosers.h"
#include "platform/windowing/Windows.h"
#include "views/dnd/CDropArea.h"

#include <QApplication>
#include <QFileInfo>

namespace {

constexpr int16_t kOpenMessagesList = 8171;
constexpr int16_t kProjectUnreadableIndex = 4;
constexpr int16_t kProjectTypeMissingIndex = 5;

constexpr int16_t kSaveChangesAlert = 151;
constexpr int16_t kSaveAnswer = 1;
constexpr int16_t kCancelAnswer = 3;
constexpr int16_t kClosingTextsList = 128;
constexpr int16_t kQuittingIndex = 1;
constexpr int16_t kClosingIndex = 2;
constexpr int16_t kUntitledIndex = 5;

// The save chooser's titles by what the project makes, and the name of a project file's kind.
constexpr int16_t kSaveChooserTitles = 8181;
enum ESaveTitle : int16_t {
    kSaveProject = 1,
    kSaveDataDisc,
    kSaveAudioCD,
    kSaveDVD,
    kSaveMP3Disc,
    kSaveVideoDisc,
    kSaveCopy,
    kSaveCompilation,
    kSaveDeviceFiles,
    kProjectKindName,
};

// Picks a string index in the kSaveChooserTitles list, which counts from 1, so the enumerators
// must keep the order of the texts.
int16_t SaveTitleOf(int16_t discType)
{
    const MainDiscType what = DescribeDiscType(discType);
    // A type with no controller gets the data disc title. This must come before the switch, which
    // reads the optional.
    if (!what.controller)
        return kSaveDataDisc;
    switch (*what.controller) {
    case EModeController::kData:
    case EModeController::kMerge:
    case EModeController::kOther: return kSaveDataDisc;
    case EModeController::kAudio: return kSaveAudioCD;
    case EModeController::kDVD:
    case EModeController::kDVDAlbum: return kSaveDVD;
    case EModeController::kMP3: return kSaveMP3Disc;
    case EModeController::kVideo: return kSaveVideoDisc;
    case EModeController::kQuilvarDisc22:
    case EModeController::kQuilvarImage23:
    case EModeController::kQuilvarFolder:
    case EModeController::kQuilvarBatch31: return kSaveCopy;
    case EModeController::kQuilvarCompilation32: return kSaveCompilation;
    case EModeController::kQuilvarDisc26:
    case EModeController::kQuilvarImage27:
    case EModeController::kQuilvarFolder28:
    case EModeController::kQuilvarDeviceFiles:
    case EModeController::kQuilvarBatch33:
    case EModeController::kQuilvarCompilation34: return kSaveDeviceFiles;
    case EModeController::kQuilvarBinCue: return kSaveProject;
    }
    // Reached only by a controller value that the switch doesn't list.
    return kSaveProject;
}

const QString kProjectSuffix = QStringLiteral(".disc");

QString FileName(const TFSSpec& spec)
{
    return QFileInfo(QString::fromStdString(spec.GetPOSIXPath())).fileName();
}

// The index picks the message from the list, and the file's name without its folder fills the
// first parameter.
void PostAboutFile(int16_t index, const TFSSpec& file)
{
    AlertParams params;
    params[0] = TCFString(FileName(file));
    UMessenger::PostError(kOpenMessagesList, index, params);
}

// A quiet cancel means the user has already been told or has chosen to stop, so no further message
// is due.
bool IsQuiet(const LException& failure)
{
    return failure.GetErrorCode() == kErrQuietCancel;
}

}  // namespace

// Drops the dot for callers that want a bare extension: ".disc" gives "disc".
QString CVeskoDoc::ProjectSuffix()
{
    return kProjectSuffix.mid(1);
}

// A folder named "Songs.disc" is refused because it is no regular file, while a file "Songs.DISC"
// is accepted.
bool CVeskoDoc::IsProjectFile(const TFSSpec& spec) const
{
    const QFileInfo info(QString::fromStdString(spec.GetPOSIXPath()));
    return info.isFile() && info.fileName().endsWith(kProjectSuffix, Qt::CaseInsensitive);
}

void CVeskoDoc::OpenFiles(const std::vector<TFSSpec>& files)
{
    // While a write runs the whole request is dropped, not kept for later.
    if (fWriting)
        return;
    RefreshContentsPane(false, true);
    // One item that cannot be opened is told about and does not keep the others out.
    for (const TFSSpec& file : files) {
        try {
            OpenFile(file);
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
    }
    RefreshContentsPane(false, true);
}

void CVeskoDoc::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    // The reason must be tested before the cast: info points to a CDropData only for a drop.
    if (reason == int32_t(platform::FourCharCode("DROP"))) {
        AcceptDropData(static_cast<CDropData*>(info));
        return;
    }
    CZivaCommonDoc::ProviderChanged(provider, reason, info);
}

void CVeskoDoc::AcceptDropData(CDropData* drop)
{
    if (drop != nullptr && drop->kind == flavors::kFiles)
        OpenFiles(drop->files);
}

void CVeskoDoc::OpenDisc(const TFSSpec& file)
{
    // Two windows on one file would each save over the other's changes.
    const std::string path = file.GetPOSIXPath();
    if (HoldsProject(path)) {
        BringWindowForward();
        return;
    }
    if (platform::BringForwardElsewhere(path))
        return;
    LoadProject(file, true);
}

// Opens the projects among the files and hands the rest back in their order. A project that fails
// to open is reported and is not among those returned, so the caller won't try to add it as
// content.
std::vector<TFSSpec> CVeskoDoc::OpenDroppedProjects(const std::vector<TFSSpec>& files)
{
    std::vector<TFSSpec> others;
    for (const TFSSpec& file : files) {
        if (!IsProjectFile(file)) {
            others.push_back(file);
            continue;
        }
        try {
            OpenDisc(file);
        } catch (...) {
            ReportHandlerException(std::current_exception());
        }
    }
    return others;
}

// The two paths are compared by SameFile and not as strings, as one file can be spelled in more
// than one way.
bool CVeskoDoc::HoldsProject(const std::string& path) const
{
    return GetFile() != nullptr && platform::SameFile(GetFile()->GetFSSpec().GetPOSIXPath(), path);
}

void CVeskoDoc::BringWindowForward()
{
    // The desktop's own Select leaves the front window of a program in the background where it is.
    if (CWindow* window = GetWindow())
        platform::BringForwardForUser(window->GetMacWindow());
}

// Reads the project into a disc of its own, then puts that disc in the slot of its type and makes
// it the one on show. Up to the first SwapOut a failure or a refusal leaves the document as it
// was.
void CVeskoDoc::LoadProject(const TFSSpec& file, bool askToSave)
{
    std::unique_ptr<CDisc> disc;
    int16_t type = 0;
    try {
        auto* resources = new CResFile();
        resources->Specify(file);
        try {
            resources->Open(kFileReadPermission);
        } catch (...) {
            // No saver holds the raw pointer yet, so a failed open has to delete it here.
            delete resources;
            throw;
        }
        CVeskoSaver saver(resources, true);
        saver.SetDocument(this);
        type = saver.GetDiscType();
        // The range is tested first, since the type comes from the file and later serves as an
        // index into fDiscs.
        if (type < 1 || type > kLastDiscType || !UDisc::DiscTypeSupported(type)) {
            PostAboutFile(kProjectTypeMissingIndex, file);
            // The quiet code keeps the handler below from posting a second message about the same
            // file.
            LException::Throw(kErrQuietCancel);
        }
        disc.reset(UDisc::NewDisc(type));
        if (!disc)
            LException::Throw(kErrUnimplemented);
        // The whole project is read before anything on show is touched.
        disc->Open(saver);
    } catch (const LException& failure) {
        // Whatever the LException was, the caller gets a quiet cancel, as the user has been told
        // by now.
        if (!IsQuiet(failure))
            PostAboutFile(kProjectUnreadableIndex, file);
        LException::Throw(kErrQuietCancel);
    }

    // The disc at stake is the one in the slot of the project's type, which need not be the one on
    // show.
    CDisc* replaced = PeekDiscForType(type);
    // The question comes up only for a disc with tracks and changes. DoRevert passes false, since
    // losing the changes is its purpose.
    if (askToSave && replaced != nullptr && replaced->GetNumTracks() > 0 &&
        replaced->WasChanged(GetFile() != nullptr) && !ConfirmClose(false))
        LException::Throw(kErrQuietCancel);

    if (fController != nullptr)
        fController->SwapOut(true);
    // The mode of the project's kind may have built its views over the disc being replaced while it
    // was away: they go with that disc and are made afresh over the project's.
    if (CV5UIController* mode = GetUIControllerForType(type); mode != nullptr && mode != fController)
        mode->SwapOut(true);
    // The controller and the shown disc are let go before the slot is overwritten, because that
    // assignment destroys the old disc.
    fController = nullptr;
    SetDisc(nullptr);
    disc->SetChanged(false);
    fDiscs[size_t(type)] = std::move(disc);
    ForgetFile();
    auto project = std::make_unique<CResFile>();
    project->Specify(file);
    SetFile(std::move(project));
    // Set together with the file: without the matching type FileIsOfShownDisc would be false and
    // the next save would ask for a name.
    fFileDiscType = type;
    SetDiscType(type);
    SetChanged(false);
    RefreshContentsPane(true, true);
    AdjustWindowTitle();
    NoteRecentProject(file);
}

void CVeskoDoc::NoteRecentProject(const TFSSpec& file)
{
    if (auto* application = dynamic_cast<CVeskoApp*>(gApplication))
        application->ProjectUsed(file.GetPOSIXPath());
}

// Returns false when nothing was saved, and lets a failed write out as an exception.
bool CVeskoDoc::DoSave()
{
    if (fDisc == nullptr)
        return false;
    // A file that belongs to a disc of another type must not be overwritten with this one.
    if (GetFile() == nullptr || !FileIsOfShownDisc())
        return DoSaveFileAs();
    const TFSSpec target = GetFile()->GetFSSpec();
    if (GetFile()->IsOpen())
        GetFile()->Close();
    // Converted copies in a temporary folder move when the project is saved: the user hears where.
    CDataSound* moving = nullptr;
    // Tracks count from 1, and the loop stops at the first sound that is going to move.
    for (int16_t n = 1; n <= fDisc->GetNumTracks() && moving == nullptr; ++n) {
        auto* sound = dynamic_cast<CDataSound*>(fDisc->NthTrack(n)->GetTrackData());
        if (sound != nullptr && sound->IsCachedTrackThatWillBeMovedWhenSaved())
            moving = sound;
    }
    {
        // Written beside the project and put in its place only when complete: a failed save leaves
        // the project on disk as it was.
        CVeskoSaver saver(target);
        saver.SetDocument(this);
        fDisc->Save(saver);
        saver.ExchangeFiles();
    }
    // Asked again after the save: only a sound that was due to move and no longer is has really
    // moved.
    if (moving != nullptr && !moving->IsCachedTrackThatWillBeMovedWhenSaved())
        UQTAudioConverter::TellUserAboutVeskoConvertedItemsFolder(moving);
    // Not reached when the write throws, so an unsaved disc keeps its changed mark.
    fDisc->SetChanged(false);
    SetChanged(false);
    AdjustWindowTitle();
    NoteRecentProject(target);
    return true;
}

// Saves under a new name by giving the document that file first and then calling DoSave. "Songs"
// becomes "Songs.disc", and "Songs.DISC" stays as it is.
bool CVeskoDoc::DoSaveAs(const TFSSpec& spec)
{
    TFSSpec target = spec;
    if (!FileName(spec).endsWith(kProjectSuffix, Qt::CaseInsensitive))
        target = TFSSpec::FromPOSIXPath(spec.GetPOSIXPath() + kProjectSuffix.toStdString());
    // The document keeps its old file until the new one is written.
    std::unique_ptr<CFile> previous = std::move(fFile);
    // Takes the type of the disc on show so that DoSave accepts the new file as its own. Without a
    // disc it is 0, DoSave returns false and the old pair comes back.
    const int16_t previousType = std::exchange(fFileDiscType, fDisc != nullptr ? fDisc->GetDiscType() : 0);
    auto file = std::make_unique<CResFile>();
    file->Specify(target);
    SetFile(std::move(file));
    try {
        if (!DoSave()) {
            SetFile(std::move(previous));
            fFileDiscType = previousType;
            return false;
        }
    } catch (...) {
        // File and type go back together; a lone one would tie the old file to the wrong disc.
        SetFile(std::move(previous));
        fFileDiscType = previousType;
        AdjustWindowTitle();
        throw;
    }
    return true;
}

void CVeskoDoc::DoRevert()
{
    if (GetFile() == nullptr || fDisc == nullptr)
        return;
    RefreshContentsPane(false, true);
    // The saved project is read first; if it cannot be read the disc on show stays.
    LoadProject(GetFile()->GetFSSpec(), false);
}

// Empties the disc but keeps the object in its slot, whereas DoClearDisc destroys it.
void CVeskoDoc::DoClear()
{
    if (fDisc == nullptr)
        return;
    // The views go before the tracks they show are disposed of.
    if (fController != nullptr)
        fController->SwapOut(true);
    fDisc->DisposeTracks();
    RefreshContentsPane(true, true);
    ForgetFile();
    AdjustWindowTitle();
    UpdateWriteButton();
}

void CVeskoDoc::DoClearDisc()
{
    if (fDisc == nullptr)
        return;
    // Read now, because the disc is gone by the time the type is needed to show it again.
    const int16_t type = fDisc->GetDiscType();
    if (fController != nullptr)
        fController->SwapOut(true);
    fController = nullptr;
    SetDisc(nullptr);
    // Destroys the disc, which is possible only now that neither the controller nor the document
    // points to it.
    fDiscs[size_t(type)].reset();
    ForgetFile();
    ForgetSource();
    SetDiscType(type);
    SetChanged(false);
    RefreshContentsPane(true, true);
    AdjustWindowTitle();
    UpdateWriteButton();
}

bool CVeskoDoc::PickFileName(TFSSpec* spec)
{
    const TCFString name = NameWithSuffix();
    const int16_t title = fDisc != nullptr ? SaveTitleOf(fDisc->GetDiscType()) : int16_t(kSaveProject);
    const FileTypeFilter projects{
        0, TCFString(kSaveChooserTitles, kProjectKindName).Ref(), {ProjectSuffix()}, {}};
    return UNavigation::AskSaveFileOfType(TCFString(kSaveChooserTitles, title), name, projects, *spec,
                                          nullptr);
}

void CVeskoDoc::ForgetFile()
{
    SetFile(nullptr);
}

// The document has one file but a disc for each type, so switching to another type leaves a file
// that isn't the shown disc's.
bool CVeskoDoc::FileIsOfShownDisc() const
{
    return GetFile() != nullptr && fDisc != nullptr && fDisc->GetDiscType() == fFileDiscType;
}

TCFString CVeskoDoc::GetName() const
{
    if (FileIsOfShownDisc())
        return TCFString(FileName(GetFile()->GetFSSpec()));
    // A document never saved is named after its disc, and a disc without a name is "Untitled".
    if (fDisc != nullptr && !fDisc->GetDocumentName().IsEmpty())
        return fDisc->GetDocumentName();
    if (fDisc != nullptr && !fDisc->GetDiscName().IsEmpty())
        return fDisc->GetDiscName();
    return TCFString(kClosingTextsList, kUntitledIndex);
}

// Returns true when closing may go on, either because nothing needs saving or because the user has
// decided.
bool CVeskoDoc::ConfirmClose(bool quitting)
{
    if (fDisc == nullptr || CanCloseDisc(fDisc->GetDiscType()) || !GetChanged())
        return true;
    QString name = GetName().Ref();
    // The alert shows "Songs" for "Songs.disc".
    if (name.endsWith(kProjectSuffix, Qt::CaseInsensitive))
        name.chop(kProjectSuffix.size());
    AlertParams params;
    params[0] = TCFString(name);
    params[1] = TCFString(kClosingTextsList, quitting ? kQuittingIndex : kClosingIndex);
    const int16_t answer = UMessenger::PresentAlert(kSaveChangesAlert, kCancelAnswer, params);
    if (answer == kCancelAnswer)
        return false;
    // An answer that is neither Cancel nor Save gives the changes up and lets the closing go on.
    if (answer != kSaveAnswer)
        return true;
    try {
        // A save that returns false or throws keeps the document open, so the changes aren't lost.
        return DoSave();
    } catch (...) {
        ReportHandlerException(std::current_exception());
        return false;
    }
}
