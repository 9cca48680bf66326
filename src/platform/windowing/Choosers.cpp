/*
 * Each public chooser call fills a ChooserSpec and passes it through ChooseOne, ChooseMany or
 * ChooseFolder to RunChooser, which runs one modal ChooserDialog. The dialog sets itself up from
 * the spec, and its accept override turns the user's input into absolute paths, asks or refuses
 * where needed, and closes once a choice stands. The paths come back in `chosen` and are made into
 * TFSSpecs; on cancel the calls answer false and leave the caller's specs alone. Two things
 * outlast a dialog: a count that tells whether drops are refused, and a state file naming the
 * folder last ended in.
 */
#include "platform/windowing/Choosers.h"

#include "platform/windowing/Answering.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/Windows.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/ItemNames.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHash>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace {

// A count and not a flag, so that a chooser opened over another does not lift the refusal when it
// ends first: two open give 2, and the end of the inner one leaves 1. It has no lock and belongs
// to the main thread, like the dialogs.
int sDropSuppression = 0;

// Drops into the program's windows are refused while a chooser runs.
class StSuppressDrops {
public:
    StSuppressDrops() { ++sDropSuppression; }
    ~StSuppressDrops() { --sDropSuppression; }
    // A copy would decrement a second time for one increment. The count would fall to -1, and the
    // next chooser would bring it to 0 and run with drops let in.
    StSuppressDrops(const StSuppressDrops&) = delete;
    StSuppressDrops& operator=(const StSuppressDrops&) = delete;
};

// Stands between the dialog's file system model and its views and hides the files that the
// caller's filter turns down. The filter is borrowed and must outlive the dialog.
class FilterModel : public QSortFilterProxyModel {
public:
    explicit FilterModel(CNavigationFilter* filter) : fFilter(filter) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // Files are judged by path, which takes a file system model as the source. With another
        // source, or without a filter, nothing is hidden.
        const auto* files = dynamic_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr || fFilter == nullptr)
            return true;
        // `row` and `parent` are in the source model's terms, so the index comes from that model
        // and not from this proxy.
        const QModelIndex index = files->index(row, 0, parent);
        if (files->isDir(index))
            return true;
        // The filter may read the file to judge it, and the model asks again for every row of a folder
        // each time it sorts the folder while still reading it: a file is judged once while unchanged.
        const QFileInfo info = files->fileInfo(index);
        const QString path = files->filePath(index);
        const auto known = fVerdicts.constFind(path);
        // Both time and size must match for a verdict to hold: a file judged at 0 bytes while it
        // is being copied is judged again once it has grown.
        if (known != fVerdicts.cend() && known->modified == info.lastModified() && known->size == info.size())
            return known->shown;
        bool shown = true;
        try {
            shown = fFilter->ShouldShow(path.toStdString());
        } catch (...) {
            // Qt's model must not see it; the file stays listed.
            platform::ReportLoopFailure(std::current_exception());
            // No verdict is stored here, so the filter is asked about this file again next time,
            // and a passing read failure does not settle the matter for the rest of the dialog.
            return true;
        }
        fVerdicts.insert(path, Verdict{info.lastModified(), info.size(), shown});
        return shown;
    }

private:
    struct Verdict {
        QDateTime modified;
        qint64 size = 0;
        bool shown = true;
    };
    CNavigationFilter* fFilter = nullptr;
    // Mutable because Qt declares filterAcceptsRow const. The verdicts go with the model, so a new
    // chooser judges afresh; a changed file's entry is overwritten under the same path.
    mutable QHash<QString, Verdict> fVerdicts;
};

// kFiles and kObjects share Qt's mode for several existing files. They part in TryAccept: a
// selected folder is gone into for kFiles and is itself a choice for kObjects.
enum class Mode { kOneFile, kFiles, kObjects, kFolder, kSave };

// The folder the last chooser ended in, kept in the user's state folder so that the next run starts
// there too.
std::string LastFolderFile()
{
    // With a state folder of /home/u/state and a program named "disc" this gives
    // /home/u/state/disc/last-chooser-folder. An empty result means that there is no state folder;
    // StartFolder and RememberFolder then do without the file.
    std::string state;
    if (platform::GetStandardFolder(platform::StandardFolder::kState, state) != kNoErr)
        return {};
    const QString program = QCoreApplication::applicationName();
    return state + "/" + (program.isEmpty() ? std::string("quilvar") : program.toStdString()) +
           "/last-chooser-folder";
}

