/*
 * Checks the reading, compositing and text handling of layered Photoshop documents, mostly against
 * what psd-tools, exiftool and ImageMagick make of the same files. Generated fixtures are opened
 * through CPSFile; for the picture tests their visible layers are composed, laid over white and
 * saved beside the outside reader's picture for a pixel count. Other tests pin down layer indexes,
 * text settings, blend names and entities on known input. The last group feeds cut, patched and
 * randomly altered bytes and accepts kErrFileDamaged as the only failure.
 */
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/CPSExternalLayerList.h"
#include "authoring/themes/PSFormat.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path SourceFolder()
{
    // `__FILE__` may be relative or absolute, depending on how the compiler was called. A relative
    // path is looked up from the folder above the program's; an absolute one replaces the left
    // side of `/` altogether, so both forms work.
    return ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
}

// Fixtures of every colour mode, depth and compression, made by our generator.
const fs::path& Fixtures()
{
    static TempFolder folder;
    // The static initializer runs the generator once per process, on the first call. `folder` is
    // declared before it because the lambda needs the path, and being static it keeps the fixtures
    // until the program exits.
    static const bool made = [] {
        ShellOutput(Quoted((SourceFolder() / "../../../tools/make-layered-fixtures").string()) + " " +
                    Quoted(folder.Path().string()));
        return true;
    }();
    (void)made;
    return folder.Path();
}

CPSFile Open(const fs::path& file)
{
    return CPSFile(ReadBytes(file), TCFString(file.filename().string().c_str()));
}

// The visible pixel layers, bottom first: what a document shows. A hidden folder hides what it holds.
std::vector<int16_t> VisibleLayers(const CPSFile& document)
{
    std::vector<int16_t> layers;
    // One entry per folder the walk is currently inside, true when that folder is hidden.
    std::vector<bool> hiddenFolders;  // from the top level in
    // Layer numbers start at 1 at the bottom. Going down from the top meets a folder's own record
    // (section type 1 or 2) before its contents and the end marker (type 3) after them, so a stack
    // is enough to know what encloses a layer. Inserting at the front turns the order back to
    // bottom first.
    for (int16_t i = document.GetLayerCount(); i >= 1; --i) {
        const PSLayer& layer = document.GetLayer(i);
        const bool hidden =
            (layer.flags & psformat::kLayerHidden) ||
            std::find(hiddenFolders.begin(), hiddenFolders.end(), true) != hiddenFolders.end();
        if (layer.sectionType == 1 || layer.sectionType == 2)
            hiddenFolders.push_back(hidden);
        else if (layer.sectionType == 3 && !hiddenFolders.empty())
            hiddenFolders.pop_back();
        else if (layer.sectionType == 0 && !hidden)
            layers.insert(layers.begin(), i);
    }
    return layers;
}

QImage OnWhite(const ARGBBuffer& canvas)
{
    QImage image(canvas.Width(), canvas.Height(), QImage::Format_RGB32);
    for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = 0; x < canvas.Width(); ++x) {
            const uint8_t* p = canvas.Pixel(x, y);
            // Source-over on white with a rounded division; p[0] is alpha and the colours are not
            // premultiplied. Alpha 0 gives 255 whatever the colour, alpha 255 gives the colour
            // unchanged, and black at alpha 128 gives (0 + 32385 + 127) / 255 = 127.
            auto over = [a = p[0]](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            image.setPixel(x, y, qRgb(over(p[1]), over(p[2]), over(p[3])));
        }
    return image;
}

