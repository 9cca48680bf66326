/*
 * Builds URLs on top of QUrl and takes them apart again. Each holder owns one reference to a
 * shared CFURLObject that no method here alters, so copies share it and an edit makes a new
 * object. The editing methods first flatten a relative URL through Absolute, change the decoded
 * path and wrap the result with FromQUrl. ResolveURL goes back and forth between URLs and file
 * specs to follow links and alias files.
 */
#include "core/types/TCFURL.h"

#include "core/types/FilesInternal.h"
#include "core/types/UDirectoryWalker.h"

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace files_internal;

namespace {

// The root keeps its slash: "/a/b//" becomes "/a/b", but "/" stays "/".
QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QUrl FileURL(const std::string& path, bool isDirectory)
{
    QString text = QString::fromStdString(path);
    if (isDirectory && !text.endsWith('/'))
        text += '/';
    return QUrl::fromLocalFile(text);
}

// The URL with its path replaced by `path` (decoded).
QUrl WithPath(QUrl url, const QString& path)
{
    // In decoded mode a "%" in a file name stands for itself; otherwise a name such as "50%20"
    // would be read as holding an escape.
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

}  // namespace

const TCFURL TCFURL::Invalid;

// The object keeps its own reference to the base until its destructor runs, so the base lives at
// least as long as the URLs relative to it.
CFURLObject::CFURLObject(QUrl url, CFURLRef base)
    : CFObject(CFTypeKind::kURL), fURL(std::move(url)), fBase(AsCFURL(CFRetain(base)))
{
}

CFURLObject::~CFURLObject()
{
    CFRelease(fBase);
}

TCFURL TCFURL::FromQUrl(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty())
        return {};
    return TCFURL(new CFURLObject(url, nullptr));
}

TCFURL::TCFURL(const TCFString& path, CFURLPathStyle style, bool isDirectory)
{
    std::string posix;
    if (style == kCFURLHFSPathStyle) {
        // Going through a file spec means that the volume must be mounted and the item's folder
        // must exist. When they do not, the throw ends here and the holder stays empty. The POSIX
        // style makes no such demand.
        try {
            posix = TFSSpec::FromHFSPath(path).GetPOSIXPath();
        } catch (const LException&) {
            return;
        }
    } else if (!path.IsEmpty()) {
        posix = CleanPath(path.UTF8());
    }
    if (!posix.empty())
        *this = FromQUrl(FileURL(posix, isDirectory));
}

TCFURL::TCFURL(const TCFString& text, const TCFURL& base)
{
    const QUrl url(text.Ref(), QUrl::StrictMode);
    if (!url.isValid() || text.IsEmpty())
        return;
    // An absolute text has no use for the base and holds no reference to it.
    fURL = new CFURLObject(url, url.isRelative() ? base.fURL : nullptr);
}

TCFURL::TCFURL(const TFSSpec& item)
{
    FSRef ref;
    if (item.GetFSRef(ref))
        *this = FromQUrl(FileURL(CleanPath(ref.path), item.IsFolder()));
}

TCFURL::TCFURL(const TCFURL& other) : fURL(AsCFURL(CFRetain(other.fURL))) {}

TCFURL& TCFURL::operator=(const TCFURL& other)
{
    if (fURL != other.fURL) {
        const CFURLRef old = fURL;
        fURL = AsCFURL(CFRetain(other.fURL));
        CFRelease(old);
    }
    return *this;
}

TCFURL::~TCFURL()
{
    CFRelease(fURL);
}

CFURLRef TCFURL::Retain() const
{
    return AsCFURL(CFRetain(fURL));
}

void TCFURL::Adopt(CFURLRef url)
{
    if (url == fURL)
        return;
    const CFURLRef old = fURL;
    fURL = url;
    CFRelease(old);
}

