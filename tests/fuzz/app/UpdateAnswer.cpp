// The update check's answers come from a server: the version list, then the details list. The input is
// a 16-bit big-endian length, the version answer of that length and the details answer after it. Every
// answer gives an offer or a failure, never an address to open that is not http or https, and always
// texts to show for a newer version.
#include "app/CUpdateCheck.h"

#include "platform/Errors.h"

#include <QByteArray>

#include <cstdlib>

namespace {

void Require(bool holds)
{
    if (!holds)
        std::abort();
}

bool IsWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t split = size >= 2 ? std::min<size_t>(size_t(data[0] << 8 | data[1]), size - 2) : 0;
    const auto* bytes = reinterpret_cast<const char*>(data);
    const QByteArray version = size >= 2 ? QByteArray(bytes + 2, qsizetype(split)) : QByteArray();
    const QByteArray details =
        size >= 2 ? QByteArray(bytes + 2 + split, qsizetype(size - 2 - split)) : QByteArray();
    const QString ours = QStringLiteral("3.1.2");

    tUpdateOffer offer;
    QUrl address;
    CUpdateCheck::ReadVersionAnswer(version, ours, offer, address);
    switch (offer.result) {
    case tUpdateOffer::Result::kFailed:
        Require(offer.error == kErrPropertyListDamaged && address.isEmpty());
        return 0;
    case tUpdateOffer::Result::kUpToDate:
        Require(!offer.version.isEmpty() &&
                CUpdateCheck::VersionNumber(offer.version) <= CUpdateCheck::VersionNumber(ours) &&
                address.isEmpty());
        return 0;
    case tUpdateOffer::Result::kNewer:
        Require(CUpdateCheck::VersionNumber(offer.version) > CUpdateCheck::VersionNumber(ours));
        Require(address.isEmpty() || IsWebAddress(address));
        break;
    case tUpdateOffer::Result::kNoCheck: std::abort();
    }
    for (const QString& localization : {QStringLiteral("English"), QStringLiteral("French")}) {
        tUpdateOffer newer = offer;
        CUpdateCheck::ReadDetailsAnswer(details, localization, ours, newer);
        Require(newer.result == tUpdateOffer::Result::kNewer && newer.version == offer.version);
        Require(!newer.header.isEmpty() && !newer.description.isEmpty());
        Require(newer.browserURL.isEmpty() || IsWebAddress(newer.browserURL));
    }
    return 0;
}