// The folder a chooser starts in: the one the last chooser ended in, else `fresh` (the home folder when
// that is not there).
QString StartFolder(platform::StandardFolder fresh = platform::StandardFolder::kHome)
{
    std::vector<uint8_t> bytes;
    const std::string file = LastFolderFile();
    if (!file.empty() && platform::ReadFile(file, bytes) == kNoErr) {
        // The file holds bare UTF-8 with no terminator, as RememberFolder writes it, so the length
        // is passed along.
        const QString folder =
            QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        // The kept folder may have been deleted since, or its disk may not be mounted; the choice
        // then falls to `fresh`.
        if (QFileInfo(folder).isDir())
            return folder;
    }
    std::string path;
    if (platform::GetStandardFolder(fresh, path) == kNoErr && QFileInfo(QString::fromStdString(path)).isDir())
        return QString::fromStdString(path);
    return QDir::homePath();
}

void RememberFolder(const QString& folder)
{
    const std::string file = LastFolderFile();
    if (file.empty() || folder.isEmpty())
        return;
    // Cuts off the file's name and leaves the program's own folder, which has to be there before
    // the file can be written. LastFolderFile puts a slash before the name, so one is found.
    const std::string slash = file.substr(0, file.rfind('/'));
    const QByteArray text = folder.toUtf8();
    // Only a convenience: a folder that cannot be kept is no failure of the choice.
    if (platform::MakeFolders(slash, 0700) == kNoErr)
        platform::WriteFileAtomically(
            file, std::span(reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size())), 0600);
}

QString FilterText(const FileTypeFilter& type)
{
    QStringList patterns;
    for (const QString& extension : type.extensions)
        patterns << "*." + extension;
    patterns << type.names;
    // A description "Disc Image" with the extensions iso and dmg gives "Disc Image (*.iso *.dmg)";
    // Qt reads the patterns from between the parentheses. Whole names go in without the "*.", and
    // a type with neither matches any file.
    return QStringLiteral("%1 (%2)").arg(type.description, patterns.isEmpty() ? "*" : patterns.join(' '));
}

// Why a typed name cannot be saved, for the chooser's message.
QString RefusalOf(int32_t result, const QString& typed)
{
    if (result == kErrFolderNotFound)
        return QObject::tr("There is no folder for \"%1\". A file name cannot contain \"/\".").arg(typed);
    const QString name = typed.section(u'/', -1);
    // The limit is in bytes and not in letters: 200 times "é" is 400 bytes in UTF-8. The message
    // shows only the first 40 letters, as the name it complains of is a long one.
    const qsizetype bytes = name.toUtf8().size();
    constexpr qsizetype kShownLetters = 40;
    if (bytes > qsizetype(platform::kMaxNameBytes))
        return QObject::tr("The name \"%1\" is too long: a file name can have at most %2 bytes, and this one "
                           "has %3. Choose a shorter name.")
            .arg(name.left(kShownLetters) + QStringLiteral("\u2026"))
            .arg(platform::kMaxNameBytes)
            .arg(bytes);
    return QObject::tr("\"%1\" cannot be used as a file name. Choose another name.").arg(name);
}

// The dialog copies this struct but not what its pointers lead to, so types, filter and handler
// must live until RunChooser returns. An empty startFolder stands for StartFolder(), and a
// maxCount of 0 for no limit. The calls below fill the fields by position, so their order matters.
struct ChooserSpec {
    Mode mode = Mode::kOneFile;
    QString title;
    const LFileTypeList* types = nullptr;
    CNavigationFilter* filter = nullptr;
    CNavEventHandler* handler = nullptr;
    QString startFolder;
    QString defaultName;
    int32_t maxCount = 0;
    bool typedFolderOpens = false;
};

