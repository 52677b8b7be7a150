#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>
#include "toolkit/ui/Clock.h"
#include "editor/WaveformPreview.h"

class AdaptEngine;

// The MATCH row's strip where the user gives the plug-in a reference vocal, by dropping a file
// or choosing one. Shows the adaptation engine's reference state, polled at 20 Hz: a prompt, a
// pulsing analysing line, the loaded file's name with its waveform and a clear mark, or an error.
class ReferenceDropZone : public juce::Component,
                          public juce::FileDragAndDropTarget,
                          public juce::Timer
{
public:
    static constexpr int numPeaks = 96;

    explicit ReferenceDropZone (AdaptEngine&, velto::WaveformPreviewer::Reader previewReader = {});
    ~ReferenceDropZone() override;

    // The millisecond clock for the analysing pulse; tests put their own here.
    oruvan::ui::MillisecondClock clock = oruvan::ui::systemMillisecondClock();
    // Opens the file chooser; replaceable so that a test sees the request without a dialog.
    std::function<void()> openChooser;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void timerCallback() override;

    // The chooser's answer: loads a regular file, ignores anything else (a cancel gives none).
    void fileChosen (const juce::File&);
    // A finished preview: kept only when it belongs to the file shown now.
    void previewArrived (const juce::File&, std::vector<float> peaks);

    static bool hasAudioExtension (const juce::String& name);

    bool dragOver = false;
    int shownState = 0;
    juce::String shownPath;   // the engine's reference path when Loaded was last acted on
    std::vector<float> peaks;
    juce::String fileName;
    juce::File shownFile;
    std::unique_ptr<juce::FileChooser> chooser;

private:
    void launchChooser();
    void paintPrompt (juce::Graphics&, const juce::String& text, juce::Colour colour);
    static float paintLine (juce::Graphics&, const juce::String& text, float x, float y, float height, float tracking, juce::Colour colour);

    AdaptEngine& engine;
    // Declared last: destroyed first, so a running preview stops before the rest goes.
    velto::WaveformPreviewer previewer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ReferenceDropZone)
    JUCE_DECLARE_NON_COPYABLE (ReferenceDropZone)
};
