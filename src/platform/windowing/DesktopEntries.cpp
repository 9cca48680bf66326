/*
 * Finds installed applications by their desktop entries, ranks them for a MIME type and starts
 * them. InstalledEntries pairs ids with files, and ParseEntry turns one file into a program with
 * its arguments or refuses it. To launch, DesktopEntryCommands puts the files into the field codes
 * of those arguments and LaunchDesktopEntry starts the result; to choose, ApplicationsForMimeType
 * parses all installed entries and lets Rank order them by the association lists. An Exec line is
 * decoded in a fixed order, first value escapes, then quoting, then field codes, and another order
 * would misread quoted paths. Folders and lists are read anew on each call, so no state is kept
 * between calls.
 */
#include "platform/windowing/Desktop.h"

#include "platform/windowing/DesktopInternal.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <map>
#include <set>

namespace platform {

using namespace desktop_internal;

namespace {

// A value of a desktop entry with its escapes resolved: \s, \n, \t, \r and \\.
QString Unescaped(const QString& value)
{
    // The result is never longer than the value, so one reservation is enough.
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        // Only these are escapes of a value; any other backslash belongs to the quoting of Exec.
        switch (value[i + 1].unicode()) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': text += '\\'; break;
        // Keeps the backslash and goes on with the loop without the extra step below, so the next
        // character is read in its own turn. Thus \" stays as two characters for SplitExec, while
        // \\$ becomes \$ here and $ there.
        default: text += value[i]; continue;
        }
        ++i;
    }
    return text;
}

// The words of an Exec line: double quotes group, and inside them a backslash escapes the next
// character. Nothing for an unbalanced quote.
std::optional<QStringList> SplitExec(const QString& exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    // Kept apart from the word's text so that "" counts as an empty argument instead of vanishing.
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Takes the next character as it is, so an escaped quote does not end the quoting.
            // Outside quotes a backslash is an ordinary character.
            if (c == '\\' && i + 1 < exec.size())
                word += exec[++i];
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            // A quote does not begin a new word: a"b c"d is the single word ab cd.
            quoted = true;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    // The last word has no blank after it to end it.
    if (inWord)
        words << word;
    return words;
}

// The installed desktop entries by id, each from the first applications folder that holds it.
std::vector<std::pair<QString, QString>> InstalledEntries()
{
    // An id counts as seen before its file is parsed. A user's entry with Hidden=true, or one that
    // cannot be used, therefore still covers the system's entry of the same id.
    std::vector<std::pair<QString, QString>> entries;
    std::set<QString> seen;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator files(folder, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        QStringList found;
        while (files.hasNext())
            found << files.next();
        // The iterator gives no fixed order. Sorting makes the result repeatable, and it also
        // settles which file wins when two in one folder come to the same id.
        found.sort();
        for (const QString& path : found) {
            // A subfolder becomes part of the id: kde/viewer.desktop has the id
            // kde-viewer.desktop.
            const QString id = QDir(folder).relativeFilePath(path).replace('/', '-');
            if (seen.insert(id).second)
                entries.emplace_back(id, path);
        }
    }
    return entries;
}

// Answers an empty string when there is no such program. A bare name is looked up on the search
// path; a name with a slash must be absolute, since a relative one would depend on the folder we
// happen to run in.
QString FindProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    if (program.contains('/')) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? program : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// An entry that has passed ParseEntry, so exec has at least the program. Its arguments are
// unquoted but keep their field codes, which are filled in for each launch.
struct ParsedEntry {
    DesktopApplication application;
    QStringList exec;  // the program found, then the arguments as written
    QStringList mimeTypes;
    QString name;
    QString icon;
};

