// velto-bench: nanoseconds per stereo frame at 48 kHz on a speech-like signal, for each stage of
// the chain alone and for the whole chain, at the defaults and at full load, with host blocks of 64
// and 512; and the worst single host block of the whole chain against its real-time budget.
// Prints the tables, then single stages in settings of their own (every reverb style, a limiter
// always or never acting, the saturation at full drive), then the editor's cost on the message
// thread (repaints, backdrop, idle share). `--quick` runs everything briefly (to see that it still
// builds and runs).

#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cxxabi.h>
#include <iostream>
#include <map>
#include <juce_events/juce_events.h>
#include "bench/EditorCost.h"
#include "bench/SpeechSignal.h"
#include "processing/MatchEQModule.h"
#include "processing/StageTools.h"
#include "processor/VeltoAudioProcessor.h"

namespace
{
using P = velto::Param;

constexpr double sampleRate = 48000.0;
constexpr int hostBlocks[] = { 64, 512 };
constexpr double signalSeconds = 8.0;
// Targets are ratios to the open-source effects doing the same jobs, measured in one run on one
// machine by bench/compare.sh (absolute figures differ threefold between machines): the whole chain
// at full load at most this share of theirs, no stage above the second, the default chain the third.
constexpr double targetChainRatio = 0.25, targetStageRatio = 0.5, targetDefaultsRatio = 0.1;

struct Setting
{
    const char* name;
    std::vector<std::pair<velto::Param, float>> values;   // value in the parameter's own units
    // Every continuous parameter at 65 % of its travel first, the values above then.
    bool allContinuousEngaged = false;
    // A reference matched: the ten match-EQ bands at their default frequencies, alternately
    // raised and lowered (they apply in MATCH mode).
    bool matched = false;
};

// Every stage engaged: gate, EQ gains, punch, leveler, saturation drive, de-esser, air, delay and
// reverb, limiter on. IDs of stages the chain does not have are still parameters, so nothing is
// skipped here; a stage that is not there simply costs nothing.
const Setting settings[] = {
    { "defaults", {} },
    { "full load", { { P::hpfFreq, 100.0f }, { P::hpfSlope, 1.0f }, { P::gateAmount, 60.0f }, { P::gateThresh, -45.0f },
                     { P::eqMudGain, -3.0f }, { P::eqNasalGain, -2.0f }, { P::eqHarshGain, -2.5f },
                     { P::punchAmount, 60.0f }, { P::levAmount, 55.0f }, { P::satDrive, 40.0f }, { P::satMix, 60.0f },
                     { P::dsAmount, 50.0f }, { P::airGain, 4.0f }, { P::presenceGain, 2.0f },
                     { P::fxDelayAmt, 30.0f }, { P::fxVerbAmt, 30.0f }, { P::outLimiter, 1.0f }, { P::mode, 1.0f } },
      false, true },
    // Heavier still: a HALL reverb, a DUB delay at 1/4, the 24 dB low cut, MATCH mode, and the
    // limiter and the de-esser's listen switch on.
    { "heavy", { { P::hpfSlope, 1.0f }, { P::fxVerbStyle, 3.0f }, { P::fxDelayStyle, 3.0f }, { P::fxDelaySync, 4.0f },
                 { P::mode, 1.0f }, { P::outLimiter, 1.0f }, { P::dsListen, 1.0f } }, true },
};

// Single stages in settings of their own, each on the test signal raised by a gain (dB): the
// costs that matter for one stage but not for the chain's table (every reverb style, a limiter
// that works all the time and one that never does, the saturation at full drive).
struct StageCase
{
    const char* label;
    velto::ParamStage stage;   // the chain position, which is the slot index
    std::vector<std::pair<velto::Param, float>> values;
    float gainDb = 0.0f;
};

const StageCase stageCases[] = {
    { "FX, TAPE delay, no reverb", velto::ParamStage::fx, { { P::fxDelayAmt, 50.0f } } },
    { "FX, TAPE delay + V.PLATE", velto::ParamStage::fx, { { P::fxDelayAmt, 50.0f }, { P::fxVerbAmt, 40.0f }, { P::fxVerbStyle, 0.0f } } },
    { "FX, TAPE delay + B.PLATE", velto::ParamStage::fx, { { P::fxDelayAmt, 50.0f }, { P::fxVerbAmt, 40.0f }, { P::fxVerbStyle, 1.0f } } },
    { "FX, TAPE delay + STUDIO", velto::ParamStage::fx, { { P::fxDelayAmt, 50.0f }, { P::fxVerbAmt, 40.0f }, { P::fxVerbStyle, 2.0f } } },
    { "FX, TAPE delay + HALL", velto::ParamStage::fx, { { P::fxDelayAmt, 50.0f }, { P::fxVerbAmt, 40.0f }, { P::fxVerbStyle, 3.0f } } },
    { "output, limiting all the time", velto::ParamStage::output, { { P::outLimiter, 1.0f } }, 24.0f },
    { "output, limiter never acting", velto::ParamStage::output, { { P::outLimiter, 1.0f } }, -12.0f },
    { "saturation, full drive", velto::ParamStage::saturation, { { P::satDrive, 100.0f }, { P::satTone, 30.0f }, { P::satMix, 100.0f } } },
};

const velto::bench::SpeechSignal& speech()
{
    static const auto signal = velto::bench::makeSpeechSignal (sampleRate, signalSeconds);
    return signal;
}

std::unique_ptr<VeltoAudioProcessor> makePrepared (const std::vector<std::pair<velto::Param, float>>& values, bool allContinuousEngaged, int block,
                                                   bool matched = false)
{
    auto p = std::make_unique<VeltoAudioProcessor>();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (stereo);
    if (allContinuousEngaged)
        for (auto* param : p->getParameters())
            if (dynamic_cast<juce::AudioParameterFloat*> (param) != nullptr)
                param->setValueNotifyingHost (0.65f);
    for (const auto& [id, value] : values)
        if (auto* param = p->apvts.getParameter (velto::paramID (id)))
            param->setValueNotifyingHost (param->convertTo0to1 (value));
    p->setRateAndBufferSizeDetails (sampleRate, block);
    p->prepareToPlay (sampleRate, block);
    if (matched && p->matchStage != nullptr)
    {
        float frequencies[MatchEQModule::numBands] {}, gains[MatchEQModule::numBands];
        for (int j = 0; j < MatchEQModule::numBands; ++j)
            gains[j] = j % 2 == 0 ? 3.0f : -2.0f;
        p->matchStage->targets.write (frequencies, gains);
    }
    return p;
}

std::unique_ptr<VeltoAudioProcessor> makePrepared (const Setting& setting, int block)
{
    return makePrepared (setting.values, setting.allContinuousEngaged, block, setting.matched);
}

// The next `block` frames of the looping test signal.
struct SignalCursor
{
    size_t position = 0;

