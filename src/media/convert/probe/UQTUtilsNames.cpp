/*
 * Turns packed codec and language codes into display text, and converts language codes between
 * their two-letter and three-letter forms. Codec lookups go from the fixed tables to the codec
 * library and end with the code's own characters, so a codec no source knows still gets a name.
 * Language lookups pass through one table whose rows tie the code forms together, and yield an
 * empty text, zero or the input code when no row fits. The tables are constant and searched row by
 * row, and the functions keep no state between calls, so they need no call order.
 */
#include "media/convert/probe/UQTUtilsNames.h"

#include "audio/files/CQTSoundConverter.h"
#include "platform/Errors.h"
#include "platform/media/CodecNames.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace {

// Takes exactly four characters plus the terminating zero, so a literal of another length, such as
// "png" without its blank, does not compile. Short codes are therefore padded with a blank in the
// tables.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

// Row type shared by the picture and sound tables, which lets FindName serve both.
struct CodecName {
    uint32_t code;
    const char* name;
};

// The names media descriptions show, first match first. Sample formats (the integer and floating-point
// PCM codes) are named from the channel texts' list.
constexpr CodecName kVideoCodecNames[] = {
    {Code("MPEG"), "MPEG"},
    {Code("mpv "), "MPEG"},
    {Code("m1v "), "MPEG-1"},
    {Code("m2v "), "MPEG-2"},
    {Code("dvc "), "DV/DVCPRO - NTSC"},
    {Code("dvpn"), "DV/DVCPRO - NTSC"},
    {Code("dvcp"), "DV - PAL"},
    {Code("dvpp"), "DVCPRO - PAL"},
    {Code("dv5n"), "DVCPRO50 - NTSC"},
    {Code("dv5p"), "DVCPRO50 - PAL"},
    {Code("mp4v"), "MPEG-4 Video"},
    {Code("DX50"), "DivX"},
    {Code("h264"), "H.264/AVC"},
    {Code("avc1"), "H.264/AVC"},
    {Code("Jvt2"), "H.264/AVC"},
    {Code("WMV1"), "WMV 7"},
    {Code("WMV2"), "WMV 8"},
    {Code("WMV3"), "WMV 9 Standard"},
    {Code("WMVA"), "WMV 9 Advanced"},
    {Code("WVC1"), "VC-1"},
    {Code("icod"), "Apple Intermediate Codec"},
    {Code("dvh5"), "DVCPRO HD 1080i50"},
    {Code("dvh6"), "DVCPRO HD 1080i60"},
    {Code("dvhp"), "DVCPRO HD 720p"},
    {Code("dvhq"), "DVCPRO HD 720p50"},
    {Code("hdv2"), "HDV 1080i60"},
    {Code("hdv3"), "HDV 1080i50"},
    {Code("hdv6"), "HDV 1080p24"},
    {Code("hdv7"), "HDV 1080p25"},
    {Code("hdv1"), "HDV 720p30"},
    {Code("hdv4"), "HDV 720p24"},
    {Code("hdv5"), "HDV 720p25"},
    {Code("mx3n"), "MPEG IMX NTSC 30 Mbps"},
    {Code("mx4n"), "MPEG IMX NTSC 40 Mbps"},
    {Code("mx5n"), "MPEG IMX NTSC 50 Mbps"},
    {Code("mx3p"), "MPEG IMX PAL 30 Mbps"},
    {Code("mx4p"), "MPEG IMX PAL 40 Mbps"},
    {Code("mx5p"), "MPEG IMX PAL 50 Mbps"},
    {Code("xdhd"), "XDCAM HD"},
    {Code("xdv2"), "XDCAM HD 1080i60"},
    {Code("xdv3"), "XDCAM HD 1080i50"},
    {Code("xdv6"), "XDCAM HD 1080p24"},
    {Code("xdv7"), "XDCAM HD 1080p25"},
    {Code("xdv8"), "XDCAM HD 1080p30"},
    // Formats that the library's readers bring in besides.
    {Code("avc3"), "H.264/AVC"},
    {Code("hvc1"), "H.265/HEVC"},
    {Code("hev1"), "H.265/HEVC"},
    {Code("jpeg"), "Photo - JPEG"},
    {Code("mjpa"), "Motion JPEG A"},
    {Code("mjpb"), "Motion JPEG B"},
    {Code("png "), "PNG"},
    {Code("gif "), "GIF"},
    {Code("tiff"), "TIFF"},
    {Code("BMPf"), "BMP"},
    {Code("mjp2"), "JPEG 2000"},
    {Code("rle "), "Animation"},
    {Code("raw "), "None"},
    {Code("2vuy"), "Component Y'CbCr 8-bit 4:2:2"},
    {Code("yuv2"), "Component Video"},
    {Code("VP80"), "VP8"},
    {Code("vp09"), "VP9"},
    {Code("av01"), "AV1"},
    {Code("theo"), "Theora"},
    {Code("mpg1"), "MPEG-1"},
};

