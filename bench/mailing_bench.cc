// Measures a mailing: 100,000 records on avery-5161, 5,000 sheets, printed
// to a file, in CPU time and peak memory against 10 records, with tracking
// codes from the list and from a serial file; beside the same pieces as
// 100,000 lines of an imb batch, and against glabels-3-batch merging the
// same CSV onto the same sheet, when it is given.
//
// mailing_bench RUSAGE_RUN MAILING IMB [RECORDS [GLABELS_BATCH]]
//
// RECORDS, 100000 unless given, is the size of the large mailing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/spawn.h"

namespace {

// What one run cost.
struct Cost {
  double wall = 0;
  double cpu = 0;
  long max_rss_kb = 0;
  int status = -1;
};

// The program that runs each measured one and reports its cost.
std::string rusage_run;

// Runs `words` with standard output to `out` and the printer to `printer`,
// through rusage_run, and returns what it cost.
Cost measure(const std::vector<std::string>& words, const std::string& out,
             const std::string& printer, const std::string& dir) {
  std::string report = dir + "/cost.txt";
  std::vector<char*> argv = {rusage_run.data(), const_cast<char*>(out.c_str())};
  for (const std::string& w : words)
    argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  std::string printer_var = "PCL_PRINTER=" + printer;
  std::string path_var = "PATH=/usr/bin:/bin";
  std::string home_var = std::string("HOME=") +
                         (std::getenv("HOME") ? std::getenv("HOME") : "/tmp");
  char* envp[] = {printer_var.data(), path_var.data(), home_var.data(),
                  nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, report.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Cost cost;
  double start = bench::now_seconds();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) {
    std::fprintf(stderr, "mailing_bench: cannot run %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status;
  waitpid(pid, &status, 0);
  cost.wall = bench::now_seconds() - start;
  std::FILE* file = std::fopen(report.c_str(), "r");
  if (file == nullptr || std::fscanf(file, "%d %lf %ld", &cost.status,
                                     &cost.cpu, &cost.max_rss_kb) != 3) {
    std::fprintf(stderr, "mailing_bench: %s told nothing\n", argv[0]);
    std::exit(1);
  }
  std::fclose(file);
  return cost;
}

void report(const std::string& what, const Cost& cost, int pieces) {
  std::printf("  %-46s %7.3f s CPU %7.3f s wall %7ld KiB %7.2f us/piece%s\n",
              what.c_str(), cost.cpu, cost.wall, cost.max_rss_kb,
              cost.cpu / pieces * 1e6, cost.status == 0 ? "" : "  (failed)");
}

std::string digits(std::mt19937& random, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
  return s;
}

struct Lists {
  // The mailing list with a tracking code a record, the same without one,
  // and the pieces as imb batch lines.
  std::string csv, untracked, batch;
};

Lists make_lists(int records) {
  std::mt19937 random(100000);
  static const char* const CITIES[] = {"Springfield IL", "Chicago IL",
                                       "Dallas TX", "Portland OR"};
  Lists lists;
  lists.csv =
      "name,company,address1,address2,city,state,zip,zip4,delivery_point,"
      "tracking,imb\n";
  lists.untracked = "name,company,address1,address2,city,state,zip,zip4\n";
  for (int i = 0; i < records; ++i) {
    std::string zip = digits(random, 5), zip4 = digits(random, 4),
                point = digits(random, 2);
    std::string tracking = "00040123456" + digits(random, 9);
    std::string city = CITIES[i % 4];
    std::string name = "Person " + std::to_string(i + 1);
    std::string company = i % 3 == 0 ? "Quill & Sons" : "";
    std::string street = std::to_string(random() % 9999 + 1) + " Birch Lane";
    // Four lines at most, all that a 1 in label holds with the barcode.
    std::string secondary =
        i % 5 == 0 && company.empty() ? "Apt " + digits(random, 2) : "";
    std::string common = name + "," + company + "," + street + "," + secondary +
                         "," + city.substr(0, city.size() - 3) + "," +
                         city.substr(city.size() - 2) + "," + zip + "," + zip4;
    lists.csv += common + "," + point + "," + tracking + "," + tracking + zip +
                 zip4 + point + "\n";
    lists.untracked += common + "\n";
    lists.batch += tracking + "\t" + zip + zip4 + point + "\n";
  }
  return lists;
}

// A document of glabels for avery-5161 as the label maker publishes it: the
// IMb of the record's tracking and routing codes above its address, in
// 12-point Courier.
std::string glabels_document(const std::string& csv) {
  return R"(<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="Avery" part="5161" size="US-Letter" description="Address Labels">
    <Meta category="label"/>
    <Label-rectangle id="0" width="4in" height="1in" round="0in" x_waste="0in" y_waste="0in">
      <Markup-margin size="0.0625in"/>
      <Layout nx="2" ny="10" x0="0.15625in" y0="0.5in" dx="4.1875in" dy="1in"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-barcode x="0.1875in" y="0.06in" w="3.1in" h="0.16in" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0" style="ONECODE" text="False" checksum="True" color="0x000000ff" field="imb"/>
    <Object-text x="0.1875in" y="0.25in" w="3.6in" h="0.7in" a0="1" a1="0" a2="0" a3="1" a4="0" a5="0" justify="Left" valign="Top" auto_shrink="False">
      <Span font_family="Courier" font_size="12" font_weight="Regular" font_italic="False" color="0x000000ff" line_spacing="1">${name}
${company}
${address2}
${address1}
${city} ${state} ${zip}-${zip4}</Span>
    </Object-text>
  </Objects>
  <Merge type="Text/Comma/Line1Keys" src=")" +
         csv + R"("/>
</Glabels-document>
)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: mailing_bench RUSAGE_RUN MAILING IMB "
                 "[RECORDS [GLABELS_BATCH]]\n");
    return 2;
  }
  rusage_run = argv[1];
  std::string mailing = argv[2], imb = argv[3];
  const int MANY = argc > 4 ? std::atoi(argv[4]) : 100000, FEW = 10;
  std::string glabels = argc > 5 ? argv[5] : "";
  std::string dir = "/tmp/mailing_bench." + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);

  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("a mailing on avery-5161 to a file, 20 labels a sheet\n");
  for (int records : {FEW, MANY}) {
    Lists lists = make_lists(records);
    std::string csv = dir + "/list.csv";
    std::ofstream(csv) << lists.csv;
    std::string n = std::to_string(records);
    Cost cost = measure({mailing, "--stock", "avery-5161", csv},
                        dir + "/log.txt", dir + "/sheets.pcl", dir);
    report("mailing, " + n + " records", cost, records);
    struct stat st;
    stat((dir + "/sheets.pcl").c_str(), &st);
    std::printf("    %lld bytes of PCL\n", static_cast<long long>(st.st_size));
    unlink((dir + "/sheets.pcl").c_str());
    if (records != MANY) continue;

    // The tracking codes made from a serial file, which is made durable
    // before each of the 5,000 sheets.
    std::string untracked = dir + "/untracked.csv";
    std::ofstream(untracked) << lists.untracked;
    std::string serials = dir + "/serials";
    unlink(serials.c_str());
    cost = measure({mailing, "--stock", "avery-5161", "--mailer-id", "123456",
                    "--service-type", "040", "--serial-file", serials,
                    "--first-serial", "1", untracked},
                   dir + "/log.txt", dir + "/sheets.pcl", dir);
    report("mailing, " + n + " records, serial file", cost, records);
    unlink((dir + "/sheets.pcl").c_str());

    std::string batch = dir + "/batch.txt";
    std::ofstream(batch) << lists.batch;
    cost = measure({imb, "--batch", batch}, dir + "/bars.txt",
                   dir + "/pages.pcl", dir);
    report("imb --batch, " + n + " lines (a page each)", cost, records);
    unlink((dir + "/pages.pcl").c_str());
  }
  if (!glabels.empty()) {
    for (int records : {FEW, MANY}) {
      Lists lists = make_lists(records);
      std::string csv = dir + "/glabels.csv";
      std::ofstream(csv) << lists.csv;
      std::string document = dir + "/labels.glabels";
      std::ofstream(document) << glabels_document(csv);
      Cost cost = measure({glabels, "-o", dir + "/labels.pdf", document},
                          dir + "/glabels.txt", "/dev/null", dir);
      report("glabels-3-batch, " + std::to_string(records) + " records (PDF)",
             cost, records);
    }
  }
  std::string cleanup = "rm -rf " + dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
