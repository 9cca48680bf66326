/*
 * Registers an executable script as the default application for a type, then waits for the record
 * of arguments that it writes when the desktop starts it.
 */
#include "support/ui/DesktopPlayer.h"

#include "support/RecordedArguments.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <QStandardPaths>

namespace fs = std::filesystem;

void InstallDesktopPlayer(const std::string& mimeType, const fs::path& work, const fs::path& heard)
{
    std::string id = "test-player-" + mimeType;
    // The id becomes a file name, where a slash would name a subfolder: "audio/ogg" gives
    // "test-player-audio-ogg".
    for (char& c : id)
        if (c == '/')
            c = '-';
    const fs::path player = work / id;
    WriteText(player, ArgumentRecorder(Quoted(heard.string())));
    fs::permissions(player, fs::perms::owner_all);
    const fs::path applications =
        QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation).toStdString();
    WriteText(applications / (id + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=Test Player\nExec=" + player.string() + " %f\n");
    const fs::path config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    const fs::path list = config / "mimeapps.list";
    // An existing list is kept and added to, so players for several types can be installed in
    // turn.
    std::string text = fs::exists(list) ? ReadText(list) : std::string("[Default Applications]\n");
    text += mimeType + "=" + id + ".desktop\n";
    WriteText(list, text);
}

std::string WaitForPlayer(const fs::path& heard)
{
    return WaitForRecord(heard, true);
}
