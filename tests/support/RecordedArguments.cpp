#include "support/RecordedArguments.h"

#include "platform/MainLoop.h"
#include "support/TestFiles.h"

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

std::string ArgumentRecorder(const std::string& record, const std::string& each)
{
    const std::string aside = record + ".part";
    return "#!/bin/sh\nfor a in \"$@\"; do printf '" + each + "' \"$a\"; done > " + aside + " && mv " +
           aside + " " + record + "\n";
}

std::string WaitForRecord(const fs::path& record, bool events)
{
    // Only a record that never comes meets the limit: a loaded machine starts a program late, not never.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < end) {
        if (events)
            platform::WaitForEvents(20);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(record) ? ReadText(record) : std::string();
}
