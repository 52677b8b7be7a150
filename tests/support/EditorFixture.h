#pragma once

// An editor on a prepared processor, with the preferences file in a temporary folder and the
// machine's displays stood in for, closed the way hosts close it.

#include <memory>
#include "editor/VeltoAudioProcessorEditor.h"
#include "processor/VeltoAudioProcessor.h"

namespace velto::test
{
// Points the preferences file at a fresh folder for the object's lifetime.
class ScopedConfigFolder
{
public:
    ScopedConfigFolder();
    ~ScopedConfigFolder();
    juce::File folder;

private:
    juce::String saved;
    bool hadValue = false;
};

// One display whose user area is width x height (no display at all for 0 x 0), mouse on it.
std::function<oruvan::WindowSize::Screens()> screenOf (int width, int height);

struct OpenEditor
{
    explicit OpenEditor (VeltoAudioProcessor&, std::function<oruvan::WindowSize::Screens()> screens = screenOf (0, 0));
    ~OpenEditor();
    VeltoAudioProcessorEditor* operator->() const { return editor.get(); }
    VeltoAudioProcessorEditor& operator*() const { return *editor; }
    void tick (int times = 1) const;

    VeltoAudioProcessor& processor;
    std::unique_ptr<VeltoAudioProcessorEditor> editor;
};

} // namespace velto::test
