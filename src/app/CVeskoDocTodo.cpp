// The main document's list of media-asset announcements, its idle work and the player buttons.
#include "app/CVeskoDoc.h"

#include "app/CZivaCommonApp.h"
#include "app/IMediaAssetDisc.h"

#include "disc/CDisc.h"
#include "framework/app/Globals.h"
#include "platform/Errors.h"

#include <algorithm>

namespace {

constexpr int16_t kVideoDiscType = 18;

constexpr THIViewID kPlayerButtonsToDisable[] = {
    {uint32_t(platform::FourCharCode("6FRw")), 0}, {uint32_t(platform::FourCharCode("6Ply")), 0},
    {uint32_t(platform::FourCharCode("6Pau")), 0}, {uint32_t(platform::FourCharCode("6FFw")), 0},
    {uint32_t(platform::FourCharCode("6Stp")), 0}, {uint32_t(platform::FourCharCode("6Tim")), 0},
    {uint32_t(platform::FourCharCode("6AuW")), 0}};

// Whether the application is where announcements may change a disc: not while it opens documents
// and not while a modal window or sheet is in front.
bool ApplicationIsFree()
{
    auto* app = dynamic_cast<CZivaCommonApp*>(gApplication);
    return app == nullptr || (!app->IsOpeningDocuments() && app->CanHandleEvent());
}

}  // namespace

IMediaAssetDisc* CVeskoDoc::GetMediaAssetDisc()
{
    return dynamic_cast<IMediaAssetDisc*>(GetDiscForType(kVideoDiscType));
}

void CVeskoDoc::MediaAssetDetected(VeskoMediaAsset* asset)
{
    fMediaAssetTodos.push_back({asset, EMediaAssetTodo::kDetected});
    if (fWriting || !ApplicationIsFree())
        return;
    SetDiscType(kVideoDiscType);
    HandleMediaAssetTodos();
}

void CVeskoDoc::MediaAssetDisappeared(VeskoMediaAsset* asset)
{
    // An asset that goes before the disc saw it leaves nothing behind.
    const auto pending = std::find(fMediaAssetTodos.begin(), fMediaAssetTodos.end(),
                                   MediaAssetTodo{asset, EMediaAssetTodo::kDetected});
    if (pending != fMediaAssetTodos.end()) {
        fMediaAssetTodos.erase(pending);
        return;
    }
    fMediaAssetTodos.push_back({asset, EMediaAssetTodo::kDisappeared});
    if (!fWriting)
        HandleMediaAssetTodos();
}

void CVeskoDoc::HandleMediaAssetTodos()
{
    if (fMediaAssetTodos.empty() || fWriting || !ApplicationIsFree())
        return;
    // Without a video disc the announcements wait; nothing is lost.
    IMediaAssetDisc* disc = GetMediaAssetDisc();
    if (disc == nullptr)
        return;
    while (!fMediaAssetTodos.empty()) {
        const MediaAssetTodo todo = fMediaAssetTodos.front();
        fMediaAssetTodos.erase(fMediaAssetTodos.begin());
        if (todo.kind == EMediaAssetTodo::kDetected) {
            disc->InsertAsset(todo.asset, kAssetIndexAtEnd);
        } else if (const int32_t index = disc->FindIndexOf(todo.asset); index != 0) {
            disc->DisposeAsset(index);
        } else {
            disc->DeleteAsset(todo.asset);
        }
        fFillDirty = true;
    }
}

void CVeskoDoc::DoneOpening()
{
    HandleMediaAssetTodos();
}

void CVeskoDoc::EnableOrDisablePlayerButtons(bool enabled)
{
    for (const THIViewID& id : kPlayerButtonsToDisable)
        GetHIView(id, true).SetEnabled(enabled);
}
