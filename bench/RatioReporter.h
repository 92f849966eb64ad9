#pragma once
// A console reporter that also keeps each benchmark's real and CPU time per
// iteration, so a benchmark can print its ratios against a baseline that
// ran in the same process. Of repeated runs it keeps the fastest: the
// machine is shared, and other work only ever adds time.

#include "bench/Summary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

struct BenchTimes {
    double real = 0;
    double cpu = 0;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            benchmark::BenchmarkName name = run.run_name;
            name.repetitions.clear();  // repeated runs share one entry
            // In seconds, so that benchmarks of different units compare.
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            const BenchTimes time{run.GetAdjustedRealTime() / unit, run.GetAdjustedCPUTime() / unit};
            auto [entry, fresh] = times.try_emplace(name.str(), time);
            if (!fresh)
                entry->second = {std::min(entry->second.real, time.real), std::min(entry->second.cpu, time.cpu)};
        }
    }
    std::map<std::string, BenchTimes> times;   // by benchmark name, in seconds

    // Prints ours / base in real and CPU time, with the goal, when both ran.
    void PrintRatio(const std::string& ours, const std::string& base, const char* goal) const
    {
        const auto a = times.find(ours), b = times.find(base);
        if (a == times.end() || b == times.end() || b->second.real <= 0 || b->second.cpu <= 0)
            return;
        std::cout << "  " << ours << " / " << base << ": " << a->second.real / b->second.real << "x real, "
                  << a->second.cpu / b->second.cpu << "x CPU (goal " << goal << ")\n";
    }

    enum class Clock { cpu, real };

    // ours / base; 0 when either did not run.
    double Ratio(const std::string& ours, const std::string& base, Clock clock) const
    {
        const auto a = times.find(ours), b = times.find(base);
        if (a == times.end() || b == times.end() || b->second.cpu <= 0 || b->second.real <= 0)
            return 0;
        return clock == Clock::cpu ? a->second.cpu / b->second.cpu : a->second.real / b->second.real;
    }

    // Prints the ratio line and hands one of its figures to the summary
    // table: CPU time, the steadier one on a shared machine, unless the work
    // runs in another process, which only real time sees.
    void Goal(const std::string& measure, const std::string& ours, const std::string& base, double goal,
              Clock clock = Clock::cpu) const
    {
        char limit[32];
        std::snprintf(limit, sizeof limit, "<= %g", goal);
        PrintRatio(ours, base, limit);
        if (const double ratio = Ratio(ours, base, clock); ratio > 0)
            ReportGoal(measure, goal, ratio);
    }
};
