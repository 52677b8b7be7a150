/*
 * Checks the top-bar helpers that act on a processor: program stepping with wrap-around, the
 * program and help popup menus, A/B switching with stored slot states, power through the global
 * bypass, build-date text and opening the manual. itemsOf flattens a PopupMenu into plain records,
 * so tests can compare ids, texts and flags. The A/B tests drive abSlot and abState and check
 * which parameters and view properties survive a switch, including through saveState and
 * restoreState. The manual opener takes injected file and URL callbacks, so the test sees what
 * would be opened without launching anything.
 */
#include <gtest/gtest.h>
#include "editor/TopBarActions.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/GestureCounter.h"
#include "tests/support/StateFixtures.h"

using namespace velto::test;

namespace
{
// Reads the normalised value and maps it back to plain units through the parameter's range.
float plain (VeltoAudioProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

void setPlain (VeltoAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}


// A copy of the PopupMenu::Item fields the tests compare. subMenu records only whether a submenu
// exists.
struct MenuItem
{
    int id;
    juce::String text;
    bool enabled, ticked, header, separator, subMenu;
};

// With searchSubMenus set, the iterator also walks into submenus. Items come back in iteration
// order.
std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu, bool searchSubMenus = false)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu, searchSubMenus); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked, i.isSectionHeader, i.isSeparator, i.subMenu != nullptr });
    }
    return items;
}
} // namespace

TEST (TopBarActions, ProgramsWrapBothWays)
{
    VeltoAudioProcessor p;
    // Programs run 0 to 5. Stepping -1 from 0 wraps to 5, and +1 from 5 wraps to 0.
    const std::vector<std::tuple<int, int, int>> cases { { 0, -1, 5 }, { 5, 1, 0 }, { 2, 1, 3 }, { 2, -1, 1 } };
    for (auto [from, direction, to] : cases)
    {
        SCOPED_TRACE (juce::String (from) + " by " + juce::String (direction));
        p.setCurrentProgram (from);
        velto::stepProgram (p, direction);
        EXPECT_EQ (p.getCurrentProgram(), to);
    }
}

TEST (TopBarActions, ProgramMenuListsTheSixProgramsWithTheCurrentTicked)
{
    VeltoAudioProcessor p;
    p.setCurrentProgram (3);
    // Ids are index plus one, because a PopupMenu item id of 0 is reserved for the no-selection
    // result.
    const auto items = itemsOf (velto::programMenu (p));
    ASSERT_EQ (items.size(), 6u);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (items[(size_t) i].id, i + 1);
        EXPECT_EQ (items[(size_t) i].text, p.getProgramName (i));
        EXPECT_TRUE (items[(size_t) i].enabled);
        EXPECT_EQ (items[(size_t) i].ticked, i == 3);
    }
}

TEST (TopBarActions, ABKeepsTheOtherSideAndRestoresIt)
{
    VeltoAudioProcessor p;
    setPlain (p, "air_gain", 2.0f);

    velto::switchAB (p, 0);   // A while on A: nothing
    EXPECT_EQ (p.abSlot, 0);
    // abState[0] stays invalid, so switching to the current slot stores nothing.
    EXPECT_FALSE (p.abState[0].isValid());

    velto::switchAB (p, 1);   // first visit of B: a copy of A
    EXPECT_EQ (p.abSlot, 1);
    EXPECT_FLOAT_EQ (plain (p, "air_gain"), 2.0f);

    setPlain (p, "air_gain", 5.0f);
    // Leaving B stores its edit of 5 and restores A's 2. Returning to B then brings back the 5.
    velto::switchAB (p, 0);
    EXPECT_EQ (p.abSlot, 0);
    EXPECT_FLOAT_EQ (plain (p, "air_gain"), 2.0f);

    velto::switchAB (p, 1);
    EXPECT_FLOAT_EQ (plain (p, "air_gain"), 5.0f);
}

