#include "authoring/menus/UDVDMenuPage.h"

#include "authoring/menus/UDVDMenuSettings.h"
#include "authoring/themes/CPSExternalLayerList.h"
#include "authoring/themes/CPSFile.h"
#include "authoring/themes/UVeskoThemes.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace UDVDMenu {

namespace {

constexpr int32_t kFrameWidth = 720;
constexpr int32_t kPALLines = 576;
constexpr int32_t kNTSCLines = 480;
// Buttons keep off the outermost rows and columns of the frame.
constexpr int32_t kSafeEdge = 2;
// Wider than this, a theme is drawn for 16:9 screens.
constexpr double kWideAspect = 1.5;
constexpr uint32_t kTransparentWhite = 0xFFFFFF;
constexpr int kPreviewWidth = 320;
constexpr int kPreviewHeight = 240;
constexpr int kWidePreviewHeight = 180;

constexpr int16_t kJustifyRight = 1;
constexpr int16_t kJustifyCentre = 2;

[[noreturn]] void ThrowMissing()
{
    LException::Throw(kErrNilPointer);
}

int32_t Round(float value)
{
    return int32_t(std::trunc(value + 0.5f));
}

int32_t Width(const Rect& r)
{
    return r.right - r.left;
}

int32_t Height(const Rect& r)
{
    return r.bottom - r.top;
}

bool IsWide(const CPSFile& file)
{
    return file.GetDisplayAspectRatio() > kWideAspect;
}

// ---- Text ------------------------------------------------------------------------------------------

// A text layer stores its line breaks as backslash escapes; a caption is set on one line.
QString OneLine(QString text)
{
    text.replace(QLatin1String("\\r"), QLatin1String(" "));
    text.replace(QLatin1String("\\n"), QLatin1String(" "));
    return text;
}

// The family of a font name that the layered-image reader kept as a PostScript name because no font of
// that name is installed ("Helvetica-Bold" asks for Helvetica). fontconfig then finds the installed
// family that stands in for it.
QString FamilyOf(const char* fontName)
{
    const QString name = QString::fromUtf8(fontName);
    if (QFontDatabase::hasFamily(name))
        return name;
    const qsizetype hyphen = name.indexOf(u'-');
    return hyphen > 0 ? name.left(hyphen) : name;
}

// Sizes are points of the theme image, which has 72 of them to the inch: a point is a pixel.
QFont FontOf(const PSTextInfo& info)
{
    QFont font(FamilyOf(info.fontName.data()));
    font.setPixelSize(std::max<int>(1, info.size));
    font.setBold((info.style & PSTextInfo::kTextBold) != 0);
    font.setItalic((info.style & PSTextInfo::kTextItalic) != 0);
    // The menu still is drawn in flat colours that the subpicture classes and the MPEG coder keep crisp.
    font.setStyleStrategy(QFont::NoAntialias);
    // Pair kerning comes only from some font formats (an OpenType face has it, the Type 1 face of the
    // same family does not), so a caption's width would change with the file the system picks.
    font.setKerning(false);
    return font;
}

bool CanDrawText(const PSTextInfo& info)
{
    return info.fontName[0] != 0 && info.bottom > info.top && info.right > info.left;
}

// The font machinery lives with the application object; without one, text cannot be set at all.
void RequireFonts()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        ThrowMissing();
}

QColor Opaque(uint32_t argb)
{
    return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF));
}

// The shadow colour carries its opacity as a percentage in the top byte.
QColor ShadowColour(uint32_t shadow)
{
    QColor colour = Opaque(shadow);
    const int percent = std::min<int>(100, int(shadow >> 24));
    colour.setAlpha(percent * 255 / 100);
    return colour;
}

// ---- Composition -----------------------------------------------------------------------------------

// One drawing of a page: the world of the theme image's size and the pixels placed for layers in it.
class PageDrawing {
public:
    PageDrawing(const CPSFile* file, bool hasLayout)
    {
        if (file == nullptr || !hasLayout)
            ThrowMissing();
        fFile = file;
        const Rect bounds = file->GetImageRect();
        fWorld = QImage(Width(bounds), Height(bounds), QImage::Format_ARGB32);
        if (fWorld.isNull())
            ThrowMissing();
    }

    const CPSFile& File() const { return *fFile; }
    QImage& World() { return fWorld; }

