#include "bench/EditorCost.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <iostream>
#include <thread>
#include "editor/EditorBackground.h"
#include "editor/VeltoAudioProcessorEditor.h"
#include "processor/VeltoAudioProcessor.h"

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velto::bench
{
namespace
{
// Full repaint at design size, in milliseconds, should stay under this; idle under this share.
constexpr double repaintTargetMs = 8.0;
constexpr double idleTargetPercent = 5.0;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The first paint (which draws the backdrop into its image) and the mean of the repaints after it.
std::pair<double, double> paintCost (juce::Component& c, int repaints)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    auto paintOnce = [&] {
        juce::Graphics g (image);
        const auto start = nowMs();
        c.paintEntireComponent (g, true);
        return nowMs() - start;
    };
    const double first = paintOnce();
    double total = 0.0;
    for (int i = 0; i < repaints; ++i)
        total += paintOnce();
    return { first, total / repaints };
}
} // namespace

void printEditorCost (bool quick)
{
    auto p = std::make_unique<VeltoAudioProcessor>();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (stereo);
    p->setRateAndBufferSizeDetails (48000.0, 512);
    p->prepareToPlay (48000.0, 512);

    // No display: the editor opens at its design size. Preferences go to a scratch folder.
    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-bench", "");
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    auto editor = std::make_unique<VeltoAudioProcessorEditor> (*p, [] { return oruvan::WindowSize::Screens(); });
    const int repaints = quick ? 3 : 30;

    std::cout << "\nEditor on the message thread (software renderer):\n";
    editor->setSize (1180, 766);
    const auto [firstDesign, design] = paintCost (*editor, repaints);
    editor->setSize (2360, 1532);
    const auto [firstDouble, doubled] = paintCost (*editor, repaints);
    editor->setSize (1180, 766);
    juce::ignoreUnused (paintCost (*editor, 1));   // the backdrop back at the design scale, before idling
    std::cout << "  full repaint at 1180 x 766:   " << juce::String (design, 2) << " ms (first paint, drawing the backdrop: "
              << juce::String (firstDesign, 1) << " ms)\n";
    std::cout << "  full repaint at 2360 x 1532:  " << juce::String (doubled, 2) << " ms (first paint: " << juce::String (firstDouble, 1)
              << " ms)\n";

    const auto start = nowMs();
    const auto image = velto::background::render (4.0f, editor->analyzerPlate, editor->displayArea, editor->chainPlate,
                                                   editor->outputPlate, editor->drawer.getBounds());
    std::cout << "  backdrop rebuilt at " << image.getWidth() << " x " << image.getHeight() << ": " << juce::String (nowMs() - start, 1)
              << " ms\n";

    // Idle: audio at real-time pace on its own thread; here the editor's timers run from the
    // message loop, and the parts that move while nothing is touched (the level meters and the
    // CLIP light) are repainted at 30 Hz as a window would repaint them.
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (1);
        auto next = std::chrono::steady_clock::now();
        while (! stop)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            {
                const juce::ScopedLock sl (p->getCallbackLock());
                p->processBlock (buffer, midi);
            }
            next += std::chrono::microseconds (10667);
            std::this_thread::sleep_until (next);
        }
    });

    const auto moving = editor->ioPanel.getBounds().getUnion (editor->clipButton.getBounds());
    juce::Image meters (juce::Image::ARGB, moving.getWidth(), moving.getHeight(), true, juce::SoftwareImageType());
    const double seconds = quick ? 0.3 : 3.0;
    const double cpuStart = threadCpuSeconds();
    const double wallStart = nowMs();
    double nextPaint = wallStart;
    double paintCpu = 0.0;
    while (nowMs() - wallStart < seconds * 1000.0)
    {
        // Waits for the next message as a host's loop does (the editor's timers post one 30 times
        // a second).
        juce::dispatchNextMessageOnSystemQueue (false);
        if (nowMs() >= nextPaint)
        {
            const double paintStart = threadCpuSeconds();
            juce::Graphics g (meters);
            g.setOrigin (-moving.getPosition());
            g.reduceClipRegion (moving);
            editor->paintEntireComponent (g, true);
            paintCpu += threadCpuSeconds() - paintStart;
            nextPaint += 1000.0 / 30.0;
        }
    }
    const double wallSeconds = (nowMs() - wallStart) * 0.001;
    const double share = 100.0 * (threadCpuSeconds() - cpuStart) / wallSeconds;
    const double paintShare = 100.0 * paintCpu / wallSeconds;
    stop = true;
    audio.join();
    std::cout << "  message thread while idle with audio running: " << juce::String (share, 2) << " % of one core ("
              << juce::String (paintShare, 2) << " % repainting the meters)\n";
    std::cout << "\ntarget: full repaint at 1180 x 766 < " << repaintTargetMs << " ms: " << juce::String (design, 2)
              << (design < repaintTargetMs ? " (met)\n" : " (NOT met)\n");
    std::cout << "target: idle < " << idleTargetPercent << " % of a core: " << juce::String (share, 2)
              << (share < idleTargetPercent ? " (met)\n" : " (NOT met)\n");

    p->editorBeingDeleted (editor.get());
    editor.reset();
    config.deleteRecursively();
}
} // namespace velto::bench
