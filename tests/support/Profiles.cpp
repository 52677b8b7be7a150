/*
 * Builds synthetic voice profiles from a band spectrum made of straight-line pieces, and checks
 * two profiles with exact float equality field by field, naming the band index when a band
 * differs.
 */
#include "tests/support/Profiles.h"

#include <gtest/gtest.h>

namespace velto::test
{
VoxProfile makeProfile (float levelDb, float tiltDb, int kneeBand, float fallDb)
{
    VoxProfile p;
    p.valid = true;
    for (int i = 0; i < VoxProfile::numBands; ++i)
        p.bandsDb[i] = levelDb + tiltDb * (float) i - (i > kneeBand ? fallDb * (float) (i - kneeBand) : 0.0f);
    return p;
}

void expectSameProfile (const VoxProfile& a, const VoxProfile& b)
{
    EXPECT_EQ (a.valid, b.valid);
    for (int i = 0; i < VoxProfile::numBands; ++i)
        EXPECT_EQ (a.bandsDb[i], b.bandsDb[i]) << "band " << i;
    EXPECT_EQ (a.pitchMeanHz, b.pitchMeanHz);
    EXPECT_EQ (a.pitchRangeSemitones, b.pitchRangeSemitones);
    EXPECT_EQ (a.sibilanceCenterHz, b.sibilanceCenterHz);
    EXPECT_EQ (a.sibilanceRatio, b.sibilanceRatio);
    EXPECT_EQ (a.noiseFloorDb, b.noiseFloorDb);
    EXPECT_EQ (a.crestFactorDb, b.crestFactorDb);
    EXPECT_EQ (a.rmsDb, b.rmsDb);
    EXPECT_EQ (a.lowMudRatio, b.lowMudRatio);
    EXPECT_EQ (a.harshRatio, b.harshRatio);
    EXPECT_EQ (a.likelyFullMix, b.likelyFullMix);
}
} // namespace velto::test