// Gives nothing for an entry that is not an application, is hidden, has an Exec line that cannot
// be split, or whose program or TryExec is not found. Callers can therefore start whatever they
// get.
std::optional<ParsedEntry> ParseEntry(const QString& id, const QString& path)
{
    const std::map<QString, Group> groups = ReadGroups(path);
    const auto entry = groups.find("Desktop Entry");
    if (entry == groups.end())
        return std::nullopt;
    // A missing key reads as an empty string, so it needs no case of its own in the checks below.
    const auto value = [&](const char* key) {
        const auto found = entry->second.find(key);
        return found == entry->second.end() ? QString() : Unescaped(found->second);
    };
    if (value("Type") != "Application" || value("Hidden") == "true")
        return std::nullopt;
    if (!value("TryExec").isEmpty() && FindProgram(value("TryExec")).isEmpty())
        return std::nullopt;
    std::optional<QStringList> words = SplitExec(value("Exec"));
    if (!words || words->isEmpty())
        return std::nullopt;
    // The program does not pass through ExpandWord as the arguments do, so its doubled percent
    // signs are undone here: /opt/100%%/run becomes /opt/100%/run.
    const QString program = FindProgram(QString(words->front()).replace("%%", "%"));
    if (program.isEmpty())
        return std::nullopt;
    (*words)[0] = program;
    ParsedEntry parsed;
    parsed.application.id = id.toStdString();
    parsed.application.path = path.toStdString();
    parsed.application.program = program.toStdString();
    // The field is in nanoseconds but moves in steps of a million: 1700000000123 ms becomes
    // 1700000000123000000, well within 64 bits.
    parsed.application.programTime =
        QFileInfo(program).lastModified().toMSecsSinceEpoch() * 1000000;  // milliseconds are what Qt keeps
    parsed.exec = *words;
    parsed.mimeTypes = ListValue(value("MimeType"));
    parsed.name = value("Name");
    parsed.icon = value("Icon");
    return parsed;
}

// An id is a bare file name, so one with a slash or another ending is refused before any folder is
// read. Only the first entry of that id is tried; when it cannot be used, no other takes its
// place.
std::optional<ParsedEntry> FindEntry(const std::string& desktopEntry)
{
    if (desktopEntry.find('/') != std::string::npos || !desktopEntry.ends_with(".desktop"))
        return std::nullopt;
    const QString id = QString::fromStdString(desktopEntry);
    for (const auto& [installed, path] : InstalledEntries())
        if (installed == id)
            return ParseEntry(id, path);
    return std::nullopt;
}

// What one word of an Exec line becomes: a whole-word list code takes all the files, %i the icon
// option; inside a word the file (%f), its URL (%u), the name (%c) and the entry's path (%k) are put
// in place; the deprecated codes go.
QStringList ExpandWord(const QString& word, const ParsedEntry& entry, const QStringList& paths,
                       const QStringList& urls, const QString& file, const QString& url)
{
    // A list code yields one argument for each file and none at all without files. It works only
    // as a whole word; within a longer one the default case below drops it.
    if (word == "%F")
        return paths;
    if (word == "%U")
        return urls;
    if (word == "%i")
        return entry.icon.isEmpty() ? QStringList() : QStringList{"--icon", entry.icon};
    // Without a file the argument is left out, as a program could take an empty one for a file
    // name. Within a word only the code goes: --open=%f becomes --open=.
    if ((word == "%f" && file.isEmpty()) || (word == "%u" && url.isEmpty()))
        return {};
    QString out;
    // Text put in is not scanned again, so a file named 50%f.iso arrives unchanged. A percent sign
    // at the end of the word is kept.
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] != '%' || i + 1 == word.size()) {
            out += word[i];
            continue;
        }
        switch (word[++i].unicode()) {
        case '%': out += '%'; break;
        case 'f': out += file; break;
        case 'u': out += url; break;
        case 'c': out += entry.name; break;
        case 'k': out += QString::fromStdString(entry.application.path); break;
        default: break;
        }
    }
    return {out};
}

}  // namespace

