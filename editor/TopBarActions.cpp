/*
 * Implements the top bar's actions as free functions over a processor, so none of them needs the
 * editor. Program stepping and the program menu use only the processor's program interface.
 * switchAB swaps the parameter state with a stored snapshot while keeping the view properties and
 * the global bypass as they were. The help menu is built from a state struct the caller fills, and
 * the manual lookup tries a local file through an opener that can be replaced, then falls back to
 * a web page.
 */
#include "editor/TopBarActions.h"

#include "processor/VeltoAudioProcessor.h"

#ifndef VELTO_INSTALL_PREFIX
 // Fallback install prefix for builds that define none; only the non-mac manual folder reads it.
 #define VELTO_INSTALL_PREFIX "/usr/local"
#endif
#ifndef JucePlugin_ManufacturerWebsite
 #define JucePlugin_ManufacturerWebsite "https://oruvan.example"
#endif

namespace velto
{
namespace
{
const char* const productName = "Velto";
const char* const productVersion = "1.1.0";
// The view properties of the parameter tree: they belong to the window on screen, not to a setting.
const char* const viewProperties[] { "uiScale", "uiModule" };

// A bypass counts as engaged at or above half its normalised range, the mirror of
// StageState::isOn.
bool bypassEngaged (juce::AudioProcessorParameter& p) { return p.getValue() >= 0.5f; }
} // namespace

void stepProgram (juce::AudioProcessor& p, int direction)
{
    const int n = p.getNumPrograms();
    // With no programs there is nothing to step, and returning here also avoids a modulo by zero.
    if (n <= 0)
        return;
    const int c = p.getCurrentProgram();
    // Adding n - 1 steps back by one modulo n, and the outer (x % n + n) % n keeps the result in
    // 0..n-1 even for a current program of -1. With n = 5, stepping back from 0 gives 4 and
    // stepping forward from 4 gives 0.
    p.setCurrentProgram (((c + (direction < 0 ? n - 1 : 1)) % n + n) % n);
}

juce::PopupMenu programMenu (juce::AudioProcessor& p)
{
    juce::PopupMenu menu;
    const int current = p.getCurrentProgram();
    for (int i = 0; i < p.getNumPrograms(); ++i)
        menu.addItem (i + 1, p.getProgramName (i), true, i == current);
    return menu;
}

void switchAB (VeltoAudioProcessor& p, int target)
{
    const int slot = target > 0 ? 1 : 0;
    // Clicking the side that is already active takes no snapshot and restores nothing.
    if (slot == p.abSlot)
        return;

    // The side being left is saved before abSlot moves, so it holds the live state with every edit
    // made since the last switch.
    p.abState[p.abSlot] = p.apvts.copyState();
    p.abSlot = slot;

    const auto& snapshot = p.abState[slot];
    // abSlot has already moved, so the next switch saves the live state into this slot.
    if (! snapshot.isValid())
        return;   // first visit: this side starts as a copy of the other

    auto* bypass = p.getBypassParameter();
    const bool wasBypassed = bypass != nullptr && bypassEngaged (*bypass);

    // The snapshot is copied, so the view edits below and replaceState leave the stored tree
    // untouched.
    auto restored = snapshot.createCopy();
    const auto current = p.apvts.state;
    // View properties come from the live state, not the snapshot: present ones are copied over and
    // absent ones removed, so the window size and open section never jump on an A/B click.
    for (auto* name : viewProperties)
    {
        if (current.hasProperty (name))
            restored.setProperty (name, current.getProperty (name), nullptr);
        else
            restored.removeProperty (name, nullptr);
    }
    p.apvts.replaceState (restored);

    // If restoring changed the global bypass, it is written back to its earlier value, so A/B
    // compare never flips power.
    if (bypass != nullptr && bypassEngaged (*bypass) != wasBypassed)
        bypass->setValueNotifyingHost (wasBypassed ? 1.0f : 0.0f);
}

void setPower (juce::AudioProcessor& p, bool on)
{
    // Normalised 0 means running and 1 means bypassed; a processor without a bypass parameter is
    // left alone.
    if (auto* bypass = p.getBypassParameter())
    {
        bypass->beginChangeGesture();
        bypass->setValueNotifyingHost (on ? 0.0f : 1.0f);
        bypass->endChangeGesture();
    }
}

juce::String buildDate (const char* dateText)
{
    const juce::String text (dateText);
    const auto months = juce::StringArray::fromTokens ("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", " ", "");
    // Fixed offsets: month abbreviation at 0..2, day at 4..5 (space-padded for one digit), year at
    // 7..10. A month of Mar with day " 5" gives 03 and 05. An unknown month gives indexOf -1 + 1 =
    // 0 and prints 00.
    const int month = months.indexOf (text.substring (0, 3)) + 1;
    const auto day = text.substring (4, 6).trim();
    return text.substring (7, 11) + "-" + juce::String (month).paddedLeft ('0', 2) + "-" + day.paddedLeft ('0', 2);
}

juce::PopupMenu helpMenu (const HelpMenuState& state)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (juce::String (productName) + " " + productVersion + juce::String::fromUTF8 (" \xe2\x80\x94 Vocal Chain & Shaper"));
    menu.addItem (helpMenuIds::manual, "User manual (PDF)");
    menu.addSeparator();
    // The numbered hint items are added disabled, so they show as plain text and never return a
    // result; their IDs stay clear of the helpMenuIds values.
    menu.addItem (1, "LISTEN: play the vocal; Velto analyzes it and sets the whole chain", false);
    menu.addItem (2, "Click a stage in the chain to open its controls below", false);
    menu.addItem (3, "Drag a stage's bar to set its amount; click its dot to switch it on or off", false);
    menu.addItem (4, "Drag the points in the display to move each EQ band", false);
    menu.addItem (5, "MATCH mode: drop a reference vocal under the display", false);
    menu.addItem (8, "Opt-click or double-click any control: back to its default", false);
    menu.addSeparator();
    menu.addItem (helpMenuIds::tooltips, "Show tooltips", true, state.tooltipsOn);

