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
#include "processor/Presets.h"

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
// FTZ and DAZ for the duration of one audio callback, restored on every return.
struct ScopedFlushDenormals
{
#if JUCE_INTEL
    ScopedFlushDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
    ~ScopedFlushDenormals() noexcept { _mm_setcsr (saved); }
    unsigned int saved;
#else
    juce::ScopedNoDenormals noDenormals;
#endif
};

float sanitise (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;
    return juce::jlimit (-10000.0f, 10000.0f, x);
}

template <typename Fn>
void forLeftRight (const juce::AudioBuffer<float>& b, Fn&& fn)
{
    const auto* l = b.getReadPointer (0);
    const auto* r = b.getNumChannels() > 1 ? b.getReadPointer (1) : l;
    fn (l, r);
}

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
    gateBypass = raw ("bypass_gate");
    deEsserBypass = raw ("bypass_ds");
    levelerBypass = raw ("bypass_lev");
    punchBypass = raw ("bypass_punch");

    // The chain in processing order, one stage per position.
    // 0: input gain
    addStage (std::make_unique<InputGainModule> (raw ("in_gain")), "bypass_in");

    // 1: low cut
    addStage (std::make_unique<HighPassModule> (raw ("hpf_freq"), raw ("hpf_slope")), "bypass_hpf");
    // 2: gate
    gateStage = addStage (std::make_unique<GateModule> (raw ("gate_thresh"), raw ("gate_amount")), "bypass_gate");
    // 3: corrective EQ
    addStage (std::make_unique<SubEQModule> (raw ("eq_amount"),
                                             SubEQModule::BandParams { raw ("eq_mud_gain"), raw ("eq_mud_freq") },
                                             SubEQModule::BandParams { raw ("eq_nasal_gain"), raw ("eq_nasal_freq") },
                                             SubEQModule::BandParams { raw ("eq_harsh_gain"), raw ("eq_harsh_freq") }),
              "bypass_eq");
    // 4: match EQ
    matchStage = addStage (std::make_unique<MatchEQModule> (raw ("match_amount"), raw ("mode")), "bypass_match");
    // 5: punch compressor
    punchStage = addStage (std::make_unique<PunchModule> (raw ("punch_amount"), raw ("punch_mix")), "bypass_punch");
    // 6: leveler
    levelerStage = addStage (std::make_unique<LevelerModule> (raw ("lev_amount"), raw ("lev_mix")), "bypass_lev");
    // 7: saturation
    addStage (std::make_unique<SaturationModule> (raw ("sat_drive"), raw ("sat_tone"), raw ("sat_mix")), "bypass_sat");
    // 8: de-esser
    deEsserStage = addStage (std::make_unique<DeEsserModule> (raw ("ds_freq"), raw ("ds_amount"), raw ("ds_listen")), "bypass_ds");
    // 9: air EQ
    addStage (std::make_unique<AirEQModule> (raw ("air_gain"), raw ("air_freq"), raw ("presence_gain")), "bypass_air");
    // 10: delay and reverbs
    fxStage = addStage (std::make_unique<FXModule> (raw ("fx_delay_amt"), raw ("fx_delay_sync"), raw ("fx_delay_style"),
                                                    raw ("fx_verb_amt"), raw ("fx_verb_style"), raw ("fx_duck"), raw ("fx_mix")),
                        "bypass_fx");
    // 11: output gain and limiter
    outputStage = addStage (std::make_unique<OutputModule> (raw ("out_gain"), raw ("out_limiter")), "bypass_out");

    bypassParam = dynamic_cast<juce::AudioParameterBool*> (apvts.getParameter ("bypass"));
    adaptEngine.matchEq = matchStage;
}

VeltoAudioProcessor::~VeltoAudioProcessor()
{
    for (auto& line : globalDryDelay)
        std::vector<float>().swap (line);
}

std::atomic<float>* VeltoAudioProcessor::raw (const char* id) const
{
    auto* p = apvts.getRawParameterValue (id);
    jassert (p != nullptr);
    return p;
}

void VeltoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    const auto channels = (juce::uint32) (getTotalNumOutputChannels() >= 2 ? 2 : 1);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) velto::controlGrid, channels };

    int latency = 0;
    for (auto& slot : slots)
    {
        slot->module->prepare (spec);
        slot->prepare (sampleRate);
        slot->module->reset();
        slot->resetState();
        latency += slot->module->getLatencySamples();
    }
    totalLatency = latency;
    if (getLatencySamples() != totalLatency)
        setLatencySamples (totalLatency);

    analyzer.prepare (sampleRate);

    for (auto& line : globalDryDelay)
        line.assign ((size_t) totalLatency, 0.0f);
    globalStep = (float) (1.0 / (0.005 * sampleRate));
    resetPending.store (true);

    // The LV2 wrapper prepares each instance once, as it is instantiated.
    reportParametersToLv2Host();
}

void VeltoAudioProcessor::serveReset() noexcept
{
    for (auto& slot : slots)
    {
        slot->module->reset();
        slot->resetState();
    }
    for (auto& line : globalDryDelay)
        std::fill (line.begin(), line.end(), 0.0f);
    globalDelayIndex = 0;
    gridPhase = 0;
    globalGain = bypassParam != nullptr && bypassParam->get() ? 0.0f : 1.0f;
}

void VeltoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    ScopedFlushDenormals flush;

    const int n = buffer.getNumSamples();
    if (n == 0)
        return;

    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    const int numCh = buffer.getNumChannels();
    for (int ch = 0; ch < numCh; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = sanitise (x[i]);
    }

    double bpm = 120.0;
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto tempo = position->getBpm())
                if (std::isfinite (*tempo) && *tempo > 0.0)
                    bpm = *tempo;
    if (fxStage != nullptr)
        fxStage->hostBpm.store (bpm);

    if (resetPending.exchange (false))
        serveReset();

    const int chainCh = std::min (2, numCh);
    double inSum[2] = { 0.0, 0.0 };
    float inPeak[2] = { 0.0f, 0.0f };
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int p = 0; p < n;)
    {
        if (gridPhase == 0)
            for (auto& slot : slots)
                slot->module->update();

        const int len = std::min (velto::controlGrid - gridPhase, n - p);
        float* viewPointers[2] = { nullptr, nullptr };
        for (int ch = 0; ch < chainCh; ++ch)
            viewPointers[ch] = channels[ch] + p;
        juce::AudioBuffer<float> view (viewPointers, chainCh, len);

        float dryIn[2][velto::controlGrid];
        const float* dryPointers[2] = { dryIn[0], dryIn[1] };
        for (int ch = 0; ch < chainCh; ++ch)
            std::copy (viewPointers[ch], viewPointers[ch] + len, dryIn[ch]);

        for (size_t s = 0; s < slots.size(); ++s)
        {
            slots[s]->process (view);
            if (s == 0 && chainCh > 0)
            {
                analyzer.pushSamples (view);
                forLeftRight (view, [&] (const float* l, const float* r) { inputTap.write (l, r, len); });
                for (int ch = 0; ch < chainCh; ++ch)
                    accumulate (view.getReadPointer (ch), len, inSum[ch], inPeak[ch]);
            }
        }

        applyGlobalBypass (view, dryPointers, chainCh);

        gridPhase = (gridPhase + len) % velto::controlGrid;
        p += len;
    }

    if (numCh == 0)
        return;

    const int r = chainCh > 1 ? 1 : 0;
    inputLevel.store ((float) std::sqrt (inSum[0] / n), (float) std::sqrt (inSum[r] / n), inPeak[0], inPeak[r]);

    forLeftRight (buffer, [&] (const float* left, const float* right) { outputTap.write (left, right, n); });

    double outSum[2] = { 0.0, 0.0 };
    float outPeak[2] = { 0.0f, 0.0f };
    for (int ch = 0; ch < chainCh; ++ch)
        accumulate (buffer.getReadPointer (ch), n, outSum[ch], outPeak[ch]);
    outputLevel.store ((float) std::sqrt (outSum[0] / n), (float) std::sqrt (outSum[r] / n), outPeak[0], outPeak[r]);
}

void VeltoAudioProcessor::applyGlobalBypass (juce::AudioBuffer<float>& view, const float* const* dryIn, int numCh) noexcept
{
    const float target = (bypassParam != nullptr && bypassParam->get()) ? 0.0f : 1.0f;
    const bool held = target == 1.0f && globalGain == 1.0f;
    const int len = view.getNumSamples();

    // Without latency (nothing prepared yet) the dry path is the input itself.
    const bool delayed = totalLatency > 0 && (int) globalDryDelay[0].size() == totalLatency;
    if (held && ! delayed)
        return;

    auto* const* out = view.getArrayOfWritePointers();
    for (int i = 0; i < len; ++i)
    {
        if (! held)
            globalGain = target > globalGain ? std::min (globalGain + globalStep, target) : std::max (globalGain - globalStep, target);
        for (int ch = 0; ch < numCh; ++ch)
        {
            float d = dryIn[ch][i];
            if (delayed)
                std::swap (d, globalDryDelay[ch][(size_t) globalDelayIndex]);
            if (globalGain != 1.0f)
                out[ch][i] = d + (out[ch][i] - d) * globalGain;
        }
        if (delayed && ++globalDelayIndex >= totalLatency)
            globalDelayIndex = 0;
    }
}

double VeltoAudioProcessor::getTailLengthSeconds() const
{
    using namespace velto::fxstyles;
    auto value = [this] (const char* id) { return apvts.getRawParameterValue (id)->load(); };
    const double sampleRate = fxStage != nullptr ? fxStage->getSampleRate() : 48000.0;
    const double bpm = fxStage != nullptr ? fxStage->hostBpm.load() : 120.0;

    if (value ("fx_mix") <= 0.0f)
        return 0.0;

    double delayPart = 0.0;
    if (value ("fx_delay_amt") > 0.0f)
    {
        const int style = choiceIndex (value ("fx_delay_style"), numDelayStyles);
        const double beats = syncBeats[choiceIndex (value ("fx_delay_sync"), numSyncs)];
        delayPart = delaySamples (bpm, beats, sampleRate) * (double) delayRepeats (style) / sampleRate;
    }

    if (value ("fx_verb_amt") <= 0.0f)
        return delayPart;

    return delayPart + reverbDecaySeconds (choiceIndex (value ("fx_verb_style"), numReverbStyles));
}

bool VeltoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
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
    return (unsigned) index < list.size() ? juce::String (list[(size_t) index].name) : juce::String();
}

void VeltoAudioProcessor::setCurrentProgram (int index)
{
    const auto& list = velto::presets::all();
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

    for (const auto& [id, value] : list[(size_t) index].values)
        if (auto* param = apvts.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeltoAudioProcessor();
}
