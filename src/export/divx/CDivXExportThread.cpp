/*
 * Runs one DivX export in three stages: the constructor takes the target and duration, Initialize
 * copies and checks the delivered settings, and Export uses those fields to feed a component that
 * writes into a file sink. Initialize must therefore come before Export. Failures leave as
 * exceptions, before the sink is committed.
 */
#include "export/divx/CDivXExportThread.h"

#include "core/LException.h"
#include "export/atoms/DHOverride.h"
#include "export/divx/CDivXExporter.h"
#include "media/convert/CMediaConverter.h"
#include "platform/Errors.h"
#include "platform/media/MovieExportComponent.h"

#include <memory>
#include <string>

namespace {

using platform::media::MovieExportComponent;

void Check(int32_t error)
{
    if (error != 0)
        LException::Throw(error);
}

}  // namespace

CDivXExportThread::CDivXExportThread(CDivXExporter* exporter, CMediaConverter* job)
    : CVeskoExportThread(exporter, job), fDivXExporter(exporter)
{
    // A missing job or exporter is tolerated here; Initialize is what refuses a null exporter.
    if (job)
        fTarget = job->GetFSSpecForExport();
    if (exporter)
        fDuration = exporter->GetDuration();
}

void CDivXExportThread::Initialize()
{
    if (!fDivXExporter)
        LException::Throw(kErrNilPointer);
    fFrameRate = fSettings.mVideo.mFrameRate;
    fSampleRate = fSettings.mAudio.mSampleRate;
    // Sound needs the exporter's consent and a usable rate and channel count; otherwise the film
    // is written silent rather than refused, unlike a bad picture size or frame rate.
    fUseAudio = fDivXExporter->IsUsingAudio() && fSampleRate > 0 && fSettings.mAudio.mChannels > 0;
    if (fSettings.mVideo.mWidth <= 0 || fSettings.mVideo.mHeight <= 0 || fFrameRate <= 0)
        LException::Throw(kErrParam);
}

void CDivXExportThread::Export()
{
    const std::string target = fTarget.GetPOSIXPath();
    fDivXExporter->CheckTarget(target);
    platform::media::ExportComponentSettings settings = fDivXExporter->GetComponentSettings(fSettings);
    // Clears the sound settings so that the component expects no samples, matching the flag given
    // to PumpInto.
    if (!fUseAudio)
        settings.audio = {};
    // Declared before the component, which writes into it, so that it outlives the component when
    // an exception unwinds.
    DHFileSink file(fTarget, nullptr);
    Check(file.Open());
    std::unique_ptr<MovieExportComponent> component;
    Check(MovieExportComponent::Open(settings, file, component));
    PumpInto(*component, {fDuration, true, fFrameRate, fUseAudio, fSampleRate, fSettings.mAudio.mChannels});
    fExporter->CheckCancel();
    Check(component->Finish());
    // The component is let go before Commit, so nothing still holds the sink when the file takes
    // its final name.
    component.reset();
    fExporter->CheckCancel();
    Check(file.Commit());
    fExporter->SetProgress(100.0);
}