// Integer and floating-point sample formats: their bit count, and whether they are floating point.
struct SampleFormat {
    // Also matched with its bytes reversed, except for 0, which stands for itself.
    uint32_t code;
    // Kept as text because SampleFormatName plugs it into a localized string.
    const char* bits;
    bool floating;
};
// "twos" and "sowt" are each other's byte reversal, so both must give the same depth; the direct
// comparison and the reversed one can then land on either row without changing the name. A code of
// 0 is named as 16-bit integer sound.
constexpr SampleFormat kSampleFormats[] = {
    {0, "16", false},
    {Code("NONE"), "16", false},
    {Code("twos"), "16", false},
    {Code("sowt"), "16", false},
    {Code("raw "), "8", false},
    {Code("in24"), "24", false},
    {Code("in32"), "32", false},
    {Code("fl32"), "32", true},
    {Code("fl64"), "64", true},
};

// GetAudioCodecName searches this table twice, first with the code as given and then with its
// bytes reversed. A new row should not be the reversal of another row with a different name, or
// files of the other byte order would show the wrong one.
constexpr CodecName kAudioCodecNames[] = {
    {Code("MPEG"), "MPEG"},
    {Code(".mp1"), "MPEG"},
    {Code(".mp2"), "MPEG"},
    {Code("mpa "), "MPEG"},
    {0x6D730050, "MPEG"},  // MPEG audio in a WAVE wrapper
    {Code("m1a "), "MPEG-1"},
    {Code("m2a "), "MPEG-2"},
    {Code("aac "), "MPEG-4 Audio"},
    {Code("mp4a"), "MPEG-4 Audio"},
    {Code("latm"), "MPEG-4 Audio (LATM)"},
    {Code("ac-3"), "Dolby Digital"},
    {0x6D732000, "Dolby Digital"},  // AC-3 in a WAVE wrapper
    {Code("ac3+"), "Dolby Digital Plus"},
    {Code("alac"), "Apple Lossless"},
    {Code("dts "), "DTS"},
    {Code("fLaC"), "Flac"},
    {Code("OggV"), "Ogg Vorbis"},
    {Code("lpcm"), "PCM"},
    {Code("sdds"), "SDDS"},
    // Formats that the library's readers bring in besides.
    {Code(".mp3"), "MPEG Layer 3"},
    {Code("ulaw"), "uLaw 2:1"},
    {Code("alaw"), "ALaw 2:1"},
    {Code("ima4"), "IMA 4:1"},
    {Code("opus"), "Opus"},
    {Code("samr"), "AMR Narrowband"},
    {Code("musi"), "MIDI"},
};

