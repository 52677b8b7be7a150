#include <gtest/gtest.h>
#include "analysis/ProfileForm.h"
#include "tests/support/StateFixtures.h"

using namespace velto::test;

namespace
{
// Through the XML text, as a saved project carries it: every property comes back as a string.
juce::ValueTree throughXml (const juce::ValueTree& tree)
{
    return juce::ValueTree::fromXml (tree.toXmlString());
}

juce::ValueTree parse (const juce::String& xml) { return juce::ValueTree::fromXml (xml); }

void expectDefault (const VoxProfile& p)
{
    expectSameProfile (p, VoxProfile());
}
} // namespace

TEST (ProfileForm, AnInvalidProfileIsOneProperty)
{
    auto invalid = goldenVoice();
    invalid.valid = false;
    juce::ValueTree tree ("AdaptState");
    velto::writeProfile (tree, "profile", invalid);
    ASSERT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "profileValid");
    EXPECT_FALSE ((bool) tree.getProperty ("profileValid"));
    expectDefault (velto::readProfile (throughXml (tree), "profile"));
}

TEST (ProfileForm, AValidProfileReadsBackExactly)
{
    auto p = goldenReference();
    p.likelyFullMix = true;
    p.bandsDb[3] = -18.2504f;   // kept to three decimals
    p.pitchMeanHz = 201.37f;    // any float survives as a double
    juce::ValueTree tree ("AdaptState");
    velto::writeProfile (tree, "ref", p);

    const char* names[] = { "refValid", "refPitchMeanHz", "refPitchRangeSemitones", "refSibilanceCenterHz", "refSibilanceRatio",
                            "refNoiseFloorDb", "refCrestFactorDb", "refRmsDb", "refLowMudRatio", "refHarshRatio", "refBandsDb" };
    ASSERT_EQ (tree.getNumProperties(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), names[i]);
    EXPECT_TRUE (tree.getProperty ("refBandsDb").toString().startsWith ("-36.500,-36.375,-36.250,-18.250,"));

    // Every field comes back exactly, except the full-mix guess (not saved) and band 3 (three decimals).
    auto expected = p;
    expected.likelyFullMix = false;
    expected.bandsDb[3] = -18.25f;
    expectSameProfile (velto::readProfile (throughXml (tree), "ref"), expected);
}

TEST (ProfileForm, MissingAndMalformedPropertiesTakeDefaults)
{
    const auto bands = velto::readProfile (parse (R"(<A pValid="1" pBandsDb="1.5,,2"/>)"), "p");
    EXPECT_TRUE (bands.valid);
    EXPECT_EQ (bands.bandsDb[0], 1.5f);
    EXPECT_EQ (bands.bandsDb[1], 0.0f);
    EXPECT_EQ (bands.bandsDb[2], 2.0f);
    for (int i = 3; i < VoxProfile::numBands; ++i)
        EXPECT_EQ (bands.bandsDb[i], 0.0f);
    EXPECT_EQ (bands.sibilanceCenterHz, 6500.0f);   // absent
    EXPECT_EQ (bands.rmsDb, -24.0f);

    // Pieces beyond 26 are ignored, a piece that is no number is 0, leading spaces are skipped.
    juce::StringArray many;
    for (int i = 0; i < 40; ++i)
        many.add (i == 4 ? "loud" : i == 5 ? "  -3.5" : juce::String (i));
    const auto longer = velto::readProfile (parse ("<A pValid=\"1\" pBandsDb=\"" + many.joinIntoString (",") + "\"/>"), "p");
    EXPECT_EQ (longer.bandsDb[4], 0.0f);
    EXPECT_EQ (longer.bandsDb[5], -3.5f);
    EXPECT_EQ (longer.bandsDb[25], 25.0f);

    // Saved as invalid: the other properties are not read.
    expectDefault (velto::readProfile (parse (R"(<A pValid="0" pRmsDb="-3" pBandsDb="1,2,3"/>)"), "p"));
    expectDefault (velto::readProfile (parse (R"(<A pRmsDb="-3"/>)"), "p"));
}

TEST (ProfileForm, BandsThatAreNotValidTextAreStillReadSafely)
{
    // Stray UTF-8 continuation bytes (0xAC reads as a comma) around the separators.
    juce::ValueTree tree ("A");
    tree.setProperty ("pValid", true, nullptr);
    tree.setProperty ("pBandsDb", juce::String (juce::CharPointer_UTF8 ("1.5\xac\xac,2,\xac" "3,\xc0\xac" "4")), nullptr);
    const auto p = velto::readProfile (tree, "p");
    EXPECT_TRUE (p.valid);
    EXPECT_EQ (p.bandsDb[0], 1.5f);
    EXPECT_EQ (p.bandsDb[1], 2.0f);
    EXPECT_EQ (p.bandsDb[2], 0.0f);
    EXPECT_EQ (p.bandsDb[3], 0.0f);
}

TEST (ProfileForm, NonFiniteFieldsMakeTheProfileInvalid)
{
    const char* documents[] = {
        R"(<A pValid="1" pPitchMeanHz="nan"/>)",
        R"(<A pValid="1" pRmsDb="-inf"/>)",
        R"(<A pValid="1" pCrestFactorDb="1e300"/>)",
        R"(<A pValid="1" pBandsDb="1,2,inf,4"/>)",
        R"(<A pValid="1" pBandsDb="1,2,3,-1e39"/>)",
    };
    for (const char* doc : documents)
    {
        SCOPED_TRACE (doc);
        expectDefault (velto::readProfile (parse (doc), "p"));
    }
}
