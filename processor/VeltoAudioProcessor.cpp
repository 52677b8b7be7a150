/*
 * Runs the vocal chain. The constructor builds twelve stages in processing order, each inside a
 * ModuleSlot with its own bypass parameter, and keeps typed pointers to some of them for the
 * editor and the adaptation engine. prepareToPlay prepares every slot with the control grid as its
 * block size and reports the summed latency. processBlock walks each host block in pieces that end
 * on grid boundaries. At each grid start it updates every module, then runs the slots in order,
 * taps input levels after the first slot, and crossfades against a latency-aligned dry copy for
 * the global bypass. Resets are requested by a flag and served on the audio thread.
 */
#include "processor/VeltoAudioProcessor.h"
#include "editor/VeltoAudioProcessorEditor.h"
#include "processing/AirEQModule.h"
#include "processing/DeEsserModule.h"
#include "processing/FXModule.h"
#include "processing/FXStyles.h"
#include "processing/GateModule.h"
#include "processing/HighPassModule.h"
#include "processing/InputGainModule.h"
#include "processing/LevelerModule.h"
#include "processing/MatchEQModule.h"
#include "processing/OutputModule.h"
#include "processing/PunchModule.h"
#include "processing/SaturationModule.h"
#include "processing/SubEQModule.h"
#include "processing/dsp/SampleSafety.h"
#include "processor/Presets.h"


using P = velto::Param;

namespace
{
// Hands the callback a left and a right read pointer. A mono buffer passes its one channel as
// both. Callers only pass buffers with at least one channel.
template <typename Fn>
void forLeftRight (const juce::AudioBuffer<float>& b, Fn&& fn)
{
    const auto* l = b.getReadPointer (0);
    const auto* r = b.getNumChannels() > 1 ? b.getReadPointer (1) : l;
    fn (l, r);
}

// Sums squares in double and raises the running absolute peak. Both accumulators belong to the
// caller, so several grid pieces add into one block total.
void accumulate (const float* x, int n, double& sumSquares, float& peak) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        sumSquares += (double) x[i] * (double) x[i];
        peak = std::max (peak, std::abs (x[i]));
    }
}
} // namespace

VeltoAudioProcessor::VeltoAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "VeltoState", createParameterLayout()),
      adaptEngine (apvts, analyzer)
{
    gateBypass = raw (P::bypassGate);
    deEsserBypass = raw (P::bypassDs);
    levelerBypass = raw (P::bypassLev);
    punchBypass = raw (P::bypassPunch);

    // The chain in processing order, one stage per position.
    // 0: input gain
    addStage (std::make_unique<InputGainModule> (raw (P::inGain)), P::bypassIn);

    // 1: low cut
    addStage (std::make_unique<HighPassModule> (raw (P::hpfFreq), raw (P::hpfSlope)), P::bypassHpf);
    // 2: gate
    gateStage = addStage (std::make_unique<GateModule> (raw (P::gateThresh), raw (P::gateAmount)), P::bypassGate);
    // 3: corrective EQ
    addStage (std::make_unique<SubEQModule> (raw (P::eqAmount),
                                             SubEQModule::BandParams { raw (P::eqMudGain), raw (P::eqMudFreq) },
                                             SubEQModule::BandParams { raw (P::eqNasalGain), raw (P::eqNasalFreq) },
                                             SubEQModule::BandParams { raw (P::eqHarshGain), raw (P::eqHarshFreq) }),
              P::bypassEq);
    // 4: match EQ
    matchStage = addStage (std::make_unique<MatchEQModule> (raw (P::matchAmount), raw (P::mode)), P::bypassMatch);
    // 5: punch compressor
    punchStage = addStage (std::make_unique<PunchModule> (raw (P::punchAmount), raw (P::punchMix)), P::bypassPunch);
    // 6: leveler
    levelerStage = addStage (std::make_unique<LevelerModule> (raw (P::levAmount), raw (P::levMix)), P::bypassLev);
    // 7: saturation
    addStage (std::make_unique<SaturationModule> (raw (P::satDrive), raw (P::satTone), raw (P::satMix)), P::bypassSat);
    // 8: de-esser
    deEsserStage = addStage (std::make_unique<DeEsserModule> (raw (P::dsFreq), raw (P::dsAmount), raw (P::dsListen)), P::bypassDs);
    // 9: air EQ
    addStage (std::make_unique<AirEQModule> (raw (P::airGain), raw (P::airFreq), raw (P::presenceGain)), P::bypassAir);
    // 10: delay and reverbs
    fxStage = addStage (std::make_unique<FXModule> (raw (P::fxDelayAmt), raw (P::fxDelaySync), raw (P::fxDelayStyle),
                                                    raw (P::fxVerbAmt), raw (P::fxVerbStyle), raw (P::fxDuck), raw (P::fxMix)),
                        P::bypassFx);
    // 11: output gain and limiter
    outputStage = addStage (std::make_unique<OutputModule> (raw (P::outGain), raw (P::outLimiter)), P::bypassOut);

    // Stays null if the bypass parameter is not an AudioParameterBool. In that case globalBypassOn
    // reads false and the host sees no bypass parameter.
    bypassParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter (velto::paramID (P::bypass)));
    // The adaptation engine drives the match EQ through this pointer. The slot keeps ownership of
    // the stage.
    adaptEngine.matchEq = matchStage;
}

