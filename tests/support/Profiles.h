#pragma once

// Hand-made voice profiles and the exact comparison of two profiles.

#include "analysis/VoxProfile.h"

namespace velto::test
{
// A valid profile with a band spectrum of `levelDb` at band 0, rising by `tiltDb` per band, and
// from band `kneeBand` on falling by a further `fallDb` per band; every other field at the
// default profile's value, for the caller to set.
VoxProfile makeProfile (float levelDb, float tiltDb = 0.0f, int kneeBand = VoxProfile::numBands, float fallDb = 0.0f);

// Every field the same, bit for bit (bands, pitch, sibilance, levels, ratios, validity).
void expectSameProfile (const VoxProfile& actual, const VoxProfile& expected);
} // namespace velto::test