// ISO 639-2 (bibliographic and terminology forms) beside ISO 639-1, with the languages' English names.
struct LanguageEntry {
    // Three letters and the terminating zero at which PackLetters stops.
    char bibliographic[4];
    char terminology[4];  // empty where it equals the bibliographic form
    // Serves both as a lookup key and as the locale name from which the native language name is
    // obtained.
    char twoLetter[3];
    const char* name;
};
// Searches take the first row that matches, so a code must not occur in two rows. Three-letter
// codes without a row, such as "und", have no name here, and the two conversion functions each
// treat them in their own way.
constexpr LanguageEntry kLanguages[] = {
    {"aar", "", "aa", "Afar"},
    {"abk", "", "ab", "Abkhazian"},
    {"afr", "", "af", "Afrikaans"},
    {"aka", "", "ak", "Akan"},
    {"alb", "sqi", "sq", "Albanian"},
    {"amh", "", "am", "Amharic"},
    {"ara", "", "ar", "Arabic"},
    {"arg", "", "an", "Aragonese"},
    {"arm", "hye", "hy", "Armenian"},
    {"asm", "", "as", "Assamese"},
    {"ava", "", "av", "Avaric"},
    {"aym", "", "ay", "Aymara"},
    {"aze", "", "az", "Azerbaijani"},
    {"bak", "", "ba", "Bashkir"},
    {"bam", "", "bm", "Bambara"},
    {"baq", "eus", "eu", "Basque"},
    {"bel", "", "be", "Belarusian"},
    {"ben", "", "bn", "Bengali"},
    {"bis", "", "bi", "Bislama"},
    {"bos", "", "bs", "Bosnian"},
    {"bre", "", "br", "Breton"},
    {"bul", "", "bg", "Bulgarian"},
    {"bur", "mya", "my", "Burmese"},
    {"cat", "", "ca", "Catalan"},
    {"cha", "", "ch", "Chamorro"},
    {"che", "", "ce", "Chechen"},
    {"chi", "zho", "zh", "Chinese"},
    {"chv", "", "cv", "Chuvash"},
    {"cor", "", "kw", "Cornish"},
    {"cos", "", "co", "Corsican"},
    {"cre", "", "cr", "Cree"},
    {"cze", "ces", "cs", "Czech"},
    {"dan", "", "da", "Danish"},
    {"div", "", "dv", "Divehi"},
    {"dut", "nld", "nl", "Dutch"},
    {"dzo", "", "dz", "Dzongkha"},
    {"eng", "", "en", "English"},
    {"epo", "", "eo", "Esperanto"},
    {"est", "", "et", "Estonian"},
    {"ewe", "", "ee", "Ewe"},
    {"fao", "", "fo", "Faroese"},
    {"fij", "", "fj", "Fijian"},
    {"fin", "", "fi", "Finnish"},
    {"fre", "fra", "fr", "French"},
    {"fry", "", "fy", "Western Frisian"},
    {"ful", "", "ff", "Fulah"},
    {"geo", "kat", "ka", "Georgian"},
    {"ger", "deu", "de", "German"},
    {"gla", "", "gd", "Gaelic"},
    {"gle", "", "ga", "Irish"},
    {"glg", "", "gl", "Galician"},
    {"glv", "", "gv", "Manx"},
    {"gre", "ell", "el", "Greek"},
    {"grn", "", "gn", "Guarani"},
    {"guj", "", "gu", "Gujarati"},
    {"hat", "", "ht", "Haitian"},
    {"hau", "", "ha", "Hausa"},
    {"heb", "", "he", "Hebrew"},
    {"her", "", "hz", "Herero"},
    {"hin", "", "hi", "Hindi"},
    {"hmo", "", "ho", "Hiri Motu"},
    {"hrv", "", "hr", "Croatian"},
    {"hun", "", "hu", "Hungarian"},
    {"ibo", "", "ig", "Igbo"},
    {"ice", "isl", "is", "Icelandic"},
    {"ido", "", "io", "Ido"},
    {"iii", "", "ii", "Sichuan Yi"},
    {"iku", "", "iu", "Inuktitut"},
    {"ile", "", "ie", "Interlingue"},
    {"ina", "", "ia", "Interlingua"},
    {"ind", "", "id", "Indonesian"},
    {"ipk", "", "ik", "Inupiaq"},
    {"ita", "", "it", "Italian"},
    {"jav", "", "jv", "Javanese"},
    {"jpn", "", "ja", "Japanese"},
    {"kal", "", "kl", "Kalaallisut"},
    {"kan", "", "kn", "Kannada"},
    {"kas", "", "ks", "Kashmiri"},
    {"kau", "", "kr", "Kanuri"},
    {"kaz", "", "kk", "Kazakh"},
    {"khm", "", "km", "Central Khmer"},
    {"kik", "", "ki", "Kikuyu"},
    {"kin", "", "rw", "Kinyarwanda"},
    {"kir", "", "ky", "Kirghiz"},
    {"kom", "", "kv", "Komi"},
    {"kon", "", "kg", "Kongo"},
    {"kor", "", "ko", "Korean"},
    {"kua", "", "kj", "Kuanyama"},
    {"kur", "", "ku", "Kurdish"},
    {"lao", "", "lo", "Lao"},
    {"lat", "", "la", "Latin"},
    {"lav", "", "lv", "Latvian"},
    {"lim", "", "li", "Limburgish"},
    {"lin", "", "ln", "Lingala"},
    {"lit", "", "lt", "Lithuanian"},
    {"ltz", "", "lb", "Luxembourgish"},
    {"lub", "", "lu", "Luba-Katanga"},
    {"lug", "", "lg", "Ganda"},
    {"mac", "mkd", "mk", "Macedonian"},
    {"mah", "", "mh", "Marshallese"},
    {"mal", "", "ml", "Malayalam"},
    {"mao", "mri", "mi", "Maori"},
    {"mar", "", "mr", "Marathi"},
    {"may", "msa", "ms", "Malay"},
    {"mlg", "", "mg", "Malagasy"},
    {"mlt", "", "mt", "Maltese"},
    {"mon", "", "mn", "Mongolian"},
    {"nau", "", "na", "Nauru"},
    {"nav", "", "nv", "Navajo"},
    {"nbl", "", "nr", "South Ndebele"},
    {"nde", "", "nd", "North Ndebele"},
    {"ndo", "", "ng", "Ndonga"},
    {"nep", "", "ne", "Nepali"},
    {"nno", "", "nn", "Norwegian Nynorsk"},
    {"nob", "", "nb", "Norwegian Bokmal"},
    {"nor", "", "no", "Norwegian"},
    {"nya", "", "ny", "Chichewa"},
    {"oci", "", "oc", "Occitan"},
    {"oji", "", "oj", "Ojibwa"},
    {"ori", "", "or", "Oriya"},
    {"orm", "", "om", "Oromo"},
    {"oss", "", "os", "Ossetian"},
    {"pan", "", "pa", "Panjabi"},
    {"per", "fas", "fa", "Persian"},
    {"pli", "", "pi", "Pali"},
    {"pol", "", "pl", "Polish"},
    {"por", "", "pt", "Portuguese"},
    {"pus", "", "ps", "Pushto"},
    {"que", "", "qu", "Quechua"},
    {"roh", "", "rm", "Romansh"},
    {"rum", "ron", "ro", "Romanian"},
    {"run", "", "rn", "Rundi"},
    {"rus", "", "ru", "Russian"},
    {"sag", "", "sg", "Sango"},
    {"san", "", "sa", "Sanskrit"},
    {"sin", "", "si", "Sinhala"},
    {"slo", "slk", "sk", "Slovak"},
    {"slv", "", "sl", "Slovenian"},
    {"sme", "", "se", "Northern Sami"},
    {"smo", "", "sm", "Samoan"},
    {"sna", "", "sn", "Shona"},
    {"snd", "", "sd", "Sindhi"},
    {"som", "", "so", "Somali"},
    {"sot", "", "st", "Southern Sotho"},
    {"spa", "", "es", "Spanish"},
    {"srd", "", "sc", "Sardinian"},
    {"srp", "", "sr", "Serbian"},
    {"ssw", "", "ss", "Swati"},
    {"sun", "", "su", "Sundanese"},
    {"swa", "", "sw", "Swahili"},
    {"swe", "", "sv", "Swedish"},
    {"tah", "", "ty", "Tahitian"},
    {"tam", "", "ta", "Tamil"},
    {"tat", "", "tt", "Tatar"},
    {"tel", "", "te", "Telugu"},
    {"tgk", "", "tg", "Tajik"},
    {"tgl", "", "tl", "Tagalog"},
    {"tha", "", "th", "Thai"},
    {"tib", "bod", "bo", "Tibetan"},
    {"tir", "", "ti", "Tigrinya"},
    {"ton", "", "to", "Tonga"},
    {"tsn", "", "tn", "Tswana"},
    {"tso", "", "ts", "Tsonga"},
    {"tuk", "", "tk", "Turkmen"},
    {"tur", "", "tr", "Turkish"},
    {"twi", "", "tw", "Twi"},
    {"uig", "", "ug", "Uighur"},
    {"ukr", "", "uk", "Ukrainian"},
    {"urd", "", "ur", "Urdu"},
    {"uzb", "", "uz", "Uzbek"},
    {"ven", "", "ve", "Venda"},
    {"vie", "", "vi", "Vietnamese"},
    {"vol", "", "vo", "Volapuk"},
    {"wel", "cym", "cy", "Welsh"},
    {"wln", "", "wa", "Walloon"},
    {"wol", "", "wo", "Wolof"},
    {"xho", "", "xh", "Xhosa"},
    {"yid", "", "yi", "Yiddish"},
    {"yor", "", "yo", "Yoruba"},
    {"zha", "", "za", "Zhuang"},
    {"zul", "", "zu", "Zulu"},
};

