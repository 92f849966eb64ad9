#pragma once
// The one table scripts/bench prints at the end of a run gathers the lines
// that every benchmark program writes through ReportGoal: a measure, its
// goal (the figure must not exceed it) and the figure of this run.

#include <cstdio>
#include <string>

inline void ReportGoal(const std::string& measure, double goal, double figure)
{
    std::printf("summary | %s | %g | %.2f\n", measure.c_str(), goal, figure);
    std::fflush(stdout);
}
