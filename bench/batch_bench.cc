// Measures pieces per second of a mailing: a 10,000-line --batch of each
// program, the same pieces as separate runs, and the batch modes of other
// barcode programs on the same data, all with their output thrown away.
//
// batch_bench MORVIK VORKEL IMB [ZINT] [BARCODE]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/spawn.h"

namespace {

const int PIECES = 10000;
// Separate runs are timed on this many of the pieces.
const int SEPARATE = 500;

// The best of three runs, which is the least disturbed by the machine, with
// the pages going to `printer`, a queue file made afresh for each run.
double best_of_three(const std::vector<std::string>& words,
                     const std::string& printer = "/dev/null") {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    if (printer != "/dev/null") std::remove(printer.c_str());
    best = std::min(best, bench::time_run(words, printer));
  }
  return best;
}

std::string digits(std::mt19937& random, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
  return s;
}

struct Program {
  std::string name;
  std::string path;
  // Each piece as a list line and as the words of a separate run.
  std::vector<std::string> lines;
  std::vector<std::vector<std::string>> runs;
  // Other programs' batch modes on the same data, by name.
  std::vector<std::pair<std::string, std::vector<std::string>>> peers;
};

void report(const std::string& what, double seconds, int pieces) {
  std::printf("  %-44s %10.0f pieces/s %8.2f us/piece\n", what.c_str(),
              pieces / seconds, seconds / pieces * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: batch_bench MORVIK VORKEL IMB [ZINT] [BARCODE]\n");
    return 2;
  }
  std::string zint = argc > 4 ? argv[4] : "";
  std::string barcode = argc > 5 ? argv[5] : "";
  std::string dir = "/tmp/batch_bench." + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  std::mt19937 random(10000);

  Program morvik{"morvik", argv[1], {}, {}, {}};
  Program vorkel{"VORKEL", argv[2], {}, {}, {}};
  Program imb{"imb", argv[3], {}, {}, {}};
  std::string zips, codes, mail;
  for (int i = 0; i < PIECES; ++i) {
    std::string zip = digits(random, 9);
    std::string address = std::to_string(random() % 9999 + 1) + " Birch Lane";
    morvik.lines.push_back(zip + "\t" + address);
    morvik.runs.push_back({morvik.path, zip, address});
    zips += zip + "\n";
    std::string code = "LOT-" + digits(random, 6);
    vorkel.lines.push_back("*" + code + "*");
    vorkel.runs.push_back({vorkel.path, "*" + code + "*"});
    codes += code + "\n";
    std::string tracking = digits(random, 20);
    tracking[1] = '0';
    std::string routing = digits(random, 11);
    imb.lines.push_back(tracking + "\t" + routing);
    imb.runs.push_back({imb.path, tracking, routing});
    mail += tracking + "-" + routing + "\n";
  }
  std::ofstream(dir + "/zips.txt") << zips;
  std::ofstream(dir + "/codes.txt") << codes;
  std::ofstream(dir + "/mail.txt") << mail;
  // zint as a user runs it, writing a PNG file a piece, and at its
  // cheapest, vector output to stdout.
  if (!zint.empty()) {
    for (auto [program, symbology, list] :
         {std::tuple{&morvik, "POSTNET", "/zips.txt"},
          std::tuple{&imb, "USPS_IMAIL", "/mail.txt"}}) {
      program->peers.push_back(
          {std::string("zint -b ") + symbology + " --batch (PNG files)",
           {zint, "-b", symbology, "--batch", "-i", dir + list, "-o",
            dir + "/out~~~~~.png"}});
      program->peers.push_back(
          {std::string("zint -b ") + symbology + " --batch --direct (EPS)",
           {zint, "-b", symbology, "--batch", "--direct", "--filetype=EPS",
            "-i", dir + list}});
    }
  }
  if (!barcode.empty()) {
    vorkel.peers.push_back(
        {"barcode -e 39 -i FILE (PostScript)",
         {barcode, "-e", "39", "-i", dir + "/codes.txt", "-o", "/dev/null"}});
    vorkel.peers.push_back({"barcode -e 39 -P -i FILE (PCL)",
                            {barcode, "-e", "39", "-P", "-i",
                             dir + "/codes.txt", "-o", "/dev/null"}});
  }

  std::printf("%d pieces a batch, separate runs timed on %d of them\n", PIECES,
              SEPARATE);
  for (Program* p : {&morvik, &vorkel, &imb}) {
    std::string list;
    for (const std::string& line : p->lines) list += line + "\n";
    std::string list_path = dir + "/" + p->name + ".txt";
    std::ofstream(list_path) << list;
    std::printf("%s\n", p->name.c_str());
    double batch = best_of_three({p->path, "--batch", list_path});
    report(p->name + " --batch", batch, PIECES);
    double separate = 0;
    for (int i = 0; i < SEPARATE; ++i) separate += bench::time_run(p->runs[i]);
    report("separate runs", separate, SEPARATE);
    std::printf("  --batch is %.0f times faster than separate runs\n",
                (separate / SEPARATE) / (batch / PIECES));
    // A batch into a queue file costs one write a page more than one to
    // /dev/null, and nothing else.
    std::string queue = dir + "/queue.pcl";
    double into_file = best_of_three({p->path, "--batch", list_path}, queue);
    report(p->name + " --batch into a queue file", into_file, PIECES);
    std::printf(
        "  --batch into a queue file is %.0f times faster than "
        "separate runs\n",
        (separate / SEPARATE) / (into_file / PIECES));
    for (const auto& [name, words] : p->peers) {
      double peer = best_of_three(words);
      report(name, peer, PIECES);
      std::printf("  --batch is %.1f times faster than %s\n", peer / batch,
                  name.c_str());
    }
  }
  std::string cleanup = "rm -rf " + dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
