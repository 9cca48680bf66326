// quilvar-mount IMAGE MOUNTPOINT: serves the volume of a disc image read-only at MOUNTPOINT (UDF when the
// image has one, its damaged items read through the ISO 9660 tree beside it, else ISO 9660 with its Rock
// Ridge or Joliet names) without copying it, and returns once the volume is there. `fusermount3 -u
// MOUNTPOINT` ends it. What of a damaged image cannot be read is said on standard error, a line each
// ("quilvar-mount: IMAGE: PATH: what is wrong"), and the rest is served: the status is 0 all the same, and
// reading those items fails with EIO. A read of the image that fails before its volume is found (the disk
// under it is damaged there) is refused with status 7, naming the byte: nothing is mounted then.
//   --parent-pipe  standard input is a pipe from the starting program; when it closes, the volume is
//                  unmounted (so that a program that crashes leaves no mount behind)
//   --foreground   stay in the foreground until unmounted
//   --passphrase-on-input
//                  the passphrase of an encrypted image comes first on standard input: its length as a
//                  32-bit big-endian number, then its UTF-8 bytes. A passphrase never travels on the
//                  command line or in the environment, where other programs of the user could read it.
#include "images/BridgedTree.h"
#include "images/CISOVolume.h"
#include "images/CImageReader.h"
#include "images/compressed/CEncryptedFile.h"
#include "platform/CommandLine.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/FuseServer.h"
#include "platform/StopSignals.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum ExitCode : int {
    kMounted = 0,
    kUsage = 2,
    kNoImage = 3,
    kNoVolume = 4,
    kNoMount = 5,
    kWrongPassphrase = 6,
    kUnreadable = 7
};

int Fail(int code, const std::string& message)
{
    std::cerr << "quilvar-mount: " << message << "\n";
    return code;
}

// Exactly `count` bytes from the descriptor, read one call at a time so that nothing after them is taken.
bool ReadExactly(int descriptor, uint8_t* into, size_t count)
{
    while (count > 0) {
        const ssize_t got = ::read(descriptor, into, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        count -= size_t(got);
    }
    return true;
}

bool ReadPassphrase(std::string& passphrase)
{
    uint8_t length[4] = {};
    if (!ReadExactly(0, length, sizeof length))
        return false;
    const uint32_t size =
        uint32_t(length[0]) << 24 | uint32_t(length[1]) << 16 | uint32_t(length[2]) << 8 | length[3];
    if (size == 0 || size > imagecrypt::kMaxPassphrase)
        return false;
    passphrase.assign(size, '\0');
    return ReadExactly(0, reinterpret_cast<uint8_t*>(passphrase.data()), size);
}

// Wipes the passphrase once the image is open: the reader keeps what it needs.
struct Wiped {
    std::string& text;
    ~Wiped() { OPENSSL_cleanse(text.data(), text.size()); }
};

// Why no volume could be served: a UDF volume that was found but refused says its own reason, which
// is more than that no volume is there.
std::string UdfRefusal(int32_t udfError, const std::string& udfWords)
{
    // The reader's own words for a volume recorded in a way that is not read name the revision.
    if (udfError == kErrUdfRevisionNotRead && !udfWords.empty())
        return udfWords + ", and the image holds no ISO 9660 volume";
    struct Reason {
        int32_t error;
        const char* words;
    };
    static constexpr Reason kReasons[] = {
        {kErrNotADiscImage, "the image holds no UDF or ISO 9660 volume"},
        {kErrNotEnoughMemory,
         "the image's UDF volume is too large to be read, and it holds no ISO 9660 volume"},
    };
    for (const Reason& reason : kReasons)
        if (reason.error == udfError)
            return reason.words;
    const char* words = platform::FileErrorWords(udfError);
    return std::string("the image's UDF volume cannot be read") + (words ? std::string(": ") + words : "") +
           ", and it holds no ISO 9660 volume";
}

// Reads every folder of the tree (directory records only, no file data), so that each item it cannot
// read is known before anything is served.
void ReadAllFolders(platform::VolumeTree& tree, const std::string& path)
{
    std::vector<platform::VolumeItem> items;
    if (tree.List(path, items) != kNoErr)
        return;
    for (const platform::VolumeItem& item : items)
        if (item.folder)
            ReadAllFolders(tree, (path == "/" ? "" : path) + "/" + item.name);
}

// Says on standard error what of the volume cannot be read. The volume is served all the same, so
// that what can be read can be saved; reading what cannot fails.
void ReportDamage(const std::string& image, platform::ByteSource& source, platform::VolumeTree& tree)
{
    const int64_t claimed = ISOVolumeBytes(source);
    if (claimed > source.Length())
        std::cerr << "quilvar-mount: " << image << ": the image is cut short: it holds " << source.Length()
                  << " bytes of the " << claimed << " its volume says it spans\n";
    ReadAllFolders(tree, "/");
    for (const std::string& problem : tree.Problems())
        std::cerr << "quilvar-mount: " << image << ": " << problem << "\n";
}

}  // namespace

