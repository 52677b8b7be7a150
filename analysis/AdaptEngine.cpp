/*
 * Moves the managed parameters from analyses of the user's voice and of a reference file.
 * startListening arms the timer; once listenSeconds pass, timerCallback hands the capture to the
 * analyser, whose onProfile callback reaches adaptToProfile, which glides to the rule targets and,
 * in MATCH mode with a loaded reference, applies the match. loadReference analyses on a worker
 * thread and posts the result to referenceAnalysed; loadGeneration, raised under profileLock by
 * each load, clear, restore and the destructor, makes older work stop and be dropped. saveState
 * and restoreState carry the profiles, path, last match deltas and the per-parameter baselines and
 * offsets.
 */
#include "analysis/AdaptEngine.h"

#include <optional>
#include "analysis/AdaptRules.h"
#include "analysis/ProfileForm.h"
#include "analysis/ReferenceLoader.h"
#include "parameters/ParameterTable.h"
#include "processing/MatchEQModule.h"

using velto::paramID;
using P = velto::Param;

// The records in managed follow this order, so findManaged and saveState's baseline entries follow
// it too.
const char* const AdaptEngine::managedIds[AdaptEngine::numManaged] = {
    paramID (P::inGain), paramID (P::hpfFreq), paramID (P::gateThresh), paramID (P::gateAmount),
    paramID (P::dsFreq), paramID (P::dsAmount), paramID (P::levAmount), paramID (P::punchAmount),
    paramID (P::eqMudGain), paramID (P::eqMudFreq), paramID (P::eqHarshGain), paramID (P::eqHarshFreq),
    paramID (P::airGain), paramID (P::fxDelayAmt), paramID (P::fxVerbAmt), paramID (P::fxDuck),
    paramID (P::outGain),
};

namespace
{
// Element types of the saved tree; restoreState skips children of any other type.
const juce::Identifier adaptStateType ("AdaptState");
const juce::Identifier paramType ("Param");

// The parameter's present value in real units; glides start from it and matching corrects from it.
float realValue (const juce::RangedAudioParameter& param)
{
    return param.convertFrom0to1 (param.getValue());
}
} // namespace

AdaptEngine::AdaptEngine (juce::AudioProcessorValueTreeState& state_, VoxAnalyzer& analyzer_)
    : apvts (state_), analyzer (analyzer_)
{
    managed.reserve (numManaged);
    for (const char* id : managedIds)
    {
        auto record = std::make_unique<Managed>();
        record->id = id;
        // An id missing from the layout leaves param null: the record stays in managed, no
        // listener is added, and animateTo and matchLocked skip it.
        record->param = apvts.getParameter (id);
        if (record->param != nullptr)
            apvts.addParameterListener (id, this);
        managed.push_back (std::move (record));
    }
    // Raw value pointers may be null; adaptToProfile tests both before reading.
    inGainRaw = apvts.getRawParameterValue (paramID (P::inGain));
    modeRaw = apvts.getRawParameterValue (paramID (P::mode));
    // The destructor clears this callback so the analyser cannot call into a destroyed engine.
    analyzer.onProfile = [this] (const VoxProfile& p) { adaptToProfile (p); };
}

AdaptEngine::~AdaptEngine()
{
    // A running load sees the newer generation, stops at its next check, and posts nothing.
    {
        // Raising the generation before the join is what lets a running load stop early instead of
        // being waited out.
        const juce::ScopedLock sl (profileLock);
        ++loadGeneration;
    }
    // The worker holds references to analyzer and loadGeneration, so it must finish before either
    // goes away.
    if (loader.joinable())
        loader.join();
    stopTimer();
    for (auto& record : managed)
        if (record->param != nullptr)
            apvts.removeParameterListener (record->id, this);
    analyzer.onProfile = nullptr;
    // Clearing the weak-reference master makes any result lambda still queued by callAsync find a
    // null engine and do nothing.
    masterReference.clear();
}

void AdaptEngine::startListening()
{
    const auto s = state.load();
    // A second press during a pass would restart the clock and cut the capture short, so it is
    // ignored.
    if (s == ListenState::Listening || s == ListenState::Analysing)
        return;

    noVoiceHeard = false;
    // The start time is stored before the state changes, so the first tick never reads a stale
    // start.
    listenStartMs = clock();
    state = ListenState::Listening;
    startTimerHz (listenTimerHz);
}