// Swaps the byte order of a 32-bit code: 0x736F7774 ("sowt") becomes 0x74776F73 ("twos"). Applying
// it twice gives the original code back.
uint32_t ByteReversed(uint32_t code)
{
    return (code & 0xFF) << 24 | (code & 0xFF00) << 8 | (code >> 8 & 0xFF00) | code >> 24;
}

// The table is taken by reference so that its length is deduced and the loop covers every row. The
// result points to a string literal and stays valid; null tells the caller to try its next source.
template <size_t N>
const char* FindName(const CodecName (&table)[N], uint32_t code)
{
    for (const auto& entry : table)
        if (entry.code == code)
            return entry.name;
    return nullptr;
}

// Packs letters with the first one highest, the layout in which language codes are passed: "deu"
// grows from 0x64 over 0x6465 to 0x646575. An empty string gives 0.
uint32_t PackLetters(const char* letters)
{
    uint32_t code = 0;
    // The cast to an unsigned byte keeps a negative char from spreading its sign bits over the
    // letters already packed.
    for (const char* p = letters; *p != 0; ++p)
        code = code << 8 | uint8_t(*p);
    return code;
}

// Lower-case letters; false when a byte is no letter.
bool LowerLetters(uint32_t code, int count, uint32_t& lower)
{
    // Filled from the highest of the count bytes downwards, so the letters keep their order:
    // 0x444555 ("DEU") gives 0x646575. After a failure it may hold only the first letters, so
    // callers use it only on true.
    lower = 0;
    for (int i = count - 1; i >= 0; --i) {
        // The mask keeps the value within 0 to 255, which std::isalpha and std::tolower require.
        const int c = int(code >> (8 * i) & 0xFF);
        // A zero byte is no letter either, so a two-letter code read with a count of 3 fails at
        // its empty top byte.
        if (!std::isalpha(c))
            return false;
        lower = lower << 8 | uint32_t(std::tolower(c));
    }
    return true;
}

