// Times quillrot against the programs a user would otherwise reach for, as whole
// processes started side by side: each case and its reference alternate, round after
// round, and the medians of their pairwise ratios are held against the goals, with the
// interquartile range of those ratios beside them. Prints a table, the goals not yet
// met, and exits 0; with --check it exits 1 when a goal it judged is not met. It exits
// 1 too when it cannot run (a program fails, a folder cannot be made, an unknown
// option, or --only naming no row). The driver stays small, since a child's peak memory
// as the system reports it includes what its parent had when it started.
//
//   quillrot_bench [--dir FOLDER] [--disk FOLDER] [--rounds N] [--only TEXT] [--check]
//
// FOLDER for --dir should be in memory (a tmpfs), so that the disk plays no part;
// --disk names one on a disk, for the cases that wait for the output to reach it.
// --only judges just the rows whose name holds TEXT, timing the cases they need: an
// issue's goals are judged on its own rows while the rest of the table is not run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/kernels/kernels.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// Every way the benchmark cannot run ends it with this status, as a goal missed under
// --check does: either way the figures cannot be taken as they stand.
constexpr int kFailed = 1;

// The folders the run made, which hold a gibibyte and more of inputs in memory: a run
// that fails removes them too.
std::vector<fs::path> madeFolders;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "quillrot_bench: " << message << "\n";
  for (const fs::path& folder : madeFolders) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::exit(kFailed);
}

struct Measure {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds
  double peakMiB = 0;
};

struct Command {
  std::vector<std::string> argv;
  fs::path input;        // standard input
  fs::path output;       // standard output, or /dev/null
  fs::path removeFirst;  // what the previous run wrote, so that each run starts alike
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

Measure Run(const Command& command) {
  if (!command.removeFirst.empty()) {
    fs::remove(command.removeFirst);
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, command.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& word : command.argv) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], &files, nullptr, argv.data(), environ) != 0) {
    Fail(std::string("cannot start ") + argv[0]);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&files);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail(std::string(argv[0]) + " failed");
  }
  return {wall.count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The value a share `at` of the way through the sorted values, between neighbours as
// need be: 0.5 the median, 0.25 and 0.75 the quartiles.
double Quantile(std::vector<double> values, double at) {
  std::sort(values.begin(), values.end());
  const double place = at * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(place));
  const std::size_t above = std::min(below + 1, values.size() - 1);
  const double fraction = place - static_cast<double>(below);
  return values[below] + (values[above] - values[below]) * fraction;
}

double Median(const std::vector<double>& values) { return Quantile(values, 0.5); }

// The name of the line-end kernel quillrot runs on this processor: the fastest it can.
std::string LineEndKernel() {
  for (const NamedKernel& named : kKernelNames) {
    if (FindKernel(named.kernel) != nullptr) {
      return std::string(named.name);
    }
  }
  return "portable";
}

// Text that looks like prose: words of letters, seeded so that runs compare.
class TextMaker {
 public:
  explicit TextMaker(std::uint64_t seed) : random(seed) {}

  // Lines of about `width` bytes, LF included, up to `bytes` in all.
  void Lines(const fs::path& name, std::uint64_t bytes, int width) {
    std::ofstream out(name, std::ios::binary);
    std::string line;
    for (std::uint64_t written = 0; written < bytes; written += line.size()) {
      line.clear();
      const int length = std::max(1, width - 8 + static_cast<int>(random() % 17));
      while (static_cast<int>(line.size()) < length - 1) {
        line += Word();
        line += ' ';
      }
      line.resize(static_cast<std::size_t>(length - 1));
      line += '\n';
      line.resize(static_cast<std::size_t>(std::min<std::uint64_t>(line.size(), bytes - written)));
      out << line;
    }
  }

  // Exactly `count` lines of `width` bytes each before their LF.
  void FixedLines(const fs::path& name, std::uint64_t count, int width) {
    std::ofstream out(name, std::ios::binary);
    for (std::uint64_t i = 0; i < count; ++i) {
      std::string line;
      while (static_cast<int>(line.size()) < width) {
        line += Word();
      }
      line.resize(static_cast<std::size_t>(width));
      out << line << '\n';
    }
  }

 private:
  std::string Word() {
    std::string word(1 + random() % 9, 'a');
    for (char& letter : word) {
      letter = static_cast<char>('a' + random() % 26);
    }
    return word;
  }

  std::mt19937_64 random;
};