// The first item of each command is the program and the others are its arguments, one string each,
// so no quoting is needed later. An entry without any file code is started without the files.
std::optional<std::vector<std::vector<std::string>>>
DesktopEntryCommands(const std::string& desktopEntry, const std::vector<std::string>& files)
{
    const std::optional<ParsedEntry> entry = FindEntry(desktopEntry);
    if (!entry)
        return std::nullopt;
    QStringList paths;
    QStringList urls;
    for (const std::string& file : files) {
        paths << QString::fromStdString(file);
        urls << QUrl::fromLocalFile(paths.back()).toString(QUrl::FullyEncoded);
    }
    // An entry that takes one file at a time gets a process for each.
    const bool oneAtATime = std::any_of(entry->exec.begin(), entry->exec.end(), [](const QString& word) {
        return word.contains("%f") || word.contains("%u");
    });
    std::vector<std::vector<std::string>> commands;
    // There is at least one run, so that without files the program is still started. Three files
    // give three commands with %f and a single one with %F.
    const qsizetype runs = oneAtATime && paths.size() > 1 ? paths.size() : 1;
    for (qsizetype run = 0; run < runs; ++run) {
        // Stays empty when there are no files, as the one run would otherwise read past the end of
        // the list.
        const QString file = oneAtATime && !paths.isEmpty() ? paths[run] : QString();
        const QString url = oneAtATime && !urls.isEmpty() ? urls[run] : QString();
        std::vector<std::string> command{entry->exec.front().toStdString()};
        for (const QString& word : entry->exec.mid(1))
            for (const QString& argument : ExpandWord(word, *entry, paths, urls, file, url))
                command.push_back(argument.toStdString());
        commands.push_back(std::move(command));
    }
    return commands;
}

bool LaunchDesktopEntry(const std::string& desktopEntry, const std::vector<std::string>& files)
{
    const auto commands = DesktopEntryCommands(desktopEntry, files);
    if (!commands)
        return false;
    bool started = true;
    for (const std::vector<std::string>& command : *commands) {
        QStringList arguments;
        for (size_t i = 1; i < command.size(); ++i)
            arguments << QString::fromStdString(command[i]);
        // The start stands before the && so that a failure does not keep the later commands from
        // being tried; the answer is true only when all of them started.
        started = QProcess::startDetached(QString::fromStdString(command.front()), arguments) && started;
    }
    return started;
}

// The standing keeps its initial value, as no type is involved by which to rank the application.
std::optional<DesktopApplication> FindDesktopApplication(const std::string& desktopEntry)
{
    const std::optional<ParsedEntry> entry = FindEntry(desktopEntry);
    if (!entry)
        return std::nullopt;
    return entry->application;
}

namespace {

// What the user's lists say of one type (under any of its names), read from the user's list down: a
// removal holds for the lists below it.
struct Associations {
    QStringList defaults;
    QStringList added;
    std::set<QString> removed;
};

// The lists must come in the order of MimeAppsLists, the user's first, since the order of the ids
// found here becomes the order of rank.
Associations ReadAssociations(const std::vector<std::map<QString, Group>>& lists, const QStringList& names)
{
    Associations found;
    for (const auto& groups : lists) {
        const auto values = [&](const char* section) {
            QStringList ids;
            const auto group = groups.find(section);
            if (group == groups.end())
                return ids;
            // Collects the lines for the type's own name and for its aliases, in the order of
            // names.
            for (const QString& name : names)
                if (const auto line = group->second.find(name); line != group->second.end())
                    ids << ListValue(line->second);
            return ids;
        };
        for (const QString& id : values("Default Applications"))
            if (!found.removed.count(id))
                found.defaults << id;
        for (const QString& id : values("Added Associations"))
            if (!found.removed.count(id))
                found.added << id;
        for (const QString& id : values("Removed Associations"))
            found.removed.insert(id);
    }
    return found;
}

// An installed entry prepared for matching; ParsedEntry keeps the types as the file spells them.
struct InstalledApplication {
    QString id;
    ParsedEntry entry;
    QStringList types;  // the types its entry lists, by their own names
};

// Works from the strongest claim to the weakest, so an application with several claims is placed,
// and given its standing, by the first.
std::vector<DesktopApplication> Rank(const Associations& associations,
                                     const std::vector<InstalledApplication>& installed, const QString& type)
{
    std::vector<DesktopApplication> applications;
    std::set<QString> taken;
    const auto take = [&](const QString& id, DesktopApplication::Standing standing) {
        if (associations.removed.count(id) || taken.count(id))
            return;
        // An id that is listed but not installed matches nothing here and is passed over without
        // being marked as taken.
        for (const InstalledApplication& application : installed) {
            if (application.id == id) {
                taken.insert(id);
                applications.push_back(application.entry.application);
                applications.back().standing = standing;
                return;
            }
        }
    };
    // The first default that is installed is the default; the others count as added.
    for (const QString& id : associations.defaults)
        take(id, applications.empty() ? DesktopApplication::Standing::kDefault
                                      : DesktopApplication::Standing::kAdded);
    for (const QString& id : associations.added)
        take(id, DesktopApplication::Standing::kAdded);
    // These follow the order of InstalledEntries: by applications folder, and by path within each.
    for (const InstalledApplication& application : installed)
        if (application.types.contains(type))
            take(application.id, DesktopApplication::Standing::kListsType);
    return applications;
}

}  // namespace

