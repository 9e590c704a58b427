// Times quillrot against the programs a user would otherwise reach for, as whole
// processes started side by side: each case and its reference alternate, round after
// round, and the medians of their pairwise ratios are held against the targets. Prints
// a table; exits 1 when a target is missed. The driver stays small, since a child's
// peak memory as the system reports it includes what its parent had when it started.
//
//   quillrot_bench [--dir FOLDER] [--disk FOLDER] [--rounds N] [--only TEXT]
//
// FOLDER for --dir should be in memory (a tmpfs), so that the disk plays no part;
// --disk names one on a disk, for the cases that wait for the output to reach it.
// --only times just the cases whose name holds TEXT, and shows the memory rows of those
// alone, for trying one change on the rows it touches.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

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
    std::cerr << "cannot start " << argv[0] << "\n";
    std::exit(2);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&files);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << argv[0] << " failed\n";
    std::exit(2);
  }
  return {wall.count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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

struct Pair {
  std::vector<Measure> a;  // the case
  std::vector<Measure> b;  // its reference
};

// A line of the table's worth of work: quillrot doing one thing, and the program that
// stands for what it should cost.
// The nine bytes of `file` from `offset` on, moved on past any line end among them.
std::string CribFrom(const fs::path& file, std::uint64_t offset) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string line;
  std::getline(in, line);  // the rest of the line the offset falls in
  std::getline(in, line);
  return line.substr(0, 9);
}

struct Case {
  std::string name;
  Command quillrot;
  Command reference;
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
};

Pair Alternate(const Case& c, int rounds) {
  if (c.pause == 0) {
    Run(c.quillrot);  // warm-up: caches and page tables as they will be for every round
    Run(c.reference);
  }
  Pair pair;
  for (int round = 0; round < rounds; ++round) {
    std::this_thread::sleep_for(std::chrono::seconds(c.pause));
    pair.a.push_back(Run(c.quillrot));
    pair.b.push_back(Run(c.reference));
  }
  return pair;
}

struct Verdict {
  bool allMet = true;

  // A target of 0 marks the row as information.
  void Ratio(const std::string& name, const std::string& metric, double caseValue,
             double referenceValue, double ratio, double target) {
    const bool met = target == 0 || ratio <= target;
    allMet = allMet && met;
    const std::string shownTarget = target == 0 ? "" : Format("%6.2f", target);
    std::printf("| %-36s | %-12s | %9.3f | %9.3f | %6.2f | %6s | %-4s |\n", name.c_str(),
                metric.c_str(), caseValue, referenceValue, ratio, shownTarget.c_str(),
                target == 0 ? "info"
                : met       ? "met"
                            : "MISS");
  }

  static std::string Format(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
  }
};

std::vector<double> Field(const std::vector<Measure>& runs, double Measure::*field) {
  std::vector<double> values;
  for (const Measure& run : runs) {
    values.push_back(run.*field);
  }
  return values;
}

// The median over rounds of the case's value divided by its reference's, each first
// divided by the bytes it handled.
double PairedRatio(const Pair& pair, double Measure::*field, double aBytes = 1, double bBytes = 1) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < pair.a.size(); ++i) {
    ratios.push_back((pair.a[i].*field / aBytes) / (pair.b[i].*field / bBytes));
  }
  return Median(ratios);
}

