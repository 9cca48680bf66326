#pragma once

#include "core/types/CFTypes.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "platform/Resources.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CResFile;
class CVeskoDoc;

// The type and creator of project files, and the resources they hold.
constexpr uint32_t kProjectFileType = platform::MakeResType("DaZA");
constexpr platform::ResType kDiscConfigurationType = platform::MakeResType("DISC");
constexpr int16_t kDiscConfigurationID = 1;
constexpr platform::ResType kTrackRecordType = platform::MakeResType("TRCK");
constexpr platform::ResType kTrackDataRecordType = platform::MakeResType("TDAT");
constexpr platform::ResType kTreeRecordType = platform::MakeResType("TREE");
constexpr platform::ResType kAliasType = platform::MakeResType("alis");
constexpr platform::ResType kDiscNameType = platform::MakeResType("STR ");
constexpr int16_t kDiscNameID = 128;
constexpr platform::ResType kCDTextType = platform::MakeResType("CDTX");
constexpr int16_t kCDTextID = 1;

// Writes a project file, or reads one. Writing goes into a temporary file beside the target; ExchangeFiles
// puts it in the target's place only once it is complete, so a failed save leaves the old project as it
// was. Reading works on an open resource file. Damaged data throws kErrProjectDamaged.
class CVeskoSaver {
public:
    // Prepares to write the project `target`; the temporary file is made beside it.
    explicit CVeskoSaver(const TFSSpec& target);
    // Reads (or, for the writers of disc data into an open file, writes) the resources of `file`; with
    // `owns` the saver closes and deletes the file when done.
    CVeskoSaver(CResFile* file, bool owns);
    CVeskoSaver(const CVeskoSaver&) = delete;
    CVeskoSaver& operator=(const CVeskoSaver&) = delete;
    // Without ExchangeFiles the temporary file is removed and the target left alone.
    ~CVeskoSaver();

    bool IsWriting() const { return fWriting; }
    // Writes the resources and the property list to the temporary file and exchanges it with the target.
    // Throws when that fails; the target is then as it was.
    void ExchangeFiles();

    // ---- configuration resources, in host byte order in memory (converted by the type's registered
    // converter)
    // Reads the resource into at most `size` bytes; answers the bytes read; throws kErrResourceNotFound
    // when it is missing.
    int32_t GetConfiguration(platform::ResType type, int16_t id, void* buffer, int32_t size);
    std::vector<uint8_t> GetConfiguration(platform::ResType type, int16_t id);
    // True when the project holds the resource; without `optional` a missing one throws.
    bool GetConfigurationResource(platform::ResType type, int16_t id, bool optional);
    void SaveConfiguration(platform::ResType type, int16_t id, const void* buffer, int32_t length);

    // ---- the property list of the project
    bool GetConfigurationKeyBool(CFStringRef key, bool* found);
    bool GetConfigurationKeyBool(const TCFString& key, bool* found);
    void SaveConfigurationKey(CFStringRef key, CFTypeRef value);
    void SaveConfigurationKey(const TCFString& key, CFTypeRef value);
    // The project's property list (retained for the caller), or null when there is none.
    CFDictionaryRef ReadDictionary();
    void WriteDictionary(CFDictionaryRef dictionary);

    // ---- files the project refers to, as alias records; answers the index
    int16_t SaveAlias(const TFSSpec& file);
    // 0 and the file, or -43 with the best guess of where it was.
    int32_t ResolveAlias(int16_t index, TFSSpec& file);
    // The stored record of an alias (empty when there is none), and a record saved again as it was: a
    // file that is missing for now (an unplugged drive) keeps its place in the project that way.
    std::vector<uint8_t> GetAliasRecord(int16_t index);
    int16_t SaveAliasRecord(std::span<const uint8_t> record);

    // ---- the disc
    void SaveDiscName(const TCFString& name);
    TCFString GetDiscName();
    // Of the disc configuration: known while a project is read.
    int16_t GetDiscType();
    int32_t GetDiscSubtype();

    void SetDocument(CVeskoDoc* document) { fDocument = document; }
    CVeskoDoc* GetDocument() const { return fDocument; }
    const TFSSpec& GetTarget() const { return fTarget; }

private:
    // The property list as its resource holds it; nothing for a project without one, or of the old form.
    std::optional<std::vector<uint8_t>> StoredDictionary() const;

    struct tState;
    std::unique_ptr<tState> fState;
    bool fWriting = false;
    TFSSpec fTarget;
    CVeskoDoc* fDocument = nullptr;
};
