// The catalog of a written data disc, handed to the desktop's catalog application.

#include "app/CZivaCommonDoc.h"
#include "app/WriteFlowDialogs.h"
#include "core/Log.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/TFSSpec.h"
#include "disc/CDisc.h"
#include "disc/CDiscSpanner.h"
#include "platform/Files.h"
#include "platform/windowing/Desktop.h"
#include "recording/CRecorder.h"

#include <QtGlobal>

#include <cstdio>

namespace {

constexpr const char* kCatalogType = "application/x-quilvar-catalog";
constexpr const char* kCatalogSuffix = ".veskocat";
constexpr const char* kUntitled = "Untitled Disc";

}  // namespace

std::string CatalogFileName(const TCFString& discName)
{
    // A disc's name is the user's text: it names one file and never reaches another folder.
    std::string name = discName.UTF8();
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = kUntitled;
    return name + kCatalogSuffix;
}

bool CZivaCommonDoc::ShouldSendCatalogToExternalApp(std::string* app)
{
    if (gPrefs == nullptr || !gPrefs->GetCatalogRecorderSettings())
        return false;
    try {
        const std::optional<std::string> handler = platform::GetDefaultHandler(kCatalogType);
        if (!handler)
            return false;
        if (app)
            *app = *handler;
        return true;
    } catch (...) {
        LogCaught();
        qWarning("Looking for the catalog application failed unexpectedly");
        return false;
    }
}

bool CZivaCommonDoc::SendDiscSpannerXMLToCatalogApp(CDiscSpanner& spanner, const std::string& app)
{
    try {
        // A folder of its own, made new under a name nobody could plant, holds the catalog under the
        // disc's name.
        std::string temporary;
        if (platform::GetLargeTemporaryFolder(temporary) != kNoErr ||
            fCatalogFolder.Create(temporary, "catalog-") != kNoErr)
            return false;
        const CDisc* disc = fDiscToWrite ? fDiscToWrite : spanner.GetOriginalDisc();
        const std::string named =
            fCatalogFolder.Path() + "/" + CatalogFileName(disc ? disc->GetDiscName() : TCFString());
        TFSSpec file = TFSSpec::FromPOSIXPath(named);
        if (spanner.CreateFinalXML(true, file, gRecorder, nullptr) == 0)
            return false;
        // The application found for catalogs opens it: the desktop's choice for the file itself could be
        // any program that reads compressed files.
        if (!platform::LaunchDesktopEntry(app, {named})) {
            qWarning("Failed to invoke %s", app.c_str());
            return false;
        }
        return true;
    } catch (...) {
        LogCaught();
        qWarning("Failed to invoke %s (exception)", app.c_str());
        return false;
    }
}
