#pragma once

#include <filesystem>
#include <string>

// Makes a program the desktop's default application for files of `mimeType` (a desktop entry and the
// user's mimeapps.list) that writes the arguments it is started with into `heard`, one a line.
void InstallDesktopPlayer(const std::string& mimeType, const std::filesystem::path& work,
                          const std::filesystem::path& heard);
// Runs the main loop until `heard` has been written whole (WaitForRecord); its text, or "".
std::string WaitForPlayer(const std::filesystem::path& heard);