    // The menu background picture in the shape of the layout's background layer, which the first
    // layer-list entry then draws.
    void PlaceBackground(int16_t backgroundLayer, int16_t layerCount, int16_t* layers, const Rect& page)
    {
        TFSSpec spec;
        QImage picture;
        GetDVDBackground(spec, picture, true, IsWide(*fFile));
        if (picture.isNull() || backgroundLayer <= 0)
            return;
        CPSFile::FillGWorldPixels(fWorld, kTransparentWhite);
        // Negative whatever it was, so that drawing one spec twice does not turn the entry back.
        if (layerCount > 0)
            layers[0] = int16_t(-std::abs(layers[0]));
        {
            QPainter painter(&fWorld);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(page.left, page.top, Width(page), Height(page)), picture);
        }
        File(backgroundLayer);
    }

    // A picture fitted into a button's image rectangle, in the shape of its image layer. A button
    // without an image layer has nowhere to show one.
    void PlacePicture(const tMenuButtonMeasurements& button, const QImage& picture)
    {
        if (picture.isNull() || button.imageLayer <= 0)
            return;
        CPSFile::FillGWorldPixels(fWorld, kTransparentWhite);
        const Rect area = button.imageRect;
        const Rect media{0, 0, int16_t(std::min(picture.height(), 32767)),
                         int16_t(std::min(picture.width(), 32767))};
        const Rect fitted = GetCorrectedMediaRect(media, Width(area), Height(area));
        {
            QPainter painter(&fWorld);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(
                QRectF(area.left + fitted.left, area.top + fitted.top, Width(fitted), Height(fitted)),
                picture);
        }
        File(button.imageLayer);
    }

    // The page's layers over transparent white.
    void Compose(int16_t layerCount, const int16_t* layers, bool withPlacedPixels)
    {
        CPSFile::FillGWorldPixels(fWorld, kTransparentWhite);
        const int16_t count = std::clamp<int16_t>(layerCount, 0, int16_t(kMaxPageLayers));
        if (const int32_t result =
                fFile->DrawLayerListInGWorldX(fWorld, count, layers, withPlacedPixels ? &fExternal : nullptr))
            LException::Throw(result);
    }

private:
    void File(int16_t layer)
    {
        ARGBBuffer cut = fFile->ExtractLayerDataFromGWorld(fWorld, layer);
        if (cut.IsEmpty())
            ThrowMissing();
        fExternal.AddLayerData(std::move(cut), layer);
    }

    const CPSFile* fFile = nullptr;
    QImage fWorld;
    CPSExternalLayerList fExternal;
};

// Text over the composed page, without anti-aliasing.
class TextPainter {
public:
    TextPainter(QImage& world, const Rect& page) : fPainter(&world), fPage(page)
    {
        fPainter.setRenderHint(QPainter::Antialiasing, false);
        fPainter.setRenderHint(QPainter::TextAntialiasing, false);
    }

    void Draw(const PSTextInfo& info, const TCFString& text, bool shadow, bool cutToWidth = false)
    {
        DrawTextItem(fPainter, fPage, info, text, shadow, cutToWidth);
    }

private:
    QPainter fPainter;
    Rect fPage;
};

const TCFString& Line(const std::array<TCFString, kMaxPageButtons * kCaptionLinesPerButton>& texts,
                      size_t button, size_t line)
{
    return texts[button * kCaptionLinesPerButton + line];
}

size_t ButtonsOnPage(uint32_t requested, int32_t inLayout)
{
    return std::min<size_t>({size_t(requested), size_t(std::max(inLayout, 0)), size_t(kMaxPageButtons)});
}

const QImage& Placeholder()
{
    static const QImage picture(QStringLiteral(":/skins/") + QLatin1String(kPlaceholderPicture));
    return picture;
}

// A song's lines: its title, then its artist and its album one under the other in the artist's column.
// The theme's third box beside the artist is sized for a playing time, and an album's name ran into the
// artist's; the album keeps that box's type and height. Each line is cut to its width when drawn.
std::array<PSTextInfo, kCaptionLinesPerButton> SongLines(const tMenuButtonMeasurements& button)
{
    std::array<PSTextInfo, kCaptionLinesPerButton> lines{};
    std::copy_n(button.texts.begin(), lines.size(), lines.begin());
    const PSTextInfo& artist = button.texts[1];
    PSTextInfo& album = lines[2];
    if (CanDrawText(artist) && CanDrawText(album)) {
        const int16_t height = int16_t(album.bottom - album.top);
        album.left = artist.left;
        album.right = artist.right;
        album.justification = artist.justification;
        album.top = artist.bottom;
        album.bottom = int16_t(artist.bottom + height);
    }
    return lines;
}

