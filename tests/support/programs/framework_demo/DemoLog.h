#pragma once

#include <QString>

#include <cstdio>
#include <memory>

// What reached which object, one line an event, written as it happens so that a program driving the
// application from outside can follow it. Without a file nothing is written.
class DemoLog {
public:
    explicit DemoLog(const QString& path);
    ~DemoLog();
    DemoLog(const DemoLog&) = delete;
    DemoLog& operator=(const DemoLog&) = delete;

    void Write(const QString& line);

    // The log of the running application; null before it is made.
    static DemoLog* Get() { return sLog; }

private:
    std::FILE* fFile = nullptr;
    static inline DemoLog* sLog = nullptr;
};

// Writes a line to the application's log, when there is one.
void Log(const QString& line);
