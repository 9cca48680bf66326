#include "export/tracks/CTrackOutputFile.h"

#include "core/LException.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::atomic<uint32_t> gSerial{0};

}  // namespace

CTrackOutputFile::CTrackOutputFile(const TFSSpec& target) : fTarget(target)
{
    const std::filesystem::path path(target.GetPOSIXPath());
    std::error_code error;
    if (path.empty() || !std::filesystem::is_directory(path.parent_path(), error))
        LException::Throw(kErrFolderNotFound);
    // Hidden, and unique to this process and export, so that two exports never share one.
    for (;;) {
        const std::string name = "." + path.filename().string().substr(0, 200) + "." +
                                 std::to_string(::getpid()) + "-" + std::to_string(++gSerial) + ".part";
        fAside = TFSSpec::FromPOSIXPath((path.parent_path() / name).string());
        if (!fAside.Exists())
            break;
    }
}

CTrackOutputFile::~CTrackOutputFile()
{
    if (!fCommitted)
        Discard();
}

CBigFile& CTrackOutputFile::Open(uint32_t creator, uint32_t type)
{
    UFSSpec::CreateFile(fAside, creator, type);
    fCreated = true;
    fFile = std::make_unique<CBigFile>(fAside, false);
    fFile->Open(kFileReadWritePermission);
    return *fFile;
}

CBigFile& CTrackOutputFile::File()
{
    if (!fFile)
        LException::Throw(kErrFileNotOpen);
    return *fFile;
}

void CTrackOutputFile::Close()
{
    if (fFile && fFile->IsOpen())
        fFile->Close();
}

void CTrackOutputFile::Commit()
{
    if (!fCreated)
        LException::Throw(kErrFileNotOpen);
    Close();
    fFile.reset();
    // The side file that holds the type and creator moves with it.
    if (const int32_t result = platform::RenameItem(fAside.GetPOSIXPath(), fTarget.GetPOSIXPath()))
        LException::Throw(result);
    fCommitted = true;
}

void CTrackOutputFile::Discard() noexcept
{
    try {
        if (fFile && fFile->IsOpen())
            fFile->Close();
    } catch (...) {
        // What was written goes anyway.
    }
    fFile.reset();
    if (fCreated)
        platform::DeleteFile(fAside.GetPOSIXPath());
}
