/*
 * Keeps decoded skin pictures in one process-wide map, filled on first request. A picture that
 * cannot be loaded is stored as a shared dummy image, which marks the miss and is turned back into
 * an empty image before the caller sees it.
 */
#include "views/images/UCGImagePool.h"

#include "core/graphics/UQTUtilsPictures.h"
#include "views/nib/TImageCache.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <map>

namespace {

std::map<TCFString, TCGImage>& Pool()
{
    static std::map<TCFString, TCGImage> pool;
    return pool;
}

int sLookups = 0;
constexpr int kDrawingDensity = 2;

const TCFString kPathDelimiterString("/");

TCFString GetLookupName(const TCFString& name, const TCFString& folder)
{
    // "B.png" in folder "A" and a bare "A/B.png" share one key, so they share one entry.
    return folder.Length() > 0 ? folder + kPathDelimiterString + name : name;
}

bool SafeComponent(const QString& part)
{
    // GetImage splits at the first slash only, so "A/B/C.png" arrives here as the name "B/C.png"
    // and is refused.
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") &&
           !part.contains(QLatin1Char('/'));
}

TCGImage LoadPNGImageResource(const QString& name, const QString& subfolder)
{
    // Counted before the checks, so refused names count too, while requests answered from the pool
    // do not.
    ++sLookups;
    // A name never reaches outside the skins.
    if (!SafeComponent(name) || (!subfolder.isEmpty() && !SafeComponent(subfolder)))
        return TCGImage();
    const QString path =
        QStringLiteral(":/skins/") + (subfolder.isEmpty() ? QString() : subfolder + '/') + name;
    if (!QFile::exists(path))
        return TCGImage();
    QImageReader reader(path);
    // Drawings are rasterised at twice their size, so that they stay sharp on dense screens; their
    // scale says so, and they draw at their own size.
    const bool drawing = name.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    // Has to come before read(), which rasterises at the size set here: a 20 by 10 drawing decodes
    // to 40 by 20 pixels.
    if (drawing && reader.size().isValid())
        reader.setScaledSize(reader.size() * kDrawingDensity);
    QImage decoded = reader.read();
    if (decoded.isNull())
        return TCGImage();
    const double scale = drawing ? kDrawingDensity : 1.0;
    if (CGImageRef rendered = TImageCache::PreRenderImage(decoded)) {
        // A copy takes the pixel ratio, so the pre-rendered image keeps its own.
        QImage dense = *rendered;
        dense.setDevicePixelRatio(scale);
        return TCGImage(std::make_shared<const QImage>(std::move(dense)), scale);
    }
    decoded.setDevicePixelRatio(scale);
    return TCGImage(std::make_shared<const QImage>(std::move(decoded)), scale);
}

}  // namespace

TCGImage UCGImagePool::GetImage(const TCFString& name, const TCFString& folder)
{
    if (name.Length() == 0)
        return TCGImage();
    // operator[] adds an empty entry for a new key; empty therefore means not loaded yet.
    TCGImage& entry = Pool()[GetLookupName(name, folder)];
    if (!entry) {
        QString resourceName = name.Ref();
        QString resourceFolder = folder.Ref();
        if (const auto slash = resourceName.indexOf(QLatin1Char('/')); slash >= 0) {
            resourceFolder = resourceName.left(slash);
            resourceName = resourceName.mid(slash + 1);
        }
        TCGImage image = LoadPNGImageResource(resourceName, resourceFolder);
        entry = image ? image : UQTUtilsPictures::GetDummyCGImage();
    }
    if (entry.SameAs(UQTUtilsPictures::GetDummyCGImage()))
        return TCGImage();
    return entry;
}

void UCGImagePool::Flush()
{
    // The lookup count is not reset, so it goes on rising across flushes.
    Pool().clear();
}

int UCGImagePool::LookupCount()
{
    return sLookups;
}
