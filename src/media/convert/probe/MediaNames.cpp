/*
 * Turns four-character codec codes and packed ISO 639 codes into display text by linear search of
 * constant tables. A codec code that no table knows falls back to its own characters, so a codec
 * always gets some text, while an unknown language gets an empty string. Sound codes are tried a
 * second time with their bytes reversed. Language codes are reduced to lower-case letters packed
 * into an integer, the first letter highest, and compared with the table's letters packed the same
 * way. No state is kept, so calls may come in any order.
 */
#include "media/convert/probe/MediaNames.h"

#include "audio/files/CQTSoundConverter.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

// The array reference of five takes just literals of four characters and their terminating zero,
// so a code of three letters must be written with its padding space ("gif ") or it does not
// compile.
constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

struct CodecName {
    uint32_t code;
    const char* name;
};

// Separate from the sound table because the same code can mean different things: 'raw ' is "None"
// here and "8-bit Offset Binary" there. Several codes may share one name, so a name does not lead
// back to a code.
constexpr CodecName kVideoCodecNames[] = {
    {Code("m1v "), "MPEG-1"},
    {Code("m2v "), "MPEG-2"},
    {Code("mpv "), "MPEG Video"},
    {Code("avc1"), "H.264/AVC"},
    {Code("h264"), "H.264/AVC"},
    {Code("avc3"), "H.264/AVC"},
    {Code("hvc1"), "H.265/HEVC"},
    {Code("hev1"), "H.265/HEVC"},
    {Code("mp4v"), "MPEG-4 Video"},
    {Code("dvc "), "DV - NTSC"},
    {Code("dvcp"), "DV - PAL"},
    {Code("dvpp"), "DVCPRO - PAL"},
    {Code("dv5n"), "DVCPRO50 - NTSC"},
    {Code("dv5p"), "DVCPRO50 - PAL"},
    {Code("dvh5"), "DVCPRO HD 1080i50"},
    {Code("dvh6"), "DVCPRO HD 1080i60"},
    {Code("dvhp"), "DVCPRO HD 720p60"},
    {Code("dvhq"), "DVCPRO HD 720p50"},
    {Code("hdv1"), "HDV 720p30"},
    {Code("hdv2"), "HDV 1080i60"},
    {Code("hdv3"), "HDV 1080i50"},
    {Code("hdv4"), "HDV 720p24"},
    {Code("hdv5"), "HDV 720p25"},
    {Code("hdv6"), "HDV 1080p24"},
    {Code("hdv7"), "HDV 1080p25"},
    {Code("mx3n"), "IMX 30 - NTSC"},
    {Code("mx4n"), "IMX 40 - NTSC"},
    {Code("mx5n"), "IMX 50 - NTSC"},
    {Code("mx3p"), "IMX 30 - PAL"},
    {Code("mx4p"), "IMX 40 - PAL"},
    {Code("mx5p"), "IMX 50 - PAL"},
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

// Holds both 'twos' and 'sowt', which are each other's byte reversal. A lookup must therefore try
// the code as it stands before the reversed one.
constexpr CodecName kAudioCodecNames[] = {
    {Code(".mp3"), "MPEG Layer 3"},
    {Code("m1a "), "MPEG-1"},
    {Code("m2a "), "MPEG-2"},
    {Code("mpa "), "MPEG Audio"},
    {Code("mp4a"), "AAC"},
    {Code("aac "), "AAC"},
    {Code("ac-3"), "AC-3"},
    {Code("lpcm"), "Linear PCM"},
    {Code("twos"), "16-bit Big Endian"},
    {Code("sowt"), "16-bit Little Endian"},
    {Code("in24"), "24-bit Integer"},
    {Code("in32"), "32-bit Integer"},
    {Code("fl32"), "32-bit Floating Point"},
    {Code("fl64"), "64-bit Floating Point"},
    {Code("raw "), "8-bit Offset Binary"},
    {Code("ulaw"), "uLaw 2:1"},
    {Code("alaw"), "ALaw 2:1"},
    {Code("ima4"), "IMA 4:1"},
    {Code("alac"), "Lossless"},
    {Code("OggV"), "Ogg Vorbis"},
    {Code("fLaC"), "FLAC"},
    {Code("dts "), "DTS"},
    {Code("sdds"), "SDDS"},
    {Code("opus"), "Opus"},
    {Code("samr"), "AMR Narrowband"},
    {Code("musi"), "MIDI"},
};

// ISO 639-2 (bibliographic and terminology forms) beside ISO 639-1, with the languages' English names.
struct LanguageEntry {
    // Three letters and the terminating zero that PackLetters stops at.
    char bibliographic[4];
    char terminology[4];  // empty where it equals the bibliographic form
    // Filled in every row, since GetTwoByteISO639Code returns it for whichever entry it finds.
    char twoLetter[3];
    const char* name;
};
// The rows are in order of the bibliographic code for the reader's sake; the searches run through
// them from the top and do not depend on it. A new row needs lower-case letters, because codes are
// lowered before they are compared and the table's letters are not.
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

// Swaps the outer and the inner pair of bytes: 'in24', 0x696E3234, becomes 0x34326E69. Applying it
// twice gives the code back.
uint32_t ByteReversed(uint32_t code)
{
    return (code & 0xFF) << 24 | (code & 0xFF00) << 8 | (code >> 8 & 0xFF00) | code >> 24;
}

// The table's length is deduced from the argument, so a table can grow without a count to keep in
// step. The name points to a string literal and stays valid for the whole run; null means that the
// code is not in this table.
template <size_t N>
const char* FindName(const CodecName (&table)[N], uint32_t code)
{
    for (const auto& entry : table)
        if (entry.code == code)
            return entry.name;
    return nullptr;
}

// Gives table letters the same form as a caller's code, without padding: "en" becomes 0x656E and
// "eng" 0x656E67. An empty string gives 0, and more than four letters would push the first ones
// out of the 32 bits.
uint32_t PackLetters(const char* letters)
{
    uint32_t code = 0;
    for (const char* p = letters; *p != 0; ++p)
        code = code << 8 | uint8_t(*p);
    return code;
}

// Lower-case letters; false when a byte is no letter.
bool LowerLetters(uint32_t code, int count, uint32_t& lower)
{
    // Built up letter by letter, so after a false return it holds just the letters before the bad
    // byte and must not be used.
    lower = 0;
    // Goes from the highest of the `count` bytes to the lowest, which keeps the letters in order.
    // Bytes above them are not looked at; the caller has to rule them out or mask them off.
    for (int i = count - 1; i >= 0; --i) {
        const int c = int(code >> (8 * i) & 0xFF);
        // The mask above keeps the value within 0 to 255, the range that isalpha is defined for.
        if (!std::isalpha(c))
            return false;
        lower = lower << 8 | uint32_t(std::tolower(c));
    }
    return true;
}

// Expects two lower-case letters in bits 15-0, as LowerLetters leaves them.
const LanguageEntry* FindByTwoLetters(uint32_t lower)
{
    for (const auto& entry : kLanguages)
        if (PackLetters(entry.twoLetter) == lower)
            return &entry;
    return nullptr;
}

// Accepts either form, so "ger" and "deu" both find German. An empty terminology form is skipped
// rather than compared, as it would pack to 0.
const LanguageEntry* FindByThreeLetters(uint32_t lower)
{
    for (const auto& entry : kLanguages)
        if (PackLetters(entry.bibliographic) == lower ||
            (entry.terminology[0] != 0 && PackLetters(entry.terminology) == lower))
            return &entry;
    return nullptr;
}

// Tells two-letter from three-letter codes by the size of the number, in either letter case. A
// value with another byte count, or with a byte that is no letter, gives null.
const LanguageEntry* FindLanguage(uint32_t code)
{
    // Drops one padding space, so that 'en ' (0x656E20) becomes 0x656E and is looked up by two
    // letters. Without this it would count as three bytes and fail on the space. A second space is
    // not removed.
    if ((code & 0xFF) == ' ')
        code >>= 8;
    uint32_t lower = 0;
    // A single letter also lands here and is refused, because its upper byte is 0 and no letter.
    if (code <= 0xFFFF)
        return LowerLetters(code, 2, lower) ? FindByTwoLetters(lower) : nullptr;
    if (code <= 0xFFFFFF)
        return LowerLetters(code, 3, lower) ? FindByThreeLetters(lower) : nullptr;
    return nullptr;
}

}  // namespace