VeltoAudioProcessor::~VeltoAudioProcessor()
{
    // Swapping each delay line with an empty vector releases its storage before the members are
    // destroyed.
    for (auto& line : globalBypass.dryDelay)
        std::vector<float>().swap (line);
}

std::atomic<float>* VeltoAudioProcessor::raw (velto::Param id) const
{
    auto* p = apvts.getRawParameterValue (velto::paramID (id));
    // A Param missing from the layout asserts in debug builds and returns null.
    jassert (p != nullptr);
    return p;
}

void VeltoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // The chain runs at most two channels, and a mono layout prepares one.
    const auto channels = (juce::uint32) (getTotalNumOutputChannels() >= 2 ? 2 : 1);
    // The block size is the control grid because processBlock never hands a stage more than
    // controlGrid samples at a time.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) velto::controlGrid, channels };

    int latency = 0;
    // The stages run in series, so their latencies add. For example, stages reporting 64, 0 and
    // 128 samples give a total of 192.
    for (auto& slot : slots)
    {
        slot->module->prepare (spec);
        slot->prepare (sampleRate);
        slot->module->reset();
        slot->resetState();
        latency += slot->module->getLatencySamples();
    }
    totalLatency = latency;
    // The host is told only when the total changes.
    if (getLatencySamples() != totalLatency)
        setLatencySamples (totalLatency);

    analyzer.prepare (sampleRate);

    // The dry path is delayed by the whole chain's latency so that bypassed and processed audio
    // line up during the crossfade.
    globalBypass.prepare (totalLatency, sampleRate, 0.005);
    // The reset itself runs at the start of the next processBlock, so the modules are only reset
    // on the audio thread.
    resetPending.store (true);

    // The LV2 wrapper prepares each instance once, as it is instantiated.
    reportParametersToLv2Host();
}

// Called only from processBlock when resetPending was set. Setting gridPhase to 0 makes the next
// piece begin with a module update.
void VeltoAudioProcessor::serveReset() noexcept
{
    for (auto& slot : slots)
    {
        slot->module->reset();
        slot->resetState();
    }
    // The crossfade restarts from the current state of the global bypass.
    globalBypass.reset (globalBypassOn());
    gridPhase = 0;
}

void VeltoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // FTZ and DAZ for the whole callback (on SSE the framework sets both), restored on return.
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    // An empty block returns before the meters, which divide by n.
    if (n == 0)
        return;

    // Output channels that have no input are cleared before the chain can read them.
    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    // Every sample of every channel passes through limitSample before any stage sees it.
    const int numCh = buffer.getNumChannels();
    for (int ch = 0; ch < numCh; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = velto::limitSample (x[i]);
    }

    // The tempo falls back to 120 BPM when there is no play head, no position or no tempo, or when
    // the tempo is non-finite or not above zero.
    double bpm = 120.0;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto tempo = position->getBpm())
                if (std::isfinite (*tempo) && *tempo > 0.0)
                    bpm = *tempo;
    if (fxStage != nullptr)
        fxStage->hostBpm.store (bpm);

    // exchange reads and clears the flag in one step, so each request is served once.
    if (resetPending.exchange (false))
        serveReset();

    const int chainCh = std::min (2, numCh);
    double inSum[2] = { 0.0, 0.0 };
    float inPeak[2] = { 0.0f, 0.0f };
    auto* const* channels = buffer.getArrayOfWritePointers();

    // Suppose the grid were 32 and the previous block left gridPhase at 20. A 100-sample block
    // then splits into pieces of 12, 32, 32 and 24, which leaves gridPhase at 24 for the next
    // block.
    for (int p = 0; p < n;)
    {
        // Modules read their parameters only at grid boundaries, so control changes land at the
        // same stream positions whatever the host's block size.
        if (gridPhase == 0)
            for (auto& slot : slots)
                slot->module->update();

        const int len = std::min (velto::controlGrid - gridPhase, n - p);
        float* viewPointers[2] = { nullptr, nullptr };
        for (int ch = 0; ch < chainCh; ++ch)
            viewPointers[ch] = channels[ch] + p;
        // The view wraps pointers into the host buffer, so the stages write their results in
        // place.
        juce::AudioBuffer<float> view (viewPointers, chainCh, len);

        // The view is copied onto the stack before any stage runs, to serve as the dry signal. len
        // never exceeds controlGrid, so the arrays always fit.
        float dryIn[2][velto::controlGrid];
        float* dryPointers[2] = { dryIn[0], dryIn[1] };
        for (int ch = 0; ch < chainCh; ++ch)
            std::copy (viewPointers[ch], viewPointers[ch] + len, dryIn[ch]);

        for (size_t s = 0; s < slots.size(); ++s)
        {
            slots[s]->process (view);
            // After the first slot, the analyser, the input display tap and the input meters all
            // see the signal with that stage applied.
            if (s == 0 && chainCh > 0)
            {
                analyzer.pushSamples (view);
                forLeftRight (view, [&] (const float* l, const float* r) { inputTap.write (l, r, len); });
                for (int ch = 0; ch < chainCh; ++ch)
                    accumulate (view.getReadPointer (ch), len, inSum[ch], inPeak[ch]);
            }
        }

        // The dry copy is delayed to match the chain's latency first. mix then writes the result
        // back into the view, that is, into the host buffer.
        globalBypass.alignDry (dryPointers, chainCh, len);
        globalBypass.mix (view.getArrayOfWritePointers(), dryPointers, chainCh, len, globalBypassOn());

        // The phase wraps on each boundary, so the next block continues the same grid.
        gridPhase = (gridPhase + len) % velto::controlGrid;
        p += len;
    }

    // With no channels the loop above did nothing useful, and the meters would index channel 0.
    if (numCh == 0)
        return;

    // r is the right channel index, or 0 again for mono, so a mono block shows the same level on
    // both sides.
    const int r = chainCh > 1 ? 1 : 0;
    // RMS covers the whole block: the sums from all the grid pieces divided by n.
    inputLevel.store ((float) std::sqrt (inSum[0] / n), (float) std::sqrt (inSum[r] / n), inPeak[0], inPeak[r]);

    forLeftRight (buffer, [&] (const float* left, const float* right) { outputTap.write (left, right, n); });

    double outSum[2] = { 0.0, 0.0 };
    float outPeak[2] = { 0.0f, 0.0f };
    for (int ch = 0; ch < chainCh; ++ch)
        accumulate (buffer.getReadPointer (ch), n, outSum[ch], outPeak[ch]);
    outputLevel.store ((float) std::sqrt (outSum[0] / n), (float) std::sqrt (outSum[r] / n), outPeak[0], outPeak[r]);
}

