/*
 * Keeps the current log: the constructor registers it, Log passes lines to its Write, and the
 * destructor withdraws it before closing the file.
 */
#include "DemoLog.h"

DemoLog::DemoLog(const QString& path)
{
    if (!path.isEmpty())
        fFile = std::fopen(path.toLocal8Bit().constData(), "w");
    sLog = this;
}

DemoLog::~DemoLog()
{
    // A log made later may have taken the place, and it stays registered.
    if (sLog == this)
        sLog = nullptr;
    if (fFile != nullptr)
        std::fclose(fFile);
}

void DemoLog::Write(const QString& line)
{
    if (fFile == nullptr)
        return;
    const QByteArray bytes = line.toUtf8();
    std::fprintf(fFile, "%s\n", bytes.constData());
    // The reader waits for each line as it comes.
    std::fflush(fFile);
}

void Log(const QString& line)
{
    if (DemoLog* log = DemoLog::Get())
        log->Write(line);
}