constexpr const char* kUsageText =
    "usage: quilvar-mount [--parent-pipe] [--foreground] [--passphrase-on-input] IMAGE MOUNTPOINT";

int main(int argc, char** argv)
{
    if (platform::AsksForHelp(argc, argv)) {
        std::cout << kUsageText << "\n";
        return 0;
    }
    platform::LogCommandLine(argc, argv);
    bool parentPipe = false;
    bool foreground = false;
    bool passphraseOnInput = false;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--parent-pipe")
            parentPipe = true;
        else if (argument == "--foreground")
            foreground = true;
        else if (argument == "--passphrase-on-input")
            passphraseOnInput = true;
        else if (argument.starts_with("-"))
            return Fail(kUsage, "unknown option " + argument);
        else
            operands.push_back(argument);
    }
    if (operands.size() != 2)
        return Fail(kUsage, kUsageText);

    char mountPoint[PATH_MAX] = {};
    struct stat folder = {};
    if (!::realpath(operands[1].c_str(), mountPoint) || ::stat(mountPoint, &folder) != 0 ||
        !S_ISDIR(folder.st_mode))
        return Fail(kNoMount, "the mount point " + operands[1] + " is not a folder");

    std::string passphrase;
    const Wiped wiped{passphrase};
    if (passphraseOnInput && !ReadPassphrase(passphrase))
        return Fail(kUsage, "no passphrase on standard input");
    std::unique_ptr<CImageReader> reader;
    std::string message;
    if (const int32_t opened = OpenImageReader(operands[0], reader, message, passphrase); opened != kNoErr)
        return Fail(opened == kErrNilPointer && passphraseOnInput ? kWrongPassphrase : kNoImage,
                    operands[0] + ": " + message);
    OPENSSL_cleanse(passphrase.data(), passphrase.size());
    int32_t udfError = kNoErr;
    std::string udfWords;
    std::unique_ptr<platform::VolumeTree> tree = platform::OpenUdfVolume(*reader, udfError, udfWords);
    std::string subtype = "quilvar-udf";
    if (!tree && udfError == kErrIO)
        return Fail(kUnreadable, operands[0] + ": " + udfWords);
    if (tree) {
        // A bridge image's ISO 9660 tree serves what its UDF tree cannot read.
        int32_t error = kNoErr;
        tree = MakeBridgedTree(std::move(tree), OpenISOVolume(*reader, error));
    } else {
        int32_t error = kNoErr;
        std::string isoWords;
        tree = OpenISOVolume(*reader, error, isoWords);
        if (!tree && error == kErrIO)
            return Fail(kUnreadable, operands[0] + ": " + isoWords);
        subtype = "quilvar-iso9660";
    }
    if (!tree)
        return Fail(kNoVolume, operands[0] + ": " + UdfRefusal(udfError, udfWords));
    ReportDamage(operands[0], *reader, *tree);

    platform::ServeOptions options;
    options.subtype = subtype;
    // The volume list names the volume after the source the mount table gives.
    options.fileSystemName = "quilvar:" + tree->VolumeName();
    options.background = !foreground;
    if (parentPipe) {
        // Serving in the background puts /dev/null on standard input, so the pipe is kept elsewhere.
        options.watchDescriptor = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
        if (options.watchDescriptor < 0)
            return Fail(kUsage, "no pipe on standard input");
    }
    if (platform::ServeVolume(*tree, mountPoint, options, message) != kNoErr)
        return Fail(kNoMount, message);
    // Stopped by SIGINT, SIGTERM or SIGHUP: unmounted, and the status a shell gives for the signal.
    if (const int signal = platform::StopSignal())
        return platform::ExitStatusForSignal(signal);
    return kMounted;
}
