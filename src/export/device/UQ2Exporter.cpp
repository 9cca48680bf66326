/*
 * Keeps two lists of device exporters, one for DVD titles and one for recordings, in a single
 * static registry, together with the chosen format and the last summary of each. GetExporters and
 * GetSelectedExporter build the lists on first use. A choice goes through SelectExportFormat,
 * which writes both the registry and the preferences, so it is found again when the lists are next
 * built. An export goes from the settings sheet to the selected exporter, while StExporting holds
 * the flag that keeps ForceSummaryUpdate from computing anew.
 */
#include "export/device/UQ2Exporter.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/CCFDictionary.h"
#include "export/device/IQ2ExportDocument.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAssetList.h"

#include <memory>

namespace {

constexpr char kStateFormatKey[] = "Q2 export format";
constexpr char kStateExporterKey[] = "Export Settings ";

struct List {
    // Owns the exporters; the raw pointers in the next field point at the same objects and stay
    // good while this vector grows, since only the unique_ptrs move.
    std::vector<std::unique_ptr<Q2Exporter>> owned;
    std::vector<Q2Exporter*> exporters;
    // 0 means that nothing is chosen yet, which is the state before Build has run.
    Q2ExportFormat selected = 0;
    // The summary is kept with its heading, and the two figures belong to the same computation, so
    // all three are reset and filled together.
    TCFString summary;
    int64_t summaryDuration = 0;
    int64_t summarySize = 0;
};

struct Registry {
    bool initialized = false;
    bool exporting = false;
    UQ2Exporter::SettingsSheetRunner sheetRunner;
    List titles;
    List recordings;
    List& Of(bool tivo) { return tivo ? recordings : titles; }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Spells a format code as its four bytes, highest first, for use in a dictionary key: 0x41424344
// becomes "ABCD". The fifth byte ends the string.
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
    // Without preferences the code is 0. A code that is no target is replaced by the Apple TV one,
    // which is also written back so that preferences and registry agree.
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

// The choice passes through SelectExportFormat, so it reaches the preferences too. With three
// exporters, indexes 1 to 3 pick elements 0 to 2, while 0 and 4 are ignored.
void UQ2Exporter::SelectExporterIndex(int32_t index, bool tivo)
{
    const std::vector<Q2Exporter*>& exporters = GetExporters(tivo);
    if (index >= 1 && index <= int32_t(exporters.size()))
        SelectExportFormat(exporters[size_t(index - 1)]->GetFormat(), tivo);
}

// Doesn't build the lists itself: before Initialize the list is empty and the answer is 0.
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
    // Index 1 is also the answer when the chosen format matches no exporter, so a list with
    // entries gives its first one; null comes only from an empty list.
    return index >= 1 ? TheRegistry().Of(tivo).exporters[size_t(index - 1)] : nullptr;
}

Q2Exporter* UQ2Exporter::FindExporter(Q2ExportFormat format, bool tivo)
{
    for (Q2Exporter* exporter : GetExporters(tivo))
        if (exporter->GetFormat() == format)
            return exporter;
    return nullptr;
}

// Each exporter gets a dictionary of its own under the prefix plus its four-character code, so the
// two loops here and in RestoreState must build the key alike. The chosen format has a separate
// key, left out when it is 0.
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
        // An exporter with nothing stored under its key keeps the settings it has.
        if (state.GetDictionary(TCFString(kStateExporterKey) + FourText(exporter->GetFormat()), stored) &&
            stored) {
            const CCFDictionary one(stored);
            exporter->RestoreFromDictionary(&one, exporter->GetFormat());
        }
    }
    int32_t selected = 0;
    // Selecting writes the preferences, so a format that is already chosen is skipped. A stored
    // code that is no target is turned away by SelectExportFormat.
    if (state.GetSInt32(TCFString(kStateFormatKey), selected) && selected != 0 &&
        Q2ExportFormat(selected) != TheRegistry().Of(tivo).selected)
        SelectExportFormat(Q2ExportFormat(selected), tivo);
}

