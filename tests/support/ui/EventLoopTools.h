#pragma once

#include <QString>
#include <QStringList>

#include <string>

// Runs an outside tool while the event loop goes on, so that this program can answer it (as the
// clipboard's owner, say), and answers what it printed.
std::string RunTool(const QString& program, const QStringList& arguments);
