#pragma once

#include "core/types/CFTypes.h"
#include "core/types/TFSSpec.h"

#include <QUrl>

// A URL object: an absolute URL, or a relative one with the URL it is relative to.
class CFURLObject : public CFObject {
public:
    CFURLObject(QUrl url, CFURLRef base);
    ~CFURLObject() override;
    QUrl fURL;
    CFURLRef fBase = nullptr;  // retained
};

// Holds one URL or none. Every operation on an empty holder answers empty or false.
class TCFURL {
public:
    static const TCFURL Invalid;

    TCFURL() = default;
    // A file-system path in that style; `isDirectory` marks a folder.
    TCFURL(const TCFString& path, CFURLPathStyle style, bool isDirectory);
    // The text, relative to `base` when the base is not empty; empty when the text is no URL.
    TCFURL(const TCFString& text, const TCFURL& base);
    // The item's URL when it exists; empty otherwise.
    explicit TCFURL(const TFSSpec& item);
    TCFURL(const TCFURL& other);
    TCFURL& operator=(const TCFURL& other);
    ~TCFURL();

    CFURLRef Get() const { return fURL; }
    bool IsEmpty() const { return fURL == nullptr; }
    // The URL with a reference for the caller.
    CFURLRef Retain() const;
    // Takes over a URL the caller owns.
    void Adopt(CFURLRef url);

    bool GetFSRef(FSRef& ref) const;
    bool GetTFSSpec(TFSSpec& spec) const;
    bool GetFileSystemRepresentation(bool resolveAgainstBase, unsigned char* buffer, int32_t length) const;
    TCFURL AbsoluteURL() const;
    TCFString FileSystemPath(CFURLPathStyle style = kCFURLPOSIXPathStyle) const;
    TCFString Path() const;
    TCFString Scheme() const;
    TCFString LastPathComponent() const;
    TCFString PathExtension() const;
    // The whole URL as text.
    TCFString GetString() const;
    TCFURL AppendPathComponent(const TCFString& component, bool isDirectory) const;
    TCFURL AppendExtension(const TCFString& extension) const;
    TCFURL DeleteLastPathComponent() const;
    TCFURL DeletePathExtension() const;

    // The user's home folder.
    static TCFURL Home();

private:
    explicit TCFURL(CFURLRef adopted) : fURL(adopted) {}
    static TCFURL FromQUrl(const QUrl& url);
    QUrl Absolute() const;

    CFURLRef fURL = nullptr;
};

struct TCFURLUtils {
    // Resolves symbolic links (with `resolveLinks`) and alias files along the URL, up to `depth` levels;
    // answers whether the resolved URL names an existing item.
    static bool ResolveURL(TCFURL& url, bool resolveLinks, int32_t depth);
};
