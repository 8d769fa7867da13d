#ifndef QUENDAR_STUDENTT_H
#define QUENDAR_STUDENTT_H

// Student's t distribution, for the confidence interval of a change between
// two groups of runs. Computed here rather than taken from a statistics
// library, so that every tool and every managed host gives the same interval
// for the same samples. Degrees of freedom need not be whole numbers: Welch's
// interval rarely gives whole ones.

// The probability that T exceeds t. NaN for degrees of freedom that are not
// a positive number, or a t that is not a number.
double StudentTUpperTail(double t, double degreesOfFreedom);

// The t below which T falls with the given probability (the quantile): for
// a two-sided 99 % interval, StudentTQuantile(0.995, df). NaN for a
// probability outside (0, 1) or degrees of freedom that are not a positive
// number; infinite degrees of freedom give the normal distribution's quantile.
double StudentTQuantile(double probability, double degreesOfFreedom);

#endif
