/*
 * Tests Prefs, which keeps one XML properties file per application name in a per-user folder under
 * the configuration directory, and reads and writes values through that file. Each test that
 * touches a file holds a TemporaryConfigHome. It points XDG_CONFIG_HOME at a fresh folder, so
 * files land there and are deleted when the test ends.
 */
#include <gtest/gtest.h>
#include "tests/support/ScopedEnvironment.h"
#include "toolkit/surface/Prefs.h"

using oruvan::surface::Prefs;

namespace
{
// A temporary configuration folder for the test's lifetime, through XDG_CONFIG_HOME.
struct TemporaryConfigHome
{
    TemporaryConfigHome() { folder.createDirectory(); }
    ~TemporaryConfigHome() { folder.deleteRecursively(); }

    // createTempFile yields an unused name and the constructor makes it a directory. folder is
    // declared before configHome because configHome's initialiser reads folder's path.
    juce::File folder { juce::File::createTempFile ("velto-config") };
    velto::test::ScopedEnvironment configHome { "XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8() };
};
} // namespace

TEST (Prefs, OptionsNameThePerUserXmlFile)
{
    const auto o = Prefs::options ("Velto");
    EXPECT_EQ (o.applicationName, "Velto");
    EXPECT_EQ (o.filenameSuffix, ".settings");
    EXPECT_EQ (o.folderName, "Oruvan DSP");
    EXPECT_EQ (o.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (o.commonToAllUsers);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_FALSE (o.doNotSave);
    // The options ask for a 3000 ms save delay, yet the round-trip test expects the file to exist
    // as soon as set returns.
    EXPECT_EQ (o.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (o.processLock, nullptr);
}

TEST (Prefs, TheFileLivesInTheUsersConfigurationFolder)
{
    TemporaryConfigHome home;
    EXPECT_EQ (Prefs::file ("Velto"), home.folder.getChildFile ("Oruvan DSP/Velto.settings"));

    // Unset, or not an absolute path: ~/.config, as the XDG rules say.
    home.configHome.set (nullptr);
    EXPECT_EQ (Prefs::file ("Velto"), juce::File ("~/.config/Oruvan DSP/Velto.settings"));
    home.configHome.set ("relative/config");
    EXPECT_EQ (Prefs::file ("Velto"), juce::File ("~/.config/Oruvan DSP/Velto.settings"));
}

TEST (Prefs, ValuesRoundTripThroughTheFileAtOnce)
{
    TemporaryConfigHome home;
    EXPECT_EQ (Prefs::getInt ("Velto", "windowWidth", 0), 0);   // never written
    // Reading a key that was never written returns the fallback and does not create the file.
    EXPECT_FALSE (Prefs::file ("Velto").exists());

    Prefs::set ("Velto", "windowWidth", 1024);
    Prefs::set ("Velto", "tooltips", false);
    // Saved at once, so a fresh reader (another editor, another process) sees it.
    ASSERT_TRUE (Prefs::file ("Velto").existsAsFile());
    EXPECT_EQ (Prefs::getInt ("Velto", "windowWidth", 0), 1024);
    EXPECT_FALSE (Prefs::open ("Velto")->getBoolValue ("tooltips", true));
    EXPECT_EQ (Prefs::getInt ("Velto", "windowScale1000", 7), 7);      // the fallback for an absent key
    // Application names are matched case-sensitively, so "velto" names a separate file with no
    // values.
    EXPECT_EQ (Prefs::getInt ("velto", "windowWidth", 0), 0);          // another application's file

    // The framework's XML properties document, keys as written.
    const auto xml = juce::parseXML (Prefs::file ("Velto"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto* width = xml->getChildByAttribute ("name", "windowWidth");
    ASSERT_NE (width, nullptr);
    EXPECT_EQ (width->getStringAttribute ("val"), "1024");

    // Setting 0 stores 0 rather than removing the key, so the read returns 0 and not the fallback
    // of 5.
    Prefs::set ("Velto", "windowWidth", 0);
    EXPECT_EQ (Prefs::getInt ("Velto", "windowWidth", 5), 0);
}

TEST (Prefs, AnUnreadableFileReadsAsEmpty)
{
    TemporaryConfigHome home;
    Prefs::file ("Velto").create();
    // The file exists but does not parse as XML, so each read returns its fallback.
    Prefs::file ("Velto").replaceWithText ("not xml at all <<<");
    EXPECT_EQ (Prefs::getInt ("Velto", "windowWidth", 0), 0);
    EXPECT_TRUE (Prefs::open ("Velto")->getBoolValue ("tooltips", true));
}