void AdaptEngine::timerCallback()
{
    const juce::uint32 now = clock();

    if (state.load() == ListenState::Listening)
    {
        // Unsigned subtraction survives the 32-bit counter wrapping: a start of 0xFFFFFF00 and a
        // now of 0x100 give 512 ms.
        if ((double) (juce::uint32) (now - listenStartMs.load()) * 0.001 < listenSeconds)
            return;
        // Analysing is set before the request, because adaptToProfile accepts a profile only in
        // that state.
        state = ListenState::Analysing;
        analyzer.captureLatest();
        analyzer.requestAnalysis();
        return;
    }

    if (gliding)
    {
        if (managed.empty())
        {
            gliding = false;
            stopTimer();
            return;
        }

        // t may pass 1 when a tick is late; u is held to 1 so the eased value ends exactly on the
        // target.
        const float t = (float) (juce::uint32) (now - glideStartMs) / (float) glideMs;
        const float u = std::min (1.0f, t);
        // Smoothstep easing: u = 0.25 gives e = 0.15625, u = 0.5 gives 0.5, u = 1 gives 1.
        const float e = (3.0f - 2.0f * u) * u * u;
        bool running = false;
        for (auto& record : managed)
        {
            if (! record->gliding.load())
                continue;
            const float v = record->from + (record->to - record->from) * e;
            record->param->setValueNotifyingHost (record->param->convertTo0to1 (v));
            // The final tick has written the target itself, so the gesture closes on the exact
            // value.
            if (t >= 1.0f)
            {
                record->param->endChangeGesture();
                record->gliding = false;
            }
            else
            {
                running = true;
            }
        }
        if (running)
            return;
        gliding = false;
        stopTimer();
        return;
    }

    const auto s = state.load();
    // Neither listening, analysing nor gliding: nothing is left for the timer.
    if (s != ListenState::Listening && s != ListenState::Analysing)
        stopTimer();
}

void AdaptEngine::adaptToProfile (const VoxProfile& profile)
{
    // A profile that arrives outside a listening pass changes nothing.
    if (state.load() != ListenState::Analysing)
        return;

    // An invalid profile ends the pass without touching any parameter and flags that no voice was
    // heard.
    if (! profile.valid)
    {
        noVoiceHeard = true;
        state = ListenState::Idle;
        return;
    }

    {
        const juce::ScopedLock sl (profileLock);
        // Copied under the lock because saveState may read the voice on a host thread.
        voice = profile;
    }

    // The level rule corrects from the present input gain; setBaseline makes these the new
    // baselines, with the user's offsets added on top.
    animateTo (velto::adaptrules::targets (profile, inGainRaw != nullptr ? inGainRaw->load() : 0.0f), true);
    state = ListenState::Adapted;

    // A mode value above one half counts as MATCH.
    if (modeRaw != nullptr && modeRaw->load() > 0.5f && refState.load() == ReferenceState::Loaded)
        applyMatch();
}

// ---- reference and match -----------------------------------------------------------------------

void AdaptEngine::loadReference (const juce::File& file)
{
    int generation = 0;
    {
        // The generation, path and state change together under the lock, so a concurrent restore
        // sees one consistent load.
        const juce::ScopedLock sl (profileLock);
        generation = ++loadGeneration;
        refPath = file.getFullPathName();
        refState = ReferenceState::Analysing;
    }
    if (onChange)
        onChange();

    // The previous load sees that it is superseded and stops at its next check, so this wait is
    // short even for a long file.
    if (loader.joinable())
        loader.join();

    // The posted result may run after the engine is gone; the weak reference lets it detect that.
    juce::WeakReference<AdaptEngine> weak (this);
    auto task = [weak, file, generation, &analyzer = analyzer, &current = loadGeneration]
    {
        // Reads the live generation, so any later load, clear or restore makes this true at once.
        const auto superseded = [&] { return current.load() != generation; };
        const auto profile = ReferenceLoader::analyse (file, analyzer, superseded);
        // Checked again after the analysis, so a superseded load posts nothing.
        if (superseded())
            return;
        try
        {
            juce::MessageManager::callAsync ([weak, generation, profile]
            {
                if (auto* engine = weak.get())
                    engine->referenceAnalysed (generation, profile);
            });
        }
        catch (...)
        {
            // Out of memory while posting: the load stays in Analysing until the next one.
        }
    };

    try
    {
        loader = std::thread (std::move (task));
    }
    catch (...)
    {
        // When no thread can be started, a default profile is reported at once under the same
        // generation, so it is not dropped as stale.
        referenceAnalysed (generation, VoxProfile());
    }
}

void AdaptEngine::referenceAnalysed (int generation, const VoxProfile& profile)
{
    // A profile with any non-finite value counts as a failed load.
    const bool valid = profile.valid && MatchEngine::isFinite (profile);
    std::vector<std::pair<const char*, float>> corrections;
    {
        const juce::ScopedLock sl (profileLock);
        // A result from an older load is discarded without touching any state.
        if (generation != loadGeneration.load())
            return;

        reference = valid ? profile : VoxProfile();
        refLooksLikeFullMix = valid && profile.likelyFullMix;
        refState = valid ? ReferenceState::Loaded : ReferenceState::Failed;

        // The mode is not consulted: a reference loaded in ADAPT mode still corrects the four
        // parameters, while the match equaliser stays silent until MATCH mode.
        if (valid && voice.valid)
            corrections = matchLocked();
        else if (! valid && matchEq != nullptr)
            matchEq->targets.clear();
    }
    // Glides run outside the lock, since they notify the host.
    if (! corrections.empty())
        animateTo (corrections, false);
    if (onChange)
        onChange();
}

