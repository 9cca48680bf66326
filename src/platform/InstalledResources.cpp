/*
 * Lists the folders that may hold the program's data, the one beside the executable's own folder
 * first and then those Qt locates, so a caller searching in order meets the program's own copy
 * first.
 */
#include "platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

std::string ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath().toStdString();
    // Qt's applicationDirPath needs an application object; without one the kernel's link names the
    // executable.
    const QFileInfo program(QFileInfo("/proc/self/exe").symLinkTarget());
    return program.fileName().isEmpty() ? std::string() : program.absolutePath().toStdString();
}

std::vector<std::string> InstalledResourceFolders()
{
    std::vector<std::string> folders;
    // A program in /opt/q/bin gives /opt/q/share/quilvar, added without checking that it exists.
    if (const std::string program = ProgramFolder(); !program.empty())
        folders.push_back(
            QDir::cleanPath(QString::fromStdString(program) + "/../share/quilvar").toStdString());
    for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "quilvar",
                                                           QStandardPaths::LocateDirectory))
        folders.push_back(folder.toStdString());
    return folders;
}

}  // namespace platform