QUrl TCFURL::Absolute() const
{
    if (!fURL)
        return {};
    if (!fURL->fBase)
        return fURL->fURL;
    TCFURL base;
    base.fURL = AsCFURL(CFRetain(fURL->fBase));
    return base.Absolute().resolved(fURL->fURL);
}

bool TCFURL::GetFSRef(FSRef& ref) const
{
    const QUrl url = Absolute();
    if (!url.isLocalFile())
        return false;
    const std::string path = CleanPath(WithoutTrailingSlash(url.toLocalFile()).toStdString());
    platform::ItemInfo info;
    if (platform::GetItemInfo(path, info, false) != 0)
        return false;
    ref = FSRef{path, info.device, info.inode};
    return true;
}

bool TCFURL::GetTFSSpec(TFSSpec& spec) const
{
    FSRef ref;
    if (!GetFSRef(ref))
        return false;
    try {
        spec = TFSSpec(ref);
        return true;
    } catch (const LException&) {
        return false;
    }
}

bool TCFURL::GetFileSystemRepresentation(bool resolveAgainstBase, unsigned char* buffer, int32_t length) const
{
    if (!fURL || !buffer || length <= 0)
        return false;
    const QUrl url = resolveAgainstBase ? Absolute() : fURL->fURL;
    const std::string path =
        WithoutTrailingSlash(url.isLocalFile() ? url.toLocalFile() : url.path()).toStdString();
    // The terminator needs a byte as well: a path of 10 bytes needs a `length` of at least 11. On
    // failure the buffer is left untouched.
    if (path.empty() || path.size() + 1 > size_t(length))
        return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

TCFURL TCFURL::AbsoluteURL() const
{
    return fURL ? FromQUrl(Absolute()) : TCFURL();
}

TCFString TCFURL::FileSystemPath(CFURLPathStyle style) const
{
    const QUrl url = Absolute();
    if (!fURL || !url.isLocalFile())
        return {};
    const QString path = WithoutTrailingSlash(url.toLocalFile());
    if (style == kCFURLPOSIXPathStyle)
        return TCFString(path);
    // The colon form starts with the volume's name, which the file spec looks up. A path whose
    // folder is missing throws there and gives the empty string here.
    try {
        return TFSSpec::FromPOSIXPath(path.toStdString()).GetFullPath(kCFURLHFSPathStyle);
    } catch (const LException&) {
        return {};
    }
}

// Gives only the URL's own part, without its base, and keeps the percent-escapes that
// LastPathComponent decodes.
TCFString TCFURL::Path() const
{
    return fURL ? TCFString(fURL->fURL.path(QUrl::FullyEncoded)) : TCFString();
}

TCFString TCFURL::Scheme() const
{
    return fURL ? TCFString(Absolute().scheme()) : TCFString();
}

TCFString TCFURL::LastPathComponent() const
{
    if (!fURL)
        return {};
    const QString path = WithoutTrailingSlash(fURL->fURL.path(QUrl::FullyDecoded));
    if (path == "/")
        return TCFString(path);
    return TCFString(path.mid(path.lastIndexOf('/') + 1));
}

TCFString TCFURL::PathExtension() const
{
    const QString name = LastPathComponent().Ref();
    const qsizetype dot = name.lastIndexOf('.');
    // A dot in front starts no extension: ".profile" has none, while "a.tar.gz" gives "gz".
    return dot > 0 ? TCFString(name.mid(dot + 1)) : TCFString();
}

TCFString TCFURL::GetString() const
{
    return fURL ? TCFString(fURL->fURL.toString(QUrl::FullyEncoded)) : TCFString();
}

TCFURL TCFURL::AppendPathComponent(const TCFString& component, bool isDirectory) const
{
    if (!fURL)
        return {};
    const QUrl url = Absolute();
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith('/'))
        path += '/';
    path += component.Ref();
    if (isDirectory && !path.endsWith('/'))
        path += '/';
    return FromQUrl(WithPath(url, path));
}