// Expects lower-case letters packed in bits 15-0, as LowerLetters leaves them, since the table is
// in lower case and the comparison is exact.
const LanguageEntry* FindByTwoLetters(uint32_t lower)
{
    for (const auto& entry : kLanguages)
        if (PackLetters(entry.twoLetter) == lower)
            return &entry;
    return nullptr;
}

// Either form finds the same row: "ger" and "deu" both lead to German. An empty terminology field
// is skipped, as it would pack to 0 and is no code of its own.
const LanguageEntry* FindByThreeLetters(uint32_t lower)
{
    for (const auto& entry : kLanguages)
        if (PackLetters(entry.bibliographic) == lower ||
            (entry.terminology[0] != 0 && PackLetters(entry.terminology) == lower))
            return &entry;
    return nullptr;
}

// Accepts two or three letters in either case and picks the search by the size of the number. Null
// means that the code has another shape or no row.
const LanguageEntry* FindLanguage(uint32_t code)
{
    // One trailing blank is removed before the size is judged: 0x656E20 ("en ") becomes 0x656E and
    // is searched as two letters. Without this step it would count as three and fail at the blank.
    if ((code & 0xFF) == ' ')
        code >>= 8;
    uint32_t lower = 0;
    if (code <= 0xFFFF)
        return LowerLetters(code, 2, lower) ? FindByTwoLetters(lower) : nullptr;
    if (code <= 0xFFFFFF)
        return LowerLetters(code, 3, lower) ? FindByThreeLetters(lower) : nullptr;
    // What is left has a fourth byte in use, which no language code has.
    return nullptr;
}

