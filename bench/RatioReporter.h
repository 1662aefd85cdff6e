#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Prints Google Benchmark's table and keeps each run's real time by name, so a benchmark program
// can report ratios of runs measured side by side in one process.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "label: numerator / denominator" when both ran.
    void PrintRatio(const char* label, const std::string& numerator, const std::string& denominator) const {
        const auto top = times.find(numerator);
        const auto bottom = times.find(denominator);
        if (top != times.end() && bottom != times.end()) {
            std::printf("%s: %.2f\n", label, top->second / bottom->second);
        }
    }

    std::map<std::string, double> times;
};
