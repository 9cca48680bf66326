#pragma once

// The files and folders beside a source's VIDEO_TS folder, and the paths of a copy's destination.

#include "dvdcopy/EngineNames.h"
#include "dvdengine/Com.h"
#include "dvdengine/Strings.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace dvdcopy {

// Calls `visit` with the status of every element of the storage, in enumeration order, and frees each
// name afterwards. An enumeration error (not the end) is returned, as is the first failure of `visit`.
HRESULT ForEachElement(IStorage* storage, const std::function<HRESULT(const tagSTATSTG&)>& visit);

// One file or folder of a storage level; a level lists its elements in reverse enumeration order.
struct _TAG_TREE {
    std::unique_ptr<_TAG_TREE> next{};
    std::unique_ptr<_TAG_TREE> children{};  // a folder's
    int64_t size = 0;                       // a file's, in bytes
    bool isFolder = false;
    tagFILETIME time{};
    _bstr_t name{};

    ~_TAG_TREE();
};

// The tree of a storage. At the top level the AUDIO_TS and VIDEO_TS folders are left out, and the
// result is 1 when neither was there. The first error of a level or of a sub-storage is returned.
HRESULT WalkTree(IStorage* storage, std::unique_ptr<_TAG_TREE>& out, bool top);
// A size estimate of one level's folder records, in units of 32 bytes.
int32_t GetDirSize(const _TAG_TREE* level);
void DeleteTree(std::unique_ptr<_TAG_TREE>& tree);

// Trailing separators removed, the subfolder appended unless the path already ends in it, and the
// folder created when missing. Fails when the folder is not there afterwards.
HRESULT TrimPath(_bstr_t& path, const CString& subfolder);
// The path without trailing separators; nothing is created, so a missing source stays missing.
_bstr_t TrimSeparators(const wchar_t* path);
// The folder that DVD files written for `destination` go to: the destination itself when it ends in
// VIDEO_TS, as `TrimPath` goes, else its VIDEO_TS.
CString VideoTsFolderOf(const CString& destination);
// Whether DVD files written for `destination` (into it when it ends in VIDEO_TS, as `TrimPath` goes,
// else into its VIDEO_TS) would land in `source` or in the source's VIDEO_TS, or whether the two are
// one folder: compared by what the paths name, however they are written.
bool WritesOverSource(const CString& source, const CString& destination);
// Empties the VIDEO_TS folder of a destination of its DVD-Video files (creating the folder when
// missing); files of other names stay.
HRESULT ClearTranscodeFolder(const wchar_t* folder);

}  // namespace dvdcopy