// `bytes` random bytes, seeded so that runs compare.
void WriteRandom(const fs::path& name, std::uint64_t bytes, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string text(bytes, '\0');
  for (char& byte : text) {
    byte = static_cast<char>(random() & 0xff);
  }
  std::ofstream(name, std::ios::binary) << text;
}

// `from` over and over, to `bytes` in all, each byte raised by `shift`.
void WriteShiftedRepeats(const fs::path& from, const fs::path& to, std::uint64_t bytes, int shift) {
  std::ifstream in(from, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (text.empty()) {
    Fail("cannot read " + from.string());
  }
  std::string out;
  while (out.size() < bytes) {
    out += text.substr(0, bytes - out.size());
  }
  for (char& byte : out) {
    byte = static_cast<char>(byte + shift);
  }
  std::ofstream(to, std::ios::binary) << out;
}

// Copies `from` with every LF removed, and with an LF after every `width` bytes.
void Rewrap(const fs::path& from, const fs::path& to, std::uint64_t width) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  std::uint64_t column = 0;
  for (char byte; in.get(byte);) {
    if (byte == '\n') {
      continue;
    }
    out.put(byte);
    if (width != 0 && ++column == width) {
      out.put('\n');
      column = 0;
    }
  }
}

void WriteAnswers(const fs::path& name, const std::string& answers) {
  std::ofstream(name, std::ios::binary) << answers;
}

// tr's second set for raising every byte by `shift`, modulo 256.
std::string TrSet(int shift) {
  const int k = ((shift % 256) + 256) % 256;
  char set[64];
  if (k == 0) {
    std::snprintf(set, sizeof set, "\\000-\\377");
  } else {
    std::snprintf(set, sizeof set, "\\%03o-\\377\\000-\\%03o", k, k - 1);
  }
  return set;
}

// The nine bytes of `file` from `offset` on, moved on past any line end among them.
std::string CribFrom(const fs::path& file, std::uint64_t offset) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string line;
  std::getline(in, line);  // the rest of the line the offset falls in
  std::getline(in, line);
  return line.substr(0, 9);
}

struct Pair {
  std::vector<Measure> a;  // the case
  std::vector<Measure> b;  // its reference
  int batch = 1;           // the runs each measure is the total of
};

// The memory a row of the table holds the peak of the case's runs (or its reference's)
// against.
struct MemoryRow {
  std::string name;
  double budgetMiB = 0;
  bool ofReference = false;
};

// A row of the table's worth of work: quillrot doing one thing, and the program that
// stands for what it should cost.
struct Case {
  std::string name;
  Command quillrot;
  Command reference;
  // A second program whose times are added to the reference's, when it has words: the
  // reference is then the two, run one after the other.
  Command alsoReference{};
  // The most the ratio may be, for CPU and for wall time: 0 shows the ratio for
  // information only, and a negative wall target leaves wall time out.
  double cpuTarget = 0;
  double wallTarget = -1;
  // When set, CPU time is compared per byte of each one's input.
  double quillrotBytes = 0;
  double referenceBytes = 0;
  // Seconds without work before each round, for the memory a process gets after the
  // machine was idle; a case with a pause takes few rounds.
  int pause = 0;
  // The fewest rounds, when more than the benchmark's own number are needed.
  int rounds = 0;
  // The runs each measure is the total of, when set; otherwise as many as take
  // kShortestTotal, for a case whose runs are shorter.
  int batch = 0;
  std::vector<MemoryRow> memory{};
};

// A measure that takes less than this is the total of as many runs in a row as reach
// it, and its case takes at least kShortRounds rounds: a few milliseconds of a
// process's start wander by a tenth from run to run.
constexpr double kShortestTotal = 0.2;  // seconds
constexpr int kMostBatch = 500;
constexpr int kShortRounds = 21;
constexpr int kColdRounds = 3;

Measure RunBatch(const Command& command, int batch) {
  Measure total;
  for (int i = 0; i < batch; ++i) {
    const Measure one = Run(command);
    total.wall += one.wall;
    total.cpu += one.cpu;
    total.peakMiB = std::max(total.peakMiB, one.peakMiB);
  }
  return total;
}

// The reference's runs of a case, and those of the program added to it.
Measure RunReference(const Case& c, int batch) {
  Measure total = RunBatch(c.reference, batch);
  if (!c.alsoReference.argv.empty()) {
    const Measure more = RunBatch(c.alsoReference, batch);
    total.wall += more.wall;
    total.cpu += more.cpu;
    total.peakMiB = std::max(total.peakMiB, more.peakMiB);
  }
  return total;
}