// psd-tools composes each document in `folder`; at most 0.5% of the pixels of ours may differ by more
// than 1%. Answers the names of the documents.
std::vector<std::string> ExpectCompositesMatchAnOutsideReader(const fs::path& folder, size_t visibleLayers)
{
    TempFolder pictures;
    std::vector<std::string> names;
    std::string documents;
    for (const std::string& name : SortedNames(folder))
        if (name.ends_with(".psd") || name.ends_with(".psb")) {
            names.push_back(name);
            documents += " " + Quoted((folder / name).string());
        }
    // One run composes all the documents. The script must leave "<name>.theirs.png" in `pictures`
    // for each, since the loop below reads it by that name.
    ShellOutput(Quoted((SourceFolder() / "psd-compose").string()) + " " + Quoted(pictures.Path().string()) +
                documents);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const CPSFile document = Open(folder / name);
        const std::vector<int16_t> layers = VisibleLayers(document);
        // Zero means the caller does not know the number of visible layers, so it is not checked.
        if (visibleLayers) {
            EXPECT_EQ(layers.size(), visibleLayers);
        }
        const fs::path ours = pictures / (name + ".ours.png"), theirs = pictures / (name + ".theirs.png");
        EXPECT_TRUE(OnWhite(document.GetLayerListDataX(int16_t(layers.size()), layers.data(), nullptr))
                        .save(QString::fromStdString(ours.string())));
        // With the AE metric, compare reports how many pixels differ by more than the fuzz. It
        // exits with a failure status whenever the pictures differ at all, so the count is judged
        // here, not the status.
        const ShellResult compare = Shell("compare -fuzz 1% -metric AE " + Quoted(ours.string()) + " " +
                                          Quoted(theirs.string()) + " null:");
        // stod takes the number at the start of the output and throws when there is none, so a
        // compare that could not run fails the test too.
        const double differing = std::stod(compare.output);
        // A document of 200 by 100 may differ in 100 pixels.
        EXPECT_LE(differing, 0.005 * document.GetWidth() * document.GetHeight());
    }
    return names;
}

}  // namespace

// Composites of every fixture against psd-tools'.
TEST(CPSFile, CompositesMatchAnOutsideReader)
{
    // The total guards against a generator that quietly makes fewer documents; adding a fixture
    // means raising it.
    EXPECT_EQ(ExpectCompositesMatchAnOutsideReader(Fixtures(), 4).size(), 50u);
}

// The program's menu themes are composed as psd-tools composes them, hidden folders left out.
TEST(CPSFile, MenuThemesMatchAnOutsideReader)
{
    const std::vector<std::string> names =
        ExpectCompositesMatchAnOutsideReader(SourceFolder() / "../../../resources/themes", 0);
    EXPECT_GE(names.size(), 4u);
}

// exiftool reads the same title and keywords from the XMP packet.
TEST(CPSFile, TitleAndKeywordsMatchExiftool)
{
    for (const char* name : {"rgb-8-rle.psd", "cmyk-16-zip-large.psb", "lab-32-raw.psd"}) {
        SCOPED_TRACE(name);
        const fs::path file = Fixtures() / name;
        const CPSFile document = Open(file);
        const std::string title = ShellOutput("exiftool -s3 -XMP:Title " + Quoted(file.string()));
        // exiftool's -s3 prints the bare value followed by a newline, which the title has to be
        // given before they can be equal.
        EXPECT_EQ(document.GetTitle().UTF8() + "\n", title);
        const std::string subject =
            ShellOutput("exiftool -s3 -sep '|' -XMP:Subject " + Quoted(file.string()));
        for (const char* key : {"id", "version", "KIND"}) {
            TCFString value;
            ASSERT_TRUE(document.GetStringForKey(key, value)) << key;
            // The keywords are of the form key=value, so the value is sought behind an equals
            // sign.
            EXPECT_NE(subject.find("=" + value.UTF8()), std::string::npos) << key << " " << subject;
        }
        // A beginning of a real key must not match it.
        TCFString missing;
        EXPECT_FALSE(document.GetStringForKey("versio", missing));
    }
}

