/*
 * Checks first that the lock counter sees both a std::mutex and a juce::CriticalSection, so that a
 * zero count later means something. It then renders half a second of a voice-like signal through a
 * fully engaged processor at six rates, mono and stereo. Between blocks it performs random host
 * and editor actions. Allocations and locks are counted only inside each processBlock call.
 */
#include <gtest/gtest.h>
#include <mutex>
#include "processor/VeltoAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Audio.h"
#include "tests/support/ChainFixtures.h"
#include "tests/support/LockCounter.h"

using namespace velto::test;

// The audio thread never allocates and never takes a lock: with every stage engaged, at every
// rate, mono and stereo, in blocks of any size, while parameters move, bypasses flip, programs
// change and resets are requested between blocks.

TEST (ChainRealtime, LockCounterSeesLocks)
{
    // Without a lock counter in this build the test skips instead of failing.
    if (! ScopedLockCount::available())
        GTEST_SKIP() << "no lock counter in this build";
    std::mutex m;
    ScopedLockCount locks;
    m.lock();
    m.unlock();
    juce::CriticalSection cs;
    {
        const juce::ScopedLock sl (cs);
    }
    // One lock from the mutex and one from the scoped CriticalSection: both kinds must register,
    // or the zero-lock check below would pass without proving anything.
    EXPECT_EQ (locks.count(), 2);
}

TEST (ChainRealtime, ProcessBlockNeitherAllocatesNorLocks)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (int channels : { 1, 2 })
        {
            auto p = makeProcessor (channels, rate, 4096);
            const auto params = hostParameters (*p);
            // Seeded from rate and channel count, so each of the twelve runs has its own
            // repeatable sequence of actions; 48000 Hz stereo seeds 48002.
            juce::Random random ((juce::int64) rate + channels);
            // Half a second of audio, for example 24000 samples at 48 kHz.
            const int n = (int) (0.5 * rate);
            auto buffer = voiceLikeSignal (rate, channels, n);
            // The block sizes come from the last host block pattern and are cycled by k across
            // both passes.
            const auto& sizes = hostBlockPatterns().back().sizes;

            long allocations = 0, locks = 0;
            juce::MidiBuffer midi;
            size_t k = 0;
            for (bool switchesOn : { false, true })
            {
                // Each pass restarts at sample 0 of the same buffer, so the pass with switches on
                // processes what the pass with switches off already wrote.
                applySetting (*p, engagedSetting (*p, switchesOn));
                for (int start = 0; start < n;)
                {
                    // Between blocks, the host and the editor do what they do.
                    switch (random.nextInt (8))
                    {
                        // Case 0 moves one random host parameter to a random normalised value.
                        // Cases 4 to 7 do nothing, so about half the blocks follow no action.
                        case 0: params[(size_t) random.nextInt ((int) params.size())].param->setValueNotifyingHost (random.nextFloat()); break;
                        case 1: p->reset(); break;
                        case 2: applySetting (*p, engagedSetting (*p, switchesOn)); break;
                        case 3: p->setCurrentProgram (random.nextInt (p->getNumPrograms())); break;
                        default: break;
                    }
                    // The last block is cut to what remains of n, so no block runs past the
                    // buffer.
                    const int len = std::min (sizes[k++ % sizes.size()], n - start);
                    // A view of the buffer starting at start, so the chain processes the audio in
                    // place.
                    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, start, len);
                    {
                        // The counters exist only around processBlock, so the actions between
                        // blocks may allocate and lock.
                        ScopedAllocationCount allocationCount;
                        ScopedLockCount lockCount;
                        p->processBlock (view, midi);
                        allocations += allocationCount.count();
                        locks += lockCount.count();
                    }
                    start += len;
                }
            }
            EXPECT_EQ (allocations, 0) << rate << " Hz, " << channels << " ch";
            EXPECT_EQ (locks, 0) << rate << " Hz, " << channels << " ch";
            // -1 means every sample is finite after both passes.
            EXPECT_EQ (firstNonFinite (buffer, 0, n), -1);
        }
}