    juce::PopupMenu size;
    // The ticks come from the caller's state, so whether an entry shows as current depends on how
    // the editor compared widths.
    size.addItem (helpMenuIds::defaultSize, "Default size", true, state.atDefaultSize);
    size.addItem (helpMenuIds::saveSize, "Save current size as default", true, state.atSavedSize);
    menu.addSubMenu ("Window size", size, true);

    menu.addSeparator();
    // The version and maker lines use helpMenuIds values but are disabled, so they never reach the
    // result handler.
    menu.addItem (helpMenuIds::version, juce::String ("Version ") + productVersion + juce::String::fromUTF8 (" \xc2\xb7 ") + state.buildDate, false);
    menu.addItem (helpMenuIds::maker, juce::String::fromUTF8 ("Oruvan DSP \xc2\xb7 Quarnel Series"), false);
    return menu;
}

juce::String manualFileName()
{
    // Spaces are stripped, so the same name works in a file path and in a URL.
    return juce::String (productName).removeCharacters (" ") + "-Manual.pdf";
}

juce::File manualFolder()
{
#if JUCE_MAC
    return juce::File ("/Library/Application Support/Oruvan DSP/Manuals");
#else
    // Where a Linux install keeps documentation.
    return juce::File (VELTO_INSTALL_PREFIX).getChildFile ("share/doc/velto");
#endif
}

juce::URL manualWebPage()
{
    return juce::URL (juce::String (JucePlugin_ManufacturerWebsite) + "/manuals/" + manualFileName());
}

void openManual (const ManualOpener& opener, const juce::File& folder)
{
    const auto file = folder.getChildFile (manualFileName());
    // The local file wins only if it exists and openFile is set and reports success; otherwise the
    // web page is tried. With openUrl empty as well, nothing happens.
    if (file.existsAsFile() && opener.openFile && opener.openFile (file))
        return;
    if (opener.openUrl)
        opener.openUrl (manualWebPage());
}
} // namespace velto
