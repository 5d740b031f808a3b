// Console reporter for the comparison benchmarks: prints the usual table and
// keeps the real time per iteration of every run, so main can print the
// ratio between our code and the reference after the runs.
#ifndef BENCH_RATIOREPORTER_H
#define BENCH_RATIOREPORTER_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
   void ReportRuns(const std::vector<Run>& runs) override
   {
      for (const Run& run : runs)
      {
         // Aggregate rows (mean, median, stddev) are ignored.
         if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
            continue;
         mTimes[run.benchmark_name()].push_back(run.real_accumulated_time / double(run.iterations));
      }
      ConsoleReporter::ReportRuns(runs);
   }

   // Median seconds per iteration over the repetitions; negative when the
   // benchmark did not run.
   double seconds(const std::string& name) const
   {
      auto found = mTimes.find(name);
      if (found == mTimes.end() || found->second.empty())
         return -1.0;
      std::vector<double> times = found->second;
      std::sort(times.begin(), times.end());
      const size_t middle = times.size() / 2;
      return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2.0;
   }

private:
   std::map<std::string, std::vector<double>> mTimes;
};

#endif
