#include "export/device/UQ2Exporter.h"

#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "videodisc/VeskoMediaAssetList.h"

#include <memory>

namespace {

constexpr char kStateFormatKey[] = "Q2 export format";
constexpr char kStateExporterKey[] = "Export Settings ";

struct List {
    std::vector<std::unique_ptr<Q2Exporter>> owned;
    std::vector<Q2Exporter*> exporters;
    Q2ExportFormat selected = 0;
};

struct Registry {
    bool initialized = false;
    bool exporting = false;
    List titles;
    List recordings;
    List& Of(bool tivo) { return tivo ? recordings : titles; }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

TCFString FourText(uint32_t code)
{
    const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    return TCFString(text);
}

void Build(bool tivo)
{
    List& list = TheRegistry().Of(tivo);
    for (const Q2ExportFormat format : q2::kTargets) {
        auto exporter = std::make_unique<Q2Exporter>(format, tivo);
        exporter->Init();
        list.exporters.push_back(exporter.get());
        list.owned.push_back(std::move(exporter));
    }
    const Q2ExportFormat stored = gPrefs ? gPrefs->GetQ2ExportFormat(tivo) : 0;
    if (q2::IsTarget(stored)) {
        list.selected = stored;
    } else {
        list.selected = q2::kAppleTV;
        if (gPrefs)
            gPrefs->SetQ2ExportFormat(q2::kAppleTV, tivo);
    }
}

}  // namespace

void UQ2Exporter::Initialize()
{
    Registry& registry = TheRegistry();
    if (registry.initialized)
        return;
    registry.initialized = true;
    Build(false);
    Build(true);
}

const std::vector<Q2Exporter*>& UQ2Exporter::GetExporters(bool tivo)
{
    Initialize();
    return TheRegistry().Of(tivo).exporters;
}

void UQ2Exporter::SelectExportFormat(Q2ExportFormat format, bool tivo)
{
    if (!q2::IsTarget(format))
        return;
    TheRegistry().Of(tivo).selected = format;
    if (gPrefs)
        gPrefs->SetQ2ExportFormat(format, tivo);
}

void UQ2Exporter::SelectExporterIndex(int32_t index, bool tivo)
{
    const std::vector<Q2Exporter*>& exporters = GetExporters(tivo);
    if (index >= 1 && index <= int32_t(exporters.size()))
        SelectExportFormat(exporters[size_t(index - 1)]->GetFormat(), tivo);
}

int32_t UQ2Exporter::GetSelectedIndex(bool tivo)
{
    const List& list = TheRegistry().Of(tivo);
    for (size_t i = 0; i < list.exporters.size(); ++i)
        if (list.selected != 0 && list.exporters[i]->GetFormat() == list.selected)
            return int32_t(i + 1);
    return list.exporters.empty() ? 0 : 1;
}

Q2Exporter* UQ2Exporter::GetSelectedExporter(bool tivo)
{
    Initialize();
    const int32_t index = GetSelectedIndex(tivo);
    return index >= 1 ? TheRegistry().Of(tivo).exporters[size_t(index - 1)] : nullptr;
}

Q2Exporter* UQ2Exporter::FindExporter(Q2ExportFormat format, bool tivo)
{
    for (Q2Exporter* exporter : GetExporters(tivo))
        if (exporter->GetFormat() == format)
            return exporter;
    return nullptr;
}

void UQ2Exporter::SaveState(CCFDictionary& state, bool tivo)
{
    for (Q2Exporter* exporter : GetExporters(tivo)) {
        CCFDictionary one;
        exporter->SaveToDictionary(one);
        state.SetDictionary(TCFString(kStateExporterKey) + FourText(exporter->GetFormat()),
                            one.GetDictionaryRef());
    }
    const Q2ExportFormat selected = TheRegistry().Of(tivo).selected;
    if (selected != 0)
        state.SetSInt32(TCFString(kStateFormatKey), int32_t(selected));
}

void UQ2Exporter::RestoreState(const CCFDictionary& state, bool tivo)
{
    for (Q2Exporter* exporter : GetExporters(tivo)) {
        CFDictionaryRef stored = nullptr;
        if (state.GetDictionary(TCFString(kStateExporterKey) + FourText(exporter->GetFormat()), stored) &&
            stored) {
            const CCFDictionary one(stored);
            exporter->RestoreFromDictionary(&one, exporter->GetFormat());
        }
    }
    int32_t selected = 0;
    if (state.GetSInt32(TCFString(kStateFormatKey), selected) && selected != 0 &&
        Q2ExportFormat(selected) != TheRegistry().Of(tivo).selected)
        SelectExportFormat(Q2ExportFormat(selected), tivo);
}

TCFString UQ2Exporter::GetRecordingsSummary(int64_t& duration, int64_t& size, bool recompute)
{
    static TCFString text;
    static int64_t keptDuration = 0;
    static int64_t keptSize = 0;
    constexpr int16_t kSummaryHeading = 19;
    if (recompute) {
        text = TCFString();
        keptDuration = 0;
        keptSize = 0;
        VeskoMediaAsset* hour = Q2Exporter::GetDummyAsset();
        if (Q2Exporter* exporter = GetSelectedExporter(true); exporter && hour) {
            VeskoMediaAssetList list;
            list.InsertAsset(hour, 1);
            try {
                text = exporter->GetSummaryForAssetList(list, false, keptDuration, keptSize);
            } catch (...) {
                list.RemoveAsset(1);
                throw;
            }
            list.RemoveAsset(1);
        }
        if (!text.IsEmpty())
            text = TCFString(q2::kNamesList, kSummaryHeading) + TCFString("\n") + text;
    }
    duration = keptDuration;
    size = keptSize;
    return text;
}

bool UQ2Exporter::IsExporting()
{
    return TheRegistry().exporting;
}

UQ2Exporter::StExporting::StExporting() : fSaved(TheRegistry().exporting)
{
    TheRegistry().exporting = true;
}

UQ2Exporter::StExporting::~StExporting()
{
    TheRegistry().exporting = fSaved;
}

void UQ2Exporter::Dispose()
{
    TheRegistry() = Registry();
}