    float gain = 1.0f;

    void fill (juce::AudioBuffer<float>& buffer)
    {
        const auto& s = speech();
        const int n = buffer.getNumSamples();
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, gain * s.left[position]);
            buffer.setSample (1, i, gain * s.right[position]);
            if (++position == s.left.size())
                position = 0;
        }
    }
};

juce::String stageName (const VoxModule& module)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle (typeid (module).name(), nullptr, nullptr, &status);
    juce::String name (status == 0 && demangled != nullptr ? demangled : typeid (module).name());
    std::free (demangled);
    return name;
}

// The whole chain through processBlock, as a host runs it.
void benchChain (benchmark::State& state, const Setting& setting, int block)
{
    auto p = makePrepared (setting, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    SignalCursor cursor;
    for (int i = 0; i < juce::roundToInt (sampleRate / block); ++i)   // a second for ramps to arrive
    {
        cursor.fill (buffer);
        p->processBlock (buffer, midi);
    }

    std::vector<double> times;
    times.reserve (1 << 20);
    for (auto _ : state)
    {
        cursor.fill (buffer);
        const auto start = std::chrono::steady_clock::now();
        p->processBlock (buffer, midi);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (times.size() < times.capacity())
            times.push_back (seconds);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    std::sort (times.begin(), times.end());
    state.counters["frames"] = block;
    state.counters["worst"] = times.empty() ? 0.0 : times.back();
    // The worst block includes the machine's own interruptions; the 99.9th percentile mostly not.
    state.counters["p999"] = times.empty() ? 0.0 : times[(size_t) (0.999 * (double) (times.size() - 1))];
}

// One stage alone, driven the way the chain drives it: update() at every 32-sample grid point and
// process() on the 32-sample sub-blocks of the host block; a second of signal first, for ramps
// and envelopes to arrive.
struct StageDriver
{
    std::unique_ptr<VeltoAudioProcessor> processor;
    VoxModule& module;
    int block;
    juce::AudioBuffer<float> buffer;
    SignalCursor cursor;

    StageDriver (std::unique_ptr<VeltoAudioProcessor> p, int blockSize, size_t slot, float gainDb)
        : processor (std::move (p)), module (*processor->slots[slot]->module), block (blockSize), buffer (2, blockSize)
    {
        cursor.gain = juce::Decibels::decibelsToGain (gainDb);
        for (int i = 0; i < juce::roundToInt (sampleRate / block); ++i)
            runBlock();
    }

    void runBlock()
    {
        cursor.fill (buffer);
        for (int pos = 0; pos < block; pos += velto::controlGrid)
        {
            float* channels[2] = { buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos) };
            juce::AudioBuffer<float> view (channels, 2, std::min (velto::controlGrid, block - pos));
            module.update();
            module.process (view);
        }
    }
};

void benchStage (benchmark::State& state, std::unique_ptr<VeltoAudioProcessor> p, int block, size_t slot, float gainDb = 0.0f)
{
    StageDriver driver (std::move (p), block, slot, gainDb);
    for (auto _ : state)
    {
        driver.runBlock();
        benchmark::DoNotOptimize (driver.buffer.getReadPointer (0));
    }
    state.counters["frames"] = block;
}

// Collects every run and prints one table at the end.
class TableReporter : public benchmark::BenchmarkReporter
{
public:
    struct Row
    {
        juce::String label;
        std::map<juce::String, double> nsPerFrame;   // by column
    };
    std::vector<Row> rows;
    std::map<juce::String, double> worstBlock, p999Block;   // by column, whole chain only

    bool ReportContext (const Context&) override { return true; }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.error_occurred || run.iterations == 0)
                continue;
            // Names are "row|column".
            const juce::String name (run.run_name.function_name);
            const auto label = name.upToFirstOccurrenceOf ("|", false, false);
            const auto column = name.fromFirstOccurrenceOf ("|", false, false);
            const double frames = run.counters.at ("frames");
            const double ns = run.real_accumulated_time / (double) run.iterations / frames * 1.0e9;

            auto it = std::find_if (rows.begin(), rows.end(), [&] (const Row& r) { return r.label == label; });
            if (it == rows.end())
                it = rows.insert (rows.end(), Row { label, {} });
            it->nsPerFrame[column] = ns;
            if (run.counters.count ("worst") != 0)
            {
                worstBlock[column] = run.counters.at ("worst");
                p999Block[column] = run.counters.at ("p999");
            }
        }
    }

    void Finalize() override
    {
        juce::StringArray columns;
        for (const auto& s : settings)
            for (const int block : hostBlocks)
                columns.add (juce::String (s.name) + ", " + juce::String (block));

        std::cout << "\nVelto: ns per stereo frame at 48 kHz on a speech-like signal (host blocks of 64 and 512)\n\n";
        std::cout << juce::String ("stage").paddedRight (' ', 28);
        for (const auto& c : columns)
            std::cout << c.paddedLeft (' ', 16);
        std::cout << "\n";
        auto isCase = [] (const Row& row) { return row.nsPerFrame.count ("64") != 0; };
        for (const auto& row : rows)
        {
            if (isCase (row))
                continue;
            std::cout << row.label.paddedRight (' ', 28);
            for (const auto& c : columns)
            {
                const auto it = row.nsPerFrame.find (c);
                std::cout << (it == row.nsPerFrame.end() ? juce::String ("-") : juce::String (it->second, 1)).paddedLeft (' ', 16);
            }
            std::cout << "\n";
        }

        std::cout << "\nsingle stages in settings of their own, ns per stereo frame\n\n"
                  << juce::String ("case").paddedRight (' ', 32) << juce::String ("64").paddedLeft (' ', 10)
                  << juce::String ("512").paddedLeft (' ', 10) << "\n";
        for (const auto& row : rows)
        {
            if (! isCase (row))
                continue;
            std::cout << row.label.paddedRight (' ', 32);
            for (const char* c : { "64", "512" })
            {
                const auto it = row.nsPerFrame.find (c);
                std::cout << (it == row.nsPerFrame.end() ? juce::String ("-") : juce::String (it->second, 1)).paddedLeft (' ', 10);
            }
            std::cout << "\n";
        }

        std::cout << "\nworst single host block of the whole chain against its real-time budget:\n";
        for (const auto& c : columns)
        {
            const auto it = worstBlock.find (c);
            if (it == worstBlock.end())
                continue;
            const double budget = c.fromLastOccurrenceOf (", ", false, false).getDoubleValue() / sampleRate;
            std::cout << "  " << c.paddedRight (' ', 18) << juce::String (it->second * 1.0e6, 1).paddedLeft (' ', 9)
                      << " us of " << juce::roundToInt (budget * 1.0e6) << " us (" << juce::String (100.0 * it->second / budget, 1)
                      << " %); 99.9 % of blocks within " << juce::String (p999Block[c] * 1.0e6, 1) << " us ("
                      << juce::String (100.0 * p999Block[c] / budget, 1) << " %)\n";
        }

        std::cout << "\ntarget: whole chain at full load <= " << targetChainRatio << ", every stage <= " << targetStageRatio
                  << ", default chain <= " << targetDefaultsRatio
                  << " of the open-source effects doing the same jobs: run bench/compare.sh for the ratios\n";
    }
};
} // namespace

