/*
 * Checks saving and restoring the processor's state. A save is expected inside the framework's
 * binary XML wrapper, and restoring it into a fresh instance must give identical parameters,
 * program and stored UI properties, then save to the same bytes. Partial documents, roots in
 * another letter case, non-finite or out-of-range values and damaged blocks are restored or
 * rejected by the rules each test states.
 */
#include <gtest/gtest.h>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"

using namespace velto::test;

namespace
{
float plain (VeltoAudioProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    // Parameters hold normalised values; comparing in plain units keeps the expectations in the
    // units of the layout table.
    return param->convertFrom0to1 (param->getValue());
}

juce::MemoryBlock save (VeltoAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // If the text does not parse, the block stays empty. Each document passed in here is expected
    // to parse.
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

void restore (VeltoAudioProcessor& p, const juce::MemoryBlock& b) { p.setStateInformation (b.getData(), (int) b.getSize()); }
} // namespace

TEST (PluginState, RoundTripIsExactAndByteIdentical)
{
    VeltoAudioProcessor a;
    setParam (a, "hpf_freq", 123.0f);
    setParam (a, "fx_verb_style", 3.0f);
    setParam (a, "bypass_sat", 1.0f);
    setParam (a, "bypass", 1.0f);
    a.apvts.state.setProperty ("uiScale", 1.25, nullptr);
    a.apvts.state.setProperty ("uiModule", 3, nullptr);
    // The program is set before out_gain is changed, so the saved parameters differ from the
    // program's own, and the restore must not reapply the program over them.
    a.setCurrentProgram (3);
    setParam (a, "out_gain", -4.5f);
    const auto blob = save (a);

    // The framework's wrapper: magic, length = size - 9, single-line XML, trailing zero.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);
    // 4 bytes of magic, 4 of length and 1 trailing zero leave size - 9 bytes for the XML text.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4), blob.getSize() - 9);

    VeltoAudioProcessor b;
    restore (b, blob);
    for (auto* param : a.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        EXPECT_EQ (ranged->getValue(), b.apvts.getParameter (ranged->getParameterID())->getValue()) << ranged->getParameterID();
    }
    EXPECT_EQ (b.getCurrentProgram(), 3);
    EXPECT_EQ ((double) b.apvts.state.getProperty ("uiScale"), 1.25);
    EXPECT_EQ ((int) b.apvts.state.getProperty ("uiModule"), 3);
    // Byte equality also proves the restored instance keeps the same property order and
    // formatting.
    EXPECT_EQ (save (b), blob);
}

TEST (PluginState, PartialAndOddDocuments)
{
    // A full state missing "air_freq" restores it to its default; the program number is not applied.
    VeltoAudioProcessor p;
    setParam (p, "air_freq", 12000.0f);
    restore (p, blobFromXml (R"(<VeltoFullState stateVersion="1" currentProgram="3"><VeltoState>
        <PARAM id="hpf_freq" value="150"/></VeltoState></VeltoFullState>)"));
    // 9000 is air_freq's default: a missing parameter is reset, not left at the 12000 set before.
    EXPECT_FLOAT_EQ (plain (p, "air_freq"), 9000.0f);
    EXPECT_NEAR (plain (p, "hpf_freq"), 150.0f, 1e-3f);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (plain (p, "lev_amount"), 0.0f);   // program 3 was not applied

    // Program 9 does not exist: 0. A full state without parameters leaves them alone.
    restore (p, blobFromXml (R"(<veltofullstate currentProgram="9"/>)"));
    // An out-of-range program number falls back to 0, and a lower-case root is still taken as a
    // full state.
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_NEAR (plain (p, "hpf_freq"), 150.0f, 1e-3f);

    // A bare parameter state in another letter case restores parameters only, and is kept under
    // the exact type so that the next save and full restore carry it.
    p.setCurrentProgram (2);
    restore (p, blobFromXml (R"(<veltostate><PARAM id="sat_drive" value="42"/></veltostate>)"));
    EXPECT_NEAR (plain (p, "sat_drive"), 42.0f, 1e-3f);
    EXPECT_EQ (p.getCurrentProgram(), 2);
    // The tree is renamed to the exact type, which is what lets q below accept p's save.
    EXPECT_EQ (p.apvts.state.getType().toString(), "VeltoState");
    VeltoAudioProcessor q;
    restore (q, save (p));
    EXPECT_NEAR (plain (q, "sat_drive"), 42.0f, 1e-3f);
}

TEST (PluginState, NonFiniteAndOutOfRangeValuesAreSafe)
{
    VeltoAudioProcessor p;
    restore (p, blobFromXml (R"(<VeltoFullState currentProgram="nan"><VeltoState>
        <PARAM id="in_gain" value="nan"/><PARAM id="hpf_freq" value="inf"/><PARAM id="out_gain" value="-inf"/>
        <PARAM id="sat_drive" value="1e30"/><PARAM id="gate_thresh" value="-500"/><PARAM id="air_gain" value="banana"/>
        <PARAM id="unknown_param" value="3"/></VeltoState></VeltoFullState>)"));
    // Non-finite values fall back to the default, not to a range end: out_gain at -inf becomes 0
    // dB, not -24.
    EXPECT_EQ (plain (p, "in_gain"), 0.0f);
    EXPECT_EQ (plain (p, "hpf_freq"), 20.0f);
    EXPECT_EQ (plain (p, "out_gain"), 0.0f);
    // Finite values outside the range are clamped: 1e30 becomes 100 and -500 becomes the -80
    // floor.
    EXPECT_EQ (plain (p, "sat_drive"), 100.0f);
    EXPECT_EQ (plain (p, "gate_thresh"), -80.0f);
    // Unparsable text gives the default, an unknown id is ignored, and a non-numeric program gives
    // 0.
    EXPECT_EQ (plain (p, "air_gain"), 0.0f);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Every parameter, including those not in the document, ends up finite.
    for (auto* param : p.getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue()));
}

TEST (PluginState, DamagedBlocksChangeNothing)
{
    VeltoAudioProcessor p;
    setParam (p, "lev_amount", 33.0f);
    const auto before = save (p);

    auto good = save (p);
    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back (good.getData(), 8);                                  // too short
    auto swapped = good;
    // The block is copied before each change, so each bad block carries exactly one kind of
    // damage.
    std::reverse (static_cast<char*> (swapped.getData()), static_cast<char*> (swapped.getData()) + 4);
    bad.push_back (swapped);                                               // magic bytes reversed
    auto zeroLength = good;
    // Writes the second 32-bit word, the length field that follows the magic.
    static_cast<juce::uint32*> (zeroLength.getData())[1] = 0;
    bad.push_back (zeroLength);                                            // length 0
    bad.push_back (blobFromXml ("<SomethingElse a=\"1\"/>"));              // foreign root
    juce::MemoryBlock text;
    text.append ("\x56\x43\x32\x21\x10\x00\x00\x00not xml at all!!", 24);
    bad.push_back (text);                                                  // not XML

    for (const auto& b : bad)
    {
        restore (p, b);
        // A rejected block must leave the state exactly as before, down to the saved bytes.
        EXPECT_EQ (save (p), before);
    }
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (save (p), before);
}