void DrawSongLines(TextPainter& text, const tMenuButtonMeasurements& button, size_t count,
                   const std::function<const TCFString&(size_t)>& line)
{
    const std::array<PSTextInfo, kCaptionLinesPerButton> lines = SongLines(button);
    for (size_t j = 0; j < std::min(count, lines.size()); ++j)
        text.Draw(lines[j], line(j), true, true);
}

// The steps every page of item buttons shares; `picture(i)` is the picture of item i (null for none),
// `labels` the fixed buttons that get a label.
template <class Spec, class Pictures, class Labels>
QImage DrawButtonPage(Spec& spec, Pictures picture, Labels labels, bool songs = false)
{
    PageDrawing drawing(spec.themeFile, spec.layout != nullptr);
    const auto& layout = *spec.layout;
    const Rect page = layout.imageRect;
    drawing.PlaceBackground(layout.backgroundLayer, spec.layerCount, spec.layers.data(), page);
    const size_t buttons = ButtonsOnPage(spec.buttonCount, layout.buttonCount);
    for (size_t i = 0; i < buttons; ++i)
        drawing.PlacePicture(layout.buttons[i], picture(i));
    drawing.Compose(spec.layerCount, spec.layers.data(), true);

    RequireFonts();
    TextPainter text(drawing.World(), page);
    text.Draw(layout.titleText, spec.title, true);
    for (size_t i = 0; i < buttons; ++i) {
        if (songs) {
            DrawSongLines(text, layout.buttons[i], size_t(kCaptionLinesPerButton),
                          [&](size_t j) -> const TCFString& { return Line(spec.buttonTexts, i, j); });
            continue;
        }
        for (size_t j = 0; j < size_t(kCaptionLinesPerButton); ++j)
            text.Draw(layout.buttons[i].texts[j], Line(spec.buttonTexts, i, j), true);
    }
    labels([&text](const tMenuButtonMeasurements& button, int16_t label) {
        text.Draw(button.texts[0], TCFString::Res(kLabelList, label), true);
    });
    return std::move(drawing.World());
}

template <class Spec>
auto ItemPictures(const Spec& spec)
{
    return [&spec](size_t i) -> const QImage& {
        return spec.buttonPictures[i].isNull() ? Placeholder() : spec.buttonPictures[i];
    };
}

auto NoPictures()
{
    static const QImage none;
    return [](size_t) -> const QImage& { return none; };
}

template <class Layout>
auto ShuffleLabel(bool wanted, const Layout& layout)
{
    return [wanted, &layout](const auto& draw) {
        if (wanted)
            draw(layout.shuffleButton, kShuffleLabel);
    };
}

}  // namespace

// ---- Pages -------------------------------------------------------------------------------------------

QImage CreateMenuGWorld(DVDMenuPageSpec& spec)
{
    if (spec.layout == nullptr)
        ThrowMissing();
    const tVideoMenuMeasurements& layout = *spec.layout;
    return DrawButtonPage(spec, ItemPictures(spec), [&](const auto& draw) {
        if (!spec.smartButtons)
            return;
        constexpr std::array<int16_t, kThemeSmartButtons> kLabels{kArtistsLabel, kAlbumsLabel, kSongsLabel};
        for (size_t k = 0; k < kLabels.size(); ++k)
            draw(layout.smartButtons[k], kLabels[k]);
    });
}

QImage CreateSlideshowMenuGWorld(DVDSlideshowMenuPageSpec& spec)
{
    if (spec.layout == nullptr)
        ThrowMissing();
    return DrawButtonPage(spec, ItemPictures(spec), ShuffleLabel(spec.shuffleButton, *spec.layout));
}

QImage CreateAudioMenuGWorld(DVDAudioMenuPageSpec& spec)
{
    if (spec.layout == nullptr)
        ThrowMissing();
    return DrawButtonPage(spec, NoPictures(), ShuffleLabel(spec.shuffleButton, *spec.layout), true);
}

QImage CreateAudioTitleGWorld(DVDAudioTitlePageSpec& spec)
{
    PageDrawing drawing(spec.themeFile, spec.layout != nullptr);
    const tAudioTitleMeasurements& layout = *spec.layout;
    if (layout.buttonCount < 1)
        LException::Throw(kErrParam);
    const Rect page = layout.imageRect;
    const tMenuButtonMeasurements& button =
        layout.buttons[size_t(std::abs(spec.buttonIndex % std::min(layout.buttonCount, kThemeMaxButtons)))];
    drawing.PlaceBackground(layout.backgroundLayer, spec.layerCount, spec.layers.data(), page);
    drawing.PlacePicture(button, spec.picture);
    drawing.Compose(spec.layerCount, spec.layers.data(), true);

    RequireFonts();
    TextPainter text(drawing.World(), page);
    text.Draw(layout.titleText, spec.title, true);
    DrawSongLines(text, button, spec.texts.size(),
                  [&](size_t j) -> const TCFString& { return spec.texts[j]; });
    return std::move(drawing.World());
}