TEST (TopBarActions, ABNeverSwitchesTheGlobalBypass)
{
    // For each case, A is captured with the opposite bypass. After switching back, the bypass
    // keeps its current value, while gate_amount, changed only on B, returns to A's default.
    for (bool bypassedNow : { true, false })
    {
        SCOPED_TRACE (bypassedNow);
        VeltoAudioProcessor p;
        auto* bypass = p.getBypassParameter();
        bypass->setValueNotifyingHost (bypassedNow ? 0.0f : 1.0f);   // A taken the other way
        velto::switchAB (p, 1);
        bypass->setValueNotifyingHost (bypassedNow ? 1.0f : 0.0f);
        setPlain (p, "gate_amount", 60.0f);
        velto::switchAB (p, 0);
        // A normalised bypass of 0.5 or more counts as bypassed.
        EXPECT_EQ (bypass->getValue() >= 0.5f, bypassedNow);
        EXPECT_FLOAT_EQ (plain (p, "gate_amount"), p.apvts.getParameter ("gate_amount")->convertFrom0to1 (p.apvts.getParameter ("gate_amount")->getDefaultValue()));
    }
}

TEST (TopBarActions, SaveAfterABStoresTheViewOnScreen)
{
    VeltoAudioProcessor p;
    // A: a large window on the COMP section.
    p.apvts.state.setProperty ("uiScale", 1.5, nullptr);
    p.apvts.state.setProperty ("uiModule", 3, nullptr);
    velto::switchAB (p, 1);
    // On B the user resizes and opens FX; then back to A.
    p.apvts.state.setProperty ("uiScale", 0.75, nullptr);
    p.apvts.state.setProperty ("uiModule", 8, nullptr);
    setPlain (p, "fx_mix", 40.0f);
    velto::switchAB (p, 0);

    // After returning to A, the view keeps B's size and module, so the view on screen wins over
    // A's snapshot.
    EXPECT_EQ ((double) p.apvts.state.getProperty ("uiScale"), 0.75);
    EXPECT_EQ ((int) p.apvts.state.getProperty ("uiModule"), 8);

    VeltoAudioProcessor restored;
    // A round trip into a fresh processor keeps the current view properties along with A's
    // restored fx_mix.
    restoreState (restored, saveState (p));
    EXPECT_EQ ((double) restored.apvts.state.getProperty ("uiScale"), 0.75);
    EXPECT_EQ ((int) restored.apvts.state.getProperty ("uiModule"), 8);
    EXPECT_FLOAT_EQ (plain (restored, "fx_mix"), plain (p, "fx_mix"));
}

TEST (TopBarActions, ABWithoutViewPropertiesLeavesNoneBehind)
{
    VeltoAudioProcessor p;
    p.apvts.state.setProperty ("uiModule", 3, nullptr);
    velto::switchAB (p, 1);
    p.apvts.state.removeProperty ("uiModule", nullptr);
    velto::switchAB (p, 0);
    // A property removed while on B does not come back from A's snapshot.
    EXPECT_FALSE (p.apvts.state.hasProperty ("uiModule"));
}

TEST (TopBarActions, PowerSetsTheBypassInOneGesture)
{
    VeltoAudioProcessor p;
    GestureCounter counter (*p.getBypassParameter());
    // Off sets the bypass to 1 and on sets it to 0, each as one begin and end pair, so two of each
    // are counted in all.
    velto::setPower (p, false);
    EXPECT_EQ (p.getBypassParameter()->getValue(), 1.0f);
    velto::setPower (p, true);
    EXPECT_EQ (p.getBypassParameter()->getValue(), 0.0f);
    EXPECT_EQ (counter.begins, 2);
    EXPECT_EQ (counter.ends, 2);
    EXPECT_TRUE (counter.wellFormed());
}

TEST (TopBarActions, BuildDateFromTheCompilersText)
{
    // Parses compiler-style text with a month abbreviation and a space-padded day into
    // year-month-day with a zero-padded day.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "Nov 30 2026", "2026-11-30" }, { "Dec  6 2026", "2026-12-06" }, { "Jan  1 2027", "2027-01-01" }, { "Sep 15 2030", "2030-09-15" }
    };
    for (auto [text, date] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (velto::buildDate (text), juce::String (date));
    }
    EXPECT_TRUE (velto::buildDate().matchesWildcard ("20\?\?-\?\?-\?\?", false));
}