// A prompt may be written as the start of a sentence that the list finishes ("Save the file as:"); a
// window's title is a name, and loses the colon.
QString TitleOf(const QString& prompt)
{
    QString title = prompt.trimmed();
    // The second trim is for a space before the colon: "Choose a folder :" becomes "Choose a
    // folder".
    while (title.endsWith(u':'))
        title.chop(1);
    return title.trimmed();
}

class ChooserDialog : public QFileDialog {
public:
    explicit ChooserDialog(const ChooserSpec& spec) : QFileDialog(platform::FrontWindow()), fSpec(spec)
    {
        // The name field and the grid layout that are looked up below belong to Qt's own dialog; a
        // native one offers neither.
        setOption(QFileDialog::DontUseNativeDialog, true);
        // ConfirmReplace asks instead, once the final name with its suffix is known.
        setOption(QFileDialog::DontConfirmOverwrite, true);
        setWindowTitle(TitleOf(spec.title));
        switch (spec.mode) {
        case Mode::kOneFile: setFileMode(QFileDialog::ExistingFile); break;
        case Mode::kFiles:
        case Mode::kObjects: setFileMode(QFileDialog::ExistingFiles); break;
        case Mode::kFolder:
            setFileMode(QFileDialog::Directory);
            setOption(QFileDialog::ShowDirsOnly, true);
            break;
        case Mode::kSave:
            setFileMode(QFileDialog::AnyFile);
            setAcceptMode(QFileDialog::AcceptSave);
            break;
        }
        setDirectory(spec.startFolder.isEmpty() ? StartFolder() : spec.startFolder);
        // Comes after setDirectory, since a bare name is taken to be in the folder then on show.
        if (!spec.defaultName.isEmpty())
            selectFile(spec.defaultName);
        if (spec.types != nullptr && !spec.types->empty()) {
            QStringList filters;
            bool anyFile = false;
            for (const FileTypeFilter& type : *spec.types) {
                filters << FilterText(type);
                // A type with neither extensions nor names already lets any file through, and a
                // second such entry would add nothing.
                anyFile = anyFile || (type.extensions.isEmpty() && type.names.isEmpty());
            }
            if (!anyFile)
                filters << FilterText(FileTypeFilter{0, tr("All Files"), {}, {}});
            setNameFilters(filters);
        }
        // setProxyModel makes the dialog the model's parent, so the model is deleted with it.
        if (spec.filter != nullptr)
            setProxyModel(new FilterModel(spec.filter));
        // What the user typed, told from the names the dialog writes into the field for a pick.
        if (QLineEdit* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { fEditedText = text; });
        // The area gets a new last row across the full width. The handler is called while the
        // dialog is still being built and not yet shown, and may return null to add nothing.
        if (spec.handler != nullptr)
            if (auto* grid = dynamic_cast<QGridLayout*>(layout()))
                if (QWidget* area = spec.handler->MakeCustomArea(this))
                    grid->addWidget(area, grid->rowCount(), 0, 1, grid->columnCount());
    }

    std::vector<std::string> chosen;
    // Worked out anew at each attempt to save, so a name that the user backed out of leaves no
    // trace. RunChooser reads it after an accepted choice.
    bool replacing = false;

