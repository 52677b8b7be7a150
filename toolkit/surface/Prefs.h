#pragma once

// The per-user preferences file ("<application>.settings" in a folder "Oruvan DSP"): whether
// tooltips show, and the saved default window width. Every call opens the file afresh, so what
// one editor writes the next read sees, in any instance or process. Message thread only.
//
// Where it lives: on macOS ~/Library/Application Support/Oruvan DSP/; on Linux the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config)/Oruvan DSP/, where desktop software
// keeps such files (the framework's own choice there would be a folder in the home directory).
// Keys: "tooltips" (absent = on), "windowWidth", and the older "windowScale1000".

#include <memory>
#include <juce_data_structures/juce_data_structures.h>

namespace oruvan::surface
{
struct Prefs
{
    // XML, per user, no inter-process lock, saved 3 s after a change unless saved at once.
    static juce::PropertiesFile::Options options (const juce::String& applicationName);

    // The file the options name, in the platform's place described above.
    static juce::File file (const juce::String& applicationName);

    // The file opened (and loaded) for reading or writing; a missing or unreadable file is empty.
    static std::unique_ptr<juce::PropertiesFile> open (const juce::String& applicationName);

    // The key's integer reading, or fallback when it is absent.
    static int getInt (const juce::String& applicationName, const juce::String& key, int fallback);

    // Sets the key and saves at once. A failed save is not reported.
    static void set (const juce::String& applicationName, const juce::String& key, const juce::var& value);
};
} // namespace oruvan::surface
