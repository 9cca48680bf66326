/*
 * Chooses between two file classes by the compressed and encrypted bits of the options and returns
 * the file with its fork already open. The compressed bit decides first: an image that is both
 * compressed and encrypted is a CCompressedFile that also gets the passphrase, and the rest become
 * a CEncryptedFile. Install and InstallDefault hand the recorder a pointer to a static object, so
 * the pointer stays valid however late a recording starts.
 */
#include "images/compressed/CImageFileFormats.h"

#include "core/LException.h"
#include "images/compressed/CCompressedFile.h"
#include "platform/Errors.h"

#include <mutex>

namespace {

std::string PassphraseOf(const DiskImageOptions& options)
{
    // A passphrase left in the options without the encrypted bit is ignored.
    return (options.fFormat & DiskImageOptions::kEncrypted) ? options.fPassphrase.UTF8() : std::string();
}

}  // namespace

bool CImageFileFormats::HandlesOptions(const DiskImageOptions& options)
{
    return options.fFormat != DiskImageOptions::kPlain;
}

std::unique_ptr<CBigFile> CImageFileFormats::CreateImageFile(const TFSSpec& file,
                                                             const DiskImageOptions& options)
{
    const std::string passphrase = PassphraseOf(options);
    // An encrypted image is never written without its key: clear data would reach the disk.
    if ((options.fFormat & DiskImageOptions::kEncrypted) && passphrase.empty())
        LException::Throw(kErrParam, TCFString("An encrypted disc image needs a passphrase."));
    // The limit counts UTF-8 bytes, not characters: "é" takes two.
    if (passphrase.size() > imagecrypt::kMaxPassphrase)
        LException::Throw(kErrParam, TCFString("The passphrase is too long."));
    if (options.fFormat & DiskImageOptions::kCompressed) {
        // This fFormat is the factory's own codec, not the option bits tested above.
        auto image = std::make_unique<CCompressedFile>(file, fFormat, passphrase);
        image->WriteWhereItIs();
        image->OpenFork(kFileReadWritePermission, false);
        return image;
    }
    // Whatever lacks the compressed bit ends here, so HandlesOptions must have ruled out plain
    // images before.
    auto image = std::make_unique<CEncryptedFile>(file, passphrase);
    image->OpenFork(kFileReadWritePermission, false);
    return image;
}

std::unique_ptr<CBigFile> CImageFileFormats::OpenImageFile(const TFSSpec& file,
                                                           const DiskImageOptions& options)
{
    const std::string passphrase = PassphraseOf(options);
    if (options.fFormat & DiskImageOptions::kCompressed) {
        auto image = std::make_unique<CCompressedFile>(file, CCompressedFile::kFormatRead, passphrase);
        image->OpenFork(kFileReadPermission, false);
        return image;
    }
    auto image = std::make_unique<CEncryptedFile>(file, passphrase);
    image->OpenFork(kFileReadPermission, false);
    return image;
}

void CImageFileFormats::Install()
{
    static CImageFileFormats formats;
    CImageFileRecorder::SetImageFileFactory(&formats);
}

void CImageFileFormats::InstallDefault()
{
    static CImageFileFormats formats;
    static std::once_flag once;
    std::call_once(once, [] {
        // A factory put in place before (a test's, another program's) stays.
        if (IImageFileFactory* const installed = CImageFileRecorder::SetImageFileFactory(&formats))
            CImageFileRecorder::SetImageFileFactory(installed);
    });
}
