/*
 * Turns dragged TV recordings into files on disk. Each item of the drop is parsed as a dictionary,
 * its recordings are walked in order, and RecordingFile settles which file stands for each.
 * Whatever fails to parse or resolve is skipped without an error, so an empty list is the only
 * sign that nothing was usable.
 */
#include "videodisc/ui/VideoDropFiles.h"

#include "core/types/CCFDictionary.h"
#include "core/types/CFTypes.h"
#include "views/dnd/CDropArea.h"

#include <QDir>
#include <QFileInfo>

#include <span>

namespace videodrop {

namespace {

const TCFString kRecordingsKey(QStringLiteral("recordings"));
const TCFString kFileKey(QStringLiteral("file"));

void AddRecordingsOf(const CCFDictionary& item, std::vector<TFSSpec>& files)
{
    CFArrayRef recordings = nullptr;
    if (!item.GetArray(kRecordingsKey, recordings) || recordings == nullptr)
        return;
    const CCFArray list(recordings);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        CFDictionaryRef recording = AsCFDictionary(list.GetValueAtIndex(i));
        if (recording == nullptr)
            continue;
        TFSSpec alias;
        if (!CCFDictionary(recording).GetAlias(kFileKey, alias, nullptr))
            continue;
        if (const TFSSpec file = RecordingFile(alias); !file.GetPOSIXPath().empty())
            files.push_back(file);
    }
}

}  // namespace

TFSSpec RecordingFile(const TFSSpec& recording)
{
    if (recording.IsFolder())
        return recording;
    const QFileInfo info(QString::fromStdString(recording.GetPOSIXPath()));
    if (info.fileName().isEmpty())
        return TFSSpec();
    // Only the last suffix is replaced: "Show.1.rec" leads to "Show.1.mpg". A recording that is
    // already an .mpg file leads back to itself.
    const QString mpeg = info.dir().filePath(info.completeBaseName() + QStringLiteral(".mpg"));
    const TFSSpec file = TFSSpec::FromPOSIXPath(mpeg.toStdString());
    return file.Exists() && !file.IsFolder() ? file : TFSSpec();
}

std::vector<TFSSpec> FilesOfTVRecordingDrop(const CDropData& drop)
{
    std::vector<TFSSpec> files;
    if (drop.kind != kTVRecordings)
        return files;
    for (const QByteArray& bytes : drop.items) {
        CCFDictionary item;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        // A non-zero status means the bytes gave no dictionary; the drop's remaining items still
        // count.
        if (CCFDictionary::CreateFromData(std::span<const uint8_t>(data, size_t(bytes.size())), item) != 0)
            continue;
        AddRecordingsOf(item, files);
    }
    return files;
}

}  // namespace videodrop