    void accept() override
    {
        // Called by Qt's button: a failure of the custom area's handler is reported and the chooser stays.
        try {
            TryAccept();
        } catch (...) {
            platform::ReportLoopFailure(std::current_exception());
        }
    }

private:
    // Returning early leaves the chooser open, because exec ends with the QDialog::accept in the
    // last line. A new check therefore has to come before `chosen` is set.
    void TryAccept()
    {
        std::vector<std::string> paths;
        for (const QString& file : selectedFiles())
            paths.push_back(QFileInfo(file).absoluteFilePath().toStdString());
        if (fSpec.mode == Mode::kObjects && fSpec.typedFolderOpens && !OpenTypedFolderOrTakeShown(paths))
            return;
        // In a save the name is read from the field below, so an empty selection may pass. For the
        // other modes this keeps `paths` from being empty when front() is taken at the end.
        if (paths.empty() && fSpec.mode != Mode::kSave)
            return;
        if (fSpec.mode == Mode::kObjects) {
            // Folders may be chosen too: take what is selected rather than going into it.
            for (const std::string& path : paths)
                if (!QFileInfo::exists(QString::fromStdString(path)))
                    return;
            // Sorted before the cut to maxCount, which thus goes by path and not by the order of
            // picking: with a limit of 2, picking c, a and b yields a and b.
            std::sort(paths.begin(), paths.end());
        } else if (fSpec.mode == Mode::kSave) {
            // The name field is read as it was typed: the dialog's own reading takes double quotes
            // for a list of names and keeps only what stands between them.
            QLineEdit* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Without a field of that name, the first path that the dialog itself read stands in
            // for the typed text.
            QString typed = field != nullptr ? field->text()
                            : paths.empty()  ? QString()
                                             : QString::fromStdString(paths.front());
            typed = WithHomeExpanded(typed);
            std::string path;
            // A result other than zero is a refusal. The message is shown and the typed text stays
            // in the field for the user to mend.
            if (const int32_t result = platform::ResolveTypedName(directory().absolutePath().toStdString(),
                                                                  typed.toStdString(), path)) {
                RefuseName(RefusalOf(result, typed));
                return;
            }
            QFileInfo target(QString::fromStdString(path));
            const bool savesFolder = fSpec.handler != nullptr && fSpec.handler->SavesFolder();
            if (target.isDir() && !savesFolder) {
                setDirectory(target.absoluteFilePath());
                // The typed name has served as the way into the folder. Left in the field,
                // "Movies" would next be looked for as Movies/Movies.
                if (field != nullptr)
                    field->clear();
                return;
            }
            // The kind's extension is added here, so that the file asked about is the one saved.
            if (const QString suffix = SaveSuffix();
                !suffix.isEmpty() && !target.fileName().endsWith(suffix, Qt::CaseInsensitive)) {
                // "Film" with the suffix ".iso" becomes "Film.iso", while "Film.ISO" is left
                // alone, as case does not count. The longer name is resolved again because the
                // suffix can push a name that just fitted over the byte limit.
                if (const int32_t result = platform::ResolveTypedName(
                        directory().absolutePath().toStdString(), (typed + suffix).toStdString(), path)) {
                    RefuseName(RefusalOf(result, typed + suffix));
                    return;
                }
                target = QFileInfo(QString::fromStdString(path));
            }
            paths = {path};
            // Looked up after the suffix is on: "Film" may be free while "Film.iso" is taken.
            replacing = target.exists();
            if (replacing && savesFolder && !target.isDir()) {
                RefuseName(tr("\"%1\" is a file, and a folder is saved here. Choose another name.")
                               .arg(target.fileName()));
                return;
            }
            if (replacing && !ConfirmReplace(target))
                return;
        } else if (fSpec.mode != Mode::kFolder) {
            // One folder among the selected paths is enough to go into it rather than to choose,
            // so these two modes do not hand a folder back.
            if (std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
                    return QFileInfo(QString::fromStdString(path)).isDir();
                })) {
                QFileDialog::accept();  // goes into the folder
                return;
            }
        }
        // The cut is made without a word to the user, and a positive limit leaves at least one
        // path. The handler is asked afterwards, so it sees just the paths that will be returned.
        if (fSpec.maxCount > 0 && paths.size() > size_t(fSpec.maxCount))
            paths.resize(size_t(fSpec.maxCount));
        if (fSpec.handler != nullptr && !fSpec.handler->AcceptChoice(paths))
            return;
        chosen = std::move(paths);
        const QFileInfo first(QString::fromStdString(chosen.front()));
        // A chooser of folders that ends with /a/b starts there next time; choosing the file
        // /a/b.iso, or picking /a/b as an object, keeps /a. The first path speaks for all of them.
        RememberFolder(fSpec.mode == Mode::kFolder && first.isDir() ? first.absoluteFilePath()
                                                                    : first.absolutePath());
        // QFileDialog::accept would read the name field again and apply its own rules to it, so
        // the call goes to QDialog directly.
        QDialog::accept();
    }

    // A typed folder is gone into (false: the chooser stays), and another typed path is the one choice;
    // an empty field takes the folder on show, and names the dialog wrote for a pick are what it picked.
    bool OpenTypedFolderOrTakeShown(std::vector<std::string>& paths)
    {
        QLineEdit* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString text = field != nullptr ? field->text() : QString();
        if (text.trimmed().isEmpty()) {
            paths = {directory().absolutePath().toStdString()};
            return true;
        }
        // The field no longer holds what was last typed, so the dialog wrote it for a pick, and
        // the paths from selectedFiles stand.
        if (text != fEditedText)
            return true;
        const QString typed = WithHomeExpanded(text.trimmed());
        // A relative entry counts from the folder on show: "Discs" typed in /home/u means
        // /home/u/Discs. An absolute one is taken as it is.
        const QFileInfo folder(directory().absoluteFilePath(typed));
        if (!folder.isDir()) {
            // The path need not exist here; TryAccept checks that next and keeps the chooser open
            // if it does not.
            paths = {folder.absoluteFilePath().toStdString()};
            return true;
        }
        setDirectory(folder.absoluteFilePath());
        // The folder may have been picked in the list on the way: what follows is picked in the new one.
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>())
            if (view->selectionModel() != nullptr)
                view->selectionModel()->clearSelection();
        field->clear();
        // Clearing the field emits no textEdited, so the remembered text is reset by hand.
        // Otherwise a later pick with the same name as the old entry would pass for a typed one.
        fEditedText.clear();
        return false;
    }

    // ".disc" for a save of one kind of file; nothing where the chooser offers any name.
    QString SaveSuffix() const
    {
        // Goes by the types the caller gave and not by the filter the user has selected, so the
        // suffix is added under "All Files" too. With several extensions the first one is used.
        if (fSpec.mode != Mode::kSave || fSpec.types == nullptr || fSpec.types->size() != 1 ||
            fSpec.types->front().extensions.isEmpty())
            return {};
        return QLatin1Char('.') + fSpec.types->front().extensions.front();
    }

    void RefuseName(const QString& why)
    {
        QMessageBox refusal(QMessageBox::Warning, windowTitle(), why, QMessageBox::Ok, this);
        // Offered before exec, which does not return until the box is closed; the answerer's turn
        // comes once exec's event loop runs.
        OfferToAnswerer(&refusal, ModalRequest{ModalKind::kAlert, windowTitle(), why, this});
        refusal.exec();
    }

    bool ConfirmReplace(const QFileInfo& target)
    {
        QMessageBox ask(QMessageBox::Warning, windowTitle(),
                        tr("\"%1\" already exists. Do you want to replace it?").arg(target.fileName()),
                        QMessageBox::NoButton, this);
        QPushButton* replace = ask.addButton(tr("&Replace"), QMessageBox::DestructiveRole);
        ask.addButton(QMessageBox::Cancel);
        // Return and Escape both end in Cancel, so replacing takes a deliberate press of the
        // Replace button, the one outcome that answers true.
        ask.setDefaultButton(QMessageBox::Cancel);
        OfferToAnswerer(&ask, ModalRequest{ModalKind::kAlert, windowTitle(), ask.text(), this});
        ask.exec();
        return ask.clickedButton() == replace;
    }

    ChooserSpec fSpec;
    // The text after the user's last edit. Qt emits textEdited for typing but not when a program
    // sets the text, so a name written for a pick makes the field differ from this.
    QString fEditedText;
};

