/*
 * Translates between popup item numbers and stored audio settings, and describes the encoding
 * settings in a short text. The conversions depend only on their argument and the rate table, and
 * throw kErrParam for values they have no answer for, while the summary loads the preferences
 * afresh on each call. It is put together from numbered entries of one string list, whose %s and
 * %d markers are filled from left to right.
 */
#include "videodisc/ui/VideoDrawerSettings.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "media/convert/settings/TMediaSettings.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "platform/Errors.h"

#include <QAction>
#include <QMenu>

#include <array>
#include <iterator>

namespace videodrawer {

namespace {

// The summary's texts.
constexpr int16_t kSummaryList = 8139;
constexpr int16_t kSeparator = 1;
constexpr int16_t kVideoText = 2;
constexpr int16_t kBitRatesFormat = 3;
constexpr int16_t kReEncodeWhereNeeded = 4;
constexpr int16_t kReEncodeAlways = 5;
constexpr int16_t kTopFieldFirst = 6;
constexpr int16_t kBottomFieldFirst = 7;
constexpr int16_t kProgressive = 8;
constexpr int16_t kOtherAspect = 9;
constexpr int16_t kFirstAspect = 10;
constexpr int16_t kAudioText = 11;
constexpr int16_t kAudioFormat4 = 13;
constexpr int16_t kAC3Format = 14;
constexpr int16_t kDynamicRange = 15;
constexpr int16_t kPCMFormat = 16;

// The audio formats of the "audio format" preference.
constexpr int32_t kAudioPCM = 1;
constexpr int32_t kAudioAC3 = 2;
constexpr int32_t kAudioMPEG = 3;
constexpr int32_t kAudioLegacy = 4;

// What a fitted disc's sound always is.
constexpr int32_t kDefaultAC3Rate = 192;

// The "DVD PCM mode" values: rate and bits packed by the encoder's settings.
struct PCMMode {
    int32_t mode = 0;
    int32_t rate = 0;
    int32_t bits = 0;
};
constexpr PCMMode kPCMModes[] = {
    {0x1301802, 48000, 24},
    {0x1601802, 96000, 24},
    {0x1301002, 48000, 16},
};
constexpr PCMMode kDefaultPCM{0, 48000, 16};

// The rates of a player's AC-3 decoder that every player takes.
constexpr int32_t kLowestOfferedRate = 128;
constexpr int32_t kHighestOfferedRate = 448;

TCFString Text(int16_t index)
{
    return TCFString(kSummaryList, index);
}

// Each value replaces the first %s still in the text, so values must come in the order of the
// markers. Surplus values are dropped and surplus markers stay visible. The search restarts at the
// beginning each time, so a value that itself contains %s would take in the next one.
TCFString Formatted(int16_t index, std::initializer_list<QString> strings)
{
    QString text = Text(index).Ref();
    for (const QString& value : strings) {
        const int at = text.indexOf(QStringLiteral("%s"));
        if (at < 0)
            break;
        text.replace(at, 2, value);
    }
    return TCFString(text);
}

// The counterpart of Formatted for %d: with {48, 16} the first marker becomes 48 and the second
// 16.
TCFString FormattedNumbers(int16_t index, std::initializer_list<int32_t> numbers)
{
    QString text = Text(index).Ref();
    for (const int32_t value : numbers) {
        const int at = text.indexOf(QStringLiteral("%d"));
        if (at < 0)
            break;
        text.replace(at, 2, QString::number(value));
    }
    return TCFString(text);
}

void Append(QString& text, const TCFString& part)
{
    text += part.Ref();
}

// Needs an exact match; a mode outside the table, 0 included, counts as 48000 Hz with 16 bits, so
// the summary has numbers to show.
PCMMode PCMModeOf(int32_t mode)
{
    for (const PCMMode& known : kPCMModes)
        if (known.mode == mode)
            return known;
    return kDefaultPCM;
}

}  // namespace

int32_t MenuIndexToAudioFormat(int32_t item)
{
    // Item numbers and formats coincide, so the range check is the whole conversion. Format 4
    // cannot be stored from here, as no item stands for it.
    if (item < kAudioPCM || item > kAudioMPEG)
        LException::Throw(kErrParam);
    return item;
}

// Not a full inverse of MenuIndexToAudioFormat: format 4 gives item 1, which turns into format 1
// if the item is stored again.
int32_t AudioFormatToMenuIndex(int32_t format)
{
    switch (format) {
    case kAudioPCM:
    case kAudioLegacy: return 1;
    case kAudioAC3: return 2;
    case kAudioMPEG: return 3;
    default: LException::Throw(kErrParam);
    }
}

int32_t AC3MenuIndexToBitRate(int32_t item)
{
    // Item 9 is position 6, hence 192; item 18 would be position 15, one past the table, and
    // throws. Items before the first rate, even 0 or negative ones, give 0.
    const int32_t position = item - kFirstAC3RateItem;
    if (position < 0)
        return 0;
    if (position >= int32_t(std::size(kAC3BitRates)))
        LException::Throw(kErrParam);
    return kAC3BitRates[position];
}

int32_t AC3BitRateToMenuIndex(int32_t rate)
{
    if (rate <= 0)
        return 1;
    // Searching from the top makes the first hit the largest rate that fits, which relies on the
    // table being in ascending order: 200 passes over 224 and stops at 192, position 6, item 9. A
    // rate above 640 gives item 17.
    for (int32_t position = int32_t(std::size(kAC3BitRates)) - 1; position >= 0; --position)
        if (kAC3BitRates[position] <= rate)
            return position + kFirstAC3RateItem;
    return 1;
}

bool IsHiddenAC3RateItem(int32_t item)
{
    // This hides items 3 to 6 (64 to 112) and 15 to 17 (512 to 640). The conversions still accept
    // them, so a stored rate in those ranges keeps its item.
    const int32_t position = item - kFirstAC3RateItem;
    if (position < 0 || position >= int32_t(std::size(kAC3BitRates)))
        return false;
    const int32_t rate = kAC3BitRates[position];
    return rate < kLowestOfferedRate || rate > kHighestOfferedRate;
}

void PrepareAC3BitRateMenu(QMenu* menu)
{
    if (menu == nullptr)
        return;
    const QList<QAction*> actions = menu->actions();
    // Actions count from 0 and items from 1. Separators are actions too, so the rates have to
    // start at the menu's third action. Hiding rather than removing keeps the item numbers that
    // the conversions depend on.
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setVisible(!IsHiddenAC3RateItem(i + 1));
}

TCFString BuildEncodingSettingsSummary(bool audioOnly)
{
    TMediaSettingsPrefs settings;
    settings.LoadFromPrefs();
    const TCFString separator = Text(kSeparator);

    QString video = Text(kVideoText).Ref();
    Append(video,
           Formatted(kBitRatesFormat, {TMediaSettings::GetVideoBitrateString(settings.mBitRateAverage).Ref(),
                                       TMediaSettings::GetVideoBitrateString(settings.mBitRateMax).Ref()}));
    // 0 adds nothing, 1 reads as re-encoding where needed, and any other value as always.
    if (settings.mReEncoding != 0) {
        Append(video, separator);
        Append(video, Text(settings.mReEncoding == 1 ? kReEncodeWhereNeeded : kReEncodeAlways));
    }
    // Progressive video has no field order to report, so this setting wins and mTopFieldFirst is
    // not looked at.
    if (settings.mProgressive) {
        Append(video, separator);
        Append(video, Text(kProgressive));
    } else if (settings.mTopFieldFirst != kMediaSettingsTriStateAuto) {
        Append(video, separator);
        Append(video, Text(settings.mTopFieldFirst == kMediaSettingsTriStateOn ? kTopFieldFirst
                                                                               : kBottomFieldFirst));
    }
    if (settings.mAspectRatio != kMediaSettingsTriStateAuto) {
        Append(video, separator);
        Append(video, Text(settings.mAspectRatio == kMediaSettingsTriStateOn ? kFirstAspect : kOtherAspect));
    }

    QString audio = Text(kAudioText).Ref();
    // Fitting to the disc means AC-3 at 192 without the dynamic range text, whatever the audio
    // preferences say. Without fitting and without gPrefs, only the audio label is left.
    bool ac3 = settings.mFitToDisc;
    int32_t ac3Rate = kDefaultAC3Rate;
    bool dynamicRange = false;
    if (!settings.mFitToDisc && gPrefs != nullptr) {
        switch (gPrefs->GetAudioFormat()) {
        case kAudioPCM: {
            const PCMMode pcm = PCMModeOf(gPrefs->GetDVDPCMMode());
            Append(audio, FormattedNumbers(kPCMFormat, {pcm.rate / 1000, pcm.bits}));
            break;
        }
        case kAudioAC3:
            ac3 = true;
            // A stored rate of 0, which popup items 1 and 2 give, is shown as the default of 192.
            ac3Rate = gPrefs->GetAC3Bitrate() != 0 ? gPrefs->GetAC3Bitrate() : kDefaultAC3Rate;
            dynamicRange = gPrefs->GetAC3DynRng();
            break;
        case kAudioMPEG: audio += QStringLiteral("MPEG"); break;
        case kAudioLegacy: Append(audio, Text(kAudioFormat4)); break;
        default: break;
        }
    }
    if (ac3) {
        Append(audio, FormattedNumbers(kAC3Format, {ac3Rate}));
        if (dynamicRange) {
            audio += QLatin1Char(' ');
            Append(audio, Text(kDynamicRange));
        }
    }
    if (audioOnly)
        return TCFString(audio);
    return TCFString(video + QLatin1Char('\n') + audio);
}

}  // namespace videodrawer
