/*
 * Moves whole resources between a CResFile or the current resource file and memory, and keeps
 * volumes as alias records. UResource works through the current resource file, a setting shared by
 * the program, so the methods that take a CResFile make it current and hold a StCurResFile for the
 * earlier one. The alias methods use whatever file is current, which the caller must choose first.
 * StResource holds one loaded copy, or nothing.
 */
#include "core/types/UResource.h"

#include "core/Failure.h"
#include "core/types/AliasRecord.h"
#include "core/types/FilesInternal.h"

#include <cstring>

using namespace files_internal;

bool UResource::GetAResource(CResFile& file, void* buffer, int32_t size, uint32_t type, int16_t id,
                             bool throwErrors)
{
    // Clearing happens before anything can fail, so a false answer leaves zeros. A resource of 6
    // bytes read into 10 leaves the last 4 zero.
    if (buffer && size > 0)
        std::memset(buffer, 0, size_t(size));
    const StCurResFile restore(UResFiles::CurResFile());
    try {
        if (!file.IsOpen()) {
            if (!file.HasResFork())
                LException::Throw(kErrResourceNotFound);
            try {
                file.Open(kFileReadPermission);
            } catch (const LException&) {
                LException::Throw(kErrResourceNotFound);
            }
        }
        // Get1Resource searches the current file alone, so the file must be made current first.
        file.MakeCurrent();
        const auto data = UResFiles::Get1Resource(type, id);
        if (!data)
            LException::Throw(kErrResourceNotFound);
        if (buffer && size > 0)
            std::memcpy(buffer, data->data(), std::min(size_t(size), data->size()));
        return true;
    } catch (const LException&) {
        if (throwErrors)
            throw;
        return false;
    }
}

void UResource::SaveAsResource(CResFile& file, const void* data, int32_t size, uint32_t type, int16_t id,
                               const unsigned char* name)
{
    if (size < 0 || (size > 0 && !data))
        LException::Throw(kErrParam);
    const StCurResFile restore(UResFiles::CurResFile());
    // Remembers whether this call opened the file; a file the caller had open stays open, after
    // success and after failure.
    const bool opened = !file.IsOpen();
    if (opened)
        file.Open(kFileReadWritePermission);
    try {
        file.MakeCurrent();
        std::optional<std::string> resourceName;
        // The name is a Pascal string: the byte 3 followed by "abc" gives "abc". A null pointer
        // passes no name at all, which differs from an empty one.
        if (name)
            resourceName = std::string(reinterpret_cast<const char*>(name + 1), name[0]);
        UResFiles::Store(type, id, std::span<const uint8_t>(static_cast<const uint8_t*>(data), size_t(size)),
                         resourceName);
        file.Update();
    } catch (...) {
        if (opened)
            file.DoClose(false);
        throw;
    }
    if (opened)
        file.Close();
}

void UResource::SaveVolumeAlias(int16_t volume, int16_t id)
{
    const std::string mount = MountPointOf(volume);
    if (mount.empty())
        LException::Throw(kErrNoSuchVolume);
    const TFSSpec root = TFSSpec::FromPOSIXPath(mount);
    const std::vector<uint8_t> record = AliasRecord::Make(root, nullptr).Encode();
    // Stores without an Update, unlike SaveAsResource; writing the file out is left to the caller.
    UResFiles::Store(kAliasResourceType, id, record);
}

int16_t UResource::ResolveVolumeAlias(int16_t id)
{
    const auto data = UResFiles::Get1Resource(kAliasResourceType, id);
    AliasRecord record;
    // A missing record, an unreadable one and a target that cannot be resolved all end in 0, the
    // number UHFS treats as no volume.
    if (!data || AliasRecord::Parse(*data, record) != kNoErr)
        return 0;
    try {
        TFSSpec target;
        if (record.Resolve(nullptr, target) != kNoErr)
            return 0;
        return target.GetVolume();
    } catch (const LException&) {
        return 0;
    }
}

StResource::StResource(uint32_t type, int16_t id, bool throwIfMissing, bool currentFileOnly)
{
    GetResource(type, id, throwIfMissing, currentFileOnly);
}

StResource::StResource(std::vector<uint8_t> adopted) : fData(std::move(adopted)) {}

void StResource::GetResource(uint32_t type, int16_t id, bool throwIfMissing, bool currentFileOnly)
{
    fData.reset();
    fData = currentFileOnly ? UResFiles::Get1Resource(type, id) : UResFiles::GetResource(type, id);
    if (!fData && throwIfMissing) {
        // ResError is read directly after the load, before another resource call can replace it.
        // When it holds no error, kErrResourceNotFound stands in, so kNoErr is never thrown.
        const int32_t error = ResError();
        LException::Throw(error != kNoErr ? error : kErrResourceNotFound);
    }
}

void StResource::Adopt(std::optional<std::vector<uint8_t>> data)
{
    fData = std::move(data);
}