ModalKind KindOf(Mode mode)
{
    switch (mode) {
    case Mode::kSave: return ModalKind::kSaveChooser;
    case Mode::kFolder: return ModalKind::kFolderChooser;
    default: return ModalKind::kOpenChooser;
    }
}

// Runs a chooser; the chosen paths, or nothing when the user cancelled.
std::optional<std::vector<std::string>> RunChooser(const ChooserSpec& spec, bool* replacing = nullptr)
{
    // Declared before the dialog and so destroyed after it: drops stay refused until the dialog is
    // gone.
    const StSuppressDrops suppress;
    ChooserDialog dialog(spec);
    OfferToAnswerer(&dialog,
                    ModalRequest{KindOf(spec.mode), TitleOf(spec.title), QString(), dialog.parentWidget()});
    // An accepted dialog must also have paths, so a caller that gets a value may take its front().
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.empty())
        return std::nullopt;
    if (replacing != nullptr)
        *replacing = dialog.replacing;
    return dialog.chosen;
}

QString TextOf(const TCFString* text)
{
    return text != nullptr ? text->Ref() : QString();
}

// The existing folder /a/b gives itself and the file /a/b.iso gives /a, whether or not that file
// exists yet. A null or invalid spec gives an empty string, which makes the dialog use
// StartFolder().
QString FolderOf(const TFSSpec* spec)
{
    if (spec == nullptr || !spec->IsValid())
        return QString();
    const QFileInfo info(QString::fromStdString(spec->GetPOSIXPath()));
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

std::vector<TFSSpec> SpecsOf(const std::vector<std::string>& paths)
{
    std::vector<TFSSpec> specs;
    for (const std::string& path : paths)
        specs.push_back(TFSSpec::FromPOSIXPath(path));
    return specs;
}

// Callers may pass the same object as starting place and as `chosen`: FolderOf has copied the
// place into the spec by then, and `chosen` is written only after a choice.
bool ChooseOne(const ChooserSpec& spec, TFSSpec& chosen, bool* replacing = nullptr)
{
    const auto paths = RunChooser(spec, replacing);
    if (!paths)
        return false;
    chosen = TFSSpec::FromPOSIXPath(paths->front());
    return true;
}

bool ChooseMany(const ChooserSpec& spec, std::vector<TFSSpec>& chosen)
{
    const auto paths = RunChooser(spec);
    if (!paths)
        return false;
    chosen = SpecsOf(*paths);
    return true;
}

bool ChooseFolder(const ChooserSpec& spec, TFSSpec& folder, int32_t& folderID)
{
    if (!ChooseOne(spec, folder))
        return false;
    folderID = int32_t(folder.GetNodeID());
    return true;
}

// AcceptChoice and SavesFolder stay as inherited, so the check box has no say in whether the
// chooser closes.
class CheckArea : public CNavEventHandler {
public:
    CheckArea(const QString& title, bool checked) : fTitle(title), fChecked(checked) {}
    QWidget* MakeCustomArea(QWidget* parent) override
    {
        fBox = new QCheckBox(fTitle, parent);
        fBox->setChecked(fChecked);
        return fBox;
    }
    bool Checked() const { return fBox != nullptr ? fBox->isChecked() : fChecked; }

private:
    QString fTitle;
    bool fChecked = false;
    QCheckBox* fBox = nullptr;
};

}  // namespace