// --compare: each stage at full load and the whole chain (full load and defaults) at blocks of 512,
// best of N passes over `seconds` of the signal, one "label ns" line each, for bench/compare.sh.
// The same method as its LV2 timing host: the signal copied in is timed on both sides.
int runCompare (double seconds, int passes, const juce::String& only)
{
    // Subnormals flushed, as on a host's audio thread and in velto-lv2time.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport();
    constexpr int block = 512;
    const Setting& fullLoad = settings[1];
    const int blocksPerPass = std::max (1, juce::roundToInt (seconds * sampleRate / block));
    auto best = [&] (auto&& runBlock)
    {
        double fastest = 1.0e300;
        for (int pass = 0; pass < passes; ++pass)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; b < blocksPerPass; ++b)
                runBlock();
            fastest = std::min (fastest, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
        return fastest / ((double) blocksPerPass * block) * 1.0e9;
    };

    const auto probe = makePrepared (settings[0], block);
    for (size_t slot = 0; slot < probe->slots.size(); ++slot)
    {
        if (only.isNotEmpty() && ! stageName (*probe->slots[slot]->module).endsWith (only))
            continue;
        StageDriver driver (makePrepared (fullLoad, block), block, slot, 0.0f);
        const double ns = best ([&] { driver.runBlock(); });
        std::cout << stageName (*probe->slots[slot]->module).fromLastOccurrenceOf ("::", false, false) << " " << juce::String (ns, 1) << std::endl;
    }
    for (const auto* setting : { &fullLoad, &settings[0] })
    {
        if (only.isNotEmpty() && ! juce::String ("chain:" + juce::String (setting->name).replace (" ", "_")).startsWith (only))
            continue;
        auto p = makePrepared (*setting, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        SignalCursor cursor;
        auto runBlock = [&]
        {
            cursor.fill (buffer);
            p->processBlock (buffer, midi);
        };
        for (int i = 0; i < juce::roundToInt (sampleRate / block); ++i)
            runBlock();
        std::cout << "chain:" << juce::String (setting->name).replace (" ", "_") << " " << juce::String (best (runBlock), 1) << std::endl;
    }
    return 0;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    for (int i = 1; i < argc; ++i)
        if (std::string (argv[i]) == "--compare")
        {
            double seconds = 4.0;
            int passes = 3;
            juce::String only;   // one stage (or "chain:full_load", "chain:defaults") alone, for a profiler
            for (int j = 1; j + 1 < argc; ++j)
            {
                if (std::string (argv[j]) == "--seconds")
                    seconds = std::atof (argv[j + 1]);
                else if (std::string (argv[j]) == "--passes")
                    passes = std::max (1, std::atoi (argv[j + 1]));
                else if (std::string (argv[j]) == "--only")
                    only = argv[j + 1];
            }
            return runCompare (seconds, passes, only);
        }

    std::vector<char*> args (argv, argv + argc);
    std::string quick = "--benchmark_min_time=0.01";
    bool isQuick = false;
    for (auto it = args.begin(); it != args.end(); ++it)
        if (std::string (*it) == "--quick")
        {
            *it = quick.data();
            isQuick = true;
            break;
        }
    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());

    // Stage names come from a prepared chain, so stages added later are measured without changes here.
    const auto probe = makePrepared (settings[0], 64);
    for (size_t slot = 0; slot < probe->slots.size(); ++slot)
    {
        const auto label = juce::String (slot) + " " + stageName (*probe->slots[slot]->module);
        for (const auto& setting : settings)
            for (const int block : hostBlocks)
                benchmark::RegisterBenchmark ((label + "|" + setting.name + ", " + juce::String (block)).toRawUTF8(),
                                              [&setting, block, slot] (benchmark::State& s) { benchStage (s, makePrepared (setting, block), block, slot); })
                    ->UseRealTime();
    }
    for (const auto& c : stageCases)
        for (const int block : hostBlocks)
            benchmark::RegisterBenchmark ((juce::String (c.label) + "|" + juce::String (block)).toRawUTF8(),
                                          [&c, block] (benchmark::State& s)
                                          { benchStage (s, makePrepared (c.values, false, block), block, (size_t) c.stage, c.gainDb); })
                ->UseRealTime();
    for (const auto& setting : settings)
        for (const int block : hostBlocks)
            benchmark::RegisterBenchmark ((juce::String ("whole chain|") + setting.name + ", " + juce::String (block)).toRawUTF8(),
                                          [&setting, block] (benchmark::State& s) { benchChain (s, setting, block); })
                ->UseRealTime();

    TableReporter table;
    benchmark::RunSpecifiedBenchmarks (&table);
    benchmark::Shutdown();
    velto::bench::printEditorCost (isQuick);
    return 0;
}
