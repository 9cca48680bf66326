#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <map>

// What the desktop's files have in common: the user's lists of default applications, the groups of key
// files, and the launcher entry's signal.
namespace platform::desktop_internal {

using Group = std::map<QString, QString>;
// The lists of default applications, the user's first, in the order the desktop reads them.
QStringList MimeAppsLists();
// The keys of each group of a key file (a desktop entry or a list), as written.
std::map<QString, Group> ReadGroups(const QString& path);
// The items of a list value ("a;b;").
QStringList ListValue(const QString& value);
// Sends properties of the program's launcher entry; false without a session bus.
bool SendLauncherUpdate(const QVariantMap& properties);

}  // namespace platform::desktop_internal