void AdaptEngine::clearReference()
{
    {
        const juce::ScopedLock sl (profileLock);
        ++loadGeneration;   // a running load stops and its result is dropped
        reference = VoxProfile();
        refPath.clear();
        refLooksLikeFullMix = false;
        refState = ReferenceState::None;
        // With no reference the match equaliser gets no targets and stays silent.
        if (matchEq != nullptr)
            matchEq->targets.clear();
    }
    if (onChange)
        onChange();
}

void AdaptEngine::applyMatch()
{
    std::vector<std::pair<const char*, float>> corrections;
    {
        const juce::ScopedLock sl (profileLock);
        corrections = matchLocked();
    }
    // Outside the lock: the glides notify the host, which must never wait on our lock.
    if (! corrections.empty())
        animateTo (corrections, false);
}

std::vector<std::pair<const char*, float>> AdaptEngine::matchLocked()
{
    // Without both profiles and an equaliser stage nothing changes, not even the stored deltas.
    if (! voice.valid || ! reference.valid || matchEq == nullptr)
        return {};
    const auto result = MatchEngine::compute (voice, reference);
    if (! result.valid)
        return {};

    // The equaliser targets are written whatever the mode; only MATCH mode makes them heard.
    matchEq->targets.write (result.eqFreqHz, result.eqGainDb);

    struct Correction
    {
        const char* id;
        std::atomic<float>& last;
        float delta;
        float lo, hi;
    };
    // Each entry binds its stored delta by reference, so the loop below can replace it.
    const Correction corrections[] = {
        { paramID (P::levAmount), matchLev, result.levDelta, 0.0f, 80.0f },
        { paramID (P::dsAmount), matchDs, result.dsDelta, velto::info (P::dsAmount).low, velto::info (P::dsAmount).high },
        { paramID (P::airGain), matchAir, result.airDelta, 0.0f, 8.0f },
        { paramID (P::outGain), matchOut, result.outDelta, velto::info (P::outGain).low, velto::info (P::outGain).high },
    };

    // The previous match's correction is taken out before the new one goes in, so that matching
    // twice does not add up.
    std::vector<std::pair<const char*, float>> targets;
    for (const auto& c : corrections)
    {
        auto* record = findManaged (c.id);
        if (record == nullptr || record->param == nullptr)
            continue;
        // During a glide the correction builds on the glide's target, where the parameter is about
        // to land.
        const float current = record->gliding.load() ? record->to : realValue (*record->param);
        // Example: lev at 40 with a last delta of 10 and a new delta of 15 becomes 45, held to
        // 0..80.
        targets.emplace_back (c.id, juce::jlimit (c.lo, c.hi, current - c.last.load() + c.delta));
    }
    // All four deltas are stored, even for a record that was skipped.
    for (const auto& c : corrections)
        c.last = c.delta;
    return targets;
}

juce::String AdaptEngine::getReferencePath() const
{
    const juce::ScopedLock sl (profileLock);
    return refPath;
}

juce::File AdaptEngine::getReferenceFile() const
{
    const auto path = getReferencePath();
    // A relative or empty path gives no file.
    if (! juce::File::isAbsolutePath (path))
        return {};
    const juce::File file (path);
    return ReferenceLoader::isRegularFile (file) ? file : juce::File();
}

// ---- saved state -------------------------------------------------------------------------------

juce::ValueTree AdaptEngine::saveState() const
{
    juce::ValueTree adapt (adaptStateType);
    VoxProfile v, r;
    juce::String path;
    {
        const juce::ScopedLock sl (profileLock);
        v = voice;
    }
    {
        const juce::ScopedLock sl (profileLock);
        r = reference;
        path = refPath;
    }
    // A profile with any non-finite value is saved as the default profile.
    velto::writeProfile (adapt, "profile", MatchEngine::isFinite (v) ? v : VoxProfile());
    velto::writeProfile (adapt, "ref", MatchEngine::isFinite (r) ? r : VoxProfile());

    adapt.setProperty ("refPath", path, nullptr);
    adapt.setProperty ("matchLev", (double) matchLev.load(), nullptr);
    adapt.setProperty ("matchDs", (double) matchDs.load(), nullptr);
    adapt.setProperty ("matchAir", (double) matchAir.load(), nullptr);
    adapt.setProperty ("matchOut", (double) matchOut.load(), nullptr);

    for (const auto& record : managed)
    {
        // Parameters no adaptation has set write no entry, so restoreState leaves them without a
        // baseline.
        if (! record->hasBaseline.load())
            continue;
        juce::ValueTree param (paramType);
        param.setProperty ("id", juce::String (record->id), nullptr);
        param.setProperty ("baseline", (double) record->baseline.load(), nullptr);
        param.setProperty ("offset", (double) record->offset.load(), nullptr);
        adapt.appendChild (param, nullptr);
    }
    return adapt;
}

