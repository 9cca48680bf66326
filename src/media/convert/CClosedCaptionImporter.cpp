/*
 * Recognises caption files by name or file type and loads one into timed samples. Loading checks
 * the size, reads the whole file into memory and hands the text to UClosedCaptionFile for parsing.
 */
#include "media/convert/CClosedCaptionImporter.h"

#include "media/convert/UClosedCaptionFile.h"
#include "platform/Errors.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

constexpr uint32_t kCaptionFileType = uint32_t(platform::FourCharCode("scc "));

bool HasCaptionExtension(const std::string& name)
{
    const std::string_view extension(UClosedCaptionFile::kExtension);
    // A name that is nothing but the extension does not count.
    if (name.size() <= extension.size())
        return false;
    // Only the name is lowered, so the extension constant must itself be lower case. The cast
    // keeps bytes above 127 from reaching tolower as negative values.
    for (size_t i = 0; i < extension.size(); ++i)
        if (std::tolower(uint8_t(name[name.size() - extension.size() + i])) != extension[i])
            return false;
    return true;
}

}  // namespace

bool CClosedCaptionImporter::IsValidClosedCaptionFile(const TFSSpec& file)
{
    if (!file.IsValid() || !file.Exists() || file.IsFolder())
        return false;
    return HasCaptionExtension(file.GetName().UTF8()) || file.GetFileType() == kCaptionFileType;
}

int32_t CClosedCaptionImporter::InitWithFile(const TFSSpec& file)
{
    const std::filesystem::path path(file.GetPOSIXPath());
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return kErrFileNotFound;
    if (size > uint64_t(UClosedCaptionFile::kMaxFileBytes))
        return kErrParam;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return kErrPermission;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return kErrIO;
    // Parsed into a local vector so that a failure leaves the samples of an earlier load
    // untouched.
    std::vector<ClosedCaptionSample> samples;
    if (!UClosedCaptionFile::Parse(text, samples))
        return kErrBadFileFormat;
    fSamples = std::move(samples);
    return kNoErr;
}
