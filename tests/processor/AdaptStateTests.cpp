/*
 * Tests how the processor saves and restores its adaptation state: voice and reference profiles,
 * match values, per-parameter baseline and offset records, and the match stage's EQ targets.
 * Golden blobs are restored into processors that were first put into some other state. The helpers
 * read the engine's profiles under its lock and compare the match stage's targets with a fresh
 * MatchEngine::compute on the same two profiles. Later tests build partial or damaged states from
 * ValueTrees and XML, require byte-identical round trips, and race restores against reference
 * loads and against concurrent audio and host threads. The golden tests read files that only the
 * disabled writer test creates.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include "analysis/MatchEngine.h"
#include "analysis/ProfileForm.h"
#include "processing/MatchEQModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/StateFixtures.h"

using namespace velto::test;

namespace
{
// Gives the parameter's current value in its own units by passing the normalised 0..1 value back
// through its range. The ID must name a parameter of the tree.
float plain (VeltoAudioProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

VoxProfile voiceOf (VeltoAudioProcessor& p)
{
    // The profile is copied while profileLock is held, so a writer on another thread cannot change
    // it halfway through. The comparison then runs on the copy after the lock is released.
    const juce::ScopedLock sl (p.adaptEngine.profileLock);
    return p.adaptEngine.voice;
}

VoxProfile referenceOf (VeltoAudioProcessor& p)
{
    const juce::ScopedLock sl (p.adaptEngine.profileLock);
    return p.adaptEngine.reference;
}

void expectTargetsOf (VeltoAudioProcessor& p, const VoxProfile& voice, const VoxProfile& reference)
{
    // The expected bands come from the same computation the processor uses, which is why exact
    // float equality is required below.
    const auto expected = MatchEngine::compute (voice, reference);
    // ASSERT ends only this helper. If the two profiles cannot yield a valid match, comparing
    // bands would mean nothing.
    ASSERT_TRUE (expected.valid);
    const auto& t = p.matchStage->targets;
    EXPECT_TRUE (t.isValid());
    for (int j = 0; j < MatchEQModule::numBands; ++j)
    {
        EXPECT_EQ (t.freq[j].load(), expected.eqFreqHz[j]);
        EXPECT_EQ (t.gainDb[j].load(), expected.eqGainDb[j]);
    }
}

void expectTargetsCleared (VeltoAudioProcessor& p)
{
    const auto& t = p.matchStage->targets;
    // Cleared means marked invalid with every band at 0 dB gain, so the equaliser adds nothing.
    // Frequencies are not checked.
    EXPECT_FALSE (t.isValid());
    for (int j = 0; j < MatchEQModule::numBands; ++j)
        EXPECT_EQ (t.gainDb[j].load(), 0.0f);
}

// One expected managed-parameter record: its ID, saved baseline and offset.
struct Record
{
    const char* id;
    float baseline, offset;
};

// Exactly these records have a baseline, with these values; every other one has none and offset 0.
void expectRecords (VeltoAudioProcessor& p, std::initializer_list<Record> records)
{
    // The loop runs over every record the engine manages, not over the expected list. Records
    // missing from the list are therefore checked too: they must have no baseline and offset 0.
    for (const auto& m : p.adaptEngine.managed)
    {
        const Record* saved = nullptr;
        // Matched by exact, case-sensitive string comparison. If an ID is listed twice, the last
        // entry wins.
        for (const auto& r : records)
            if (std::strcmp (r.id, m->id) == 0)
                saved = &r;
        EXPECT_EQ (m->hasBaseline.load(), saved != nullptr) << m->id;
        EXPECT_EQ (m->offset.load(), saved != nullptr ? saved->offset : 0.0f) << m->id;
        if (saved != nullptr)
        {
            // Only checked where a baseline is expected. A record without one may hold any stale
            // baseline value.
            EXPECT_EQ (m->baseline.load(), saved->baseline) << m->id;
        }
    }
}

// A processor whose adaptation state differs from every golden one.
std::unique_ptr<VeltoAudioProcessor> somethingElse()
{
    // Combines a valid voice profile at -40 dB RMS, a reference path, matchLev 3, a gate_amount
    // record and program 1. A golden restore over it must reset each of these, not merely leave
    // them alone.
    auto p = std::make_unique<VeltoAudioProcessor>();
    juce::ValueTree adapt ("AdaptState");
    adapt.setProperty ("profileValid", true, nullptr);
    adapt.setProperty ("profileRmsDb", -40.0, nullptr);
    adapt.setProperty ("refPath", "/elsewhere.wav", nullptr);
    adapt.setProperty ("matchLev", 3.0, nullptr);
    juce::ValueTree param ("Param");
    param.setProperty ("id", "gate_amount", nullptr);
    param.setProperty ("baseline", 40.0, nullptr);
    param.setProperty ("offset", 2.0, nullptr);
    adapt.appendChild (param, nullptr);
    p->adaptEngine.restoreState (adapt);
    // Called after restoreState, so the program switch happens on top of the adaptation state just
    // restored.
    p->setCurrentProgram (1);
    return p;
}

// Must list the same file names that DISABLED_WriteGoldenStateBlobs writes. The round-trip test
// walks this list.
const char* const goldenNames[] = { "fresh-v1.bin", "adapted-matched-v1.bin", "voice-only-v1.bin", "bare-parameters.bin", "no-adapt-state-v1.bin" };

juce::MemoryBlock loadFixture (const char* name)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (stateFixture (name).loadFileAsData (block)) << name;
    return block;
}
} // namespace

// ---- golden blobs ----------------------------------------------------------------------------

// Writes the golden blobs under tests/fixtures/state/. Run once, by hand, when a new state form
// is introduced (the committed files then stay as they are, so that later versions must keep
// loading them):  VeltoTests --gtest_also_run_disabled_tests --gtest_filter='*WriteGoldenStateBlobs'
TEST (AdaptStateGolden, DISABLED_WriteGoldenStateBlobs)
{
    auto write = [] (const char* name, const juce::MemoryBlock& block)
    {
        const auto file = stateFixture (name);
        // The fixture directory may not exist yet, so it is created first. replaceWithData then
        // overwrites any older blob.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    };

    VeltoAudioProcessor fresh;
    write ("fresh-v1.bin", saveState (fresh));

    VeltoAudioProcessor adapted;
    makeAdaptedAndMatched (adapted);
    write ("adapted-matched-v1.bin", saveState (adapted));

    // A voice was heard; the reference failed or was cleared. Two records, one trimmed by the user.
    VeltoAudioProcessor voiceOnly;
    // The record below has baseline 38.75 and offset 2.25, which add up to the 41.0 set here.
    setParam (voiceOnly, "lev_amount", 41.0f);
    voiceOnly.adaptEngine.restoreState (
        adaptationTree (goldenVoice(), VoxProfile(), "", {}, { { "lev_amount", 38.75, 2.25 }, { "gate_thresh", -56.5, 0.0 } }));
    write ("voice-only-v1.bin", saveState (voiceOnly));

    // What a host keeps from a plain parameter state.
    VeltoAudioProcessor bare;
    setParam (bare, "sat_drive", 42.0f);
    setParam (bare, "fx_verb_style", 2.0f);
    // Only the parameter tree is wrapped, with no full-state root. The blob therefore has no
    // program number and no AdaptState.
    write ("bare-parameters.bin", wrapTree (bare.apvts.copyState()));

    // A full state from before the adaptation state was saved.
    auto tree = juce::ValueTree::fromXml (*unwrap (saveState (adapted)));
    tree.removeChild (tree.getChildWithName ("AdaptState"), nullptr);
    write ("no-adapt-state-v1.bin", wrapTree (tree));
}

TEST (AdaptStateGolden, FreshState)
{
    // Starts from somethingElse, so every value checked below must come from the blob and not from
    // a fresh default.
    auto p = somethingElse();
    restoreState (*p, loadFixture ("fresh-v1.bin"));
    VeltoAudioProcessor fresh;
    for (auto* param : fresh.getParameters())
    {
        // Assumes every parameter is a RangedAudioParameter, which is needed for getParameterID.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // Compared as normalised values with exact equality, one line per parameter ID on failure.
        EXPECT_EQ (p->apvts.getParameter (ranged->getParameterID())->getValue(), ranged->getValue()) << ranged->getParameterID();
    }
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_FALSE (voiceOf (*p).valid);
    EXPECT_FALSE (referenceOf (*p).valid);
    EXPECT_EQ (p->adaptEngine.state.load(), ListenState::Idle);
    EXPECT_EQ (p->adaptEngine.refState.load(), ReferenceState::None);
    EXPECT_TRUE (p->adaptEngine.getReferencePath().isEmpty());
    EXPECT_EQ (p->adaptEngine.matchLev.load(), 0.0f);
    expectRecords (*p, {});
    expectTargetsCleared (*p);
}

TEST (AdaptStateGolden, AdaptedAndMatched)
{
    VeltoAudioProcessor p;
    restoreState (p, loadFixture ("adapted-matched-v1.bin"));

    // Parameters as saved: the match is in them, and restoring moved nothing further.
    const std::pair<const char*, float> values[] = {
        { "in_gain", 3.0f }, { "hpf_freq", 115.5f }, { "lev_amount", 47.5f }, { "ds_amount", 22.0f }, { "air_gain", 3.5f },
        { "out_gain", 2.5f }, { "mode", 1.0f }, { "match_amount", 80.0f }, { "bypass_sat", 1.0f },
        { "gate_amount", 50.0f }, { "presence_gain", 2.0f }, { "eq_mud_gain", -2.0f },   // program 5's own values
    };
    for (const auto& [id, v] : values)
        EXPECT_NEAR (plain (p, id), v, 1e-4f) << id;
    // Restoring must not start the adaptation engine's timer.
    EXPECT_FALSE (p.adaptEngine.isTimerRunning());
    // UI properties stored on the parameter tree come back with the state.
    EXPECT_EQ ((double) p.apvts.state.getProperty ("uiScale"), 1.25);
    EXPECT_EQ ((int) p.apvts.state.getProperty ("uiModule"), 4);
    EXPECT_EQ (p.getCurrentProgram(), 5);

    expectSameProfile (voiceOf (p), goldenVoice());
    expectSameProfile (referenceOf (p), goldenReference());
    EXPECT_EQ (p.adaptEngine.state.load(), ListenState::Adapted);
    EXPECT_EQ (p.adaptEngine.refState.load(), ReferenceState::Loaded);
    EXPECT_FALSE (p.adaptEngine.refLooksLikeFullMix.load());
    EXPECT_EQ (p.adaptEngine.getReferencePath(), goldenReferencePath);
    EXPECT_EQ (p.adaptEngine.getReferenceFile(), juce::File());   // gone by now: only a name
    EXPECT_EQ (p.adaptEngine.matchLev.load(), 7.5f);
    EXPECT_EQ (p.adaptEngine.matchDs.load(), -12.0f);
    EXPECT_EQ (p.adaptEngine.matchAir.load(), 1.25f);
    EXPECT_EQ (p.adaptEngine.matchOut.load(), 2.5f);
    // Exactly these four records carry a baseline. Every other managed parameter must have none.
    expectRecords (p, { { "in_gain", 4.5f, -1.5f }, { "hpf_freq", 115.5f, 0.0f }, { "lev_amount", 35.0f, 5.0f }, { "ds_amount", 40.0f, -6.0f } });
    expectTargetsOf (p, goldenVoice(), goldenReference());

    // It sounds matched: in MATCH mode the equaliser applies the restored bands.
    auto prepared = makeProcessor (1, 48000.0);
    restoreState (*prepared, loadFixture ("adapted-matched-v1.bin"));
    auto noise = toBuffer (whiteNoise (48000, 0.1f, 9), 1);
    // Runs the noise through in 512-sample blocks. Only finiteness is checked, not the spectral
    // effect.
    processInBlocks (*prepared, noise, { 512 });
    EXPECT_TRUE (allFinite (noise));
}

TEST (AdaptStateGolden, VoiceWithoutReference)
{
    // Restored over somethingElse, so the old reference path, matchLev, gate_amount record and
    // program 1 must all disappear.
    auto p = somethingElse();
    restoreState (*p, loadFixture ("voice-only-v1.bin"));
    EXPECT_NEAR (plain (*p, "lev_amount"), 41.0f, 1e-4f);
    expectSameProfile (voiceOf (*p), goldenVoice());
    EXPECT_FALSE (referenceOf (*p).valid);
    EXPECT_EQ (p->adaptEngine.state.load(), ListenState::Adapted);
    EXPECT_EQ (p->adaptEngine.refState.load(), ReferenceState::None);
    EXPECT_TRUE (p->adaptEngine.getReferencePath().isEmpty());
    EXPECT_EQ (p->adaptEngine.matchLev.load(), 0.0f);
    expectRecords (*p, { { "lev_amount", 38.75f, 2.25f }, { "gate_thresh", -56.5f, 0.0f } });
    expectTargetsCleared (*p);
    // The program comes back as 0 from the blob, not 1 from somethingElse.
    EXPECT_EQ (p->getCurrentProgram(), 0);
}

TEST (AdaptStateGolden, BareParametersAndStatesWithoutAdaptation)
{
    // A bare parameter state: parameters only; adaptation and program stay.
    VeltoAudioProcessor p;
    makeAdaptedAndMatched (p);
    // Snapshot of the targets' change counter, used to show the bare restore never rewrites the
    // bands.
    const int counter = p.matchStage->targets.changeCount();
    restoreState (p, loadFixture ("bare-parameters.bin"));
    EXPECT_NEAR (plain (p, "sat_drive"), 42.0f, 1e-4f);
    EXPECT_EQ (plain (p, "fx_verb_style"), 2.0f);
    // The adapted processor had hpf_freq at 115.5. The bare blob resets it to 20, so parameters
    // missing from the edit still come from the blob.
    EXPECT_EQ (plain (p, "hpf_freq"), 20.0f);   // the bare state holds every parameter
    // The bare blob has no program number, so program 5 from makeAdaptedAndMatched stays.
    EXPECT_EQ (p.getCurrentProgram(), 5);
    expectSameProfile (voiceOf (p), goldenVoice());
    EXPECT_EQ (p.adaptEngine.getReferencePath(), goldenReferencePath);
    EXPECT_EQ (p.matchStage->targets.changeCount(), counter);

    // A full state from before adaptation was saved: parameters and program; adaptation stays.
    VeltoAudioProcessor q;
    makeAdaptedAndMatched (q);
    // This moves q away from the saved parameters and program, so the checks below show the blob
    // restoring them.
    q.setCurrentProgram (2);   // moves parameters and the program number
    restoreState (q, loadFixture ("no-adapt-state-v1.bin"));
    EXPECT_NEAR (plain (q, "lev_amount"), 47.5f, 1e-4f);
    EXPECT_NEAR (plain (q, "hpf_freq"), 115.5f, 1e-4f);
    EXPECT_EQ (q.getCurrentProgram(), 5);
    expectSameProfile (referenceOf (q), goldenReference());
    EXPECT_EQ (q.adaptEngine.state.load(), ListenState::Adapted);
    // The adaptation from makeAdaptedAndMatched is still there: lev_amount keeps baseline 35.
    EXPECT_EQ (q.adaptEngine.findManaged ("lev_amount")->baseline.load(), 35.0f);
}

// Checks that saving is a fixed point after one restore. It does not compare the result with the
// golden blob itself.
TEST (AdaptStateGolden, EveryGoldenBlobSurvivesARoundTrip)
{
    for (const char* name : goldenNames)
    {
        SCOPED_TRACE (name);
        VeltoAudioProcessor a;
        restoreState (a, loadFixture (name));
        const auto once = saveState (a);
        VeltoAudioProcessor b;
        restoreState (b, once);
        EXPECT_EQ (saveState (b), once);
    }
}

// ---- round trips and partial states ----------------------------------------------------------

TEST (AdaptState, RoundTripWithAdaptationIsByteIdentical)
{
    VeltoAudioProcessor a;
    makeAdaptedAndMatched (a);
    // Values that are not short in decimal survive too.
    setParam (a, "eq_mud_freq", 211.37f);
    // The baseline is written straight into the record's atomics, and hasBaseline is set after the
    // value.
    a.adaptEngine.findManaged ("eq_mud_freq")->baseline = 191.34f;
    a.adaptEngine.findManaged ("eq_mud_freq")->hasBaseline = true;
    setParam (a, "eq_mud_freq", 213.9f);   // the user's trim: offset 22.56
    const auto blob = saveState (a);

    VeltoAudioProcessor b;
    restoreState (b, blob);
    // The whole blob must match byte for byte, so float formatting has to reproduce values such as
    // 191.34 and 211.37 exactly.
    EXPECT_EQ (saveState (b), blob);
    expectSameProfile (voiceOf (b), goldenVoice());
    // Compares the offsets of the two processors with each other, not with the decimal 22.56.
    EXPECT_EQ (b.adaptEngine.findManaged ("eq_mud_freq")->offset.load(), a.adaptEngine.findManaged ("eq_mud_freq")->offset.load());
    for (auto* param : a.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        EXPECT_EQ (b.apvts.getParameter (ranged->getParameterID())->getValue(), ranged->getValue()) << ranged->getParameterID();
    }
}

TEST (AdaptState, AFreshInstanceSavesAnEmptyAdaptationState)
{
    VeltoAudioProcessor p;
    auto xml = unwrap (saveState (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VeltoFullState");
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 1);
    EXPECT_EQ (xml->getIntAttribute ("currentProgram"), 0);
    // A full state has exactly two children: the parameter tree, then the adaptation state.
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "VeltoState");
    // The parameter tree's child count is fixed here, so any change to that tree's children has to
    // update this number.
    EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 49);
    auto* adapt = xml->getChildElement (1);
    EXPECT_EQ (adapt->getTagName(), "AdaptState");
    // With no profiles, records or reference, only these seven attributes appear, in this order.
    // There are no profile-field attributes and no Param children.
    const juce::StringArray expected { "profileValid", "refValid", "refPath", "matchLev", "matchDs", "matchAir", "matchOut" };
    ASSERT_EQ (adapt->getNumAttributes(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (adapt->getAttributeName (i), expected[i]);
    EXPECT_EQ (adapt->getIntAttribute ("profileValid"), 0);
    EXPECT_EQ (adapt->getStringAttribute ("refPath"), "");
    EXPECT_EQ (adapt->getDoubleAttribute ("matchOut"), 0.0);
    EXPECT_EQ (adapt->getNumChildElements(), 0);
}

TEST (AdaptState, PartialAdaptationStates)
{
    VeltoAudioProcessor p;
    makeAdaptedAndMatched (p);
    // The adapted processor's parameters are copied once, so each restoreAdapt call keeps the same
    // parameters and program 5 and varies only AdaptState.
    const auto params = juce::ValueTree::fromXml (*unwrap (saveState (p))).getChildWithName ("VeltoState").createCopy();
    auto restoreAdapt = [&] (const juce::String& adaptXml)
    {
        juce::ValueTree root ("VeltoFullState");
        root.setProperty ("currentProgram", 5, nullptr);
        root.appendChild (params.createCopy(), nullptr);
        root.appendChild (juce::ValueTree::fromXml (adaptXml), nullptr);
        restoreState (p, wrapTree (root));
    };

    // An unknown ID is skipped, the managed ones without a "Param" end with no baseline; an
    // invalid reference silences the bands without moving a parameter.
    restoreAdapt (R"(<AdaptState profileValid="1" refValid="0" refPath="/a.wav" matchLev="4">
                     <Param id="no_such_param" baseline="1" offset="2"/><Param id="LEV_AMOUNT" baseline="1" offset="2"/>
                     <Other id="air_gain" baseline="1"/><Param id="air_gain" baseline="2.5" offset="0.5"/></AdaptState>)");
    // no_such_param is ignored, LEV_AMOUNT matches nothing because IDs are case-sensitive, and the
    // Other element is skipped. Only air_gain's Param element gives a record.
    expectRecords (p, { { "air_gain", 2.5f, 0.5f } });
    expectTargetsCleared (p);
    EXPECT_EQ (p.adaptEngine.state.load(), ListenState::Adapted);
    // refValid 0 leaves no reference even though refPath is kept, so the bands are cleared.
    EXPECT_EQ (p.adaptEngine.refState.load(), ReferenceState::None);
    EXPECT_EQ (p.adaptEngine.getReferencePath(), "/a.wav");
    EXPECT_EQ (p.adaptEngine.matchLev.load(), 4.0f);
    // matchOut is missing from the XML and reads as 0.
    EXPECT_EQ (p.adaptEngine.matchOut.load(), 0.0f);
    // lev_amount keeps the 47.5 from the copied parameter tree; the adaptation restore does not
    // move it.
    EXPECT_NEAR (plain (p, "lev_amount"), 47.5f, 1e-4f);

    // Everything absent: defaults.
    restoreAdapt ("<AdaptState/>");
    expectRecords (p, {});
    EXPECT_EQ (p.adaptEngine.state.load(), ListenState::Idle);
    EXPECT_TRUE (p.adaptEngine.getReferencePath().isEmpty());
    EXPECT_EQ (p.adaptEngine.matchLev.load(), 0.0f);

    // Two valid profiles rebuild the bands; the four matched parameters stay where they were saved.
    juce::ValueTree adapt ("AdaptState");
    // Profiles are written with the prefixes "profile" and "ref", the same attribute names the
    // restore reads.
    velto::writeProfile (adapt, "profile", goldenVoice());
    velto::writeProfile (adapt, "ref", goldenReference());
    restoreAdapt (adapt.toXmlString());
    expectTargetsOf (p, goldenVoice(), goldenReference());
    // The bands are rebuilt from the profiles, but the four matched parameters are not matched
    // again.
    for (const auto& [id, v] : { std::pair<const char*, float> { "lev_amount", 47.5f }, { "ds_amount", 22.0f }, { "air_gain", 3.5f }, { "out_gain", 2.5f } })
        EXPECT_NEAR (plain (p, id), v, 1e-4f) << id;
}

TEST (AdaptState, NonFiniteAndAbsurdValuesNeverGetIn)
{
    VeltoAudioProcessor p;
    restoreState (p, wrapXml (R"(<VeltoFullState><AdaptState profileValid="1" profileRmsDb="nan" refValid="1" refBandsDb="1,inf"
        refPath="/r.wav" matchLev="nan" matchDs="1e300" matchAir="-inf" matchOut="100">
        <Param id="lev_amount" baseline="nan" offset="1"/><Param id="ds_amount" baseline="30" offset="inf"/>
        <Param id="air_gain" baseline="1e6" offset="-1e6"/><Param id="out_gain" offset="2"/></AdaptState></VeltoFullState>)"));
    // A NaN profileRmsDb invalidates the voice, and an inf among refBandsDb invalidates the
    // reference.
    EXPECT_FALSE (voiceOf (p).valid);
    EXPECT_FALSE (referenceOf (p).valid);
    EXPECT_EQ (p.adaptEngine.state.load(), ListenState::Idle);
    EXPECT_EQ (p.adaptEngine.refState.load(), ReferenceState::None);
    EXPECT_EQ (p.adaptEngine.matchLev.load(), 0.0f);
    EXPECT_EQ (p.adaptEngine.matchDs.load(), 0.0f);   // beyond float: not a number it could hold
    EXPECT_EQ (p.adaptEngine.matchAir.load(), 0.0f);
    // Out-of-range finite values are clamped: 100 becomes maxOutDelta. NaN, infinities and 1e300
    // become 0.
    EXPECT_EQ (p.adaptEngine.matchOut.load(), MatchEngine::maxOutDelta);
    // No usable baseline: skipped. A bad offset: none. Held to the parameter's range; absent: 0.
    expectRecords (p, { { "ds_amount", 30.0f, 0.0f }, { "air_gain", 12.0f, -12.0f }, { "out_gain", 0.0f, 2.0f } });
    expectTargetsCleared (p);

    // Nothing of it reaches a parameter through a later match.
    auto saved = unwrap (saveState (p));
    // The text of the next save must not contain NaN or infinity in any spelling.
    EXPECT_FALSE (saved->toString().containsIgnoreCase ("nan"));
    EXPECT_FALSE (saved->toString().containsIgnoreCase ("inf"));
}

TEST (AdaptState, ABlobThatIsNotValidTextChangesNothing)
{
    VeltoAudioProcessor p;
    makeAdaptedAndMatched (p);
    const auto before = saveState (p);

    // The blob is an 8-byte header, then the XML text, then one trailing zero byte. So the text
    // starts at +8 and is size − 9 bytes long.
    auto text = juce::String::fromUTF8 (static_cast<const char*> (before.getData()) + 8, (int) before.getSize() - 9);
    // X marks the comma after -34.875 so its byte offset can be found.
    text = text.replace ("-34.875,", "-34.875X");
    // The 8 header bytes are copied unchanged, so only the text is damaged.
    juce::MemoryBlock damaged (before.getData(), 8);
    damaged.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // Puts back the trailing zero byte so the layout matches the original.
    damaged.append ("", 1);
    auto* bytes = static_cast<char*> (damaged.getData());
    ASSERT_GE (text.indexOf ("-34.875X"), 0);
    // 7 is the length of "-34.875", so at points at the X.
    const int at = 8 + text.indexOf ("-34.875X") + 7;   // the text is ASCII up to there
    bytes[at] = (char) 0xac;   // a stray continuation byte where the comma was
    restoreState (p, damaged);
    // A blob whose text fails to decode must leave the whole state as it was, byte for byte.
    EXPECT_EQ (saveState (p), before);
}

// ---- loads, restores and threads -------------------------------------------------------------

TEST (AdaptState, ARestoreDuringALoadWins)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-state", "", false);
    dir.createDirectory();
    const auto file = dir.getChildFile ("slow.wav");
    // Forty one-second copies at 96 kHz in two channels make a 40 s file, so reading it is still
    // going 20 ms later.
    const auto second = voiceLike (96000.0, 1.0, 110.0);
    std::vector<float> minute;
    for (int i = 0; i < 40; ++i)
        minute.insert (minute.end(), second.begin(), second.end());
    ASSERT_TRUE (writeAudioFile (file, { minute, minute }, 96000.0));
    const auto quick = dir.getChildFile ("quick.wav");
    ASSERT_TRUE (writeAudioFile (quick, { voiceLike (48000.0, 2.0) }, 48000.0));
    const auto golden = loadFixture ("adapted-matched-v1.bin");

    auto p = makeProcessor (2, 48000.0);
    auto& engine = p->adaptEngine;
    auto expectGolden = [&]
    {
        EXPECT_EQ (engine.refState.load(), ReferenceState::Loaded);
        EXPECT_EQ (engine.getReferencePath(), goldenReferencePath);
        expectSameProfile (referenceOf (*p), goldenReference());
        expectTargetsOf (*p, goldenVoice(), goldenReference());
    };

    // Restored while the loader reads: the loader gives up, and nothing arrives later.
    engine.loadReference (file);
    juce::Thread::sleep (20);
    restoreState (*p, golden);
    // The predicate never returns true, so messages are pumped for the full second. Any late
    // result from the load would arrive in that time.
    runMessagesUntil ([] { return false; }, 1000);
    expectGolden();

    // Restored while the loader's result waits in the message queue: dropped on arrival.
    engine.loadReference (quick);
    // Long enough for the short file to finish loading and post its result. No messages are
    // pumped, so the result waits in the queue until after the restore.
    juce::Thread::sleep (500);
    restoreState (*p, golden);
    runMessagesUntil ([] { return false; }, 200);
    expectGolden();

    // The processor is destroyed before the directory is deleted.
    p.reset();
    dir.deleteRecursively();
}

TEST (AdaptState, ARestoredPathIsOnlyAName)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-path", "", false);
    dir.createDirectory();
    const auto pipe = dir.getChildFile ("pipe.wav");
    // Opening a FIFO for reading blocks until a writer appears, so any attempt to open this path
    // would hang the test.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto real = dir.getChildFile ("real.wav");
    ASSERT_TRUE (writeAudioFile (real, { voiceLike (48000.0, 0.5) }, 48000.0));

    VeltoAudioProcessor p;
    auto restorePath = [&] (const juce::String& path)
    {
        juce::ValueTree root ("VeltoFullState");
        juce::ValueTree adapt ("AdaptState");
        velto::writeProfile (adapt, "ref", goldenReference());
        adapt.setProperty ("refPath", path, nullptr);
        root.appendChild (adapt, nullptr);
        restoreState (p, wrapTree (root));   // would hang here if anything opened the pipe
        EXPECT_EQ (p.adaptEngine.getReferencePath(), path);
        // The state stays Loaded on each call because the reference profile comes from the tree,
        // not from the file.
        EXPECT_EQ (p.adaptEngine.refState.load(), ReferenceState::Loaded);
        return p.adaptEngine.getReferenceFile();
    };
    // A FIFO, a directory, a device and a relative path all give an empty File. Only the existing
    // regular file below comes back as a File.
    EXPECT_EQ (restorePath (pipe.getFullPathName()), juce::File());
    EXPECT_EQ (restorePath (dir.getFullPathName()), juce::File());
    EXPECT_EQ (restorePath ("/dev/zero"), juce::File());
    EXPECT_EQ (restorePath ("../../relative/take.wav"), juce::File());
    EXPECT_EQ (restorePath (real.getFullPathName()), real);
    dir.deleteRecursively();
}

TEST (AdaptStateThreads, TheHostSavesAndRestoresOnItsOwnThread)
{
    // LV2 hosts save and restore on their own thread while the message thread loads, matches and
    // clears, and the audio thread runs. Meant for the ThreadSanitizer build as much as for this one.
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velto-threads", "", false);
    dir.createDirectory();
    const auto file = dir.getChildFile ("ref.wav");
    ASSERT_TRUE (writeAudioFile (file, { voiceLike (48000.0, 1.0) }, 48000.0));
    const auto golden = loadFixture ("adapted-matched-v1.bin");

    auto p = makeProcessor (2, 48000.0);
    std::atomic<bool> running { true }, finite { true }, saved { true };
    // Processes 128-sample stereo blocks of noise in ±0.1 without pause and records whether any
    // output is not finite.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (ch, i, 0.2f * (random.nextFloat() - 0.5f));
            p->processBlock (buffer, midi);
            if (! allFinite (buffer))
                finite = false;
        }
    });
    // Every third pass restores the golden blob; the other passes save and check that the saved
    // text parses.
    std::thread host ([&]
    {
        for (int i = 0; running.load(); ++i)
        {
            if (i % 3 == 2)
                restoreState (*p, golden);
            else if (unwrap (saveState (*p)) == nullptr)
                saved = false;
            juce::Thread::sleep (2);
        }
    });

    // The message thread loads, pumps messages for 30 ms, applies the match, and clears the
    // reference on rounds 1, 4 and 7. This overlaps with both threads above.
    for (int round = 0; round < 10; ++round)
    {
        p->adaptEngine.loadReference (file);
        runMessagesUntil ([] { return false; }, 30);
        p->adaptEngine.applyMatch();
        if (round % 3 == 1)
            p->adaptEngine.clearReference();
        (void) p->adaptEngine.getReferencePath();
    }
    // Both threads stop on this flag and are joined before their results are read.
    running = false;
    host.join();
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_TRUE (saved.load());
    dir.deleteRecursively();
}
