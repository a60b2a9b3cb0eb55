#pragma once
// Console reporter that keeps the median real time and counters of every benchmark (or of its
// single run) and prints, after the table, how each measured run compares with its baseline.
// A benchmark is named by its function ("BM_Download") or by its full run name
// ("BM_Download/real_time"); aggregates other than the median are never used.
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
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (!median && run.run_type != Run::RT_Iteration)) continue;
            for (const std::string& name : {run.run_name.function_name, run.run_name.str()}) {
                if (!median && medians_.count(name)) continue;
                times_[name] = run.GetAdjustedRealTime();
                units_[name] = benchmark::GetTimeUnitString(run.time_unit);
                for (const auto& [counter, value] : run.counters) counters_[name][counter] = value.value;
                if (median) medians_.insert(name);
            }
        }
    }

    // The same for a counter of both runs, such as CPU milliseconds per iteration.
    void print_counter_ratios(const char* title, const std::string& counter,
                              const std::vector<std::pair<std::string, std::string>>& pairs) const {
        std::printf("\n%s (median of the repetitions)\n", title);
        std::printf("%-44s %-36s %12s %12s %7s\n", "measured", "baseline", "measured", "baseline", "ratio");
        for (const auto& [measured, baseline] : pairs) {
            const double* m = counter_of(measured, counter);
            const double* b = counter_of(baseline, counter);
            if (!m || !b || *b <= 0) {
                std::printf("%-44s %-36s %12s %12s %7s\n", measured.c_str(), baseline.c_str(), "-", "-", "n/a");
                continue;
            }
            std::printf("%-44s %-36s %12.3f %12.3f %7.2f\n", measured.c_str(), baseline.c_str(), *m, *b, *m / *b);
        }
    }

    // Prints "<measured> / <baseline>" for every pair whose both runs were measured.
    void print_ratios(const char* title, const std::vector<std::pair<std::string, std::string>>& pairs) const {
        std::printf("\n%s (median of the repetitions)\n", title);
        std::printf("%-44s %-36s %12s %12s %7s\n", "measured", "baseline", "measured", "baseline", "ratio");
        for (const auto& [measured, baseline] : pairs) {
            auto m = times_.find(measured);
            auto b = times_.find(baseline);
            if (m == times_.end() || b == times_.end() || b->second <= 0) {
                // A pair left out silently reads as a missing figure; say so.
                std::printf("%-44s %-36s %12s %12s %7s\n", measured.c_str(), baseline.c_str(), "-", "-", "n/a");
                continue;
            }
            std::printf("%-44s %-36s %9.3f %-2s %9.3f %-2s %7.2f\n", measured.c_str(), baseline.c_str(), m->second,
                        units_.at(measured).c_str(), b->second, units_.at(baseline).c_str(), m->second / b->second);
        }
    }

private:
    const double* counter_of(const std::string& name, const std::string& counter) const {
        auto it = counters_.find(name);
        if (it == counters_.end()) return nullptr;
        auto c = it->second.find(counter);
        return c == it->second.end() ? nullptr : &c->second;
    }

    std::map<std::string, double> times_;
    std::map<std::string, std::map<std::string, double>> counters_;
    std::map<std::string, std::string> units_;
    std::set<std::string> medians_;
};

// Runs the benchmarks with five repetitions, the repetitions of the measured runs and of their
// baselines interleaved, unless the command line says otherwise.
inline int run_with_ratios(int argc, char** argv, RatioReporter& reporter) {
    std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                            const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace vantrel::bench
