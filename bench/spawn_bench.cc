// Times whole runs of the programs against an empty static program, spawned
// in interleaved rounds so that any drift of the machine falls on all alike.
//
// spawn_bench RUNS EMPTY MORVIK VORKEL SYMCHART
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/spawn.h"

namespace {

struct Job {
  std::string label;
  std::vector<std::string> argv;
  std::vector<double> micros;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: spawn_bench RUNS EMPTY MORVIK VORKEL SYMCHART\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  std::vector<Job> jobs = {
      {"empty static program", {argv[2]}, {}},
      {"morvik 987650432 \"4417 Birch Lane\"",
       {argv[3], "987650432", "4417 Birch Lane"},
       {}},
      {"VORKEL '*HELLO-42*'", {argv[4], "*HELLO-42*"}, {}},
      {"symchart", {argv[5]}, {}},
  };
  // What one rectangle costs shows over many of them. A text fits across
  // the page up to 34 characters, 340 rectangles, so the longer runs are
  // batches of such texts, measured against a run of the empty text.
  jobs.push_back({"VORKEL, the empty text", {argv[4], ""}, {}});
  const int PAGES[] = {1, 10, 100, 1000};
  const int RECTANGLES_PER_PAGE = 340;
  std::string dir = "/tmp/spawn_bench." + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  for (int n : PAGES) {
    std::string list = dir + "/" + std::to_string(n) + ".txt";
    std::ofstream out(list);
    for (int i = 0; i < n; ++i) out << std::string(34, 'A') << '\n';
    jobs.push_back({"VORKEL --batch, " + std::to_string(n) + " pages",
                    {argv[4], "--batch", list},
                    {}});
  }

  // Each round runs the jobs in a fresh order, so that no job always
  // follows the same one: a run right after VORKEL's longest text is slower.
  std::vector<size_t> order(jobs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 random(1);
  for (int round = 0; round < runs; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i : order)
      jobs[i].micros.push_back(bench::time_run(jobs[i].argv) * 1e6);
  }

  double empty = median(jobs[0].micros);
  std::printf("median microseconds per run over %d interleaved rounds\n", runs);
  for (size_t i = 0; i < 4; ++i) {
    double m = median(jobs[i].micros);
    std::printf("  %-40s %8.1f us  %5.2f x empty\n", jobs[i].label.c_str(), m,
                m / empty);
  }
  std::printf(
      "cost per rectangle of VORKEL, above its empty text, in pages of 34 "
      "characters\n");
  double base = median(jobs[4].micros);
  for (size_t i = 5; i < jobs.size(); ++i) {
    int rectangles = RECTANGLES_PER_PAGE * PAGES[i - 5];
    double m = median(jobs[i].micros);
    std::printf("  %6d pages %8d rectangles %10.1f us  %6.3f us/rect\n",
                PAGES[i - 5], rectangles, m, (m - base) / rectangles);
  }
  std::string cleanup = "rm -rf " + dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