TEST (TopBarActions, HelpMenuItemsInOrder)
{
    velto::HelpMenuState state;
    state.tooltipsOn = true;
    state.atDefaultSize = false;
    state.atSavedSize = true;
    state.buildDate = "2026-12-16";
    // Expected layout: a header, the manual item (id 90), a separator, six disabled hint lines, a
    // separator, the ticked tooltip toggle (id 10), the window-size submenu, a separator, a
    // disabled version line and a closing line, 15 items in all.
    const auto items = itemsOf (velto::helpMenu (state));
    ASSERT_EQ (items.size(), 15u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, juce::String::fromUTF8 ("Velto 1.1.0 \xe2\x80\x94 Vocal Chain & Shaper"));
    EXPECT_EQ (items[1].id, 90);
    EXPECT_EQ (items[1].text, "User manual (PDF)");
    EXPECT_TRUE (items[1].enabled);
    EXPECT_TRUE (items[2].separator);
    const int hintIds[] { 1, 2, 3, 4, 5, 8 };
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (items[(size_t) (3 + i)].id, hintIds[i]);
        EXPECT_FALSE (items[(size_t) (3 + i)].enabled);
    }
    EXPECT_EQ (items[3].text, "LISTEN: play the vocal; Velto analyzes it and sets the whole chain");
    EXPECT_TRUE (items[9].separator);
    EXPECT_EQ (items[10].id, 10);
    EXPECT_TRUE (items[10].ticked);
    EXPECT_TRUE (items[11].subMenu);
    EXPECT_EQ (items[11].text, "Window size");
    EXPECT_TRUE (items[12].separator);
    EXPECT_EQ (items[13].id, 0x7FFF0101);
    EXPECT_EQ (items[13].text, juce::String::fromUTF8 ("Version 1.1.0 \xc2\xb7 2026-12-16"));
    EXPECT_FALSE (items[13].enabled);
    EXPECT_EQ (items[14].text, juce::String::fromUTF8 ("Oruvan DSP \xc2\xb7 Quarnel Series"));

    // Searching submenus reaches the size items, whose ticks follow atDefaultSize (false) and
    // atSavedSize (true).
    const auto all = itemsOf (velto::helpMenu (state), true);
    auto find = [&all] (int id) { return *std::find_if (all.begin(), all.end(), [id] (auto& i) { return i.id == id; }); };
    EXPECT_EQ (find (0x7FFF0201).text, "Default size");
    EXPECT_FALSE (find (0x7FFF0201).ticked);
    EXPECT_EQ (find (0x7FFF0202).text, "Save current size as default");
    EXPECT_TRUE (find (0x7FFF0202).ticked);
}

TEST (TopBarActions, ManualOpensTheInstalledFileElseTheWebPage)
{
    // A fresh, unused temporary folder, so leftovers from other runs cannot affect the cases.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-manual", "");
    folder.createDirectory();
    const auto pdf = folder.getChildFile ("Velto-Manual.pdf");

    struct Case { const char* name; bool fileThere; bool folderInstead; bool fileOpens; bool expectFile; bool expectWeb; };
    // If openFile succeeds, only the file is opened. If the file exists but openFile returns
    // false, the web page opens as well. If the file is missing or is a folder, only the web page
    // opens.
    const Case cases[] {
        { "installed and opened", true, false, true, true, false },
        { "installed, no viewer", true, false, false, true, true },
        { "missing", false, false, true, false, true },
        { "a folder of that name", false, true, true, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears the file or folder left by the previous case.
        pdf.deleteRecursively();
        if (c.fileThere)
            pdf.replaceWithText ("%PDF-1.4");
        if (c.folderInstead)
            pdf.createDirectory();

        juce::File opened;
        juce::URL browsed;
        velto::ManualOpener opener;
        opener.openFile = [&] (const juce::File& f) { opened = f; return c.fileOpens; };
        opener.openUrl = [&] (const juce::URL& u) { browsed = u; return true; };
        velto::openManual (opener, folder);
        EXPECT_EQ (opened == pdf, c.expectFile);
        EXPECT_EQ (! browsed.isEmpty(), c.expectWeb);
        if (c.expectWeb)
        {
            // The web fallback points at the manual's path on the site.
            EXPECT_TRUE (browsed.toString (false).endsWith ("/manuals/Velto-Manual.pdf"));
        }
    }
    folder.deleteRecursively();

#if JUCE_LINUX
    // On Linux the manual folder lies under share/doc.
    EXPECT_TRUE (velto::manualFolder().getFullPathName().endsWith ("/share/doc/velto"));
#endif
}