TCFString UQ2Exporter::GetSummary(IQ2ExportDocument* document, bool tivo, int64_t& duration, int64_t& size,
                                  bool recompute)
{
    constexpr int16_t kSummaryHeading = 19;
    List& list = TheRegistry().Of(tivo);
    // Without recompute the results of the last computation are returned, whichever document is
    // passed. With it they are cleared first, so a missing exporter, document or hour asset leaves
    // an empty text and zeros.
    if (recompute) {
        list.summary = TCFString();
        list.summaryDuration = 0;
        list.summarySize = 0;
        if (Q2Exporter* exporter = GetSelectedExporter(tivo)) {
            if (tivo) {
                // Recordings are not known in advance: an hour of TV material stands for them.
                if (VeskoMediaAsset* hour = Q2Exporter::GetDummyAsset()) {
                    VeskoMediaAssetList hourList;
                    hourList.InsertAsset(hour, 1);
                    // Declared after the list, so the asset is taken out before the list is
                    // destroyed, even when the summary throws.
                    ScopeExit release([&hourList] { hourList.RemoveAsset(1); });
                    list.summary = exporter->GetSummaryForAssetList(hourList, false, list.summaryDuration,
                                                                    list.summarySize);
                }
            } else if (document) {
                list.summary =
                    exporter->GetSummaryForQuilvarDoc(*document, list.summaryDuration, list.summarySize);
            }
        }
        // The heading is added once, as the text is stored, so later calls without recompute don't
        // repeat it. An empty summary stays empty.
        if (!list.summary.IsEmpty())
            list.summary = TCFString(q2::kNamesList, kSummaryHeading) + TCFString("\n") + list.summary;
    }
    duration = list.summaryDuration;
    size = list.summarySize;
    return list.summary;
}

TCFString UQ2Exporter::GetRecordingsSummary(int64_t& duration, int64_t& size, bool recompute)
{
    return GetSummary(nullptr, true, duration, size, recompute);
}

void UQ2Exporter::ForceSummaryUpdate(IQ2ExportDocument& document, bool tivo)
{
    // An export that runs keeps the summary it started with.
    int64_t duration = 0;
    int64_t size = 0;
    // Only the stored copy matters here; the two locals just satisfy the signature. GetSummary
    // without recompute then hands out the refreshed values.
    GetSummary(&document, tivo, duration, size, !IsExporting());
    document.MarkDeviceSummaryCurrent();
}

void UQ2Exporter::SetSettingsSheetRunner(SettingsSheetRunner runner)
{
    TheRegistry().sheetRunner = std::move(runner);
}

bool UQ2Exporter::RunSettingsSheet(IQ2ExportDocument& document, QWidget* window, bool exportButton, bool tivo)
{
    const SettingsSheetRunner& runner = TheRegistry().sheetRunner;
    if (!runner)
        LException::Throw(kErrUnimplemented);
    return runner(document, window, exportButton, tivo);
}

bool UQ2Exporter::DoDeviceExport(IQ2ExportDocument& document, CProgressIndicator* progress,
                                 const std::vector<IQuilvarJob*>& jobs)
{
    Initialize();
    const bool confirmed = RunSettingsSheet(document, document.GetExportWindow(), true, false);
    // Comes before the test for a cancel, so the document's format summary is refreshed whichever
    // way the sheet was closed.
    document.UpdateDeviceExportFormatSummary();
    if (!confirmed)
        LException::Throw(kErrQuietCancel);
    return ExportWithSelectedExporter(document, progress, jobs);
}

bool UQ2Exporter::ExportWithSelectedExporter(IQ2ExportDocument& document, CProgressIndicator* progress,
                                             const std::vector<IQuilvarJob*>& jobs)
{
    Q2Exporter* exporter = GetSelectedExporter(false);
    if (!exporter)
        return false;
    // Raised only once an exporter is found, and lowered on return or when the export throws.
    StExporting exporting;
    if (!jobs.empty())
        exporter->DoExportQuilvarItems(jobs, progress);
    else
        exporter->DoExport(document, progress);
    return true;
}

bool UQ2Exporter::IsExporting()
{
    return TheRegistry().exporting;
}

// Remembers the flag it found, so guards can nest: an inner one saves true and puts true back, and
// only the outermost returns it to false.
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
    // Replacing the whole registry also drops the sheet runner and the exporting flag. The
    // exporters are destroyed, so pointers from GetExporters or FindExporter must not be used
    // afterwards.
    TheRegistry() = Registry();
}