TCFURL TCFURL::AppendExtension(const TCFString& extension) const
{
    if (!fURL)
        return {};
    const QUrl url = Absolute();
    const QString path = url.path(QUrl::FullyDecoded);
    // The extension belongs before the slash that marks a folder: "/a/b/" with "txt" becomes
    // "/a/b.txt/".
    const bool isDirectory = path.endsWith('/') && path.size() > 1;
    QString result = WithoutTrailingSlash(path) + '.' + extension.Ref();
    if (isDirectory)
        result += '/';
    return FromQUrl(WithPath(url, result));
}

TCFURL TCFURL::DeleteLastPathComponent() const
{
    if (!fURL)
        return {};
    const QUrl url = Absolute();
    const QString path = WithoutTrailingSlash(url.path(QUrl::FullyDecoded));
    const qsizetype slash = path.lastIndexOf('/');
    // The slash stays, so the result is marked as a folder: "/a/b/c" and "/a/b/c/" both give
    // "/a/b/", and the root gives itself.
    return FromQUrl(WithPath(url, slash < 0 ? QString("/") : path.left(slash + 1)));
}

TCFURL TCFURL::DeletePathExtension() const
{
    if (!fURL)
        return {};
    const QUrl url = Absolute();
    const QString path = url.path(QUrl::FullyDecoded);
    const bool isDirectory = path.endsWith('/') && path.size() > 1;
    QString result = WithoutTrailingSlash(path);
    const qsizetype slash = result.lastIndexOf('/');
    const qsizetype dot = result.lastIndexOf('.');
    // The dot must follow at least one character of the last component. In "/a/b.c" the slash is
    // at 2 and the dot at 4, so ".c" goes; "/a/.b" (dot at 3) and "/a.d/b" (dot before the slash)
    // stay whole.
    if (dot > slash + 1)
        result.truncate(dot);
    if (isDirectory)
        result += '/';
    return FromQUrl(WithPath(url, result));
}

TCFURL TCFURL::Home()
{
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    return TCFURL(TCFString(home), kCFURLPOSIXPathStyle, true);
}

bool TCFURLUtils::ResolveURL(TCFURL& url, bool resolveLinks, int32_t depth)
{
    if (url.IsEmpty())
        return false;
    url = url.AbsoluteURL();
    if (resolveLinks) {
        char resolved[PATH_MAX];
        const std::string path = url.FileSystemPath().UTF8();
        // realpath fails when any part of the path is missing; the URL then goes on unchanged to
        // the search below.
        if (!path.empty() && ::realpath(path.c_str(), resolved) && path != resolved)
            url = TCFURL(TCFString(resolved), kCFURLPOSIXPathStyle, false);
    }
    TFSSpec item;
    if (url.GetTFSSpec(item)) {
        bool isFolder = false;
        bool wasAliased = false;
        // The item exists, which is enough for true. An alias file that cannot be resolved also
        // leaves here, with the URL still naming the alias file.
        if (ResolveAliasFileMountOption(&item, false, &isFolder, &wasAliased, false) != kNoErr || !wasAliased)
            return true;
        url = TCFURL(item);
        if (url.IsEmpty())
            return false;
        // The target may be a link or an alias again. The falling depth ends a circle of aliases,
        // and at the last level the target, already found to exist, is taken as it stands.
        return depth > 1 ? ResolveURL(url, true, depth - 1) : true;
    }
    if (depth <= 1)
        return false;
    // The item was not found, but a folder above it may be an alias file. So the parent is
    // resolved first, the last component is put back on the result and the whole is tried again,
    // each step with one level less. For a URL that names no local file, only the depth ends the
    // climb.
    const TCFString last = url.LastPathComponent();
    TCFURL parent = url.DeleteLastPathComponent();
    if (!ResolveURL(parent, false, depth - 1))
        return false;
    url = parent.AppendPathComponent(last, false);
    return ResolveURL(url, false, depth - 1);
}