Pair Alternate(const Case& c, int rounds) {
  Pair pair;
  if (c.pause == 0) {
    // The warm-up, which leaves caches and page tables as they will be for every
    // round, also says how long a run takes.
    const Measure a = Run(c.quillrot);
    const Measure b = RunReference(c, 1);
    const double shorter = std::min(a.wall, b.wall);
    if (c.batch > 0) {
      pair.batch = c.batch;
      rounds = std::max(rounds, kShortRounds);
    } else if (shorter < kShortestTotal) {
      pair.batch = std::min(kMostBatch,
                            static_cast<int>(std::ceil(kShortestTotal / std::max(shorter, 1e-4))));
      rounds = std::max(rounds, kShortRounds);
    }
  } else {
    rounds = kColdRounds;
  }
  rounds = std::max(rounds, c.rounds);
  for (int round = 0; round < rounds; ++round) {
    std::this_thread::sleep_for(std::chrono::seconds(c.pause));
    pair.a.push_back(RunBatch(c.quillrot, pair.batch));
    pair.b.push_back(RunReference(c, pair.batch));
  }
  return pair;
}

std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The ratios of a row: their median, and their quartiles for the spread.
struct Ratios {
  double median = 0;
  double low = 0;   // the lower quartile
  double high = 0;  // the upper quartile
  bool paired = true;
};

Ratios Spread(const std::vector<double>& ratios) {
  return {Median(ratios), Quantile(ratios, 0.25), Quantile(ratios, 0.75)};
}

struct Verdict {
  std::vector<std::string> notMet;

  // A target of 0 marks the row as information. A row is met when the upper quartile
  // of its ratios is within the target: a median within it whose spread reaches
  // beyond is a matter of the noise, and is marked "spread", not met.
  void Row(const std::string& name, const std::string& metric, double caseValue,
           double referenceValue, const Ratios& ratios, double target) {
    const char* mark = "info";
    if (target != 0) {
      mark = ratios.high <= target ? "met" : ratios.median <= target ? "spread" : "not met";
      if (ratios.high > target) {
        notMet.push_back(name + " (" + metric + ", " + Format("%.3f", ratios.median) + " of " +
                         Format("%.2f", target) + (ratios.median <= target ? ", spread" : "") +
                         ")");
      }
    }
    const std::string shownTarget = target == 0 ? "" : Format("%6.2f", target);
    const std::string spread =
        ratios.paired ? Format("%.3f", ratios.low) + "-" + Format("%.3f", ratios.high) : "";
    std::printf("| %-44s | %-12s | %9.3f | %9.3f | %6.3f | %-11s | %6s | %-7s |\n", name.c_str(),
                metric.c_str(), caseValue, referenceValue, ratios.median, spread.c_str(),
                shownTarget.c_str(), mark);
  }
};

std::vector<double> Field(const std::vector<Measure>& runs, double Measure::*field) {
  std::vector<double> values;
  for (const Measure& run : runs) {
    values.push_back(run.*field);
  }
  return values;
}

// The ratio of each round's case to its reference, each first divided by the bytes it
// handled.
Ratios PairedRatios(const Pair& pair, double Measure::*field, double aBytes = 1,
                    double bBytes = 1) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < pair.a.size(); ++i) {
    ratios.push_back((pair.a[i].*field / aBytes) / (pair.b[i].*field / bBytes));
  }
  return Spread(ratios);
}

void Report(Verdict& verdict, const Case& c, const Pair& pair) {
  // A batch's totals are shown as the time of one run.
  const double runs = pair.batch;
  if (c.quillrotBytes > 0) {
    verdict.Row(c.name, "CPU ns/byte",
                Median(Field(pair.a, &Measure::cpu)) / runs / c.quillrotBytes * 1e9,
                Median(Field(pair.b, &Measure::cpu)) / runs / c.referenceBytes * 1e9,
                PairedRatios(pair, &Measure::cpu, c.quillrotBytes, c.referenceBytes), c.cpuTarget);
  } else {
    verdict.Row(c.name, pair.batch > 1 ? "CPU ms" : "CPU s",
                Median(Field(pair.a, &Measure::cpu)) / runs * (pair.batch > 1 ? 1e3 : 1),
                Median(Field(pair.b, &Measure::cpu)) / runs * (pair.batch > 1 ? 1e3 : 1),
                PairedRatios(pair, &Measure::cpu), c.cpuTarget);
  }
  if (c.wallTarget >= 0) {
    verdict.Row(c.name, pair.batch > 1 ? "wall ms" : "wall s",
                Median(Field(pair.a, &Measure::wall)) / runs * (pair.batch > 1 ? 1e3 : 1),
                Median(Field(pair.b, &Measure::wall)) / runs * (pair.batch > 1 ? 1e3 : 1),
                PairedRatios(pair, &Measure::wall), c.wallTarget);
  }
}