std::vector<DesktopApplication> ApplicationsForMimeType(const std::string& mimeType)
{
    const QMimeDatabase database;
    const QMimeType known = database.mimeTypeForName(QString::fromStdString(mimeType));
    // The type itself comes first and its ancestors after it. A name the database does not know is
    // kept as given, so lists and entries that spell it the same way still match.
    QStringList types{known.isValid() ? known.name() : QString::fromStdString(mimeType)};
    if (known.isValid())
        types << known.allAncestors();
    // An entry or a list may name a type by one of its aliases.
    const auto canonical = [&](const QString& name) {
        const QMimeType type = database.mimeTypeForName(name);
        return type.isValid() ? type.name() : name;
    };
    // Entries and lists are read once, before the loop over the types, since that loop may go
    // through many ancestors.
    std::vector<InstalledApplication> installed;
    for (const auto& [id, path] : InstalledEntries()) {
        if (std::optional<ParsedEntry> entry = ParseEntry(id, path)) {
            QStringList listed;
            for (const QString& name : entry->mimeTypes)
                listed << canonical(name);
            installed.push_back({id, std::move(*entry), listed});
        }
    }
    std::vector<std::map<QString, Group>> lists;
    for (const QString& list : MimeAppsLists())
        lists.push_back(ReadGroups(list));
    for (const QString& type : types) {
        const QMimeType named = database.mimeTypeForName(type);
        // The lists are not rewritten to canonical names as the entries are, so they are searched
        // under the aliases too.
        const QStringList names = QStringList{type} + (named.isValid() ? named.aliases() : QStringList());
        std::vector<DesktopApplication> applications = Rank(ReadAssociations(lists, names), installed, type);
        // The first type with any application ends the search. For text/x-csrc, those of
        // text/plain are offered only when nothing takes C source itself.
        if (!applications.empty())
            return applications;
    }
    return {};
}

std::string MimeTypeOfFile(const std::string& path)
{
    const QString type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).name();
    return type.isEmpty() ? "application/octet-stream" : type.toStdString();  // no MIME database at all
}

// The path must be the real one, without symbolic links, because the exe link of a process names
// the file that was resolved when it started.
bool IsProgramRunning(const std::string& program)
{
    // The exe link of another user's process usually cannot be read and gives an empty target,
    // which an empty name would match.
    if (program.empty())
        return false;
    QDirIterator processes("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        bool number = false;
        // Only the folders with a number for a name are processes; /proc holds others, such as
        // /proc/sys.
        QFileInfo(folder).fileName().toUInt(&number);
        if (number && QFileInfo(folder + "/exe").symLinkTarget().toStdString() == program)
            return true;
    }
    return false;
}

}  // namespace platform
