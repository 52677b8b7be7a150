#pragma once

// What the editor does with the top bar's clicks: programs, A/B compare, power, and the help
// menu's content and its manual. Kept apart from the window so that each action can be driven
// on a bare processor.

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>

class VeltoAudioProcessor;

namespace velto
{
// Previous (-1) or next (+1) factory program, wrapping round.
void stepProgram (juce::AudioProcessor&, int direction);

// The program menu: item i + 1 for program i, the current one ticked.
juce::PopupMenu programMenu (juce::AudioProcessor&);

// A/B compare: keeps the side being left as a snapshot and restores the other one when it exists.
// The global bypass and the view on screen (window size, open section) stay as they are.
void switchAB (VeltoAudioProcessor&, int target);

// The power button: the global bypass off when on, inside one gesture.
void setPower (juce::AudioProcessor&, bool on);

// "2026-12-16" from a build-date text of the form "Dec 16 2026".
juce::String buildDate (const char* dateText = __DATE__);

namespace helpMenuIds
{
constexpr int manual = 90;
constexpr int tooltips = 10;
constexpr int defaultSize = 0x7FFF0201;
constexpr int saveSize = 0x7FFF0202;
constexpr int version = 0x7FFF0101;
constexpr int maker = 0x7FFF0102;
} // namespace helpMenuIds

struct HelpMenuState
{
    bool tooltipsOn = true;
    bool atDefaultSize = false;
    bool atSavedSize = false;
    juce::String buildDate;
};

juce::PopupMenu helpMenu (const HelpMenuState&);

// The user manual: a local file where the platform keeps documentation, else the maker's page.
struct ManualOpener
{
    // Both return whether the system took the request.
    std::function<bool (const juce::File&)> openFile = [] (const juce::File& f) { return f.startAsProcess(); };
    std::function<bool (const juce::URL&)> openUrl = [] (const juce::URL& u) { return u.launchInDefaultBrowser(); };
};

juce::String manualFileName();            // "Velto-Manual.pdf"
juce::File manualFolder();                 // <prefix>/share/doc/velto on Linux
juce::URL manualWebPage();
// Opens the manual in folder (the installed one by default), falling back to the web page.
void openManual (const ManualOpener& = {}, const juce::File& folder = manualFolder());
} // namespace velto
