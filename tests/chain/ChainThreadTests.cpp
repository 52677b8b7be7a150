#include <gtest/gtest.h>
#include <thread>
#include "processing/DeEsserModule.h"
#include "processing/FXModule.h"
#include "processing/GateModule.h"
#include "processing/LevelerModule.h"
#include "processing/MatchEQModule.h"
#include "processing/OutputModule.h"
#include "processing/PunchModule.h"
#include "editor/VeltoAudioProcessorEditor.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/ChainFixtures.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MessageLoop.h"

// The threads of a session at once: the host's audio thread processes without pause; the message
// thread does everything a user and a host do meanwhile (automation, programs, saved states,
// LISTEN, reference files, A/B), with the analysis and reference-loading threads they start, while
// an open editor's 30 Hz timers poll on it; and two more threads poll what the audio thread
// publishes as fast as they can. Under ThreadSanitizer (scripts/test-tsan.sh) this shows every data race
// between them; in the plain build it shows that nothing breaks, hangs or goes non-finite.

using namespace velto::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int channels = 2;
// At least this long, and until two LISTEN passes and two reference loads have finished.
constexpr double minimumSeconds = 2.0;
constexpr double timeoutSeconds = 120.0;
constexpr int listensWanted = 2, referencesWanted = 2;

void pumpMessages (int milliseconds)
{
    runMessagesUntil ([] { return false; }, milliseconds);
}

// Reference files for the loads: a sung voice, and a file that only claims to be audio.
struct ReferenceFiles
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-threads", "");
    juce::File voice = folder.getChildFile ("voice.wav");
    juce::File bogus = folder.getChildFile ("bogus.wav");

    ReferenceFiles()
    {
        folder.createDirectory();
        writeAudioFile (voice, { voiceLike (44100.0, 2.0) }, 44100.0);
        bogus.replaceWithText ("not audio at all");
    }
    ~ReferenceFiles() { folder.deleteRecursively(); }
};

// The host's render thread: blocks of any size from 1 to 512, under the processor's callback
// lock as the framework's clients hold it.
void renderUntil (VeltoAudioProcessor& p, const std::atomic<bool>& stop, std::atomic<long>& blocks, std::atomic<bool>& finite)
{
    const auto voice = voiceLikeSignal (rate, channels, (int) (3.0 * rate));
    juce::AudioBuffer<float> buffer (channels, 512);
    juce::MidiBuffer midi;
    juce::Random random (11);
    int position = 0;
    while (! stop.load())
    {
        const int len = 1 + random.nextInt (512);
        if (position + len > voice.getNumSamples())
            position = 0;
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom (ch, 0, voice, ch, position, len);
        position += len;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, len);
        {
            const juce::ScopedLock sl (p.getCallbackLock());
            p.processBlock (view, midi);
        }
        if (firstNonFinite (view, 0, len) >= 0)
            finite.store (false);
        blocks.fetch_add (1, std::memory_order_relaxed);
    }
}

