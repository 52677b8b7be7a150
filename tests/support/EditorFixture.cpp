#include "tests/support/EditorFixture.h"

#include <cstdlib>
#include "tests/support/Audio.h"

namespace velto::test
{
// getNonexistentChildFile picks a name that no file has yet, so each fixture gets a folder of its
// own.
ScopedConfigFolder::ScopedConfigFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-config", ""))
{
    folder.createDirectory();
    // The previous value is kept so the destructor can restore it, or unset the variable when
    // there was none.
    if (const auto* value = std::getenv ("XDG_CONFIG_HOME"))
    {
        hadValue = true;
        saved = value;
    }
    setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
}

ScopedConfigFolder::~ScopedConfigFolder()
{
    if (hadValue)
        setenv ("XDG_CONFIG_HOME", saved.toRawUTF8(), 1);
    else
        unsetenv ("XDG_CONFIG_HOME");
    folder.deleteRecursively();
}

std::function<oruvan::WindowSize::Screens()> screenOf (int width, int height)
{
    return [width, height] {
        oruvan::WindowSize::Screens screens;
        // A non-positive side, as in 0 x 0, yields an empty display list.
        if (width > 0 && height > 0)
        {
            const juce::Rectangle<int> area (0, 0, width, height);
            screens.displays.push_back ({ area, area, true });
            screens.mouse = area.getCentre().toFloat();
        }
        return screens;
    };
}

OpenEditor::OpenEditor (VeltoAudioProcessor& p, std::function<oruvan::WindowSize::Screens()> screens)
    : processor (p), editor (std::make_unique<VeltoAudioProcessorEditor> (p, std::move (screens)))
{
}

OpenEditor::~OpenEditor()
{
    // What every host wrapper does before deleting its editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

void OpenEditor::tick (int times) const
{
    // Calls timerCallback directly, so a test advances the editor's timer work without a running
    // message loop.
    for (int i = 0; i < times; ++i)
        editor->timerCallback();
}

} // namespace velto::test