// Layer numbers start at 1. Zero stands for the top level when given as the parent, and for "not
// found" when returned by GetLayerPathIndex.
TEST(CPSFile, LayersFoldersAndText)
{
    const CPSFile document = Open(Fixtures() / "rgb-8-zip.psd");
    EXPECT_EQ(document.GetLayerCount(), 6);
    EXPECT_STREQ(document.GetLayer(2).name.data(), "Shape");
    const int16_t folder = document.GetLayerPathIndex(0, "MENU");
    ASSERT_EQ(folder, 6);
    EXPECT_EQ(document.GetLayerPathIndex(0, "Stripes"), 0);  // inside the folder, not at the top
    EXPECT_EQ(document.GetLayerPathIndex(folder, "stripes"), 4);
    int16_t items[8] = {};
    // Items come topmost first, so 5 stands before 4.
    ASSERT_EQ(document.GetFolderItems(folder, CPSFile::kFolderLayers, 8, items), 2);
    EXPECT_EQ(items[0], 5);
    EXPECT_EQ(items[1], 4);
    EXPECT_EQ(document.GetFolderItems(0, CPSFile::kFolderFolders, 8, items), 1);

    PSTextInfo text;
    ASSERT_TRUE(document.GetTextLayerInfo(5, text));
    EXPECT_STREQ(text.text.data(), "Main Menu");
    EXPECT_EQ(text.size, 12);
    EXPECT_EQ(text.justification, 2);
    EXPECT_EQ(text.antiAlias, 4);  // the engine's setting replaces the descriptor's
    // Alpha comes first: opaque, red FF, green E6, blue 33.
    EXPECT_EQ(text.color, 0xFFFFE633u);
    EXPECT_EQ(text.style & PSTextInfo::kTextBold, PSTextInfo::kTextBold);
    EXPECT_FALSE(document.GetTextLayerInfo(4, text));
}

// psd-tools reads the same text settings from the text layer's descriptor and engine data.
TEST(CPSFile, TextSettingsMatchAnOutsideReader)
{
    for (const char* name :
         {"grey-8-raw.psd", "rgb-16-rle.psd", "cmyk-32-zip.psd", "lab-8-zipp.psd", "rgb-8-rle-large.psb"}) {
        SCOPED_TRACE(name);
        const CPSFile document = Open(Fixtures() / name);
        const int16_t layer = document.GetLayerPathIndex(document.GetLayerPathIndex(0, "menu"), "title text");
        PSTextInfo ours;
        ASSERT_TRUE(document.GetTextLayerInfo(layer, ours));
        std::string theirs = ShellOutput(Quoted((SourceFolder() / "psd-text").string()) + " " +
                                         Quoted((Fixtures() / name).string()));
        std::vector<std::string> fields;
        // Splits at bars and line ends. The `<=` lets the text after the last separator count even
        // when empty: "a|b" with a newline gives "a", "b" and "". That extra field is why the
        // check below asks for at least six, not exactly six.
        for (size_t at = 0; at <= theirs.size();) {
            const size_t bar = std::min(theirs.find_first_of("|\n", at), theirs.size());
            fields.push_back(theirs.substr(at, bar - at));
            at = bar + 1;
        }
        ASSERT_GE(fields.size(), 6u) << theirs;
        EXPECT_EQ(ours.text.data(), fields[0]);
        TCFString family;
        int16_t style = 0;
        // The script gives the font's PostScript name, while PSTextInfo holds family and style, so
        // the name is converted before comparing.
        ASSERT_EQ(CPSFile::PostScriptNameToFontNameAndStyle(TCFString(fields[1].c_str()), family, style), 0);
        EXPECT_EQ(ours.fontName.data(), family.UTF8());
        EXPECT_EQ(ours.style, style);
        EXPECT_EQ(ours.size, std::stoi(fields[2]));
        EXPECT_EQ(ours.justification, std::stoi(fields[3]));
        EXPECT_EQ(ours.color, std::stoul(fields[4], nullptr, 16));
        EXPECT_EQ(ours.antiAlias, std::stoi(fields[5]));
        const Rect rect = document.GetLayerRect(layer);
        EXPECT_EQ(ours.top, rect.top);
        EXPECT_EQ(ours.right, rect.right);
    }
}