QImage CreateAudioTitleGWorld(const QImage& picture, const TCFString& title, const TCFString& line1,
                              const TCFString& line2, const TCFString& line3, int32_t index, int32_t count)
{
    const CVeskoTheme* theme = UVeskoThemes::GetCurrentTheme();
    if (theme == nullptr || theme->GetFile() == nullptr)
        ThrowMissing();
    const int32_t setting = GetDVDNumberOfTitleButtons();
    const int32_t n = setting >= 1 && setting <= kMaxPageButtons ? setting : count;
    const tAudioTitleMeasurements* layout = theme->GetAudioTitleMeasurements(n);
    if (layout == nullptr || layout->buttonCount < 1)
        ThrowMissing();

    DVDAudioTitlePageSpec spec;
    spec.themeFile = theme->GetFile();
    spec.layout = layout;
    spec.buttonIndex = std::abs(index % layout->buttonCount);
    const tMenuButtonMeasurements& button = layout->buttons[size_t(spec.buttonIndex)];
    auto add = [&spec](int16_t layer) {
        if (layer != 0 && spec.layerCount < kMaxPageLayers)
            spec.layers[size_t(spec.layerCount++)] = layer;
    };
    add(layout->backgroundLayer);
    add(button.backgroundLayer);
    // Without a picture nothing is placed for the image layer; listing it would end the composition
    // there and lose the frame and the include layers.
    if (!picture.isNull())
        add(int16_t(-button.imageLayer));
    add(button.frameLayer);
    for (int32_t k = 0; k < std::min(layout->includeCount, kThemeMaxIncludes); ++k)
        add(layout->includeLayers[size_t(k)]);
    spec.picture = picture;
    spec.title = title;
    spec.texts = {line1, line2, line3};
    return CreateAudioTitleGWorld(spec);
}