// What the editor's timers poll, on two threads: one only loads (the display taps, the stages'
// meters, the match targets, the adaptation engine's states), the other takes the level peaks
// and the clip flag by exchange. Exchanges order the two sides of each access, which would hide
// a race from the sanitizer: the loads stay on a thread of their own.
void pollMetersUntil (VeltoAudioProcessor& p, const std::atomic<bool>& stop, std::atomic<long>& polls)
{
    std::vector<float> copy (2048);
    volatile float sink = 0.0f;   // keeps every read
    while (! stop.load())
    {
        for (auto* tap : { &p.inputTap, &p.outputTap })
        {
            const int end = tap->writeIndex.load (std::memory_order_acquire);
            for (int i = 0; i < (int) copy.size(); ++i)
                copy[(size_t) i] = tap->samples[(size_t) ((end - (int) copy.size() + i) & DisplayTap::mask)].load (std::memory_order_relaxed);
            sink += copy.back();
        }

        for (auto* level : { &p.inputLevel, &p.outputLevel })
            sink += level->rmsL.load() + level->rmsR.load();
        sink += p.gateStage->reductionDb.load() + p.deEsserStage->reductionDb.load() + p.levelerStage->reductionDb.load()
              + p.punchStage->reductionDb.load();
        sink += p.gateBypass->load() + p.deEsserBypass->load() + p.levelerBypass->load() + p.punchBypass->load();
        sink += p.fxStage->duckGain.load();

        const auto& targets = p.matchStage->targets;
        for (int b = 0; b < MatchEQModule::numBands; ++b)
            sink += targets.frequencyOf (b) + targets.gainDb[b].load();
        sink += (float) targets.changeCount() + (targets.isValid() ? 1.0f : 0.0f);

        const auto& engine = p.adaptEngine;
        sink += (float) engine.state.load() + (engine.noVoiceHeard.load() ? 1.0f : 0.0f) + (float) engine.listenStartMs.load();
        sink += (float) engine.refState.load() + (engine.refLooksLikeFullMix.load() ? 1.0f : 0.0f);

        polls.fetch_add (1, std::memory_order_relaxed);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

}

void pollPeaksUntil (VeltoAudioProcessor& p, const std::atomic<bool>& stop)
{
    volatile float sink = 0.0f;   // keeps every read
    while (! stop.load())
    {
        for (auto* level : { &p.inputLevel, &p.outputLevel })
            sink += level->takePeakL() + level->takePeakR();
        if (p.outputStage->clipFlag.exchange (false))
            sink += 1.0f;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

}
} // namespace

TEST (Threads, AudioMessageAndMeterThreadsShareTheProcessor)
{
    auto p = makeProcessor (channels, rate, 512);
    const auto params = hostParameters (*p);

    // The engine's clock runs fast, so that a listening pass takes a few loop turns, not 9 s.
    std::atomic<juce::uint32> fakeNow { 1000 };
    p->adaptEngine.clock = [&fakeNow] { return fakeNow.load(); };

    std::atomic<bool> stop { false }, finite { true };
    std::atomic<long> blocks { 0 }, polls { 0 };
    std::thread audio (renderUntil, std::ref (*p), std::cref (stop), std::ref (blocks), std::ref (finite));
    std::thread meters (pollMetersUntil, std::ref (*p), std::cref (stop), std::ref (polls));
    std::thread peaks (pollPeaksUntil, std::ref (*p), std::cref (stop));

    // The message thread: this one. The editor's timers run from its message loop below; now and
    // then the editor is closed and opened again.
    const ReferenceFiles files;
    const ScopedConfigFolder config;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
    auto* veltoEditor = dynamic_cast<VeltoAudioProcessorEditor*> (editor.get());
    ASSERT_NE (veltoEditor, nullptr);
    bool editorTicked = false;   // an editor's first tick replaces its initial latency text
    auto closeEditor = [&] {
        editorTicked = editorTicked || veltoEditor->latencyText != "0";
        p->editorBeingDeleted (editor.get());
        editor.reset();
    };
    juce::Random random (5);
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    int listens = 0, references = 0;
    auto lastState = p->adaptEngine.state.load();
    auto lastReference = p->adaptEngine.refState.load();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto elapsed = [&] { return (juce::Time::getMillisecondCounterHiRes() - started) * 0.001; };

    while (elapsed() < timeoutSeconds && (elapsed() < minimumSeconds || listens < listensWanted || references < referencesWanted))
    {
        switch (random.nextInt (10))
        {
            case 0:
            case 1:
            case 2:
            {
                // A host's automation, or a control the user drags (inside a gesture).
                auto* param = params[(size_t) random.nextInt ((int) params.size())].param;
                const bool gesture = random.nextBool();
                if (gesture)
                    param->beginChangeGesture();
                for (int k = 0; k < 5; ++k)
                    param->setValueNotifyingHost (random.nextFloat());
                if (gesture)
                    param->endChangeGesture();
                // The global bypass stays off most of the time, so the chain keeps running.
                p->getBypassParameter()->setValueNotifyingHost (random.nextInt (8) == 0 ? 1.0f : 0.0f);
                break;
            }
            case 3: p->setCurrentProgram (random.nextInt (p->getNumPrograms())); break;
            case 4:
                if (random.nextBool())
                    p->getStateInformation (saved);
                else
                    p->setStateInformation (saved.getData(), (int) saved.getSize());
                break;
            case 5: p->reset(); break;
            case 6:
                juce::ignoreUnused (p->getTailLengthSeconds(), p->getLatencySamples());
                // A/B from the top bar, or the window closed and opened again.
                if (random.nextInt (4) == 0)
                {
                    closeEditor();
                    editor.reset (p->createEditorIfNeeded());
                    veltoEditor = dynamic_cast<VeltoAudioProcessorEditor*> (editor.get());
                }
                else
                {
                    veltoEditor->topBar.onAB (random.nextInt (2));
                }
                break;
            case 7:
            {
                // Targets written on this thread, as a match or a state restore does.
                float freq[MatchEQModule::numBands], gain[MatchEQModule::numBands];
                for (int b = 0; b < MatchEQModule::numBands; ++b)
                {
                    freq[b] = MatchEQModule::defaultFrequency (b) * (0.8f + 0.4f * random.nextFloat());
                    gain[b] = 12.0f * (random.nextFloat() * 2.0f - 1.0f);
                }
                if (random.nextInt (4) == 0)
                    p->matchStage->targets.clear();
                else
                    p->matchStage->targets.write (freq, gain);
                break;
            }
            case 8:
                // LISTEN (ignored while a pass runs).
                p->adaptEngine.startListening();
                break;
            default:
            {
                // The drop zone: a file dropped (a voice, or one that is no audio), the clear box,
                // and the spectrum display copying the reference curve under the engine's lock.
                const int action = random.nextInt (5);
                if (action < 3)
                    p->adaptEngine.loadReference (action == 0 ? files.bogus : files.voice);
                else if (action == 3)
                    p->adaptEngine.clearReference();
                else
                {
                    const juce::ScopedLock sl (p->adaptEngine.profileLock);
                    const auto curve = p->adaptEngine.reference;
                    juce::ignoreUnused (curve, p->adaptEngine.getReferencePath());
                }
                break;
            }
        }

        fakeNow.fetch_add (250);
        pumpMessages (2);

        // A pass ends adapted, or idle when it heard no voice.
        const auto state = p->adaptEngine.state.load();
        if (lastState == ListenState::Analysing && state != ListenState::Analysing)
            ++listens;
        lastState = state;
        // A load ends loaded, or failed for a file that is no audio.
        const auto reference = p->adaptEngine.refState.load();
        if (lastReference == ReferenceState::Analysing && (reference == ReferenceState::Loaded || reference == ReferenceState::Failed))
            ++references;
        lastReference = reference;
    }

    closeEditor();
    EXPECT_TRUE (editorTicked) << "the editor's timers must have run while audio ran";

    stop.store (true);
    audio.join();
    meters.join();
    peaks.join();
    // Let the last glide and async update finish before the processor goes.
    pumpMessages (20);

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (polls.load(), 100);
    EXPECT_GE (listens, listensWanted) << "LISTEN passes must have finished while audio ran";
    EXPECT_GE (references, referencesWanted) << "reference loads must have finished while audio ran";
}
