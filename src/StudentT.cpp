#include "StudentT.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

// Beyond this many degrees of freedom the t distribution is the normal one
// to within what a double holds, and the expansions below are exact enough.
constexpr double kNormalBeyond = 1e7;
constexpr double kQuantileByExpansionBeyond = 1e5;

// ln Γ(x) for x > 0 by Lanczos' series (g = 7, nine terms), good to about
// fifteen digits. Not std::lgamma: it sets the process-wide signgam, which
// races when two threads compare at once.
double LogGamma(double x)
{
    static constexpr double kCoefficients[] = {
        0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
        771.32342877765313,   -176.61502916214059,   12.507343278686905,
        -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7,
    };
    if (x < 0.5) {
        // Γ(x) Γ(1 - x) = π / sin(πx)
        return std::log(kPi / std::sin(kPi * x)) - LogGamma(1.0 - x);
    }
    x -= 1.0;
    double series = kCoefficients[0];
    for (int i = 1; i < 9; ++i) {
        series += kCoefficients[i] / (x + i);
    }
    const double t = x + 7.5;
    return 0.5 * std::log(2.0 * kPi) + (x + 0.5) * std::log(t) - t + std::log(series);
}

// The continued fraction of the regularized incomplete beta function, by
// Lentz's method. It converges quickly for x < (a + 1) / (a + b + 2); the
// caller turns the other half around by symmetry.
double BetaFraction(double a, double b, double x)
{
    constexpr double kTiny = 1e-300;
    constexpr double kEpsilon = 1e-15;
    constexpr int kMostSteps = 10000;  // enough for a and b up to about 1e7
    auto awayFromZero = [](double v) { return std::fabs(v) < kTiny ? kTiny : v; };
    double c = 1.0;
    double d = 1.0 / awayFromZero(1.0 - (a + b) * x / (a + 1.0));
    double fraction = d;
    for (int m = 1; m <= kMostSteps; ++m) {
        const double twoM = 2.0 * m;
        // The even step, then the odd one.
        double term = m * (b - m) * x / ((a + twoM - 1.0) * (a + twoM));
        d = 1.0 / awayFromZero(1.0 + term * d);
        c = awayFromZero(1.0 + term / c);
        fraction *= d * c;
        term = -(a + m) * (a + b + m) * x / ((a + twoM) * (a + twoM + 1.0));
        d = 1.0 / awayFromZero(1.0 + term * d);
        c = awayFromZero(1.0 + term / c);
        const double factor = d * c;
        fraction *= factor;
        if (std::fabs(factor - 1.0) < kEpsilon) {
            break;
        }
    }
    return fraction;
}

// I_x(a, b), with y = 1 - x given as well so that neither loses its digits
// near 1.
double RegularizedBeta(double a, double b, double x, double y)
{
    if (x <= 0) {
        return 0.0;
    }
    if (y <= 0) {
        return 1.0;
    }
    const double front =
        std::exp(a * std::log(x) + b * std::log(y) + LogGamma(a + b) - LogGamma(a) - LogGamma(b));
    if (x < (a + 1.0) / (a + b + 2.0)) {
        return front * BetaFraction(a, b, x) / a;
    }
    return 1.0 - front * BetaFraction(b, a, y) / b;
}

double StudentTDensity(double t, double degreesOfFreedom)
{
    const double v = degreesOfFreedom;
    return std::exp(LogGamma((v + 1.0) / 2.0) - LogGamma(v / 2.0) - 0.5 * std::log(v * kPi) -
                    (v + 1.0) / 2.0 * std::log1p(t * t / v));
}

double NormalUpperTail(double z)
{
    return 0.5 * std::erfc(z / std::sqrt(2.0));
}

double NormalDensity(double z)
{
    return std::exp(-0.5 * z * z) / std::sqrt(2.0 * kPi);
}

// The x >= 0 at which a decreasing upper tail falls to `target` (< 0.5):
// Newton's steps from `guess`, kept inside a bracket that halves whenever a
// step would leave it, so a poor guess or a flat density only slows it.
template <typename Tail, typename Density>
double SolveUpperTail(double target, Tail tail, Density density, double guess)
{
    double low = 0.0;
    double high = 1.0;
    while (tail(high) > target) {
        low = high;
        high *= 2.0;
        if (std::isinf(high)) {
            return high;
        }
    }
    double x = guess > low && guess < high ? guess : 0.5 * (low + high);
    for (int step = 0; step < 200; ++step) {
        const double excess = tail(x) - target;
        if (excess == 0) {
            return x;
        }
        (excess > 0 ? low : high) = x;
        const double slope = density(x);
        double next = slope > 0 ? x + excess / slope : kNaN;
        if (!(next > low && next < high)) {
            next = 0.5 * (low + high);
        }
        if (std::fabs(next - x) <= 1e-14 * x) {
            return next;
        }
        x = next;
    }
    return x;
}

// The t quantile from the normal one z by its expansion in 1 / df
// (Fisher's, as Abramowitz and Stegun 26.7.5 give it): exact to a double
// for very large df, and a close first guess from about 3 on.
double TQuantileFromNormal(double z, double degreesOfFreedom)
{
    const double v = degreesOfFreedom;
    const double z2 = z * z;
    const double g1 = (z2 + 1.0) * z / 4.0;
    const double g2 = ((5.0 * z2 + 16.0) * z2 + 3.0) * z / 96.0;
    const double g3 = (((3.0 * z2 + 19.0) * z2 + 17.0) * z2 - 15.0) * z / 384.0;
    return z + g1 / v + g2 / (v * v) + g3 / (v * v * v);
}

}  // namespace

double StudentTUpperTail(double t, double degreesOfFreedom)
{
    if (std::isnan(t) || !(degreesOfFreedom > 0)) {
        return kNaN;
    }
    if (t < 0) {
        return 1.0 - StudentTUpperTail(-t, degreesOfFreedom);
    }
    if (degreesOfFreedom > kNormalBeyond) {
        return NormalUpperTail(t);
    }
    const double t2 = t * t;
    if (std::isinf(t2)) {
        return 0.0;
    }
    const double sum = degreesOfFreedom + t2;
    return 0.5 * RegularizedBeta(degreesOfFreedom / 2.0, 0.5, degreesOfFreedom / sum, t2 / sum);
}

double StudentTQuantile(double probability, double degreesOfFreedom)
{
    if (!(probability > 0 && probability < 1) || !(degreesOfFreedom > 0)) {
        return kNaN;
    }
    if (probability == 0.5) {
        return 0.0;
    }
    // The distribution is symmetric: solve for the upper tail.
    const double tail = probability > 0.5 ? 1.0 - probability : probability;
    const double sign = probability > 0.5 ? 1.0 : -1.0;
    const double z = SolveUpperTail(tail, NormalUpperTail, NormalDensity, 2.0);
    if (degreesOfFreedom > kQuantileByExpansionBeyond) {
        return sign * TQuantileFromNormal(z, degreesOfFreedom);
    }
    const double t = SolveUpperTail(
        tail, [degreesOfFreedom](double x) { return StudentTUpperTail(x, degreesOfFreedom); },
        [degreesOfFreedom](double x) { return StudentTDensity(x, degreesOfFreedom); },
        TQuantileFromNormal(z, degreesOfFreedom));
    return sign * t;
}