// The bit-depth text and the floating-point word of the sound descriptions.
constexpr int16_t kSoundTexts = 8123;
constexpr int16_t kBitsText = 5;
constexpr int16_t kFloatingText = 6;

// Compares each row in both byte orders, so that "42ni" finds the row of "in24" and reads as
// 24-bit.
const SampleFormat* FindSampleFormat(uint32_t code)
{
    for (const auto& entry : kSampleFormats)
        if (entry.code == code || (entry.code != 0 && ByteReversed(entry.code) == code))
            return &entry;
    return nullptr;
}

// Builds the name from localized texts: for "fl32" the bit-depth text receives "32", then a blank
// and the floating-point word follow. Integer formats keep the bit-depth text alone.
TCFString SampleFormatName(const SampleFormat& format)
{
    TCFString name = TCFString(kSoundTexts, kBitsText).PlugParams(TCFString(format.bits));
    if (format.floating)
        name = TCFString(name.Ref() + u' ' + TCFString(kSoundTexts, kFloatingText).Ref());
    return name;
}

// The code's characters in upper case, a trailing blank dropped: the name of a code no table knows.
TCFString CodeAsName(uint32_t code)
{
    // FourCharText always gives four characters, so at least three remain after the blank is
    // dropped and the name is never empty: "xyz " becomes "XYZ".
    QString text = UQTUtilsNames::FourCharText(code).Ref();
    if (text.endsWith(u' '))
        text.chop(1);
    return TCFString(text.toUpper());
}

TCFString TrimmedCodecName(QString name)
{
    // At most one ending is cut. The blank that starts each ending keeps " Compressor" from
    // matching inside "Decompressor", which would leave half a word behind.
    for (const char* ending : {" Encoder", " Decoder", " Compressor", " Decompressor"})
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) {
            name.chop(int(std::strlen(ending)));
            break;
        }
    // Runs after the ending is cut and needs the blank behind the word. "Apple Encoder" is already
    // down to "Apple" here and stays so instead of becoming empty.
    if (name.startsWith(QLatin1String("Apple "), Qt::CaseInsensitive))
        name.remove(0, 6);
    return TCFString(name);
}

}  // namespace

TCFString UQTUtilsNames::FourCharText(uint32_t code)
{
    // Collects the bytes from the highest to the lowest, so 0x61766331 reads "avc1".
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = char(code >> shift & 0xFF);
        // Unprintable bytes become a question mark, so 0x6D730050 reads "ms?P". This also keeps a
        // zero byte out of the string, where it would end the text early when passed on through
        // c_str(). The cast is needed because std::isprint is undefined for negative values other
        // than EOF.
        text.push_back(std::isprint(static_cast<unsigned char>(c)) ? c : '?');
    }
    return TCFString(text.c_str());
}

TCFString UQTUtilsNames::GetCodecName(CodecKind kind, uint32_t code)
{
    using platform::media::CodecDirection;
    using platform::media::CodecMedia;
    // The four kinds are split into two independent choices, medium and direction, which is how
    // the codec library is asked.
    const bool video = kind == CodecKind::kVideoEncoder || kind == CodecKind::kVideoDecoder;
    const bool encoder = kind == CodecKind::kVideoEncoder || kind == CodecKind::kAudioEncoder;
    const std::string name =
        platform::media::CodecLongName(video ? CodecMedia::kVideo : CodecMedia::kAudio,
                                       encoder ? CodecDirection::kEncoder : CodecDirection::kDecoder, code);
    // An empty result is passed on as such, because the callers take it as the sign to ask for the
    // next kind.
    return name.empty() ? TCFString() : TrimmedCodecName(QString::fromStdString(name));
}

// The table comes first, so its wording wins over the codec library's for the same code. Unlike
// sound codes, picture codes are looked up only in the byte order given.
TCFString UQTUtilsNames::GetVideoCodecName(uint32_t code)
{
    if (const char* name = FindName(kVideoCodecNames, code))
        return TCFString(name);
    // The encoder's name is preferred; the decoder is asked only when there is none.
    for (const CodecKind kind : {CodecKind::kVideoEncoder, CodecKind::kVideoDecoder})
        if (TCFString name = GetCodecName(kind, code); !name.IsEmpty())
            return name;
    return CodeAsName(code);
}

