#pragma once
// Console reporter that keeps the median real time of every benchmark (or its single run)
// and prints, after the table, how each measured run compares with its baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;  // without the "/real_time" suffix
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !medians_.count(name))) {
                times_[name] = run.GetAdjustedRealTime();
                units_[name] = benchmark::GetTimeUnitString(run.time_unit);
                if (median) medians_.insert(name);
            }
        }
    }

    // Prints "<measured> / <baseline>" for every pair whose both runs were measured.
    void print_ratios(const char* title, const std::vector<std::pair<std::string, std::string>>& pairs) const {
        std::printf("\n%s (median of the repetitions)\n", title);
        std::printf("%-44s %-36s %12s %12s %7s\n", "measured", "baseline", "measured", "baseline", "ratio");
        for (const auto& [measured, baseline] : pairs) {
            auto m = times_.find(measured);
            auto b = times_.find(baseline);
            if (m == times_.end() || b == times_.end() || b->second <= 0) continue;
            std::printf("%-44s %-36s %9.3f %-2s %9.3f %-2s %7.2f\n", measured.c_str(), baseline.c_str(), m->second,
                        units_.at(measured).c_str(), b->second, units_.at(baseline).c_str(), m->second / b->second);
        }
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, std::string> units_;
    std::set<std::string> medians_;
};

// Runs the benchmarks with five repetitions unless the command line says otherwise.
inline int run_with_ratios(int argc, char** argv, RatioReporter& reporter) {
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=5")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vantrel::bench