namespace
{
// A saved number, or nothing when it is absent or not finite as a float.
std::optional<float> savedNumber (const juce::ValueTree& tree, const juce::Identifier& name)
{
    const auto& v = tree.getProperty (name);
    if (v.isVoid())
        return std::nullopt;
    // A property stored as text is parsed, a number is taken as it is; either way the double is
    // narrowed to float before the finiteness test.
    const float f = velto::narrowToFloat (v.isString() ? v.toString().getDoubleValue() : (double) v);
    if (! std::isfinite (f))
        return std::nullopt;
    return f;
}

// A saved correction, held to the range the match computation gives it (0 when unusable).
float savedDelta (const juce::ValueTree& tree, const char* name, float lo, float hi)
{
    // A missing or unusable value becomes 0 and is then held to the range.
    return juce::jlimit (lo, hi, savedNumber (tree, name).value_or (0.0f));
}
} // namespace

void AdaptEngine::restoreState (const juce::ValueTree& adapt)
{
    const auto restoredVoice = velto::readProfile (adapt, "profile");
    const auto restoredReference = velto::readProfile (adapt, "ref");
    // Only a name: nothing opens it here, and the editor reads it only if it is a regular file.
    const auto path = adapt.getProperty ("refPath").toString();

    {
        const juce::ScopedLock sl (profileLock);
        ++loadGeneration;   // a load in flight stops, and its result is dropped
        voice = restoredVoice;
        reference = restoredReference;
        refPath = path;
        // Loaded follows from the saved profile's validity alone; no file is checked.
        refState = restoredReference.valid ? ReferenceState::Loaded : ReferenceState::None;
        refLooksLikeFullMix = false;   // not part of the saved form

        // Deltas are held to the bounds compute gives them, so a tampered value cannot push the
        // next match's correction past them.
        matchLev = savedDelta (adapt, "matchLev", 0.0f, MatchEngine::maxLevDelta);
        matchDs = savedDelta (adapt, "matchDs", MatchEngine::minDsDelta, MatchEngine::maxDsDelta);
        matchAir = savedDelta (adapt, "matchAir", -MatchEngine::maxAirDelta, MatchEngine::maxAirDelta);
        matchOut = savedDelta (adapt, "matchOut", -MatchEngine::maxOutDelta, MatchEngine::maxOutDelta);

        // The saved parameter values already hold the applied match: only the equaliser's
        // targets are rebuilt, and nothing glides.
        if (matchEq != nullptr)
        {
            if (restoredVoice.valid && restoredReference.valid)
            {
                const auto result = MatchEngine::compute (restoredVoice, restoredReference);
                if (result.valid)
                    matchEq->targets.write (result.eqFreqHz, result.eqGainDb);
            }
            else
            {
                matchEq->targets.clear();
            }
        }
    }

    // Every baseline is dropped first, so records with no saved entry lose the one they had.
    for (auto& record : managed)
    {
        record->hasBaseline = false;
        record->offset = 0.0f;
    }
    for (const auto& child : adapt)
    {
        if (! child.hasType (paramType))
            continue;
        const auto id = child.getProperty ("id").toString();
        Managed* record = nullptr;
        for (auto& r : managed)
            if (id == r->id)
            {
                record = r.get();
                break;
            }
        if (record == nullptr)
            continue;

        // A baseline that is not a number cannot be trusted at all; an offset falls back to none.
        auto baseline = savedNumber (child, "baseline");
        // An entry with no baseline property at all still gets a baseline of 0 below.
        if (! baseline.has_value() && child.hasProperty ("baseline"))
            continue;
        float offset = savedNumber (child, "offset").value_or (0.0f);
        float base = baseline.value_or (0.0f);
        if (record->param != nullptr)
        {
            // Baselines are values of the parameter and offsets changes within its range.
            const auto& range = record->param->getNormalisableRange();
            // Example: a range of 20..20000 gives a span of 19980, so an offset is held to plus or
            // minus 19980.
            const float span = range.end - range.start;
            base = juce::jlimit (range.start, range.end, base);
            offset = juce::jlimit (-span, span, offset);
        }
        record->baseline = base;
        record->offset = offset;
        record->hasBaseline = true;
    }

    // A pass in progress is overridden: the state follows only whether a voice profile was
    // restored.
    state = restoredVoice.valid ? ListenState::Adapted : ListenState::Idle;
}
