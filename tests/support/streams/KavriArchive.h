#pragma once

// A TV recorder's archive made by hand: the archive index and the recordings' property lists written
// by Python's plistlib, the recordings by ffmpeg (through WriteRecording) under the names the recorder
// gives them.

#include "support/streams/RecordingWriter.h"

#include <filesystem>
#include <string>

// Writes "Kavri Archive.xml" into `archive` from a Python expression of its root dictionary, in which
// `A` is the archive folder's path and `datetime` the module. The file is written aside and renamed into
// place, as the recorder does.
void WriteKavriArchive(const std::filesystem::path& archive, const std::string& pythonRoot);
// Writes `file` (a ".kavrir" property list, say) from a Python expression of its root; `png` in the
// expression is the bytes of a small PNG picture made by ffmpeg.
void WriteKavriPropertyList(const std::filesystem::path& file, const std::string& pythonRoot);
// A recording "<name>.mpg" with its "<name>.kavrii" index; answers the base, the path without extension.
std::filesystem::path WriteKavriRecording(const std::filesystem::path& folder, const std::string& name,
                                          const RecordingSpec& spec);