void Report(Verdict& verdict, const Case& c, const Pair& pair) {
  if (c.quillrotBytes > 0) {
    verdict.Ratio(c.name, "CPU ns/byte",
                  Median(Field(pair.a, &Measure::cpu)) / c.quillrotBytes * 1e9,
                  Median(Field(pair.b, &Measure::cpu)) / c.referenceBytes * 1e9,
                  PairedRatio(pair, &Measure::cpu, c.quillrotBytes, c.referenceBytes), c.cpuTarget);
  } else {
    verdict.Ratio(c.name, "CPU s", Median(Field(pair.a, &Measure::cpu)),
                  Median(Field(pair.b, &Measure::cpu)), PairedRatio(pair, &Measure::cpu),
                  c.cpuTarget);
  }
  if (c.wallTarget >= 0) {
    verdict.Ratio(c.name, "wall s", Median(Field(pair.a, &Measure::wall)),
                  Median(Field(pair.b, &Measure::wall)), PairedRatio(pair, &Measure::wall),
                  c.wallTarget);
  }
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  fs::path diskBase = fs::temp_directory_path();
  int rounds = 7;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--dir") {
      base = argv[i + 1];
    } else if (option == "--disk") {
      diskBase = argv[i + 1];
    } else if (option == "--rounds") {
      rounds = std::max(1, std::atoi(argv[i + 1]));
    } else if (option == "--only") {
      only = argv[i + 1];
    }
  }
  std::string pattern = (base / "quillrot-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::cerr << "cannot make a folder in " << base << "\n";
    return 2;
  }
  const fs::path folder = pattern;
  std::string diskPattern = (diskBase / "quillrot-bench-XXXXXX").string();
  if (mkdtemp(diskPattern.data()) == nullptr) {
    std::cerr << "cannot make a folder in " << diskBase << "\n";
    return 2;
  }
  const fs::path diskFolder = diskPattern;
  const auto at = [&folder](const char* name) { return folder / name; };
  const std::string quillrot = QUILLROT_BINARY;
  const std::string guess = QUILLROT_GUESS_BINARY;

  std::cout << "Making the inputs in " << folder << "..." << std::endl;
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
  // A file of 1 KiB: the guess's start costs no more than quillrot's shifting it.
  maker.Lines(at("small.txt"), 1024, 76);
  const Command guessSmall{{guess, "small.txt"}, "/dev/null", "/dev/null", {}};
  const Command shiftSmall = shiftCommand("small.txt", "3");

  const std::vector<Case> cases = {
      {"fixed shift, 256 MiB vs tr", fixed, tr, 0.75, 1.0},
      {"fixed shift, cold, vs tr", fixed, tr, 0, 0, 0, 0, 5},
      {"fixed shift vs dd bs=64K copying it", fixed, ddLarge, 0, 0},
      {"sweep, 1 MiB vs dd of 257 MiB", sweep, ddZeros, 1.1, 1.1},
      {"sweep vs dd copying its output", sweep, ddSweep, 0, 0},
      {"sweep, 1 MiB vs 257 x tr", sweep, trLoop, 0.25, 0.5},
      {"5M lines of 8 bytes vs fixed shift", shortLines, fixed, 1.0, -1, bytes("short.txt"),
       bytes("large.txt")},
      {"one 64 MiB line vs 76-byte lines", oneLine, wrapped, 1.2},
      {"guess, 256 MiB vs tr", guessLarge, tr, 0.5},
      {"guess --crib, 256 MiB vs tr", guessWithCrib, tr, 0.5},
      {"guess --decode, 256 MiB vs C shift", guessDecode, shiftReference, 1.2},
      {"guess, 1 KiB vs quillrot shifting it", guessSmall, shiftSmall, 1.0},
      {"fixed shift, 256 MiB vs C program", fixed, referenceLarge, 1.15, 1.2},
      {"5M lines of 8 bytes vs C program", shortLines, referenceShort, 1.25},
      {"fixed shift, 1 GiB vs C program", fixedHuge, referenceHuge, 0, 0},
      {"on disk vs C program, fsync", fixedOnDisk, referenceFsync, 0, 0},
      {"C: sync_file_range vs fsync", referenceWriteBack, referenceFsync, 0, 0},
  };
  constexpr int kColdRounds = 3;

  std::cout << "Timing, " << rounds << " rounds after a warm-up (" << kColdRounds
            << " after a pause when cold), on " << std::thread::hardware_concurrency()
            << " cores..." << std::endl;
  // A case left out by --only keeps its place, with no runs.
  std::vector<Pair> results;
  for (const Case& c : cases) {
    const bool timed = c.name.find(only) != std::string::npos;
    results.push_back(timed ? Alternate(c, c.pause > 0 ? kColdRounds : rounds) : Pair{});
  }

  Verdict verdict;
  std::printf("\n| %-36s | %-12s | %9s | %9s | %6s | %6s | %-4s |\n", "case", "measure", "quillrot",
              "reference", "ratio", "target", "");
  std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(38, '-').c_str(),
              std::string(14, '-').c_str(), std::string(11, '-').c_str(),
              std::string(11, '-').c_str(), std::string(8, '-').c_str(),
              std::string(8, '-').c_str(), std::string(6, '-').c_str());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (!results[i].a.empty()) {
      Report(verdict, cases[i], results[i]);
    }
  }

  // Each case's runs of quillrot, by the case's place in the table, or its reference's.
  const auto memory = [&](const std::string& name, const std::vector<Measure>& runs,
                          const char* input) {
    if (runs.empty()) {
      return;
    }
    const std::vector<double> peaks = Field(runs, &Measure::peakMiB);
    const double peak = *std::max_element(peaks.begin(), peaks.end());
    const double inputMiB = bytes(input) / kMiB;
    verdict.Ratio(name, "peak MiB", peak, inputMiB + 32, peak / (inputMiB + 32), 1.0);
  };
  memory("memory: fixed shift, 256 MiB", results[0].a, "large.txt");
  memory("memory: sweep, 1 MiB", results[3].a, "sweep.txt");
  memory("memory: 5M lines of 8 bytes", results[6].a, "short.txt");
  memory("memory: one 64 MiB line", results[7].a, "oneline.txt");
  memory("memory: 76-byte lines, 64 MiB", results[7].b, "wrapped.txt");
  // The guess streams: its memory is held against 32 MiB whatever the input's size.
  const auto streamed = [&](const std::string& name, const std::vector<Measure>& runs,
                            double budget) {
    if (runs.empty()) {
      return;
    }
    const std::vector<double> peaks = Field(runs, &Measure::peakMiB);
    const double peak = *std::max_element(peaks.begin(), peaks.end());
    verdict.Ratio(name, "peak MiB", peak, budget, peak / budget, 1.0);
  };
  streamed("memory: guess, 256 MiB", results[8].a, 32);
  streamed("memory: guess --crib, 256 MiB", results[9].a, 32);
  streamed("memory: guess --decode, 256 MiB", results[10].a, 32);
  // A text read where it lies takes the same memory whatever its size.
  streamed("memory: fixed shift, 1 GiB", results[14].a, 64);
  std::printf(
      "\nPeak memory is held against the input's size + 32 MiB, the guess's\n"
      "against 32 MiB, and a fixed shift of 1 GiB against 64 MiB. Rows marked info\n"
      "have no target: their references stand for limits, not for rivals.\n");

  fs::current_path(base);
  fs::remove_all(folder);
  fs::remove_all(diskFolder);
  std::printf("%s\n", verdict.allMet ? "Every target met." : "Some targets missed.");
  return verdict.allMet ? 0 : 1;
}
