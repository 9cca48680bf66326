#pragma once

#include "core/types/CArray.h"
#include "core/types/TCFString.h"

#include <array>

#include <cstdint>
#include <memory>

class CDisc;
struct KRVFQuickFade;
class CProgressIndicator;
class CTrack;
class CTrackData;

// Messages of the disc model to the user, which the window layer shows. Without one installed they are
// dropped.
class IDiscMessages {
public:
    virtual ~IDiscMessages() = default;
    // Entry `index` of string list `list`, with ^0 to ^3 replaced by the parameters.
    virtual void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params) = 0;
    // A message whose text is given as it stands.
    virtual void PostText(const TCFString& /*text*/) {}
    // The same as PostMessage for a failure, which shows as an error rather than as a notice.
    virtual void PostError(int16_t list, int16_t index, const std::array<TCFString, 4>& params)
    {
        PostMessage(list, index, params);
    }
    virtual void PostErrorText(const TCFString& text) { PostText(text); }
};

struct UDisc {
    // Answers the messages installed before; null uninstalls.
    static IDiscMessages* SetMessages(IDiscMessages* messages);
    static void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>& params);
    static void PostText(const TCFString& text);
    static void PostError(int16_t list, int16_t index, const std::array<TCFString, 4>& params);
    static void PostErrorText(const TCFString& text);

    // Makes the disc of a type that a feature above the disc model owns; null for a type it leaves to
    // the model.
    using FeatureDiscMaker = CDisc* (*)(int16_t type);
    // Answers the maker installed before; null uninstalls.
    static FeatureDiscMaker SetFeatureDiscMaker(FeatureDiscMaker maker);

    // The window layer's fade dialog: shows the fade of that kind (kFadeIn, kCrossfade, kFadeOut) at a
    // place on the disc, lets the user change it in place and answers true for OK.
    enum FadeKind : int16_t { kFadeIn, kCrossfade, kFadeOut };
    // Where a fade lies: the track it shapes (1-based), and for a crossfade the next track, into which
    // that one fades.
    struct FadeSite {
        FadeKind kind = kFadeIn;
        int16_t track = 0;
        TCFString title;
        int16_t nextTrack = 0;
        TCFString nextTitle;
    };
    using FadeDialog = bool (*)(const FadeSite& site, KRVFQuickFade& fade);
    // Answers the dialog installed before; null uninstalls.
    static FadeDialog SetFadeDialog(FadeDialog dialog);
    static FadeDialog GetFadeDialog();

    // The disc of a type, or null for the types this product does not create.
    static CDisc* NewDisc(int16_t type);
    // Whether a document may show a disc of the type: the data, merged and photo discs that NewDisc also
    // makes are not among them.
    static bool DiscTypeSupported(int16_t type);
    // Reads source discs into the cache (CDisc::PrecacheTime); true when it did.
    static bool PreCache(CDisc* disc, CProgressIndicator* progress);
    static void UpdateTrackTitles(CDisc* disc);
    // Appends the ids of the source discs (uint32_t each, once) that no drive holds.
    static void GetOfflineDiscs(CDisc* disc, CArray& ids);
    // Whether a track of the disc takes its data from the source disc `id` (0 names none).
    static bool DiscReferencesAudioCD(CDisc* disc, uint32_t id);
    static bool TrackDataIsOnAudioCD(CTrack* track);
};

struct UTrackData {
    // The data of a saved type code; null for a code this product does not create.
    static CTrackData* CreateTrackData(int16_t code);
    // Makes the data of a saved type code that a feature above the disc model owns; null for a code it
    // leaves to the model.
    using FeatureTrackDataMaker = CTrackData* (*)(int16_t code);
    // Answers the maker installed before; null uninstalls.
    static FeatureTrackDataMaker SetFeatureTrackDataMaker(FeatureTrackDataMaker maker);
};
