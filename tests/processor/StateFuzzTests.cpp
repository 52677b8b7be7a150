/*
 * Feeds damaged state blobs to the processor's restore. It checks that audio stays finite, that
 * every normalized parameter stays within 0..1, and that match targets and adapt values stay
 * finite. It also checks that saving after a restore gives back the same bytes. The first test
 * damages fixture blobs at byte level, while the second damages the XML text with mutateStateText
 * and brackets each case with a watchdog. Both read the blob layout these tests assume: two 32-bit
 * header words (a fixed tag and the text length), the UTF-8 text, and one trailing zero byte.
 */
#include <gtest/gtest.h>
#include "processing/MatchEQModule.h"
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/Audio.h"
#include "tests/support/CaseWatchdog.h"
#include "tests/support/StateFixtures.h"
#include "tests/support/UntrustedFiles.h"

using namespace velto::test;

namespace
{
// Values a damaged or hand-edited project might hold where a number belongs.
const char* const oddNumbers[] = { "nan", "-nan", "inf", "-inf", "1e309", "-1e39", "3.4e38", "", "abc", "1e-320",
                                   "99999999999", "-0", "0x10", "1,5", "  7", "NaN", "INF", "1e38", "-2147483649" };

// Builds a blob in that layout from text. The length word counts the UTF-8 bytes without the
// terminator, and both header words are stored little-endian through swapIfBigEndian. For example,
// "<a/>" gives a length of 4 and a 13-byte blob.
juce::MemoryBlock rewrap (const juce::String& text)
{
    juce::MemoryBlock block;
    const auto utf8 = text.toRawUTF8();
    const auto length = (juce::uint32) std::strlen (utf8);
    const juce::uint32 header[] = { juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356), juce::ByteOrder::swapIfBigEndian (length) };
    block.append (header, sizeof (header));
    block.append (utf8, length);
    // This trailing zero, together with the 8-byte header, is what the size - 9 reads strip off to
    // get the text back.
    block.append ("", 1);
    return block;
}

// One damaged copy of a good blob: bytes flipped, cut, spliced, a length that lies, or an
// attribute value swapped for an odd number (re-wrapped, so that it reaches the restore).
juce::MemoryBlock mutate (const juce::MemoryBlock& good, juce::Random& random)
{
    // Damage goes into a copy, so the seed stays intact for later rounds.
    auto b = good;
    auto* bytes = static_cast<unsigned char*> (b.getData());
    const int size = (int) b.getSize();
    // nextInt (7) yields 0..6, and the default branch takes both 5 and 6, so attribute swaps come
    // up about twice as often as each other kind of damage.
    switch (random.nextInt (7))
    {
        case 0:   // flip a few bytes anywhere
            // One to eight XOR flips; the mask is 1..255, so every flip changes the byte it hits.
            for (int i = 1 + random.nextInt (8); --i >= 0;)
                bytes[random.nextInt (size)] ^= (unsigned char) (1 + random.nextInt (255));
            return b;
        case 1:   // cut short
            // The new size is 0..size-1, so at least the trailing zero byte is always lost.
            b.setSize ((size_t) random.nextInt (size));
            return b;
        case 2:   // a length field that lies
            *reinterpret_cast<juce::uint32*> (bytes + 4) = (juce::uint32) random.nextInt();
            return b;
        case 3:   // drop or repeat a stretch of the document
        {
            // Reads the text between the 8-byte header and the trailing zero, as laid out by
            // rewrap.
            auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes) + 8, size - 9);
            const int from = random.nextInt (text.length()), len = random.nextInt (200);
            const auto piece = text.substring (from, from + len);
            // Either deletes up to len characters at from, or inserts two copies of the piece just
            // before the original, so that stretch appears three times in a row.
            text = random.nextBool() ? text.replaceSection (from, len, {}) : text.replaceSection (from, 0, piece + piece);
            // Re-wrapping writes a length that matches the edited text.
            return rewrap (text);
        }
        case 4:   // random bytes in the middle
        {
            juce::MemoryBlock noise;
            // Up to 63 random bytes are inserted at offset 8 or later, so both header words stay
            // where they were and only the text and the terminator shift.
            for (int i = random.nextInt (64); --i >= 0;)
                noise.append (std::array<char, 1> { (char) random.nextInt (256) }.data(), 1);
            b.insert (noise.getData(), noise.getSize(), (size_t) (8 + random.nextInt (size - 8)));
            return b;
        }
        default:   // attribute values swapped for odd numbers
        {
            auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes) + 8, size - 9);
            for (int i = 1 + random.nextInt (6); --i >= 0;)
            {
                // Looks for the first =" at or after a random position, falling back to the first
                // one in the text, so values near the end can be hit as well as near the start.
                int at = text.indexOf (random.nextInt (text.length()), "=\"");
                if (at < 0)
                    at = text.indexOf ("=\"");
                const int end = text.indexOf (at + 2, "\"");
                // The loop ends early once no quoted attribute value can be found.
                if (at < 0 || end < 0)
                    break;
                // Replaces only the characters between the quotes, so the attribute name and the
                // quotes stay well formed.
                text = text.replaceSection (at + 2, end - at - 2, oddNumbers[random.nextInt ((int) std::size (oddNumbers))]);
            }
            return rewrap (text);
        }
    }
}
} // namespace

