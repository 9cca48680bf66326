/*
 * Reads and writes a project as typed, numbered resources, with a property list and file aliases
 * among them. A saver works in one of two ways: for a new project it gathers everything in a
 * memory map that ExchangeFiles writes out in one go, and for an open resource file it reads and
 * stores directly there. Most methods branch on whether a file is set. The property list is cached
 * on first use, and changes to it always go through WriteDictionary. Aliases are made and resolved
 * against the folder that holds the project.
 */
#include "disc/CVeskoSaver.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/AliasRecord.h"
#include "core/types/CCFDictionary.h"
#include "core/types/CResFile.h"
#include "disc/Records.h"
#include "platform/Files.h"
#include "platform/ResourceFiles.h"

#include <atomic>
#include <filesystem>
#include <unistd.h>

using namespace disc_records;

namespace {

// The first alias index; indexes count up from it.
constexpr int16_t kFirstAliasID = 1;
// The project's property list is one resource of its map. Projects written before kept it as the data
// fork, with the map in the side file.
constexpr platform::ResType kDictionaryType = platform::MakeResType("plst");
constexpr int16_t kDictionaryID = 128;

// Takes a result code, where 0 is success. The Check of the track records takes a condition that
// must hold, so the two read in opposite ways.
void Check(int32_t result)
{
    if (result != 0)
        LException::Throw(result);
}

// A name beside the target that no other save uses at the same time.
std::string TemporaryPathBeside(const std::string& target)
{
    // The process id keeps two programs apart and the counter two saves within one. The first save
    // of "Trip" in process 412 uses ".Trip.saving-412-0". The name stays in the target's folder so
    // that it can be renamed or exchanged in place.
    static std::atomic<uint32_t> counter{0};
    const std::filesystem::path path(target);
    // Cut so that the name stays within the file system's limit.
    const std::string name = "." + path.filename().string().substr(0, 200) + ".saving-" +
                             std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    return (path.parent_path() / name).string();
}

std::string ParentFolder(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

struct CVeskoSaver::tState {
    // Writing a new project: everything is gathered here and written by ExchangeFiles.
    platform::ResourceMap map;
    // Working on an open resource file.
    CResFile* file = nullptr;
    // When set, the destructor closes and deletes the file; otherwise it belongs to the caller and
    // must outlive the saver.
    bool ownsFile = false;
    // The property list; read on first use.
    CCFDictionary dictionary;
    // Loaded without hasDictionary means that the project was looked at and has no list, so it is
    // not read again.
    bool dictionaryLoaded = false;
    bool hasDictionary = false;
    int16_t nextAlias = kFirstAliasID;

    std::string FilePath() const { return file ? file->GetFSSpec().GetPOSIXPath() : std::string(); }
};

CVeskoSaver::CVeskoSaver(const TFSSpec& target)
    : fState(std::make_unique<tState>()), fWriting(true), fTarget(target)
{
    if (fTarget.GetPOSIXPath().empty())
        LException::Throw(kErrParam);
    // A new project has no stored list. Without this the first ReadDictionary would go looking for
    // one in a file, and there is none.
    fState->dictionaryLoaded = true;
}

CVeskoSaver::CVeskoSaver(CResFile* file, bool owns) : fState(std::make_unique<tState>())
{
    if (!file || !file->IsOpen()) {
        // The destructor does not run when a constructor throws, so an owned file has to be
        // deleted here.
        if (owns)
            delete file;
        LException::Throw(kErrFileNotOpen);
    }
    fState->file = file;
    fState->ownsFile = owns;
    fTarget = file->GetFSSpec();
    // Finds the first free alias number: with aliases 1 to 3 stored, the loop stops at 4 and the
    // next SaveAlias uses it.
    for (int16_t id = kFirstAliasID;; ++id) {
        StCurResFile current(file->GetRefNum());
        if (!UResFiles::Get1Resource(kAliasType, id)) {
            fState->nextAlias = id;
            break;
        }
    }
}

// Does not write a new project: what was gathered in the map is dropped unless ExchangeFiles has
// run.
CVeskoSaver::~CVeskoSaver()
{
    if (fState->ownsFile) {
        try {
            fState->file->DoClose(false);
        } catch (...) {
            LogCaught();
            // Closing a file that was only read cannot lose anything.
        }
        delete fState->file;
    }
}

// Writes the gathered project beside the target and then swaps it in, so the target's name never
// stands for a half-written file. It works once: success clears fWriting and a further call throws
// kErrParam. After a failure fWriting stays set and the call can be repeated.
void CVeskoSaver::ExchangeFiles()
{
    if (!fWriting)
        LException::Throw(kErrParam);
    const std::string target = fTarget.GetPOSIXPath();
    const std::string temporary = TemporaryPathBeside(target);
    bool keepTemporary = false;
    try {
        // Until now the list was only cached, so it has to enter the map before Encode. With no
        // list, a copy already in the map is taken out.
        if (fState->hasDictionary) {
            std::vector<uint8_t> plist;
            Check(fState->dictionary.WriteToData(platform::PlistFormat::kXml, plist));
            Check(fState->map.Store(kDictionaryType, kDictionaryID, plist));
        } else if (fState->map.Get(kDictionaryType, kDictionaryID) != nullptr) {
            Check(fState->map.Remove(kDictionaryType, kDictionaryID));
        }
        // The whole project, resources and all, is the file itself: a copy of it by any tool is whole.
        std::vector<uint8_t> contents;
        Check(fState->map.Encode(contents));

        platform::File file;
        Check(file.Open(temporary, platform::OpenMode::kCreate, 0644));
        // Synced before the exchange, so the new contents are on their way to the disk before they
        // take over the project's name. The file is closed even after a failed write, and the
        // earlier error is the one reported.
        int32_t result = file.WriteAt(0, contents);
        if (result == 0)
            result = file.Sync();
        const int32_t closed = file.Close();
        Check(result != 0 ? result : closed);

        if (platform::ItemExists(target)) {
            platform::ItemInfo made;
            // The inode is noted before the exchange because names no longer tell the two files
            // apart afterwards.
            Check(platform::GetItemInfo(temporary, made));
            const int32_t exchanged = platform::ExchangeItems(temporary, target);
            if (exchanged != 0) {
                // The files and their side files are exchanged one after the other. When only the first
                // step was done, the temporary name holds the old project's data: it stays, so nothing
                // of the old project is lost.
                platform::ItemInfo now;
                // The new file's inode under the target's name means the first step took place, so
                // the temporary name must not be deleted.
                if (platform::GetItemInfo(target, now) == 0 && now.inode == made.inode)
                    keepTemporary = true;
                LException::Throw(exchanged);
            }
            // The temporary name now holds the old project, which is no longer needed.
            platform::DeleteFile(temporary);
        } else {
            // If a file has appeared under the target's name since the check above, this fails
            // instead of overwriting it.
            Check(platform::RenameItemNoReplace(temporary, target));
        }
        fWriting = false;
    } catch (...) {
        if (!keepTemporary)
            platform::DeleteFile(temporary);
        throw;
    }
}

// ---- configuration resources

std::vector<uint8_t> CVeskoSaver::GetConfiguration(platform::ResType type, int16_t id)
{
    std::vector<uint8_t> data;
    // The lookup names no file, so the project's file is made the current one first. A missing
    // resource throws in both branches.
    if (fState->file) {
        StCurResFile current(fState->file->GetRefNum());
        auto found = UResFiles::Get1Resource(type, id);
        if (!found)
            LException::Throw(kErrResourceNotFound);
        data = std::move(*found);
    } else {
        Check(fState->map.Load(type, id, data));
    }
    return data;
}

int32_t CVeskoSaver::GetConfiguration(platform::ResType type, int16_t id, void* buffer, int32_t size)
{
    const std::vector<uint8_t> data = GetConfiguration(type, id);
    // A record longer than the buffer is cut: 10 bytes into a buffer of 4 copies 4 and returns 4.
    // A negative size copies nothing.
    const int32_t count = static_cast<int32_t>(std::min<size_t>(data.size(), size < 0 ? 0 : size_t(size)));
    std::copy(data.begin(), data.begin() + count, static_cast<uint8_t*>(buffer));
    return count;
}

bool CVeskoSaver::GetConfigurationResource(platform::ResType type, int16_t id, bool optional)
{
    bool present = false;
    if (fState->file) {
        StCurResFile current(fState->file->GetRefNum());
        present = UResFiles::Get1Resource(type, id).has_value();
    } else {
        present = fState->map.Get(type, id) != nullptr;
    }
    // With `optional` set, absence is only reported; otherwise it throws, so callers can use this
    // as a test or as a demand.
    if (!present && !optional)
        LException::Throw(kErrResourceNotFound);
    return present;
}

void CVeskoSaver::SaveConfiguration(platform::ResType type, int16_t id, const void* buffer, int32_t length)
{
    // A null buffer is accepted only with length 0, which stores an empty resource.
    if (length < 0 || (!buffer && length > 0))
        LException::Throw(kErrParam);
    const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(buffer), size_t(length));
    if (fState->file) {
        StCurResFile current(fState->file->GetRefNum());
        UResFiles::Store(type, id, bytes);
    } else {
        Check(fState->map.Store(type, id, bytes));
    }
}

// ---- the property list

std::optional<std::vector<uint8_t>> CVeskoSaver::StoredDictionary() const
{
    if (fState->file) {
        StCurResFile current(fState->file->GetRefNum());
        return UResFiles::Get1Resource(kDictionaryType, kDictionaryID);
    }
    std::vector<uint8_t> bytes;
    if (fState->map.Load(kDictionaryType, kDictionaryID, bytes) != 0)
        return std::nullopt;
    return bytes;
}

// Returns a retained reference that the caller must release, or null when the project has no list.
CFDictionaryRef CVeskoSaver::ReadDictionary()
{
    if (!fState->dictionaryLoaded) {
        std::vector<uint8_t> bytes;
        if (auto stored = StoredDictionary()) {
            bytes = std::move(*stored);
        } else {
            // A project of the old form keeps the list as its data.
            const int32_t result = platform::ReadFile(fState->FilePath(), bytes);
            // A missing file counts as a project without a list; other read errors are raised.
            if (result != 0 && result != kErrFileNotFound)
                LException::Throw(result);
            // In the newer form the file's data is the resource map itself. Parsing that as a
            // property list would report a sound project as damaged, so it counts as having no
            // list.
            if (platform::IsResourceMap(bytes))
                bytes.clear();
        }
        if (!bytes.empty()) {
            CCFDictionary dictionary;
            if (CCFDictionary::CreateFromData(bytes, dictionary) != 0)
                LException::Throw(kErrProjectDamaged);
            fState->dictionary = dictionary;
            fState->hasDictionary = true;
        }
        // Set only after everything succeeded, so a failed read is tried again on the next call.
        fState->dictionaryLoaded = true;
    }
    if (!fState->hasDictionary)
        return nullptr;
    CFDictionaryRef dictionary = fState->dictionary.GetDictionaryRef();
    CFRetain(dictionary);
    return dictionary;
}

void CVeskoSaver::WriteDictionary(CFDictionaryRef dictionary)
{
    // A copy is kept, so later changes to the caller's dictionary do not reach the project. Null
    // removes the list.
    fState->dictionary =
        dictionary ? CCFDictionary::Adopt(CFDictionaryCreateMutableCopy(dictionary)) : CCFDictionary();
    fState->hasDictionary = dictionary != nullptr;
    fState->dictionaryLoaded = true;
    // An open file gets the new list at once, while a new project keeps it cached until
    // ExchangeFiles.
    if (fState->file) {
        StCurResFile current(fState->file->GetRefNum());
        if (fState->hasDictionary) {
            std::vector<uint8_t> bytes;
            Check(fState->dictionary.WriteToData(platform::PlistFormat::kXml, bytes));
            UResFiles::Store(kDictionaryType, kDictionaryID, bytes);
        } else if (UResFiles::Get1Resource(kDictionaryType, kDictionaryID)) {
            UResFiles::Remove(kDictionaryType, kDictionaryID);
        }
    }
}

bool CVeskoSaver::GetConfigurationKeyBool(const TCFString& key, bool* found)
{
    bool value = false;
    bool present = false;
    if (CFDictionaryRef dictionary = ReadDictionary()) {
        present = CCFDictionary(dictionary).GetBool(key, value);
        CFRelease(dictionary);
    }
    if (found)
        *found = present;
    // A missing key and a stored false both give false; only `found` tells them apart.
    return present && value;
}

bool CVeskoSaver::GetConfigurationKeyBool(CFStringRef key, bool* found)
{
    return GetConfigurationKeyBool(CFStringGetText(key), found);
}

void CVeskoSaver::SaveConfigurationKey(const TCFString& key, CFTypeRef value)
{
    CFDictionaryRef current = ReadDictionary();
    // The cached list is not edited in place: a mutable copy is changed and replaces it as a
    // whole, which also writes it through to an open file.
    CCFDictionary dictionary =
        CCFDictionary::Adopt(current ? CFDictionaryCreateMutableCopy(current) : CFDictionaryCreateMutable());
    if (current)
        CFRelease(current);
    // A null value removes the key.
    if (value)
        dictionary.SetValue(key, value);
    else
        dictionary.RemoveValue(key);
    WriteDictionary(dictionary.GetDictionaryRef());
}

void CVeskoSaver::SaveConfigurationKey(CFStringRef key, CFTypeRef value)
{
    SaveConfigurationKey(CFStringGetText(key), value);
}

// ---- aliases

int16_t CVeskoSaver::SaveAlias(const TFSSpec& file)
{
    // The same base as in ResolveAlias, so a record is resolved from the project's current folder.
    const TFSSpec base = TFSSpec::FromPOSIXPath(ParentFolder(fTarget.GetPOSIXPath()));
    return SaveAliasRecord(AliasRecord::Make(file, &base).Encode());
}

int16_t CVeskoSaver::SaveAliasRecord(std::span<const uint8_t> record)
{
    // The number is taken before the store, so a store that throws leaves it unused.
    const int16_t id = fState->nextAlias++;
    SaveConfiguration(kAliasType, id, record.data(), static_cast<int32_t>(record.size()));
    return id;
}

std::vector<uint8_t> CVeskoSaver::GetAliasRecord(int16_t index)
{
    // A missing alias gives an empty record here, where ResolveAlias returns an error code.
    if (!GetConfigurationResource(kAliasType, index, true))
        return {};
    return GetConfiguration(kAliasType, index);
}

int32_t CVeskoSaver::ResolveAlias(int16_t index, TFSSpec& file)
{
    // A missing record and an unparsable one give the same code; a file that cannot be found gives
    // whatever Resolve returns.
    if (!GetConfigurationResource(kAliasType, index, true))
        return kErrProjectDamaged;
    const std::vector<uint8_t> bytes = GetConfiguration(kAliasType, index);
    AliasRecord record;
    if (AliasRecord::Parse(bytes, record) != 0)
        return kErrProjectDamaged;
    const TFSSpec base = TFSSpec::FromPOSIXPath(ParentFolder(fTarget.GetPOSIXPath()));
    return record.Resolve(&base, file);
}

// ---- the disc

void CVeskoSaver::SaveDiscName(const TCFString& name)
{
    std::vector<uint8_t> bytes;
    Out out(bytes);
    WriteText(out, name);
    SaveConfiguration(kDiscNameType, kDiscNameID, bytes.data(), static_cast<int32_t>(bytes.size()));
}

TCFString CVeskoSaver::GetDiscName()
{
    // A project without a stored name has an empty one, but a damaged name record still throws.
    if (!GetConfigurationResource(kDiscNameType, kDiscNameID, true))
        return {};
    TCFString name;
    ParseRecord(GetConfiguration(kDiscNameType, kDiscNameID), [&](In& in) { name = ReadText(in); });
    return name;
}

int16_t CVeskoSaver::GetDiscType()
{
    int16_t type = 0;
    ParseRecord(GetConfiguration(kDiscConfigurationType, kDiscConfigurationID), [&](In& in) {
        // The type is the two bytes at offset 4. The record is required, so a project without it
        // throws.
        in.Skip(4);
        type = in.S16();
    });
    return type;
}

int32_t CVeskoSaver::GetDiscSubtype()
{
    int32_t subtype = 0;
    ParseRecord(GetConfiguration(kDiscConfigurationType, kDiscConfigurationID), [&](In& in) {
        // Skips the same 4 bytes and the 2-byte type, which puts the 4-byte subtype at offset 6.
        in.Skip(6);
        subtype = in.S32();
    });
    return subtype;
}
