#include "export/launch/ExportLauncher.h"

#include "platform/Errors.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <array>

namespace {

using platform::FourCharCode;

// Looked up on every use: the search path may change while the program runs.
QString FindOpener()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

// The desktop's default application for the file's type.
class GenericFileExportLauncher : public ExportLauncher {
public:
    bool CanLaunch() const override { return !FindOpener().isEmpty(); }
    int32_t DoLaunch(const TFSSpec& file, const TCFString&) override
    {
        const QFileInfo info(QString::fromStdString(file.GetPOSIXPath()));
        if (!file.IsValid() || !info.isFile())
            return kErrFileNotFound;
        const QString opener = FindOpener();
        if (opener.isEmpty())
            return kErrParam;
        // The path is absolute, so the opener never reads it as one of its options.
        return QProcess::startDetached(opener, {info.absoluteFilePath()}) ? kNoErr : kErrParam;
    }
};

// Formats whose files no application is offered for.
class DisabledExportLauncher : public ExportLauncher {
public:
    bool CanLaunch() const override { return false; }
    int32_t DoLaunch(const TFSSpec&, const TCFString&) override { return kNoErr; }
};

// The device, music-library, movie-editor, disc-authoring, mail and browser targets go to the
// desktop's default application as well: none of the applications they name is to be had here.
constexpr std::array kOpenedFormats = {
    FourCharCode("PSP "), FourCharCode("PSPA"), FourCharCode("PSPH"), FourCharCode("iPod"),
    FourCharCode("iPdM"), FourCharCode("aac "), FourCharCode("alac"), FourCharCode("ITun"),
    FourCharCode("iPhn"), FourCharCode("ApTV"), FourCharCode("IMov"), FourCharCode("IMHD"),
    FourCharCode("IDVD"), FourCharCode("Emal"), FourCharCode("Web "), FourCharCode("MooV"),
    FourCharCode("mpg4"), FourCharCode("h264"), FourCharCode("3gpp"), FourCharCode("dvc!"),
    FourCharCode("Dvc+"), FourCharCode("HD72"), FourCharCode("HD18"), FourCharCode("DivX"),
    FourCharCode("ASF_"), FourCharCode("WINM"), FourCharCode("AIFF"), FourCharCode("WAVE"),
};

}  // namespace

ExportLauncher* ExportLauncher::GetLauncherForFormat(uint32_t format)
{
    static GenericFileExportLauncher sGeneric;
    static DisabledExportLauncher sDisabled;
    for (const int32_t code : kOpenedFormats)
        if (uint32_t(code) == format)
            return &sGeneric;
    return &sDisabled;
}

TCFString ExportLauncher::GetLaunchCheckBoxTitle() const
{
    const TCFString name = GetLaunchAppName();
    if (name.Ref().isEmpty())
        return TCFString(kExportPanelStrings, kLaunchCheckBoxPlain);
    return TCFString(kExportPanelStrings, kLaunchCheckBoxNamed).PlugParams(name);
}