TEST (StateFuzz, DamagedBlobsNeverCrashOrMakeNaN)
{
    std::vector<juce::MemoryBlock> seeds;
    // Five stored fixtures cover a fresh state, an adapted and matched one, voice only, bare
    // parameters and one without adapt state.
    for (const char* name : { "fresh-v1.bin", "adapted-matched-v1.bin", "voice-only-v1.bin", "bare-parameters.bin", "no-adapt-state-v1.bin" })
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (stateFixture (name).loadFileAsData (block)) << name;
        seeds.push_back (block);
    }

    auto p = makeProcessor (2, 48000.0);
    // A fixed seed makes each run draw the same sequence of damage, so a failing round number can
    // be reproduced.
    juce::Random random (20240611);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    constexpr int rounds = 12000;
    for (int round = 0; round < rounds; ++round)
    {
        const auto blob = mutate (seeds[(size_t) random.nextInt ((int) seeds.size())], random);
        // The processor is reused, so each restore starts from whatever the previous damaged blob
        // left behind.
        p->setStateInformation (blob.getData(), (int) blob.getSize());

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
        p->processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer)) << "round " << round;

        for (auto* param : p->getParameters())
        {
            const float v = param->getValue();
            // The normalized value, not the plain one, must stay within 0..1 whatever the blob
            // held.
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "round " << round << ": " << param->getName (40);
        }
        // Match targets and adapt deltas, baselines and offsets are inspected directly, because a
        // non-finite value there might not show in a single short block of audio.
        const auto& t = p->matchStage->targets;
        for (int j = 0; j < MatchEQModule::numBands; ++j)
            ASSERT_TRUE (std::isfinite (t.freq[j].load()) && std::isfinite (t.gainDb[j].load())) << "round " << round;
        for (const auto* delta : { &p->adaptEngine.matchLev, &p->adaptEngine.matchDs, &p->adaptEngine.matchAir, &p->adaptEngine.matchOut })
            ASSERT_TRUE (std::isfinite (delta->load())) << "round " << round;
        for (const auto& m : p->adaptEngine.managed)
            ASSERT_TRUE (std::isfinite (m->baseline.load()) && std::isfinite (m->offset.load())) << "round " << round;

        // Whatever got in, what it saves restores to the same thing.
        if (round % 4 == 0)
        {
            const auto once = saveState (*p);
            restoreState (*p, once);
            // Every fourth round, a save, restore and save must produce identical bytes.
            ASSERT_TRUE (saveState (*p) == once) << "round " << round << " does not save back the same after a restore";
        }
    }
    std::cout << "[ figures  ] " << rounds << " damaged blobs restored and processed in "
              << juce::Time::getMillisecondCounterHiRes() - start << " ms\n";

    // Whatever it went through, the processor still saves a state that restores to what it holds.
    juce::MemoryBlock last;
    p->getStateInformation (last);
    // After all rounds the saved state must still unwrap to XML.
    ASSERT_NE (unwrap (last), nullptr);
    VeltoAudioProcessor fresh;
    fresh.setStateInformation (last.getData(), (int) last.getSize());
    for (auto* param : p->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // A new processor restored from that state must match every normalized parameter within
        // 1e-6 and produce the same adapt state XML.
        EXPECT_NEAR (fresh.apvts.getParameter (ranged->getParameterID())->getValue(), ranged->getValue(), 1e-6f) << ranged->getParameterID();
    }
    EXPECT_EQ (fresh.adaptEngine.saveState().toXmlString(), p->adaptEngine.saveState().toXmlString());
}

TEST (UntrustedFuzz, DamagedStateTextsRestoreCleanlyAndRoundTripExactly)
{
    // Seeds made here: a fresh state, an adapted and matched one, and a bare parameter tree.
    std::vector<std::string> seeds;
    // Drops the 8-byte header and the trailing zero byte, leaving the XML text.
    const auto textOf = [] (const juce::MemoryBlock& b) { return std::string (static_cast<const char*> (b.getData()) + 8, b.getSize() - 9); };
    {
        auto source = makeProcessor (2, 48000.0);
        seeds.push_back (textOf (saveState (*source)));
        makeAdaptedAndMatched (*source);
        const auto full = textOf (saveState (*source));
        seeds.push_back (full);
        const auto from = full.find ("<VeltoState");
        // The third seed keeps the prolog before <VeltoFullState and the stretch from <VeltoState
        // up to <AdaptState, giving a parameter tree without its wrapper or adapt state.
        seeds.push_back (full.substr (0, full.find ("<VeltoFullState")) + full.substr (from, full.find ("<AdaptState") - from));
    }

    auto p = makeProcessor (2, 48000.0);
    // The watchdog's start and finish bracket only the restore and save calls, so the checks after
    // them fall outside the timed span.
    CaseWatchdog watchdog (std::chrono::seconds (10));
    juce::Random random (2525);
    const int cases = fuzzCases ("VELTO_FUZZ_STATES", 1000);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < cases; ++i)
    {
        auto text = mutateStateText (seeds[(size_t) random.nextInt ((int) seeds.size())], random);
        // Zero to two extra passes, so a case carries one to three layers of damage.
        for (int more = random.nextInt (3); --more >= 0;)
            text = mutateStateText (text, random);

        watchdog.start ("state text " + std::to_string (i));
        const auto blob = wrapText (text);
        restoreState (*p, blob);
        const auto once = saveState (*p);
        restoreState (*p, once);
        const auto twice = saveState (*p);
        watchdog.finish();

        for (auto* param : p->getParameters())
        {
            const float v = param->getValue();
            ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << "case " << i << ": " << param->getName (40);
        }
        for (const auto& m : p->adaptEngine.managed)
            ASSERT_TRUE (std::isfinite (m->baseline.load()) && std::isfinite (m->offset.load())) << "case " << i;
        // Restoring what was just saved must give the same bytes on the next save, whatever the
        // damaged text was.
        ASSERT_TRUE (once == twice) << "case " << i << " does not save back the same after a restore";
    }
    std::cout << "[ figures  ] " << cases << " damaged state texts restored, saved, restored and saved in "
              << juce::Time::getMillisecondCounterHiRes() - start << " ms\n";
}