TCFString FourCharText(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = char(code >> shift & 0xFF);
        // The cast matters where char is signed: isprint is undefined for negative values other
        // than EOF. Replacing zero bytes with '?' also keeps c_str() below from ending the text
        // early.
        text.push_back(std::isprint(static_cast<unsigned char>(c)) ? c : '?');
    }
    return TCFString(text.c_str());
}

// Video codes are looked up in the given byte order alone; the reversed order is tried for sound.
TCFString GetVideoCodecName(uint32_t code)
{
    if (const char* name = FindName(kVideoCodecNames, code))
        return TCFString(name);
    return FourCharText(code);
}

// Makes the same two lookups as GetAudioCodecName, so it tells whether that function returns a
// table name or just the code's characters. The two must change together.
bool HasAudioCodecName(uint32_t code)
{
    return FindName(kAudioCodecNames, code) != nullptr ||
           FindName(kAudioCodecNames, ByteReversed(code)) != nullptr;
}

// The direct lookup comes first so that 'sowt' is named little endian; tried reversed first, it
// would match 'twos' and be named big endian.
TCFString GetAudioCodecName(uint32_t code)
{
    if (const char* name = FindName(kAudioCodecNames, code))
        return TCFString(name);
    // Sample formats of little-endian files come with their codes reversed.
    if (const char* name = FindName(kAudioCodecNames, ByteReversed(code)))
        return TCFString(name);
    return FourCharText(code);
}

TCFString GetNumChannelsDescription(int16_t channels)
{
    return NumChannelsDescription(channels);
}

TCFString GetLanguageStringFromISO639Code(uint32_t code)
{
    if (code == 0)
        return TCFString();
    const LanguageEntry* entry = FindLanguage(code);
    return entry ? TCFString(entry->name) : TCFString();
}

// Looks at bits 23-0 alone, in either letter case: 'eng', 0x656E67, gives 0x656E20. The space in
// the low byte is the padding that FindLanguage drops, so the result can be passed to
// GetLanguageStringFromISO639Code.
uint32_t GetTwoByteISO639Code(uint32_t code)
{
    uint32_t lower = 0;
    // A code already in the padded two-letter form stops here, since its space is no letter, and
    // is returned as it came. Converting twice is therefore harmless.
    if (!LowerLetters(code & 0xFFFFFF, 3, lower))
        return code;
    const LanguageEntry* entry = FindByThreeLetters(lower);
    return entry ? PackLetters(entry->twoLetter) << 8 | ' ' : code;
}