bool DropsSuppressed()
{
    return sDropSuppression > 0;
}

QString WithHomeExpanded(const QString& typed)
{
    // With the home folder /home/u, "~/Discs" becomes /home/u/Discs; mid(1) drops the tilde and
    // keeps the slash. "~name/Discs" and a tilde further on stay as typed.
    if (typed == QStringLiteral("~") || typed.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + typed.mid(1);
    return typed;
}

bool UNavigation::AskOpenOneFile(TFSSpec& spec, const LFileTypeList* fileTypes, uint32_t flags)
{
    return AskChooseAnyFile(spec, fileTypes, flags & ~kNavAllowMultipleFiles, nullptr, nullptr, nullptr,
                            false);
}

bool UNavigation::AskChooseAnyFile(TFSSpec& chosen, const LFileTypeList* types, uint32_t,
                                   const TCFString* title, CNavigationFilter* filter,
                                   const TFSSpec* defaultLocation, bool)
{
    ChooserSpec spec{Mode::kOneFile, TextOf(title), types, filter, nullptr, FolderOf(defaultLocation), {}, 1};
    return ChooseOne(spec, chosen);
}

bool UNavigation::AskChooseAnyFiles(std::vector<TFSSpec>& chosen, const LFileTypeList* types, uint32_t,
                                    const TCFString* title, CNavigationFilter* filter, int32_t maxCount)
{
    ChooserSpec spec{Mode::kFiles, TextOf(title), types, filter, nullptr, {}, {}, maxCount};
    return ChooseMany(spec, chosen);
}

bool UNavigation::AskChooseObject(TFSSpec& chosen, uint32_t, const TCFString* title,
                                  CNavigationFilter* filter, const TFSSpec* defaultLocation, bool,
                                  const LFileTypeList* types)
{
    // kObjects lets the user select several items, so it is the maxCount of 1 that makes this a
    // single choice: the first by path is kept.
    ChooserSpec spec{Mode::kObjects, TextOf(title), types, filter, nullptr, FolderOf(defaultLocation), {}, 1};
    return ChooseOne(spec, chosen);
}

bool UNavigation::AskChooseObjects(std::vector<TFSSpec>& chosen, uint32_t flags, const TCFString* title,
                                   CNavigationFilter* filter, int32_t maxCount, const LFileTypeList* types)
{
    // StartFolder prefers the folder the last chooser ended in even here; Videos is used when none
    // is kept or it is no longer there. Without the flag the empty string leads to the same search
    // with the home folder as fallback.
    ChooserSpec spec{Mode::kObjects,
                     TextOf(title),
                     types,
                     filter,
                     nullptr,
                     (flags & kNavStartInVideos) != 0 ? StartFolder(platform::StandardFolder::kVideos)
                                                      : QString(),
                     {},
                     maxCount,
                     (flags & kNavTypedFolderOpens) != 0};
    return ChooseMany(spec, chosen);
}

bool UNavigation::SingleCheckAskChooseObjects(std::vector<TFSSpec>& chosen, bool& check,
                                              const TCFString& prompt, const TCFString& checkTitle,
                                              const TCFString* title, CNavigationFilter* filter,
                                              int32_t maxCount)
{
    CheckArea area(checkTitle.Ref(), check);
    // The prompt serves as the title when the caller gives none.
    ChooserSpec spec{
        Mode::kObjects, title != nullptr ? title->Ref() : prompt.Ref(), nullptr, filter, &area, {}, {},
        maxCount};
    if (!ChooseMany(spec, chosen))
        return false;
    check = area.Checked();
    return true;
}

bool UNavigation::AskChooseFolder(TFSSpec& folder, int32_t& folderID, uint32_t, const TCFString* prompt)
{
    ChooserSpec spec{Mode::kFolder, TextOf(prompt), nullptr, nullptr, nullptr, FolderOf(&folder), {}, 1};
    return ChooseFolder(spec, folder, folderID);
}

bool UNavigation::AskSaveFile(const TCFString& prompt, const TCFString& name, uint32_t, TFSSpec& spec,
                              bool* replacing, uint32_t)
{
    // With no types there is no suffix to add, and the name is resolved just as typed. `spec`
    // gives the starting folder and receives the result.
    ChooserSpec chooser{Mode::kSave, prompt.Ref(), nullptr, nullptr, nullptr, FolderOf(&spec), name.Ref(), 1};
    return ChooseOne(chooser, spec, replacing);
}

bool UNavigation::AskSaveFileOfType(const TCFString& prompt, const TCFString& name,
                                    const FileTypeFilter& type, TFSSpec& spec, bool* replacing)
{
    // SaveSuffix adds the extension just for a list of exactly one type. The list may live on the
    // stack, since ChooseOne returns after the dialog is gone.
    const LFileTypeList types{type};
    ChooserSpec chooser{Mode::kSave, prompt.Ref(), &types, nullptr, nullptr, FolderOf(&spec), name.Ref(), 1};
    return ChooseOne(chooser, spec, replacing);
}

bool UNavigation::NavCustomAskSaveFile(const TCFString& prompt, const TCFString& name, uint32_t,
                                       TFSSpec& spec, CNavEventHandler& handler, bool* replacing, uint32_t)
{
    // Through this handler the caller can turn a choice down in AcceptChoice, or let an existing
    // folder be the target by way of SavesFolder.
    ChooserSpec chooser{Mode::kSave, prompt.Ref(),    nullptr,    nullptr,
                        &handler,    FolderOf(&spec), name.Ref(), 1};
    return ChooseOne(chooser, spec, replacing);
}

bool UNavigation::NavCustomAskChooseFolder(TFSSpec& folder, int32_t& folderID, CNavEventHandler& handler,
                                           const TCFString* prompt, CNavigationFilter* filter, uint32_t)
{
    ChooserSpec spec{Mode::kFolder, TextOf(prompt), nullptr, filter, &handler, FolderOf(&folder), {}, 1};
    return ChooseFolder(spec, folder, folderID);
}
