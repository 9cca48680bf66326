/*
 * Runs an open dialog and turns the chosen file into an image, with the dialog's file types taken
 * from the formats Qt can read in this process.
 */
#include "views/images/UQTUtilsPicker.h"

#include "core/graphics/UQTUtilsPictures.h"
#include "platform/Errors.h"

#include <QDir>
#include <QImageReader>
#include <QStandardPaths>

TCGImage UQTUtilsPicker::PickImage(const TCFString& prompt, TFSSpec* chosen)
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty() || !QDir(pictures).exists())
        pictures = QDir::homePath();
    const TFSSpec start = TFSSpec::FromPOSIXPath(pictures.toStdString());
    TFSSpec file;
    if (!UNavigation::AskChooseAnyFile(file, &PictureFileTypes(), 0, &prompt, nullptr, &start, false))
        return TCGImage();
    TCGImage image = UQTUtilsPictures::FileToCGImage(file, 0, false);
    // `chosen` is written only after the image was read, so after a cancel or a failed read the
    // caller's value stands as it was.
    if (image && chosen != nullptr)
        *chosen = file;
    return image;
}

const LFileTypeList& UQTUtilsPicker::PictureFileTypes()
{
    static const LFileTypeList kTypes = [] {
        QStringList extensions;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            extensions << QString::fromLatin1(format).toLower();
        // Lower-casing can turn two format names into one, hence the removal after the loop.
        extensions.removeDuplicates();
        return LFileTypeList{FileTypeFilter{
            uint32_t(platform::FourCharCode("PICT")), QStringLiteral("Pictures"), extensions, {}}};
    }();
    return kTypes;
}
