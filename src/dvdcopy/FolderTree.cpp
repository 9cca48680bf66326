/*
 * Walks a source's storage and works out the folders a copy writes to. WalkTree runs on
 * ForEachElement and builds an owned tree of what lies beside the DVD folders; GetDirSize
 * estimates from such a tree, and AddFilesToLayout copies or merely counts it, opening the same
 * names again from the source storage. TrimPath and VideoTsFolderOf both take a path ending in
 * exactly VIDEO_TS as the DVD folder itself, so WritesOverSource tests the folder that
 * ClearTranscodeFolder would empty.
 */
#include "dvdcopy/FolderTree.h"

#include "dvdcopy/CDvdTranscode.h"

#include "dvdengine/FileLayer.h"

#include <strings.h>
#include <sys/stat.h>

namespace dvdcopy {

// Written in the copy engine's terms: its results, strings and stream records.
using namespace dvdengine;

HRESULT ForEachElement(IStorage* storage, const std::function<HRESULT(const tagSTATSTG&)>& visit)
{
    if (storage == nullptr)
        return E_POINTER;
    TComPtr<IEnumSTATSTG> elements;
    HRESULT result = storage->EnumElements(0, nullptr, 0, elements.Out());
    if (FAILED(result))
        return result;
    if (!elements)
        return E_FAIL;
    for (;;) {
        tagSTATSTG status;
        ULONG fetched = 0;
        result = elements->Next(1, &status, &fetched);
        if (FAILED(result))
            return result;
        // The end of the enumeration is S_FALSE, which FAILED does not catch, so it becomes S_OK
        // here.
        if (result != S_OK || fetched != 1)
            return S_OK;
        result = visit(status);
        // Freed before the visit's result is looked at, so a failing visit leaks no name; a
        // visitor that needs the name later must copy it.
        SysFreeString(status.pwcsName);
        if (FAILED(result))
            return result;
    }
}

_TAG_TREE::~_TAG_TREE()
{
    // Unlinked one by one, so that a long level is no deep recursion.
    while (next) {
        // The rest of the level is detached first, so the node freed by the next line has no
        // `next`. Only `children` still recurses, one step per folder depth.
        std::unique_ptr<_TAG_TREE> following = std::move(next->next);
        next = std::move(following);
    }
}

HRESULT WalkTree(IStorage* storage, std::unique_ptr<_TAG_TREE>& out, bool top)
{
    // After an error `out` keeps the elements linked so far, without the one that failed.
    out.reset();
    bool dvdFolderSeen = false;
    HRESULT result = ForEachElement(storage, [&](const tagSTATSTG& status) -> HRESULT {
        CString name(status.pwcsName);
        bool folder = status.type == STGTY_STORAGE;
        if (folder && (name == "." || name == ".."))
            return S_OK;
        // A VIDEO_TS inside another folder is walked like any other, because the recursion passes
        // `top` as false.
        if (top && folder &&
            (strcasecmp(name.c_str(), "AUDIO_TS") == 0 || strcasecmp(name.c_str(), "VIDEO_TS") == 0)) {
            dvdFolderSeen = true;
            return S_OK;
        }
        if (!folder && status.type != STGTY_STREAM)
            return S_OK;
        auto node = std::make_unique<_TAG_TREE>();
        node->isFolder = folder;
        node->time = status.mtime;
        node->name = status.pwcsName;
        if (folder) {
            TComPtr<IStorage> sub;
            HRESULT opened = storage->OpenStorage(status.pwcsName, nullptr, 0, nullptr, 0, sub.Out());
            if (FAILED(opened))
                return opened;
            if (!sub)
                return E_FAIL;
            HRESULT walked = WalkTree(sub.Get(), node->children, false);
            if (FAILED(walked))
                return walked;
        } else {
            node->size = static_cast<int64_t>(status.cbSize);
        }
        // Linking in front is what reverses the order: A, B, C becomes C, B, A.
        node->next = std::move(out);
        out = std::move(node);
        return S_OK;
    });
    if (FAILED(result))
        return result;
    return top && !dvdFolderSeen ? S_FALSE : S_OK;
}

int32_t GetDirSize(const _TAG_TREE* level)
{
    // An empty level gives 96 / 32 = 3 units. A level holding one empty folder gives 96 + 33 + 32
    // * 3 = 225 bytes, so 7 units, the remainder dropped.
    int64_t size = 96;
    for (const _TAG_TREE* node = level; node != nullptr; node = node->next.get()) {
        size += 33;
        if (node->isFolder)
            size += 32 * int64_t{GetDirSize(node->children.get())};
    }
    return static_cast<int32_t>(size / 32);
}

void DeleteTree(std::unique_ptr<_TAG_TREE>& tree)
{
    tree.reset();
}

HRESULT TrimPath(_bstr_t& path, const CString& subfolder)
{
    CString narrow(path);
    narrow.TrimRight("\\/");
    const std::string ending = std::string("/") + static_cast<const std::string&>(subfolder);
    bool endsInIt = narrow.size() >= ending.size() &&
                    narrow.compare(narrow.size() - ending.size(), ending.size(), ending) == 0;
    if (!subfolder.empty() && !endsInIt)
        narrow = narrow + "/" + subfolder;
    CreateDirectory(narrow);
    path = _bstr_t(narrow);
    // The folder's presence decides, not the result of creating it, so one that already existed is
    // a success.
    struct stat status {};
    return ::stat(narrow.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? S_OK : E_FAIL;
}

_bstr_t TrimSeparators(const wchar_t* path)
{
    std::wstring text = path != nullptr ? path : L"";
    // The last character always stays, so "/" remains the root instead of becoming an empty path.
    while (text.size() > 1 && (text.back() == L'/' || text.back() == L'\\'))
        text.pop_back();
    return _bstr_t(text.c_str());
}

CString VideoTsFolderOf(const CString& destination)
{
    const CString to(TrimSeparators(_bstr_t(destination)));
    const CString ending = "/VIDEO_TS";
    const bool named =
        to.size() >= ending.size() && to.compare(to.size() - ending.size(), ending.size(), ending) == 0;
    return named ? to : to + ending;
}

bool WritesOverSource(const CString& source, const CString& destination)
{
    const CString from(TrimSeparators(_bstr_t(source)));
    const CString written = VideoTsFolderOf(destination);
    // The third test catches a source given as the disc folder: source /a and destination
    // /a/VIDEO_TS differ as paths, yet /a/VIDEO_TS is where both keep their DVD files.
    return SameItem(from, CString(TrimSeparators(_bstr_t(destination)))) || SameItem(from, written) ||
           SameItem(from + "/VIDEO_TS", written);
}

HRESULT ClearTranscodeFolder(const wchar_t* folder)
{
    _bstr_t path(folder);
    HRESULT result = TrimPath(path, "VIDEO_TS");
    if (FAILED(result))
        return result;
    DeleteAllFiles(_bstr_t(CString(path) + "/v*.*"));
    return S_OK;
}

uint32_t CDvdTranscode::AddFilesToLayout(const _bstr_t& destination, IStorage* source, const _TAG_TREE* level,
                                         uint32_t start)
{
    if (source == nullptr)
        return start;
    for (const _TAG_TREE* node = level; node != nullptr; node = node->next.get()) {
        CString path = CString(destination) + "/" + CString(node->name);
        if (node->isFolder) {
            if (!CreateDirectory(path) && GetLastError() != 0)
                continue;
            TComPtr<IStorage> sub;
            if (FAILED(source->OpenStorage(node->name, nullptr, 0, nullptr, 0, sub.Out())) || !sub)
                continue;
            start = AddFilesToLayout(_bstr_t(path), sub.Get(), node->children.get(), start);
            continue;
        }
        // Without `copyAll` the files are only counted, though the folders above are still
        // created. A file that cannot be opened on either side is skipped and adds no sectors.
        if (copyAll) {
            TComPtr<IStream> input;
            if (FAILED(source->CreateStream(node->name, 0, 0, 0, input.Out())) || !input)
                continue;
            TComPtr<IStream> output;
            if (fileServer.GetFileStream(_bstr_t(path), output.Out(), 0) != S_OK || !output)
                continue;
            // A file beside the DVD folder is copied byte for byte, not padded to whole sectors.
            CopyBlocks(input.Get(), output.Get(), static_cast<uint64_t>(node->size), false, false, nullptr);
        }
        // Rounded up to whole sectors: 2,048 bytes take 1, 2,049 take 2, and an empty file none.
        start += static_cast<uint32_t>((node->size + 2047) / 2048);
    }
    return start;
}

}  // namespace dvdcopy
