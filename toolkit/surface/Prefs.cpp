/*
 * Builds the PropertiesFile options for a named application and resolves the file's path for each
 * platform. Every read or write opens a fresh PropertiesFile. getInt and set each open, use and
 * drop their own instance, so nothing is cached between calls.
 */
#include "toolkit/surface/Prefs.h"

namespace oruvan::surface
{
juce::PropertiesFile::Options Prefs::options (const juce::String& applicationName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = ".settings";
    o.folderName = "Oruvan DSP";
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.millisecondsBeforeSaving = 3000;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

juce::File Prefs::file (const juce::String& applicationName)
{
    const auto o = options (applicationName);
   #if JUCE_LINUX || JUCE_BSD
    // The framework ignores the folder's place on Linux; XDG says where configuration goes.
    juce::File base ("~/.config");
    // XDG_CONFIG_HOME is used only when it holds an absolute path. An empty or relative value
    // keeps ~/.config.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (configHome))
        base = juce::File (configHome);
    return base.getChildFile (o.folderName).getChildFile (o.applicationName + o.filenameSuffix);
   #else
    // On other platforms the framework's default path is used, built from folderName and, on
    // macOS, the library subfolder.
    return o.getDefaultFile();
   #endif
}

std::unique_ptr<juce::PropertiesFile> Prefs::open (const juce::String& applicationName)
{
    // The resolved file is passed explicitly, so the Linux path above is used instead of the
    // options' own default.
    return std::make_unique<juce::PropertiesFile> (file (applicationName), options (applicationName));
}

int Prefs::getInt (const juce::String& applicationName, const juce::String& key, int fallback)
{
    return open (applicationName)->getIntValue (key, fallback);
}

void Prefs::set (const juce::String& applicationName, const juce::String& key, const juce::var& value)
{
    auto properties = open (applicationName);
    properties->setValue (key, value);
    // saveIfNeeded writes now instead of waiting 3 s, since the instance is destroyed when this
    // returns.
    properties->saveIfNeeded();
}
} // namespace oruvan::surface
