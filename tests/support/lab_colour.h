// Colour differences as a person sees them: CIE L*a*b* (1976) of 8-bit sRGB
// components over the D65 white, and the 1976 difference (the straight
// distance in L*a*b*). Colours whose difference is under about 2 look alike;
// 6 or more tell apart at a glance.
#pragma once

#include <array>
#include <cmath>

namespace lab_colour {

using Lab = std::array<double, 3>;

inline Lab ToLab(int red, int green, int blue) {
    auto linear = [](int v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    const double r = linear(red), g = linear(green), b = linear(blue);
    const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * b,
                           (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883};
    double f[3];
    for (int i = 0; i < 3; i++) f[i] = xyz[i] > 216.0 / 24389 ? std::cbrt(xyz[i]) : (24389.0 / 27 * xyz[i] + 16) / 116;
    return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

inline double Difference(const Lab& a, const Lab& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The mean of colours in L*a*b*: how a ground of fine texture or dithering,
// whose pixels the eye does not tell apart at a glance, looks as a whole.
struct Mean {
    Lab sum{0, 0, 0};
    int count = 0;
    void Add(const Lab& c) {
        for (int i = 0; i < 3; i++) sum[size_t(i)] += c[size_t(i)];
        count++;
    }
    Lab Value() const {
        if (!count) return sum;
        return {sum[0] / count, sum[1] / count, sum[2] / count};
    }
};

}  // namespace lab_colour
