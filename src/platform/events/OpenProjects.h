#pragma once

#include <functional>
#include <memory>
#include <string>

class QObject;

// One project, one window: each running program offers, under a session-bus name of its own, to bring
// forward the window of a project it has open. A program about to open a project first asks the others;
// the one that has it open brings its window forward, and the project is not opened a second time.
namespace platform {

// Answers whether the program has the file open; when it has, it has brought its window forward.
using BringForwardHandler = std::function<bool(const std::string& path)>;

class OpenProjectsService {
public:
    OpenProjectsService();
    ~OpenProjectsService();
    OpenProjectsService(const OpenProjectsService&) = delete;
    OpenProjectsService& operator=(const OpenProjectsService&) = delete;

    // False when there is no session bus: the program then opens what it is asked to, as it is alone.
    bool Start(BringForwardHandler handler);
    void Stop();

private:
    std::unique_ptr<QObject> fObject;
    std::string fName;
};

// Asks the other running programs whether one of them has `path` open; true once that one has brought
// its window forward. A program that does not answer within a moment counts as not having it.
bool BringForwardElsewhere(const std::string& path);

// Whether two paths name the same file (the same device and inode): a project reached through a link
// or by another spelling is the same project.
bool SameFile(const std::string& first, const std::string& second);

}  // namespace platform
