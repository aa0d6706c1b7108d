#pragma once

#include "dsp/shaper/ClipperModel.h"

namespace tarrow
{

/** The output clipper's curve, y = S a / (u^N + 1)^(1/N) with u = min (a / rail, 30), a = |x|, the
    sign of x, and y limited to the rail; N and S are chosen by the sign of the sample.

    Single precision in and out, like the curve written with std::pow: the two powers are formed
    in double precision and rounded to float where std::pow (float) would round them, so results
    agree with that form to within the rounding of its float powers. Four samples at a time where
    the target has SSE2 (sixteen with AVX-512); elsewhere the plain std::pow form. */
class ClipperCurve
{
public:
    /** The active fields of the model as the curve uses them; index 0 for samples >= 0, 1 below. */
    struct Shape
    {
        float rail = 1.0f;
        float exponent[2] { 8.0f, 8.0f };
        float inverse[2] { 0.125f, 0.125f }; // 1 / exponent, rounded to float
        float scale[2] { 1.0f, 1.0f };
    };

    static Shape fromModel (const ClipperModel& model) noexcept;

    /** Clips numSamples samples in place and returns the largest gain reduction among them,
        max (0, 1 - (|y| / a) / S), counting only samples with a > 1e-6 and S > 1e-6 (0 if none). */
    static float process (float* data, int numSamples, const Shape& shape) noexcept;

    /** One sample by the std::pow form; reduction is raised to this sample's gain reduction. */
    static float processSample (float x, const Shape& shape, float& reduction) noexcept;

    /** The builds process() chooses from by the processor's features (tests call each). */
    static float processSse2 (float* data, int numSamples, const Shape& shape) noexcept;
    static float processAvx512 (float* data, int numSamples, const Shape& shape) noexcept;
};

} // namespace tarrow
