// The bench scores, for the tests that hold every score to the same rule.
#include "../../../bench/bench_scores.cpp"