// Asks the tables only, so it can be false for a code that GetAudioCodecName still names through
// the codec library. The reversed order is tried for the compressed formats as well, and 0 counts
// as known through its sample format row.
bool UQTUtilsNames::HasAudioCodecName(uint32_t code)
{
    return FindSampleFormat(code) != nullptr || FindName(kAudioCodecNames, code) != nullptr ||
           FindName(kAudioCodecNames, ByteReversed(code)) != nullptr;
}

// Sample formats are tried first because their names are assembled from localized texts, and their
// codes have no rows in the codec table.
TCFString UQTUtilsNames::GetAudioCodecName(uint32_t code)
{
    if (const SampleFormat* format = FindSampleFormat(code))
        return SampleFormatName(*format);
    if (const char* name = FindName(kAudioCodecNames, code))
        return TCFString(name);
    if (const char* name = FindName(kAudioCodecNames, ByteReversed(code)))
        return TCFString(name);
    // The library is asked with the code as it came, not with its reversal.
    for (const CodecKind kind : {CodecKind::kAudioEncoder, CodecKind::kAudioDecoder})
        if (TCFString name = GetCodecName(kind, code); !name.IsEmpty())
            return name;
    return CodeAsName(code);
}

TCFString UQTUtilsNames::GetNumChannelsDescription(int16_t channels)
{
    return NumChannelsDescription(channels);
}

// For "deu" (0x646575) the row gives "de", and the locale made from it names the language in its
// own words, "Deutsch".
TCFString UQTUtilsNames::GetLanguageStringFromISO639Code(uint32_t code)
{
    if (code == 0)
        return TCFString();
    const LanguageEntry* entry = FindLanguage(code);
    if (entry == nullptr)
        return TCFString();
    const QLocale locale(QString::fromLatin1(entry->twoLetter));
    // Qt falls back to the C locale for a language it does not know, and that locale has no
    // fitting native name, so the table's English one is used.
    if (locale.language() == QLocale::C)
        return TCFString(entry->name);
    const QString native = locale.nativeLanguageName();
    return TCFString(native.isEmpty() ? QString::fromLatin1(entry->name) : native);
}

// Takes the same code shapes as the native name lookup but does not involve Qt's locale data, so
// the result depends on the table alone.
TCFString UQTUtilsNames::GetEnglishLanguageName(uint32_t code)
{
    const LanguageEntry* entry = code == 0 ? nullptr : FindLanguage(code);
    return entry ? TCFString(entry->name) : TCFString();
}

uint32_t UQTUtilsNames::GetThreeLetterISO639Code(uint32_t code)
{
    // The top byte is dropped first, so whatever it holds affects neither the size test nor the
    // result.
    code &= 0xFFFFFF;
    uint32_t lower = 0;
    // Three letters are only put in lower case and are not looked up: "GER" gives "ger", not
    // "deu", and "und" passes although it has no row. A byte that is no letter gives 0.
    if (code > 0xFFFF && (code & 0xFF) != ' ')
        return LowerLetters(code, 3, lower) ? lower : 0;
    // Only two-letter shapes get this far, with or without the blank; 0x6465 and 0x646520 both
    // find German and return 0x646575 ("deu").
    const LanguageEntry* entry = code == 0 ? nullptr : FindLanguage(code);
    if (!entry)
        return 0;
    return PackLetters(entry->terminology[0] != 0 ? entry->terminology : entry->bibliographic);
}

uint32_t UQTUtilsNames::GetTwoByteISO639Code(uint32_t code)
{
    code &= 0xFFFFFF;
    uint32_t lower = 0;
    // Codes that are not three letters return here unchanged apart from the dropped top byte. This
    // includes a result of this function, whose blank is no letter, so a second call does no harm.
    if (!LowerLetters(code, 3, lower))
        return code;
    const LanguageEntry* entry = FindByThreeLetters(lower);
    // 0x676572 ("ger") finds "de" (0x6465), which is moved up one byte and closed with a blank:
    // 0x646520. Three letters without a row come back in the case they were given, since the code
    // and not its lower-case copy is returned.
    return entry ? PackLetters(entry->twoLetter) << 8 | ' ' : code;
}
