/*
 * Holds one process-wide set of menu settings and takes still pictures from video files. The
 * settings accessors lock one mutex and go through Loaded, which fills the set from the
 * preferences at first use; the setters change the copy in memory and then write to the
 * preferences when there are any. The picture functions use none of that state: the PNG version
 * calls the MPEG one, which tries the file as a VOB first and then as a movie.
 */
#include "authoring/menus/UDVDMenuSettings.h"

#include "authoring/menus/UDVDMenuFrame.h"
#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "media/streams/video/DVDUtils.h"
#include "platform/media/MovieFrames.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <mutex>
#include <vector>

namespace UDVDMenu {

namespace {

namespace nav = dvdutils::navfield;

constexpr uint32_t kLargestColor = 0xFFFFFF;
constexpr int64_t kEndBackoff = 1500;  // ticks before a VOB's end that a late time moves to
constexpr int64_t kMaxVOBUBytes = 1024 * 1024;
constexpr int64_t kTicksPerSecond = 90000;

struct Settings {
    std::array<uint32_t, 16> palette{0x108080, 0x30B76D, 0x50515B, 0x708948, 0x1C76B7, 0x5C4892,
                                     0x5C4892, 0xB4807F, 0x7D8080, 0x51F05A, 0x902235, 0xD29210,
                                     0x286DF0, 0x6ADDCA, 0xA910A5, 0xEA8080};
    std::array<int32_t, 4> selectionColors{11, 11, 11, 0};
    std::array<int32_t, 4> selectionContrasts{15, 10, 5, 0};
    int32_t titleButtons = 0;
    TFSSpec backgroundSpec;
    QImage backgroundImage;  // the uncut picture, read once
    bool useCropping = true;
    bool prefsInited = false;
};

// The settings are read and changed from the menu builders' threads as well as the main one.
std::mutex& SettingsLock()
{
    // The mutex is not recursive, so code that holds it must not call a settings accessor, which
    // would lock it again.
    static std::mutex lock;
    return lock;
}

Settings& TheSettings()
{
    static Settings settings;
    return settings;
}

int32_t ValidTitleButtons(int32_t n)
{
    // The cast turns a negative count into a huge one, so a single comparison covers both ends: 33
    // stays, 34 and -1 (4294967295) become 0.
    return uint32_t(n) <= uint32_t(kMaxTitleButtons) ? n : 0;
}

void ApplyHighlightColor(Settings& s, uint32_t ycrcb)
{
    // Entry 0 takes the colour and the four pixel classes point at it; they still differ by their
    // contrasts of 15, 10, 5 and 0.
    s.palette[0] = ycrcb;
    s.selectionColors.fill(0);
}

// Called with the lock held.
Settings& Loaded()
{
    Settings& s = TheSettings();
    if (s.prefsInited)
        return s;
    // Set before the preferences are looked at: if gPrefs is null at this first call, the defaults
    // stay until ReloadFromPrefs.
    s.prefsInited = true;
    if (!gPrefs)
        return s;
    s.titleButtons = ValidTitleButtons(gPrefs->GetDVDNumberOfTitleButtons());
    const uint32_t color = gPrefs->GetDVDHighlightColor();
    if (color >= 1 && color <= kLargestColor)
        ApplyHighlightColor(s, color);
    s.backgroundSpec = gPrefs->GetDVDBackgroundSpec();
    s.useCropping = gPrefs->GetDVDBackgroundCrop();
    return s;
}

uint32_t U32At(std::span<const uint8_t> pack, size_t at)
{
    return uint32_t(pack[at]) << 24 | uint32_t(pack[at + 1]) << 16 | uint32_t(pack[at + 2]) << 8 |
           pack[at + 3];
}

bool ReadNavPack(const VOBSectorReader& read, int64_t index, std::array<uint8_t, kMenuSectorSize>& sector)
{
    return read(index, sector) && UNavPack::IsNavPack(UNavPack::Pack(sector));
}

}  // namespace

void InitFromPrefs()
{
    const std::lock_guard guard(SettingsLock());
    Loaded();
}

void ReloadFromPrefs()
{
    const std::lock_guard guard(SettingsLock());
    // A fresh Settings also clears prefsInited, which makes Loaded read again; the lock held
    // across both steps keeps other threads from seeing the bare defaults.
    TheSettings() = Settings();
    Loaded();
}

int32_t GetDVDNumberOfTitleButtons()
{
    const std::lock_guard guard(SettingsLock());
    return Loaded().titleButtons;
}

void SetDVDNumberOfTitleButtons(int32_t n)
{
    const std::lock_guard guard(SettingsLock());
    // Loading comes first, since a first load after the assignment would overwrite the new count
    // with the stored one.
    Settings& s = Loaded();
    s.titleButtons = ValidTitleButtons(n);
    if (gPrefs)
        gPrefs->SetDVDNumberOfTitleButtons(s.titleButtons);
}

uint32_t GetDVDHighlightColor()
{
    const std::lock_guard guard(SettingsLock());
    const Settings& s = Loaded();
    return s.palette[size_t(s.selectionColors[0] & 0xF)];
}

void SetDVDHighlightColor(uint32_t ycrcb)
{
    const std::lock_guard guard(SettingsLock());
    ApplyHighlightColor(Loaded(), ycrcb);
    if (gPrefs)
        gPrefs->SetDVDHighlightColor(ycrcb);
}

void ResetDVDHighlightColor()
{
    SetDVDHighlightColor(kDefaultHighlightColor);
}

std::array<uint32_t, 16> GetDVDSubpicturePalette()
{
    const std::lock_guard guard(SettingsLock());
    return Loaded().palette;
}

std::array<int32_t, 4> GetDVDSelectionColors()
{
    const std::lock_guard guard(SettingsLock());
    return Loaded().selectionColors;
}

std::array<int32_t, 4> GetDVDSelectionContrasts()
{
    const std::lock_guard guard(SettingsLock());
    return Loaded().selectionContrasts;
}

// One lock covers the whole copy, so palette, indexes and contrasts belong together; three
// separate getter calls could straddle a change by another thread.
NavColours GetDVDNavColours()
{
    const std::lock_guard guard(SettingsLock());
    const Settings& s = Loaded();
    NavColours colours;
    colours.palette = s.palette;
    for (size_t i = 0; i < 4; ++i) {
        colours.selectionColours[i] = uint8_t(s.selectionColors[i] & 0xF);
        colours.selectionContrasts[i] = uint8_t(s.selectionContrasts[i] & 0xF);
    }
    return colours;
}

// Compares the shapes by cross products in 64 bits, which avoids rounding, then cuts the longer
// side around the middle. 1920 x 1080 at 4:3: 4320 < 5760, so the width becomes 1440 from x = 240.
// 800 x 600 at 16:9: 7200 < 9600, so the height becomes 450 from y = 75. A size or ratio of 0 or
// less returns the whole rectangle.
QRect CropToAspect(int32_t width, int32_t height, int32_t e, int32_t d)
{
    const QRect whole(0, 0, width, height);
    const int64_t w = width;
    const int64_t h = height;
    if (w <= 0 || h <= 0 || e <= 0 || d <= 0)
        return whole;
    if (h * e < w * d) {
        const int64_t cut = h * e / d;
        return cut == w ? whole : QRect(int32_t((w - cut) / 2), 0, int32_t(cut), height);
    }
    if (w * d >= h * e)
        return whole;
    const int64_t cut = w * d / e;
    return cut == h ? whole : QRect(0, int32_t((h - cut) / 2), width, int32_t(cut));
}

void GetDVDBackground(TFSSpec& spec, QImage& image, bool crop, bool wide)
{
    QImage picture;
    bool cropping = false;
    {
        const std::lock_guard guard(SettingsLock());
        Settings& s = Loaded();
        // The file is decoded under the lock, so callers arriving together do not decode it twice.
        // After a failed read the image is still null, and the next call tries again.
        if (s.backgroundImage.isNull() && s.backgroundSpec.Exists()) {
            QImageReader reader(QString::fromStdString(s.backgroundSpec.GetPOSIXPath()));
            reader.setAutoTransform(true);
            s.backgroundImage = reader.read();  // a picture that cannot be read leaves the cache empty
        }
        // QImage shares its pixels until a copy is written to, so this is cheap and the cropping
        // can run after the lock is released.
        picture = s.backgroundImage;
        cropping = s.useCropping;
        spec = s.backgroundSpec;
    }
    if (!picture.isNull() && crop && cropping) {
        const QRect keep = CropToAspect(picture.width(), picture.height(), wide ? 16 : 4, wide ? 9 : 3);
        if (keep != picture.rect())
            picture = picture.copy(keep);
    }
    image = picture;
}

void SetDVDBackground(const TFSSpec& spec, const QImage& image)
{
    const std::lock_guard guard(SettingsLock());
    Settings& s = Loaded();
    s.backgroundSpec = spec;
    s.backgroundImage = image;
    if (gPrefs)
        gPrefs->SetDVDBackgroundSpec(spec);
}

bool GetDVDBackgroundCrop()
{
    const std::lock_guard guard(SettingsLock());
    return Loaded().useCropping;
}

void SetDVDBackgroundCrop(bool crop)
{
    const std::lock_guard guard(SettingsLock());
    Loaded().useCropping = crop;
    if (gPrefs)
        gPrefs->SetDVDBackgroundCrop(crop);
}

std::optional<VOBUSpan> FindVOBUForTime(const VOBSectorReader& read, int64_t sectors, int64_t time)
{
    std::array<uint8_t, kMenuSectorSize> sector{};
    if (sectors < 2 || !ReadNavPack(read, 0, sector))
        return std::nullopt;
    // The low 32 bits of the time are added in 64 bits, so the sum cannot wrap. In a VOB from 9000
    // to 189000, time 180000 gives 189000, which is at the end and becomes 187500.
    int64_t t = int64_t(uint32_t(time)) + U32At(sector, nav::kVobStartPtm);
    const int64_t vobEnd = U32At(sector, nav::kVobEndPtm);
    if (t >= vobEnd)
        t = vobEnd - kEndBackoff;
    for (int64_t at = 0; at < sectors;) {
        if (at > 0 && !ReadNavPack(read, at, sector))
            return std::nullopt;
        const int64_t end = U32At(sector, nav::kVobuEndAddress);
        // A unit must lie inside the file: a foreign end address could otherwise wrap or stand still.
        if (end >= sectors - at)
            return std::nullopt;
        // The start tick belongs to the unit, the end tick does not. A time in a gap between units
        // matches none, so the walk runs out and returns nothing.
        if (t >= U32At(sector, nav::kVobuStartPtm) && t < U32At(sector, nav::kVobuEndPtm))
            return VOBUSpan{at, end};
        at += end + 1;
    }
    return std::nullopt;
}

QImage VOBFileToGWorld(const TFSSpec& file, int64_t time)
{
    dvdutils::FilePackSource source(file.GetPOSIXPath());
    const int64_t length = source.Length();
    if (length < 2 * int64_t(kMenuSectorSize) || length % int64_t(kMenuSectorSize))
        return QImage();
    const VOBSectorReader read = [&source](int64_t index, std::span<uint8_t> into) {
        return source.ReadAt(index * int64_t(kMenuSectorSize), into);
    };
    const std::optional<VOBUSpan> unit = FindVOBUForTime(read, length / int64_t(kMenuSectorSize), time);
    if (!unit)
        return QImage();
    // At most 512 sectors are read, from the one after the navigation pack; a longer unit loses
    // its tail, not its beginning.
    const int64_t bytes = std::min(unit->count * int64_t(kMenuSectorSize), kMaxVOBUBytes);
    std::vector<uint8_t> data;
    try {
        data.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
    if (!source.ReadAt((unit->sector + 1) * int64_t(kMenuSectorSize), data))
        return QImage();
    Rect bounds;
    return MPEGToGWorld(data, bounds);
}

QImage MPEGFileToGWorld(const TFSSpec& file, int64_t time, CFileInfo* /*info*/)
{
    // A null picture sends the file on to the movie reader; an LException for lack of memory
    // passes through to the caller instead.
    if (QImage picture = VOBFileToGWorld(file, time); !picture.isNull())
        return picture;
    // The cached movie of a file's information decodes by byte position; a picture at a time needs a
    // reader of its own.
    std::unique_ptr<platform::media::MovieFrames> movie;
    if (platform::media::MovieFrames::Open(file.GetPOSIXPath(), movie) != kNoErr)
        return QImage();
    QImage picture;
    if (movie->PictureAt(double(time) / kTicksPerSecond, picture) != kNoErr)
        return QImage();
    return picture;
}

QByteArray MPEGFileToPicture(const TFSSpec& file, int64_t time, CFileInfo* info)
{
    const QImage world = MPEGFileToGWorld(file, time, info);
    QByteArray png;
    if (world.isNull())
        return png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!world.save(&out, "PNG"))
        return QByteArray();
    return png;
}

}  // namespace UDVDMenu