// The highest peak of the runs, against the row's budget.
void ReportMemory(Verdict& verdict, const MemoryRow& row, const Pair& pair) {
  const std::vector<double> peaks = Field(row.ofReference ? pair.b : pair.a, &Measure::peakMiB);
  const double peak = *std::max_element(peaks.begin(), peaks.end());
  const double ratio = peak / row.budgetMiB;
  verdict.Row(row.name, "peak MiB", peak, row.budgetMiB, {ratio, ratio, ratio, false}, 1.0);
}

void PrintHeader(const char* reference) {
  std::printf("\n| %-44s | %-12s | %9s | %9s | %6s | %-11s | %6s | %-7s |\n", "case", "measure",
              "quillrot", reference, "ratio", "IQR", "target", "");
  std::printf(
      "|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(14, '-').c_str(),
      std::string(11, '-').c_str(), std::string(11, '-').c_str(), std::string(8, '-').c_str(),
      std::string(13, '-').c_str(), std::string(8, '-').c_str(), std::string(9, '-').c_str());
}

struct Options {
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  fs::path diskBase = fs::temp_directory_path();
  int rounds = 7;
  std::string only;
  bool check = false;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--check") {
      options.check = true;
      continue;
    }
    if (i + 1 == argc) {
      Fail(
          "usage: quillrot_bench [--dir FOLDER] [--disk FOLDER] [--rounds N] [--only TEXT] "
          "[--check]");
    }
    const char* value = argv[++i];
    if (option == "--dir") {
      options.base = value;
    } else if (option == "--disk") {
      options.diskBase = value;
    } else if (option == "--rounds") {
      options.rounds = std::max(1, std::atoi(value));
    } else if (option == "--only") {
      options.only = value;
    } else {
      Fail("unknown option " + std::string(option));
    }
  }
  return options;
}

