/*
 * Restores hand-made and damaged XML state texts and checks what the processor keeps. Texts with
 * document types, entity declarations, processing instructions or very deep nesting must return
 * within a second and leave the saved state byte for byte as before. Comments and CDATA must still
 * restore. Any element carrying a parameter ID must end up held to the parameter's range or its
 * default. A bare parameter tree that lacks parameters must keep their current values.
 * expectOneParamPerParameter inspects the parameter tree of a fresh save after each restore.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <map>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/StateFixtures.h"
#include "tests/support/UntrustedFiles.h"

using namespace velto::test;

namespace
{
// Elapsed milliseconds on the steady clock, which wall-clock changes do not move.
double msSince (std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
}

std::string textOf (const juce::MemoryBlock& blob)
{
    // Same layout as the other state tests: an 8-byte header before the text and one zero byte
    // after it.
    return std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
}

float plain (VeltoAudioProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

// The parameter tree's children: one PARAM per parameter, and nothing else.
void expectOneParamPerParameter (VeltoAudioProcessor& p)
{
    // An ASSERT failure here returns from this helper only, and the calling test carries on.
    const auto xml = unwrap (saveState (p));
    ASSERT_NE (xml, nullptr);
    const auto* tree = xml->getChildByName ("VeltoState");
    ASSERT_NE (tree, nullptr);
    std::map<juce::String, int> count;
    for (auto* child : tree->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ++count[child->getStringAttribute ("id")];
    }
    // The number of distinct IDs must equal the parameter count, and each ID must appear once.
    EXPECT_EQ ((int) count.size(), (int) p.getParameters().size());
    for (auto& [id, n] : count)
        EXPECT_EQ (n, 1) << id;
}
} // namespace

TEST (UntrustedState, DocumentTypesEntitiesAndInstructionsAreRefusedBeforeParsing)
{
    auto p = makeProcessor (2, 48000.0);
    makeAdaptedAndMatched (*p);
    const auto before = saveState (*p);
    const auto good = textOf (before);
    // Everything from <VeltoFullState onward, without the prolog, so a document type can be put in
    // its place.
    const auto body = good.substr (good.find ("<VeltoFullState"));

    const std::pair<const char*, std::string> cases[] = {
        { "an entity that names itself (overflowed the stack)", selfReferencingEntityState() },
        { "a document type before a good state", "<!DOCTYPE VeltoFullState>" + body },
        { "an entity declaration inside", good.substr (0, good.find ("<VeltoState")) + "<!ENTITY a \"b\">" + good.substr (good.find ("<VeltoState")) },
        { "a processing instruction", good.substr (0, good.find ("<VeltoState")) + "<?php x?>" + good.substr (good.find ("<VeltoState")) },
        { "a document type in lower case", "<!doctype x [<!ENTITY a \"&a;\">]><VeltoFullState currentProgram=\"&a;\"/>" },
    };
    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        const auto t0 = std::chrono::steady_clock::now();
        restoreState (*p, wrapText (text));
        EXPECT_LT (msSince (t0), 1000.0);
        // p is reused across cases, so each case must leave the adapted and matched state exactly
        // as it was.
        EXPECT_EQ (saveState (*p), before);
    }

    // A comment and a plain character section are ordinary XML and still restore.
    const auto commented = good.substr (0, good.find ("<VeltoState")) + "<!-- saved by hand --><![CDATA[ ]]>" + good.substr (good.find ("<VeltoState"));
    // q is fresh, so matching before shows the commented text was restored rather than left over.
    auto q = makeProcessor (2, 48000.0);
    restoreState (*q, wrapText (commented));
    EXPECT_EQ (saveState (*q), before);
}

TEST (UntrustedState, DeepNestingIsRefusedQuicklyAndShallowJunkIsDropped)
{
    auto p = makeProcessor (2, 48000.0);
    makeAdaptedAndMatched (*p);
    const auto before = saveState (*p);
    for (int levels : { 10000, 30000 })
    {
        SCOPED_TRACE (levels);
        const auto t0 = std::chrono::steady_clock::now();
        // 10000 and 30000 levels of nesting, each expected to be turned away within 1000 ms with
        // no change to the state.
        restoreState (*p, wrapText (nestedState (levels)));
        EXPECT_LT (msSince (t0), 1000.0);
        EXPECT_EQ (saveState (*p), before);
    }

    // A few levels of junk inside a good parameter tree restore the parameters and go no further.
    auto good = textOf (before);
    const auto at = good.find ("<PARAM");
    // Junk nested three levels deep, holding in_gain = 9, is inserted before the first real PARAM.
    good.insert (at, "<VeltoState><AdaptState><VeltoState><PARAM id=\"in_gain\" value=\"9\"/></VeltoState></AdaptState></VeltoState>");
    auto q = makeProcessor (2, 48000.0);
    restoreState (*q, wrapText (good));
    // q matching p shows the 9 from the nested PARAM was not applied.
    EXPECT_EQ (plain (*q, "in_gain"), plain (*p, "in_gain"));   // a nested PARAM is not the parameter's
    EXPECT_EQ (saveState (*q), before);
    expectOneParamPerParameter (*q);
}

TEST (UntrustedState, EveryElementCarryingAParameterIdIsSanitised)
{
    // The framework takes a parameter's value from the last child that carries its ID, whatever
    // its type: each such value is held to the parameter's range, and a non-number becomes its
    // default.
    struct Case
    {
        const char* what;
        const char* element;
        float expected;   // plain in_gain after the restore
    };
    // The expected values show the rule: nan, inf, 1e309 and a missing value all give 0, which
    // these cases take as in_gain's default; -500 is held to -24, the low end; 4.5 passes through.
    const Case cases[] = {
        { "a mistyped element with nan after the PARAM", "<X id=\"in_gain\" value=\"nan\"/>", 0.0f },
        { "a mistyped element with inf", "<Param id=\"in_gain\" value=\"inf\"/>", 0.0f },
        { "a mistyped element with 1e309", "<X id=\"in_gain\" value=\"1e309\"/>", 0.0f },
        { "a mistyped element out of range", "<X id=\"in_gain\" value=\"-500\"/>", -24.0f },
        { "a mistyped element in range", "<X id=\"in_gain\" value=\"4.5\"/>", 4.5f },
        { "a second PARAM with nan", "<PARAM id=\"in_gain\" value=\"nan\"/>", 0.0f },
        { "an element without a value", "<X id=\"in_gain\"/>", 0.0f },
    };
    // Each case runs twice: inside a full saved state, and inside a bare parameter tree led by an
    // XML declaration.
    for (bool bare : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (bare ? " (bare state)" : " (full state)"));
            auto source = makeProcessor (2, 48000.0);
            // The source saves 6 and the target holds -3 before the restore, so a result of 6
            // means the inserted element was ignored and -3 means nothing was restored.
            setParam (*source, "in_gain", 6.0f);
            auto text = textOf (saveState (*source));
            if (bare)
                text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text.substr (text.find ("<VeltoState"), text.find ("<AdaptState") - text.find ("<VeltoState"));
            // Inserted just before the closing tag, after the real PARAMs, so it is the last child
            // carrying in_gain's ID.
            text.insert (text.find ("</VeltoState>"), c.element);

            auto p = makeProcessor (2, 48000.0);
            setParam (*p, "in_gain", -3.0f);
            restoreState (*p, wrapText (text));
            EXPECT_NEAR (plain (*p, "in_gain"), c.expected, 0.01f);
            for (auto* param : p->getParameters())
                ASSERT_TRUE (param->getValue() >= 0.0f && param->getValue() <= 1.0f) << param->getName (40);
            // Even with a stray element inserted, the next save holds exactly one PARAM per
            // parameter.
            expectOneParamPerParameter (*p);

            // Saved, restored and saved again: the same bytes.
            const auto once = saveState (*p);
            restoreState (*p, once);
            EXPECT_EQ (saveState (*p), once);
        }
}

TEST (UntrustedState, ABareStateLackingParametersKeepsThemAndSavesThem)
{
    auto p = makeProcessor (2, 48000.0);
    setParam (*p, "air_freq", 12000.0f);
    setParam (*p, "in_gain", 5.0f);
    // The bare tree names only in_gain, plus junk that contains an empty VeltoState.
    restoreState (*p, wrapText ("<VeltoState><PARAM id=\"in_gain\" value=\"-2\"/><Junk><VeltoState/></Junk></VeltoState>"));
    EXPECT_NEAR (plain (*p, "in_gain"), -2.0f, 1e-4f);
    // air_freq is absent from the text, so it keeps 12000 rather than returning to its default.
    EXPECT_NEAR (plain (*p, "air_freq"), 12000.0f, 1.0f);
    expectOneParamPerParameter (*p);

    // What it saves holds the kept values, so the next reload finds them too.
    const auto once = saveState (*p);
    // q starts from defaults, so finding 12000 there proves the save carried the kept value.
    auto q = makeProcessor (2, 48000.0);
    restoreState (*q, once);
    EXPECT_NEAR (plain (*q, "air_freq"), 12000.0f, 1.0f);
    EXPECT_EQ (saveState (*q), once);
}