// Damaged documents are refused as damaged when read or when their pixels are decoded, never read past
// their end.
TEST(CPSFile, TruncatedAndDamagedDocumentsAreRefused)
{
    const std::vector<uint8_t> good = ReadBytes(Fixtures() / "rgb-8-rle.psd");
    // The cuts fall inside the 26-byte header, right after it, and further on up to the last 100
    // bytes. The merged picture is stored last, so a late cut may show only when GetImageData
    // decodes it.
    for (size_t cut :
         {size_t(10), size_t(26), size_t(40), good.size() / 3, good.size() / 2, good.size() - 100})
        EXPECT_EQ(ErrorOf([&] {
                      const CPSFile document(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)),
                                             "cut.psd");
                      document.GetImageData();
                  }),
                  kErrFileDamaged)
            << cut;
    // Bytes written over a good document at `offset`; the length stays the same, so nothing after
    // them moves.
    struct Damage {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // The offsets are those of the big-endian file header. A .psd may be 30,000 wide, so that
    // width is legal in itself and has to be refused for want of data.
    const Damage damages[] = {
        {0, {'8', 'B', 'P', 'X'}},       // signature
        {4, {0, 3}},                     // version
        {14, {0x7F, 0xFF, 0xFF, 0xFF}},  // a height that no data back
        {18, {0x00, 0x00, 0x75, 0x30}},  // a width of 30,000 that no data back
        {22, {0, 12}},                   // depth
        {24, {0, 5}},                    // colour mode
        {26, {0x7F, 0, 0, 0}},           // colour mode data past the end
    };
    for (const Damage& damage : damages) {
        std::vector<uint8_t> bad = good;
        std::copy(damage.bytes.begin(), damage.bytes.end(), bad.begin() + long(damage.offset));
        // Here the constructor alone must refuse the document; no pixels are asked for.
        EXPECT_EQ(ErrorOf([&] { CPSFile(bad, "bad.psd"); }), kErrFileDamaged) << damage.offset;
    }
}

// Mutated documents either read and decode whole or are refused as damaged.
TEST(CPSFile, MutatedDocumentsReadOrAreRefusedAsDamaged)
{
    for (const char* name : {"rgb-16-zipp.psd", "cmyk-8-rle.psd", "rgb-8-rle-large.psb"}) {
        const std::vector<uint8_t> good = ReadBytes(Fixtures() / name);
        for (unsigned round = 0; round < 150; ++round) {
            std::vector<uint8_t> bad = good;
            // Eight bytes make four pairs, each overwriting one byte. In round 5 the pair 10, 20
            // gives 1310 + 140 + 4885 = 6335, which modulo 4096 sets byte 2239 to 20. A byte may
            // happen to keep its value, one reason why success is accepted as well.
            const std::vector<uint8_t> noise = RandomBytes(8, round + 1);
            // Mostly the headers and records, where a change moves everything after it.
            for (size_t i = 0; i + 1 < noise.size(); i += 2)
                bad[(noise[i] * 131u + noise[i + 1] * 7u + round * 977u) %
                    std::min<size_t>(bad.size(), 4096)] = noise[i + 1];
            const int32_t code = ErrorOf([&] {
                const CPSFile document(bad, "bad.psd");
                document.GetImageData();
                std::vector<int16_t> layers;
                for (int16_t i = 1; i <= document.GetLayerCount(); ++i) {
                    layers.push_back(i);
                    PSTextInfo text;
                    // The answer is ignored: a layer without text is no error, and what matters is
                    // which exception, if any, gets out.
                    document.GetTextLayerInfo(i, text);
                }
                document.GetLayerListDataX(int16_t(layers.size()), layers.data(), nullptr);
            });
            EXPECT_TRUE(code == 0 || code == kErrFileDamaged)
                << name << " round " << round << " gave " << code;
        }
    }
}

TEST(CPSFile, BlendNamesAndEntities)
{
    char name[32];
    CPSFile::PSBlendModeToName(uint32_t(platform::FourCharCode("mul ")), name);
    EXPECT_STREQ(name, "Multiply");
    CPSFile::PSBlendModeToName(uint32_t(platform::FourCharCode("abcd")), name);
    // An unknown mode is named by four question marks, two spaces and its own code.
    EXPECT_STREQ(name, "????  abcd");
    // Hexadecimal 41 and decimal 65 are both "A", and "&amp;" becomes "&". A number without digits
    // and a name that is not resolved stay as written.
    const char source[] = "&#x41;&#65;&amp;&#x;&nbsp;";
    char resolved[64];
    CPSFile::ResolveEntities(source, int32_t(std::strlen(source)), resolved, sizeof resolved);
    EXPECT_STREQ(resolved, "AA&&#x;&nbsp;");
}