fs::path MakeFolder(const fs::path& in) {
  std::string pattern = (in / "quillrot-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    Fail("cannot make a folder in " + in.string());
  }
  madeFolders.emplace_back(pattern);
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const fs::path folder = MakeFolder(options.base);
  const fs::path diskFolder = MakeFolder(options.diskBase);
  const auto at = [&folder](const char* name) { return folder / name; };
  const std::string quillrot = QUILLROT_BINARY;
  const std::string guess = QUILLROT_GUESS_BINARY;

  std::cerr << "Making the inputs in " << folder << "..." << std::endl;
  TextMaker maker(20261222);
  maker.Lines(at("large.txt"), 256 * kMiB, 76);
  maker.Lines(at("sweep.txt"), kMiB, 76);
  maker.FixedLines(at("short.txt"), 5'000'000, 8);
  maker.Lines(at("source.txt"), 64 * kMiB, 76);
  Rewrap(at("source.txt"), at("oneline.txt"), 0);
  Rewrap(at("source.txt"), at("wrapped.txt"), 75);
  fs::remove(at("source.txt"));
  // A gibibyte: the large text four times over.
  {
    std::ofstream huge(at("huge.txt"), std::ios::binary);
    for (int copy = 0; copy < 4; ++copy) {
      std::ifstream large(at("large.txt"), std::ios::binary);
      huge << large.rdbuf();
    }
  }
  const auto bytes = [&](const char* name) { return static_cast<double>(fs::file_size(at(name))); };

  // quillrot runs in the folder, so that its answers can name files plainly.
  fs::current_path(folder);
  const auto shiftCommand = [&](const char* input, const char* shift) {
    const fs::path answers = folder / (std::string(input) + "." + shift + ".answers");
    WriteAnswers(answers, std::string(input) + "\n" + shift + "\nout.txt\n");
    return Command{{quillrot}, answers, "/dev/null", folder / "out.txt"};
  };
  const Command fixed = shiftCommand("large.txt", "3");
  const Command fixedHuge = shiftCommand("huge.txt", "3");
  const fs::path onDisk = diskFolder / "out.txt";
  const Command fixedOnDisk{{quillrot}, folder / "large.txt.disk.answers", "/dev/null", onDisk};
  WriteAnswers(fixedOnDisk.input, "large.txt\n3\n" + onDisk.string() + "\n");
  const auto reference = [&](const char* input, const fs::path& output, const char* wait) {
    std::vector<std::string> words{SHIFT_REFERENCE_BINARY, at(input).string(), output.string(),
                                   "3"};
    if (*wait != '\0') {
      words.emplace_back(wait);
    }
    return Command{words, "/dev/null", "/dev/null", output};
  };
  const Command referenceLarge = reference("large.txt", at("reference.out"), "");
  const Command referenceShort = reference("short.txt", at("reference.out"), "");
  const Command referenceHuge = reference("huge.txt", at("reference.out"), "");
  const Command referenceFsync = reference("large.txt", diskFolder / "reference.out", "fsync");
  const Command referenceWriteBack =
      reference("large.txt", diskFolder / "reference.out", "sync_file_range");
  const Command sweep = shiftCommand("sweep.txt", "0");
  const Command shortLines = shiftCommand("short.txt", "3");
  const Command oneLine = shiftCommand("oneline.txt", "3");
  const Command wrapped = shiftCommand("wrapped.txt", "3");
  const Command tr{{"tr", "\\000-\\377", TrSet(3)}, at("large.txt"), at("tr.out"), at("tr.out")};
  const auto ddCommand = [&](std::vector<std::string> operands) {
    operands.insert(operands.begin(), {"dd", "of=" + at("dd.out").string()});
    return Command{operands, "/dev/null", "/dev/null", at("dd.out")};
  };
  const Command ddZeros = ddCommand({"if=/dev/zero", "bs=1M", "count=257"});
  const Command ddLarge = ddCommand({"if=" + at("large.txt").string(), "bs=64K"});
  // A file the size of the sweep's output, for dd to copy.
  Run(sweep);
  fs::rename(at("out.txt"), at("sweep.out"));
  const Command ddSweep = ddCommand({"if=" + at("sweep.out").string(), "bs=1M"});
  std::string loop = "for set in";
  for (int shift = -128; shift <= 128; ++shift) {
    loop += " '" + TrSet(shift) + "'";
  }
  loop += "; do tr '\\000-\\377' \"$set\" < sweep.txt >> loop.out; done";
  const Command trLoop{{"sh", "-c", loop}, "/dev/null", "/dev/null", at("loop.out")};
  const Command guessLarge{{guess, "large.txt"}, "/dev/null", "/dev/null", {}};
  // A crib from the middle of the file, so that it is found and the run succeeds; the
  // search goes on to the end all the same, for the other shifts.
  const Command guessWithCrib{{guess, "--crib", CribFrom(at("large.txt"), 128 * kMiB), "large.txt"},
                              "/dev/null",
                              "/dev/null",
                              {}};

  // --decode reads the file twice, for the ranking and for the text, and is held to a
  // program that reads it once, shifts each byte and writes it.
  const Command guessDecode{
      {guess, "--decode", "large.txt"}, "/dev/null", at("decoded.out"), at("decoded.out")};
  const Command shiftReference = reference("large.txt", at("shifted.out"), "");
  // A file of 1 KiB: the guess's start against a program that shifts it and no more.
  maker.Lines(at("small.txt"), 1024, 76);
  const Command guessSmall{{guess, "small.txt"}, "/dev/null", "/dev/null", {}};
  // A mebibyte of random bytes, and one of English shifted by 3: the guess's cost where
  // a text holds nearly all 65,536 pairs of bytes, and where it holds a few thousand.
  WriteRandom(at("random.txt"), kMiB, 20270104);
  WriteShiftedRepeats(ENGLISH_SAMPLE, at("english.txt"), kMiB, 3);
  const Command guessRandom{{guess, "random.txt"}, "/dev/null", "/dev/null", {}};
  const Command guessEnglish{{guess, "english.txt"}, "/dev/null", "/dev/null", {}};
  const Command shiftSmall = shiftCommand("small.txt", "3");
  const Command referenceSmall = reference("small.txt", at("reference.out"), "");
  // What starting a program costs at the least, against the guess that only starts.
  const Command guessVersion{{guess, "--version"}, "/dev/null", "/dev/null", {}};
  const Command trueCommand{{"/bin/true"}, "/dev/null", "/dev/null", {}};
  // A pass that reads the text and finds its line ends, as the loader's does.
  const Command countLines{{"wc", "-l", at("large.txt").string()}, "/dev/null", "/dev/null", {}};
  // Where the processor has VBMI2, its line-end kernel brings a fixed shift down to a
  // pass that counts the lines and one that shifts the bytes; elsewhere it stays where
  // it was before that kernel, 1.05 times the two.
  const std::string kernel = LineEndKernel();
  const double countAndShiftTarget = kernel == "vbmi2" ? 1.0 : 1.05;

  // The budget of a text held in memory: its size and 32 MiB.
  const auto held = [&](const char* name) { return bytes(name) / kMiB + 32; };
  const std::vector<Case> cases = {
      {.name = "fixed shift, 256 MiB vs tr",
       .quillrot = fixed,
       .reference = tr,
       .cpuTarget = 0.75,
       .wallTarget = 1.0,
       .memory = {{"memory: fixed shift, 256 MiB", held("large.txt")}}},
      {.name = "fixed shift, cold, vs tr",
       .quillrot = fixed,
       .reference = tr,
       .wallTarget = 0,
       .pause = 5},
      {.name = "fixed shift vs dd bs=64K copying it",
       .quillrot = fixed,
       .reference = ddLarge,
       .wallTarget = 0},
      {.name = "sweep, 1 MiB vs dd of 257 MiB",
       .quillrot = sweep,
       .reference = ddZeros,
       .cpuTarget = 1.1,
       .wallTarget = 1.1,
       .memory = {{"memory: sweep, 1 MiB", held("sweep.txt")}}},
      {.name = "sweep vs dd copying its output",
       .quillrot = sweep,
       .reference = ddSweep,
       .wallTarget = 0},
      {.name = "sweep, 1 MiB vs 257 x tr",
       .quillrot = sweep,
       .reference = trLoop,
       .cpuTarget = 0.25,
       .wallTarget = 0.5},
      {.name = "5M lines of 8 bytes vs fixed shift",
       .quillrot = shortLines,
       .reference = fixed,
       .cpuTarget = 1.0,
       .quillrotBytes = bytes("short.txt"),
       .referenceBytes = bytes("large.txt"),
       .memory = {{"memory: 5M lines of 8 bytes", held("short.txt")}}},
      {.name = "one 64 MiB line vs 76-byte lines",
       .quillrot = oneLine,
       .reference = wrapped,
       .cpuTarget = 1.2,
       .memory = {{"memory: one 64 MiB line", held("oneline.txt")},
                  {"memory: 76-byte lines, 64 MiB", held("wrapped.txt"), true}}},
      // The guess streams: its memory is held against 32 MiB whatever the input's size.
      {.name = "guess, 256 MiB vs tr",
       .quillrot = guessLarge,
       .reference = tr,
       .cpuTarget = 0.5,
       .memory = {{"memory: guess, 256 MiB", 32}}},
      {.name = "guess --crib, 256 MiB vs tr",
       .quillrot = guessWithCrib,
       .reference = tr,
       .cpuTarget = 0.5,
       .memory = {{"memory: guess --crib, 256 MiB", 32}}},
      {.name = "guess --decode, 256 MiB vs C shift",
       .quillrot = guessDecode,
       .reference = shiftReference,
       .cpuTarget = 1.2,
       .memory = {{"memory: guess --decode, 256 MiB", 32}}},
      {.name = "guess, 1 KiB vs C program shifting it",
       .quillrot = guessSmall,
       .reference = referenceSmall,
       .cpuTarget = 3.0},
      // Random bytes hold nearly every pair of bytes, which prose does not.
      {.name = "guess, 1 MiB random vs 1 MiB shifted English",
       .quillrot = guessRandom,
       .reference = guessEnglish,
       .cpuTarget = 10.0},
      {.name = "fixed shift, 256 MiB vs C program",
       .quillrot = fixed,
       .reference = referenceLarge,
       .cpuTarget = 1.15,
       .wallTarget = 1.2},
      {.name = "5M lines of 8 bytes vs C program",
       .quillrot = shortLines,
       .reference = referenceShort,
       .cpuTarget = 1.25},
      // A text read where it lies takes the same memory whatever its size.
      {.name = "fixed shift, 1 GiB vs C program",
       .quillrot = fixedHuge,
       .reference = referenceHuge,
       .wallTarget = 0,
       .memory = {{"memory: fixed shift, 1 GiB", 64}}},
      {.name = "fixed shift, 256 MiB vs wc -l + C program, " + kernel,
       .quillrot = fixed,
       .reference = countLines,
       .alsoReference = referenceLarge,
       .cpuTarget = countAndShiftTarget,
       .rounds = kShortRounds},
      // Starting: 100 runs of each to a round.
      {.name = "quillrot, 1 KiB vs C program",
       .quillrot = shiftSmall,
       .reference = referenceSmall,
       .cpuTarget = 2.0,
       .batch = 100},
      {.name = "guess --version vs /bin/true",
       .quillrot = guessVersion,
       .reference = trueCommand,
       .cpuTarget = 1.5,
       .batch = 100},
      // The write-back that quillrot starts while writing overlaps the disk with the
      // work, as the C program's final sync cannot.
      {.name = "on disk vs C program, fsync",
       .quillrot = fixedOnDisk,
       .reference = referenceFsync,
       .wallTarget = 1.1,
       .rounds = kShortRounds},
      {.name = "C: sync_file_range vs fsync",
       .quillrot = referenceWriteBack,
       .reference = referenceFsync,
       .wallTarget = 0},
  };

  // A row is judged when its name holds the text of --only; a case is timed when one
  // of its rows is.
  const auto judged = [&](const std::string& name) {
    return name.find(options.only) != std::string::npos;
  };
  const auto timed = [&](const Case& c) {
    return judged(c.name) || std::any_of(c.memory.begin(), c.memory.end(),
                                         [&](const MemoryRow& row) { return judged(row.name); });
  };
  if (std::none_of(cases.begin(), cases.end(), timed)) {
    Fail("no row's name holds \"" + options.only + "\"");
  }

  std::printf(
      "Timing, %d rounds after a warm-up (%d after a pause when cold; a case whose\n"
      "runs take less than %.1f s, %d or more rounds, each the total of as many runs\n"
      "as take that long), on %u cores.\n",
      options.rounds, kColdRounds, kShortestTotal, kShortRounds,
      std::thread::hardware_concurrency());
  std::fflush(stdout);
  std::vector<Pair> results;
  for (const Case& c : cases) {
    if (timed(c)) {
      std::cerr << "  " << c.name << std::endl;
    }
    results.push_back(timed(c) ? Alternate(c, options.rounds) : Pair{});
  }

  Verdict verdict;
  Verdict unjudged;
  PrintHeader("reference");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (!results[i].a.empty()) {
      Report(judged(cases[i].name) ? verdict : unjudged, cases[i], results[i]);
    }
  }
  std::printf(
      "\nThe ratio is the median of the rounds' ratios, the IQR their interquartile\n"
      "range. A case that took several runs a round shows the time of one. Rows\n"
      "marked info have no target: their references stand for limits, not rivals.\n");
  bool memoryShown = false;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (results[i].a.empty()) {
      continue;
    }
    for (const MemoryRow& row : cases[i].memory) {
      if (!memoryShown) {
        PrintHeader("budget");
        memoryShown = true;
      }
      ReportMemory(judged(row.name) ? verdict : unjudged, row, results[i]);
    }
  }
  if (memoryShown) {
    std::printf(
        "\nPeak memory is the highest of the case's runs, held against the input's size +\n"
        "32 MiB for a text held in memory, 32 MiB for the guess and 64 MiB for a fixed\n"
        "shift of 1 GiB.\n");
  }

  fs::current_path(options.base);
  fs::remove_all(folder);
  fs::remove_all(diskFolder);

  const auto list = [](const char* title, const std::vector<std::string>& rows) {
    std::printf("\n%s (%zu):", title, rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::printf("%s %s", i == 0 ? "" : ";", rows[i].c_str());
    }
    std::printf(".\n");
  };
  if (!unjudged.notMet.empty()) {
    list("Not judged here, outside --only, and not yet met", unjudged.notMet);
  }
  if (verdict.notMet.empty()) {
    std::printf("\nEvery goal judged is met.\n");
    return 0;
  }
  list("Goals not yet met", verdict.notMet);
  // Without --check the table is for reading: a goal not yet met is news, not a failure.
  return options.check ? 1 : 0;
}