QImage CreateDynamicPreview(const CVeskoTheme* theme, const PreviewContent& content)
{
    const int32_t buttons = int32_t(content.buttonTitles.size());
    if (theme == nullptr || theme->GetFile() == nullptr)
        ThrowMissing();
    const int32_t setting = GetDVDNumberOfTitleButtons();
    int32_t n = setting >= 1 && setting <= kMaxPageButtons ? setting : buttons;
    if (n < 1) {
        n = 0;
        for (const tVideoMenuMeasurements& layout : theme->videoLayouts)
            n = std::max(n, layout.buttonCount);
    }
    const tVideoMenuMeasurements* layout = theme->GetVideoMeasurements(n);
    if (layout == nullptr)
        ThrowMissing();
    const int32_t count = std::clamp(std::min(n, layout->buttonCount), 0, int32_t(kMaxPageButtons));

    auto spec = std::make_unique<DVDMenuPageSpec>();
    spec->themeFile = theme->GetFile();
    spec->layout = layout;
    // As on the disc: the music buttons only for a disc with songs, when they are asked for.
    spec->smartButtons = content.songs && (gPrefs != nullptr ? gPrefs->GetVideoSmartMenus() : true);
    spec->buttonCount = uint32_t(count);
    spec->title = content.title;
    auto add = [&spec](int16_t layer) {
        if (layer != 0 && spec->layerCount < kMaxPageLayers)
            spec->layers[size_t(spec->layerCount++)] = layer;
    };
    add(layout->backgroundLayer);
    const TCFString caption = TCFString::Res(kLabelList, kPreviewCaptionLabel);
    for (int32_t i = 0; i < count; ++i) {
        const tMenuButtonMeasurements& button = layout->buttons[size_t(i)];
        add(button.backgroundLayer);
        add(button.imageLayer);  // the theme's own artwork in the picture frames
        add(button.frameLayer);
        const bool titled = i < buttons && !content.buttonTitles[size_t(i)].Ref().isEmpty();
        spec->buttonTexts[size_t(i) * kCaptionLinesPerButton] =
            titled ? content.buttonTitles[size_t(i)] : caption;
    }
    if (spec->smartButtons)
        for (const tMenuButtonMeasurements& smart : layout->smartButtons) {
            add(smart.backgroundLayer);
            add(smart.frameLayer);
        }
    add(layout->navigation.backward.layer);
    add(layout->navigation.forward.layer);
    for (int32_t k = 0; k < std::min(layout->includeCount, kThemeMaxIncludes); ++k)
        add(layout->includeLayers[size_t(k)]);

    const QImage world = CreateMenuGWorld(*spec);
    if (world.isNull())
        return QImage();
    const int height = IsWide(*theme->GetFile()) ? kWidePreviewHeight : kPreviewHeight;
    return world.scaled(kPreviewWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// ---- Text items --------------------------------------------------------------------------------------

int32_t GetTextItemVerticalAdjust(QPainter& context, const Rect& page, const PSTextInfo& info)
{
    (void)context;
    (void)page;
    const QString sample = OneLine(QString::fromUtf8(info.text.data()));
    if (sample.isEmpty() || !CanDrawText(info))
        return 0;
    RequireFonts();
    const QRectF ink = QFontMetricsF(FontOf(info)).tightBoundingRect(sample);
    if (ink.isEmpty())
        return 0;
    // Image bounds with the top above the baseline negative and the bottom below it positive.
    const double top = ink.top(), bottom = ink.bottom();
    return int32_t(std::trunc((double(info.bottom - info.top) - (bottom - top)) * 0.5 + bottom));
}

void DrawTextItem(QPainter& context, const Rect& page, const PSTextInfo& info, const TCFString& text,
                  bool shadow, bool cutToWidth)
{
    if (text.IsEmpty() || !CanDrawText(info))
        return;
    RequireFonts();
    const int32_t adjust = GetTextItemVerticalAdjust(context, page, info);
    const QFont font = FontOf(info);
    const double width = info.right - info.left;
    QString line = OneLine(text.Ref());
    if (cutToWidth)
        line = QFontMetricsF(font).elidedText(line, Qt::ElideRight, width);
    const double advance = QFontMetricsF(font).horizontalAdvance(line);
    double x = info.left - page.left;
    if (info.justification == kJustifyRight)
        x += width - advance;
    else if (info.justification == kJustifyCentre)
        x += (width - advance) / 2;
    x = std::trunc(x);
    // The baseline stands `adjust` above the rectangle's bottom edge.
    const double baseline = info.bottom - page.top - adjust;

    context.save();
    context.setFont(font);
    // The shadow's offsets count upwards, as the theme document measures them.
    if (shadow && info.shadowEnabled) {
        context.setPen(ShadowColour(info.shadowColor));
        context.drawText(QPointF(x + info.shadowOffsetX, baseline - info.shadowOffsetY), line);
    }
    context.setPen(Opaque(info.color));
    context.drawText(QPointF(x, baseline), line);
    context.restore();
}

// ---- Geometry ------------------------------------------------------------------------------------------

void ScaleRectToDVD(Rect& r, bool pal, const Rect& page)
{
    const float sy = float(Height(page)) / float(pal ? kPALLines : kNTSCLines);
    const float sx = float(Width(page)) / float(kFrameWidth);
    if (!(sy > 0) || !(sx > 0))
        LException::Throw(kErrParam);
    int32_t top = Round(float(r.top) / sy) - 1;
    int32_t left = Round(float(r.left) / sx) - 1;
    int32_t bottom = Round(float(r.bottom) / sy) + 1;
    int32_t right = Round(float(r.right) / sx) + 1;
    const int32_t maxY = (pal ? kPALLines : kNTSCLines) - kSafeEdge;
    const int32_t maxX = kFrameWidth - kSafeEdge;
    top = std::clamp(top, kSafeEdge, maxY);
    left = std::clamp(left, kSafeEdge, maxX);
    bottom = std::clamp(bottom, top, maxY);
    right = std::clamp(right, left, maxX);
    r = Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

Rect GetCorrectedMediaRect(const Rect& media, int32_t width, int32_t height)
{
    const int64_t mw = Width(media);
    const int64_t mh = Height(media);
    int64_t dx = 0, dy = 0;
    // A picture without area fills the whole area rather than dividing by zero.
    if (mw > 0 && mh > 0) {
        const int64_t h = width * mh / mw;
        if (h <= height)
            dy = height - h;
        else
            dx = width - mw * height / mh;
    }
    return Rect{int16_t(dy / 2), int16_t(dx / 2), int16_t(height - dy / 2), int16_t(width - dx / 2)};
}

}  // namespace UDVDMenu
