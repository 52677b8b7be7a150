#pragma once

// A stage's toolbox in one include: parameter reads, ramps, the grid interpolator, decibels, the
// peak detector, the filter forms, the reduction meter window and the sample-safety helpers.
// Each lives in its own header under processing/dsp/ (the reads beside the stages).

#include "processing/ParameterReads.h"
#include "processing/dsp/BiquadCoefficients.h"
#include "processing/dsp/BiquadState.h"
#include "processing/dsp/CoefficientGlide.h"
#include "processing/dsp/ControlGrid.h"
#include "processing/dsp/Decibels.h"
#include "processing/dsp/PeakDetector.h"
#include "processing/dsp/Ramp.h"
#include "processing/dsp/ReductionWindow.h"
#include "processing/dsp/SampleSafety.h"
#include "processing/dsp/SvfState.h"
