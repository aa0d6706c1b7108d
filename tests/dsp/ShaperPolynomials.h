#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tarrow::test
{

/** One embedded waveshaper table as it was made: the fitted polynomial
    r(x) = c2 x^2 + ... + c10 x^10 - p x, sampled at x = -1 + k / 2048 for k = 0 .. 4096. */
struct ShaperPolynomial
{
    const char* resource;
    int input, channel;        // input 0 = Mic, 1 = Line; channel 0 = L, 1 = R
    std::array<double, 9> c;   // c2 .. c10
    double p;                  // removed linear projection
};

inline const ShaperPolynomial shaperPolynomials[] = {
    { "MicIn_L_lut_json", 0, 0,
      { -0.0145402364115891, -0.5207179346554166, -0.048508912543241633, 1.3626019469163435, 0.3551747558794355,
        -1.7497668407784244, -0.5444236156862373, 0.8041554800375491, 0.24954558203874708 }, -0.09240725245699488 },
    { "MicIn_R_lut_json", 0, 1,
      { -0.022649645284213912, -1.1115045272547275, -0.11027136642473163, 3.595334581528655, 0.21396137948466662,
        -4.75106855334581, -0.4523876444360053, 2.135847011326489, 0.3130284362987625 }, -0.12723382760236385 },
    { "LineIn_L_lut_json", 1, 0,
      { 0.003708773357510072, 0.47987694476154275, -0.016785438638790357, -1.6654195871845852, 0.022751363874152525,
        2.18176704154391, -0.010976702138956112, -0.9599160006037575, 0.0008474501953504587 }, 0.03963287019293769 },
    { "LineIn_R_lut_json", 1, 1,
      { 0.009447171775748634, 0.4802640306653257, 0.14395933853698803, -1.753137619607462, -0.5849421208561456,
        2.3429730464685243, 0.7625618691029363, -1.042893228858985, -0.3262114261268927 }, 0.03337477489883004 },
};

inline const ShaperPolynomial& shaperPolynomial (int input, int channel)
{
    return shaperPolynomials[input * 2 + channel];
}

inline double polynomialResidual (const ShaperPolynomial& t, double x)
{
    double sum = 0.0;
    for (int k = 0; k < 9; ++k)
        sum += t.c[(size_t) k] * std::pow (x, k + 2);
    return sum - t.p * x;
}

/** The curve the plug-in reads: the polynomial at the 4097 sample points, joined by straight
    lines and held at the ends; 0 for a non-finite input. */
class SampledResidual
{
public:
    explicit SampledResidual (const ShaperPolynomial& t)
    {
        for (size_t k = 0; k < points.size(); ++k)
            points[k] = polynomialResidual (t, -1.0 + (double) k / 2048.0);
    }

    double operator() (double x) const
    {
        if (! std::isfinite (x))
            return 0.0;
        if (x <= -1.0)
            return points.front();
        if (x >= 1.0)
            return points.back();
        const auto k = std::min ((size_t) ((x + 1.0) * 2048.0), points.size() - 2);
        const auto x0 = -1.0 + (double) k / 2048.0;
        return points[k] + (x - x0) * 2048.0 * (points[k + 1] - points[k]);
    }

private:
    std::array<double, 4097> points {};
};

} // namespace tarrow::test