double VeltoAudioProcessor::getTailLengthSeconds() const
{
    using namespace velto::fxstyles;
    auto value = [this] (P id) { return raw (id)->load(); };
    // Without an FX stage, 48 kHz and 120 BPM stand in for the stage's own values.
    const double sampleRate = fxStage != nullptr ? fxStage->getSampleRate() : 48000.0;
    const double bpm = fxStage != nullptr ? fxStage->hostBpm.load() : 120.0;

    // A dry-only FX mix means no tail, whatever the delay and reverb amounts.
    if (value (P::fxMix) <= 0.0f)
        return 0.0;

    double delayPart = 0.0;
    if (value (P::fxDelayAmt) > 0.0f)
    {
        const int style = choiceIndex (value (P::fxDelayStyle), numDelayStyles);
        const double beats = syncBeats[choiceIndex (value (P::fxDelaySync), numSyncs)];
        // The delay time is converted back to seconds and multiplied by the style's repeat count.
        // For example, 24000 samples at 48 kHz with 4 repeats gives 2 s.
        delayPart = delaySamples (bpm, beats, sampleRate) * (double) delayRepeats (style) / sampleRate;
    }

    if (value (P::fxVerbAmt) <= 0.0f)
        return delayPart;

    // The reverb's decay time adds to the delay part rather than overlapping it.
    return delayPart + reverbDecaySeconds (choiceIndex (value (P::fxVerbStyle), numReverbStyles));
}

bool VeltoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    // Only mono or stereo is accepted, and the input must match the output.
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorEditor* VeltoAudioProcessor::createEditor()
{
    return new VeltoAudioProcessorEditor (*this);
}

int VeltoAudioProcessor::getNumPrograms() { return (int) velto::presets::all().size(); }

int VeltoAudioProcessor::getCurrentProgram() { return currentProgram; }

const juce::String VeltoAudioProcessor::getProgramName (int index)
{
    const auto& list = velto::presets::all();
    // Casting to unsigned turns a negative index into a huge one, so one comparison rejects both
    // negative and too-large indices.
    return (unsigned) index < list.size() ? juce::String (list[(size_t) index].name) : juce::String();
}

void VeltoAudioProcessor::setCurrentProgram (int index)
{
    const auto& list = velto::presets::all();
    // The same unsigned check applies: an out-of-range index leaves currentProgram and every
    // parameter untouched.
    if ((unsigned) index >= list.size())
        return;
    currentProgram = index;

    // A running glide (or one frozen by a listening pass) would overwrite the program's values.
    adaptEngine.cancelGlides();

    // Everything but the global bypass returns to its default, then the program's values apply.
    for (auto* param : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (ranged != bypassParam)
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

    // Values apply in the map's ID order. Each is converted from its unit to the host's 0..1
    // range, and IDs with no parameter are skipped.
    for (const auto& [id, value] : list[(size_t) index].values)
        if (auto* param = apvts.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The entry point that the plug-in wrappers call to create each instance.
    return new VeltoAudioProcessor();
}
