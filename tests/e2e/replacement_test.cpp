// How the output takes the place of what had its name: only once written whole and on
// the disk, with the old file's permissions, owner and group, through symbolic links,
// in place where no new file may take the old one's place, never over a device or a
// pipe, and without leaving a stray file, even when the run is interrupted or killed,
// the disk fails, or the file system offers no unnamed files.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quillrot_run.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kNobody = 65534;

// The whole console of a run on in.txt, which holds `text` without a line end, up to
// the announcement, then `ending` and the end of the run.
std::string ConsoleUpTo(std::string_view text, std::int32_t shift) {
  return say::Start() +
         say::Loaded("in.txt", std::to_string(text.size()), 1,
                     static_cast<std::int64_t>(text.size())) +
         say::NamePrompt() + "\nShifting in.txt with a Quillrot of " + std::to_string(shift) +
         "...\n\n";
}

std::string Console(std::string_view text, std::int32_t shift, const std::string& ending) {
  return ConsoleUpTo(text, shift) + ending + say::End();
}

const std::string kComplete = "Shifting complete...\n\n";

std::string ErrorOpening(const std::string& name) { return "Error opening " + name + "...\n\n"; }

std::string ErrorWriting(const std::string& name) { return "Error writing " + name + "...\n\n"; }

// Every name under `folder`, links not followed, sorted.
std::set<std::string> AllNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(entry.path().lexically_relative(folder).string());
  }
  return names;
}

// All a run could change under `folder`: each name with its type, permissions, owner,
// group, and its bytes or the name it links to.
std::string Snapshot(const fs::path& folder) {
  std::ostringstream facts;
  for (const std::string& name : AllNames(folder)) {
    const fs::path path = folder / name;
    struct stat status {};
    lstat(path.c_str(), &status);
    facts << name << " mode " << std::oct << status.st_mode << std::dec << " owner "
          << status.st_uid << ":" << status.st_gid;
    if (S_ISLNK(status.st_mode)) {
      facts << " -> " << fs::read_symlink(path).string();
    } else if (S_ISREG(status.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      facts << " holds " << in.rdbuf();
    }
    facts << "\n";
  }
  return facts.str();
}

void Chown(const fs::path& path, unsigned owner, unsigned group) {
  ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path;
}

void Chmod(const fs::path& path, unsigned mode) { ASSERT_EQ(chmod(path.c_str(), mode), 0) << path; }

void Spill(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Whether strace is here to trace the native tool, and to make its system calls fail.
bool CanTrace() { return RunsBuiltBinary() && std::system("command -v strace >/dev/null") == 0; }

// What makes the first file made without a name in the traced folder fail as on a file
// system that offers none, so that the new file is made with a name instead.
const std::string kNoUnnamedFiles = "openat:error=EOPNOTSUPP:when=1";

// The words before the tool's command line that run it under strace, tracing `calls`
// and making them fail as `injections` say; with `onlyIn`, only the calls on names in
// that folder count.
std::vector<std::string> Traced(const fs::path& trace, const std::string& calls,
                                const std::vector<std::string>& injections,
                                const std::optional<fs::path>& onlyIn = std::nullopt) {
  std::vector<std::string> tracer = {"strace", "-f", "-y", "-o", trace.string()};
  tracer.insert(tracer.end(), {"-e", "trace=" + calls});
  if (onlyIn) {
    tracer.insert(tracer.end(), {"-P", fs::canonical(*onlyIn).string()});
  }
  for (const std::string& injection : injections) {
    tracer.insert(tracer.end(), {"-e", "inject=" + injection});
  }
  if (QUILLROT_SANITIZE) {
    // LeakSanitizer cannot work under a tracer.
    tracer.insert(tracer.begin(), {"env", "ASAN_OPTIONS=detect_leaks=0"});
  }
  return tracer;
}

// Runs the tool in a folder that the user 65534 owns, as that user, when it may: the
// tests run as root, and a user's own rights are what these cases are about.
class UnprivilegedTest : public QuillrotTest {
 protected:
  void SetUp() override {
    QuillrotTest::SetUp();
    if (!RunsBuiltBinary() || geteuid() != 0) {
      GTEST_SKIP() << "needs the native build, run by root so that it can become another user";
    }
    Chown(folder, kNobody, kNobody);
  }
};

// A size cap that ends the writing part way, as a full disk does.
struct CutShort {
  const char* what;
  std::string text;
  std::int32_t shift;
  const char* output;
  const char* oldText;  // what the output's name held before, if anything
  std::uint64_t cap;
  bool named = false;  // on a file system without unnamed files, the new file has a name
};

void PrintTo(const CutShort& c, std::ostream* out) { *out << c.what; }

class CutShortTest : public QuillrotTest, public testing::WithParamInterface<CutShort> {};

TEST_P(CutShortTest, KeepsWhatHadTheName) {
  const CutShort& cut = GetParam();
  if (!RunsBuiltBinary()) {
    GTEST_SKIP() << "limits the file size of a native process";
  }
  if (cut.named && !CanTrace()) {
    GTEST_SKIP() << "takes unnamed files away with strace";
  }
  WriteFile("in.txt", cut.text);
  if (cut.oldText != nullptr) {
    WriteFile(cut.output, cut.oldText);
  }
  const std::string before = Snapshot(folder);

  const Outcome run = Run("in.txt\n" + std::to_string(cut.shift) + "\n" + cut.output + "\n",
                          {.fileSize = cut.cap,
                           .prefix = cut.named ? Traced(folder.parent_path() / "trace", "openat",
                                                        {kNoUnnamedFiles}, folder)
                                               : std::vector<std::string>{}});

  EXPECT_EQ(run.console, Console(cut.text, cut.shift, ErrorWriting(cut.output)));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Snapshot(folder), before);
}

const std::string kThousand(1000, 'i');
const std::string kHundredThousand(100'000, 'i');

// The cap holds the console too, which is under a kilobyte. Without a text, the last
// header is the last thing written; a fixed shift writes its text in one piece.
INSTANTIATE_TEST_SUITE_P(
    Caps, CutShortTest,
    testing::Values(CutShort{"InTheSweep", kThousand, 0, "out.txt", "precious", 64 * 1024},
                    CutShort{"OutputIsTheInput", kThousand, 0, "in.txt", nullptr, 64 * 1024},
                    CutShort{"WhereNoFileWas", kThousand, 0, "out.txt", nullptr, 64 * 1024},
                    CutShort{"InsideTheLastHeader", "", 0, "out.txt", "precious",
                             OutputByTheRules("", 0).size() - 20},
                    CutShort{"InTheMiddleOfTheLastWrite", kHundredThousand, 5, "out.txt",
                             "precious", OutputByTheRules(kHundredThousand, 5).size() - 50'000},
                    CutShort{"InTheSweepOfANamedNewFile", kThousand, 0, "out.txt", "precious",
                             64 * 1024, true},
                    CutShort{"WhereNoFileWasWithANamedNewFile", kThousand, 0, "out.txt", nullptr,
                             64 * 1024, true}),
    [](const testing::TestParamInfo<CutShort>& test) { return test.param.what; });

// Names that cannot be opened for writing, found out before anything is written.
struct RefusedName {
  const char* what;
  std::string name;
  void (*prepare)(const fs::path& folder);
  bool unprivileged = false;
  On on = On::kEvery;
  // Undoes what would keep the folder from being removed.
  void (*undo)(const fs::path& folder) = nullptr;
};

void PrintTo(const RefusedName& c, std::ostream* out) { *out << c.what; }

class RefusedNameTest : public UnprivilegedTest, public testing::WithParamInterface<RefusedName> {
 protected:
  void SetUp() override {
    if (GetParam().unprivileged) {
      UnprivilegedTest::SetUp();
    } else {
      QuillrotTest::SetUp();
    }
  }
  void TearDown() override {
    if (GetParam().undo != nullptr && !folder.empty()) {
      GetParam().undo(folder);
    }
    UnprivilegedTest::TearDown();
  }
};

TEST_P(RefusedNameTest, SaysSoAndChangesNothing) {
  const RefusedName& refused = GetParam();
  if (!TargetIs(refused.on)) {
    GTEST_SKIP() << "this platform has no such name";
  }
  WriteFile("in.txt", "abc");
  refused.prepare(folder);
  // The preparation itself may find that the system cannot set the case up.
  if (IsSkipped()) {
    return;
  }
  const std::string before = Snapshot(folder);

  const Outcome run =
      Run("in.txt\n1\n" + refused.name + "\n",
          {.prefix = refused.unprivileged ? Unprivileged() : std::vector<std::string>{}});

  EXPECT_EQ(run.console, Console("abc", 1, ErrorOpening(refused.name)));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Snapshot(folder), before);
}

void Nothing(const fs::path&) {}

// Sets or clears the file system's append-only flag of `path` (chattr +a). False where
// the file system has no such flag.
bool MakeAppendOnly(const fs::path& path, bool appendOnly) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool set = file >= 0 && ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
  if (set) {
    flags = appendOnly ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    set = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (file >= 0) {
    close(file);
  }
  return set;
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    testing::Values(
        RefusedName{"ReadOnlyFile", "ro.txt",
                    [](const fs::path& folder) {
                      Spill(folder / "ro.txt", "KEEP\n");
                      Chown(folder / "ro.txt", kNobody, kNobody);
                      Chmod(folder / "ro.txt", 0444);
                    },
                    true, On::kPosix},
        RefusedName{"ReadOnlyFileOfRoot", "ro.txt",
                    [](const fs::path& folder) {
                      Spill(folder / "ro.txt", "KEEP\n");
                      Chmod(folder / "ro.txt", 0444);
                    },
                    true, On::kPosix},
        RefusedName{"NewFileInAFolderTheUserMayNotWrite", "locked/new.txt",
                    [](const fs::path& folder) { fs::create_directory(folder / "locked"); }, true,
                    On::kPosix},
        RefusedName{"LoopOfTwoLinks", "a",
                    [](const fs::path& folder) {
                      fs::create_symlink("b", folder / "a");
                      fs::create_symlink("a", folder / "b");
                    },
                    false, On::kPosix},
        RefusedName{"LinkToItself", "self",
                    [](const fs::path& folder) { fs::create_symlink("self", folder / "self"); },
                    false, On::kPosix},
        // Only appending is let through: neither writing it from the start nor renaming.
        RefusedName{"AppendOnlyFile", "log.txt",
                    [](const fs::path& folder) {
                      Spill(folder / "log.txt", "KEEP\n");
                      if (!MakeAppendOnly(folder / "log.txt", true)) {
                        GTEST_SKIP() << "this file system has no append-only files";
                      }
                    },
                    false, On::kPosix,
                    [](const fs::path& folder) { MakeAppendOnly(folder / "log.txt", false); }},
        // As Linux refuses to follow it under fs.protected_symlinks, which may be off.
        RefusedName{"LinkOfAnotherUserInAStickyFolder", "sticky/evil",
                    [](const fs::path& folder) {
                      Spill(folder / "secret.txt", "KEEP\n");
                      Chmod(folder / "secret.txt", 0600);
                      fs::create_directory(folder / "sticky");
                      Chmod(folder / "sticky", 01777);
                      fs::create_symlink(folder / "secret.txt", folder / "sticky" / "evil");
                      Chown(folder / "sticky" / "evil", kNobody, kNobody);
                    },
                    false, On::kPosix},
        RefusedName{"NameOf256Bytes", std::string(256, 'n'), Nothing},
        RefusedName{"NameOf5000Bytes", std::string(5000, 'n'), Nothing},
        RefusedName{"InsideAFile", "in.txt/out.txt", Nothing},
        RefusedName{"CharacterTheFileSystemRefuses", "a<b", Nothing, false, On::kWindows}),
    [](const testing::TestParamInfo<RefusedName>& test) { return test.param.what; });

// A file that the user may write but that no new file may replace is written in place,
// as it would be by any program that opens it for writing.
struct InPlace {
  const char* what;
  unsigned folderMode;
  // The file is bound onto itself in a private mount namespace of the run, as files
  // such as /etc/hosts are bound into a container: nothing may take a mount's place.
  bool mountPoint = false;
  // The file is the input too, whose text must be read before opening empties it.
  bool isTheInput = false;
};

void PrintTo(const InPlace& c, std::ostream* out) { *out << c.what; }

class InPlaceTest : public UnprivilegedTest, public testing::WithParamInterface<InPlace> {};

// Whether the system protects files in sticky folders (fs.protected_regular): it then
// refuses to open another user's file there with O_CREAT, as the tool opens it.
bool ProtectsFilesInStickyFolders() {
  std::ifstream setting("/proc/sys/fs/protected_regular");
  int level = 0;
  return setting >> level && level != 0;
}

// Binds shared/root.txt onto itself, then runs the rest of the command line, in a mount
// namespace of its own, so that the mount goes with the run.
const std::vector<std::string> kBindRootTxtOntoItself = {
    "unshare",
    "--mount",
    "--propagation",
    "private",
    "sh",
    "-c",
    R"(mount --bind "$1" "$1" && shift && exec "$@")",
    "sh",
    "shared/root.txt"};

bool MayBindFilesIn(const fs::path& folder) {
  const std::string trial = "cd '" + folder.string() +
                            "' && unshare --mount --propagation private"
                            " sh -c 'mount --bind \"$1\" \"$1\"' sh shared/root.txt 2>/dev/null";
  return std::system(trial.c_str()) == 0;
}

TEST_P(InPlaceTest, WritesTheFileItself) {
  const InPlace& inPlace = GetParam();
  if ((inPlace.folderMode & S_ISVTX) != 0 && ProtectsFilesInStickyFolders()) {
    GTEST_SKIP() << "the system refuses to open another user's file in a sticky folder";
  }
  WriteFile("in.txt", "abc");
  const fs::path shared = folder / "shared";
  fs::create_directory(shared);
  Chmod(shared, inPlace.folderMode);
  Spill(shared / "root.txt", "old text");
  Chmod(shared / "root.txt", 0666);
  std::vector<std::string> prefix = Unprivileged();
  if (inPlace.mountPoint) {
    if (!MayBindFilesIn(folder)) {
      GTEST_SKIP() << "cannot bind a file in a mount namespace of its own";
    }
    prefix.insert(prefix.begin(), kBindRootTxtOntoItself.begin(), kBindRootTxtOntoItself.end());
  }

  const std::string input = inPlace.isTheInput ? "shared/root.txt" : "in.txt";
  const std::string text = inPlace.isTheInput ? "old text" : "abc";

  const Outcome run = Run(input + "\n1\nshared/root.txt\n", {.prefix = prefix});

  EXPECT_EQ(run.console, say::Start() +
                             say::Loaded(input, std::to_string(text.size()), 1,
                                         static_cast<std::int64_t>(text.size())) +
                             say::NamePrompt() + say::Shifted(input, 1) + say::End());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("shared/root.txt"), ExpectedOutput(text, 1)));
  struct stat status {};
  ASSERT_EQ(stat((shared / "root.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 0U);
  EXPECT_EQ(status.st_mode & 07777, 0666U);
  EXPECT_EQ(AllNames(shared), std::set<std::string>{"root.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InPlaceTest,
    testing::Values(InPlace{"FolderOfAnotherUser", 0755},
                    InPlace{"StickyFolderOfAnotherUser", 01777},
                    InPlace{"FileThatIsAMountPoint", 0777, true},
                    InPlace{"InputItselfInAFolderOfAnotherUser", 0755, false, true},
                    InPlace{"InputItselfAsAMountPoint", 0777, true, true}),
    [](const testing::TestParamInfo<InPlace>& test) { return test.param.what; });

// What the output file's permissions, owner and group become.
struct Access {
  const char* what;
  std::optional<unsigned> oldMode;  // none when there was no file
  unsigned oldOwner;
  unsigned oldGroup;
  unsigned umask;
  bool unprivileged;
  unsigned mode;
  unsigned owner;
  unsigned group;
  unsigned folderMode = 0;  // what the folder's permissions become before the run, if not 0
};

void PrintTo(const Access& c, std::ostream* out) { *out << c.what; }

class AccessTest : public UnprivilegedTest, public testing::WithParamInterface<Access> {
 protected:
  void SetUp() override {
    if (GetParam().unprivileged) {
      UnprivilegedTest::SetUp();
    } else {
      QuillrotTest::SetUp();
      if (!RunsBuiltBinary() || geteuid() != 0) {
        GTEST_SKIP() << "POSIX permissions, and owners and groups that only root may give";
      }
    }
  }
};

TEST_P(AccessTest, OfTheOutput) {
  const Access& access = GetParam();
  WriteFile("in.txt", "abc");
  struct stat old {};
  if (access.oldMode) {
    WriteFile("out.txt", "old");
    Chown(folder / "out.txt", access.oldOwner, access.oldGroup);
    Chmod(folder / "out.txt", *access.oldMode);
    ASSERT_EQ(stat((folder / "out.txt").c_str(), &old), 0);
  }
  if (access.folderMode != 0) {
    Chmod(folder, access.folderMode);
  }

  const Outcome run =
      Run("in.txt\n1\nout.txt\n",
          {.umask = access.umask,
           .prefix = access.unprivileged ? Unprivileged() : std::vector<std::string>{}});

  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), ExpectedOutput("abc", 1)));
  struct stat status {};
  ASSERT_EQ(stat((folder / "out.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, access.mode) << std::oct << (status.st_mode & 07777);
  EXPECT_EQ(status.st_uid, access.owner);
  EXPECT_EQ(status.st_gid, access.group);
  // Replaced by a new file, not written in place.
  if (access.oldMode) {
    EXPECT_NE(status.st_ino, old.st_ino);
  }
  EXPECT_EQ(AllNames(folder), (std::set<std::string>{"in.txt", "out.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, AccessTest,
    testing::Values(Access{"NewFileUnderTheUsualMask", std::nullopt, 0, 0, 022, false, 0644, 0, 0},
                    Access{"NewFileUnderNoMask", std::nullopt, 0, 0, 0, false, 0666, 0, 0},
                    Access{"OldPermissionsKept", 0741, 0, 0, 022, false, 0741, 0, 0},
                    Access{"OldPermissionsTheMaskWouldTake", 0666, 0, 0, 022, false, 0666, 0, 0},
                    Access{"OwnerAndGroupKeptByRoot", 0640, kNobody, kNobody, 022, false, 0640,
                           kNobody, kNobody},
                    // The user may write the file but not give it the group root.
                    Access{"GroupNotKeptGetsNoMoreThanOthers", 0664, kNobody, 0, 022, true, 0644,
                           kNobody, kNobody},
                    // Writing takes the bit away from a file of an ordinary user.
                    Access{"SetUserIdBitKept", 04755, kNobody, kNobody, 022, true, 04755, kNobody,
                           kNobody},
                    // Creating and renaming need the right to write and enter the folder,
                    // not to read it.
                    Access{"NewFileInAFolderTheUserMayNotRead", std::nullopt, 0, 0, 022, true, 0644,
                           kNobody, kNobody, 0300},
                    Access{"OldFileInAFolderTheUserMayNotRead", 0640, kNobody, kNobody, 022, true,
                           0640, kNobody, kNobody, 0300}),
    [](const testing::TestParamInfo<Access>& test) { return test.param.what; });

// Symbolic links stay; the file at the end of them is replaced.
struct Links {
  const char* what;
  std::vector<std::pair<std::string, std::string>> links;  // name, what it names
  std::vector<std::string> oldFiles;
  const char* output;
  const char* replaced;
};

void PrintTo(const Links& c, std::ostream* out) { *out << c.what; }

class LinkTest : public QuillrotTest, public testing::WithParamInterface<Links> {};

TEST_P(LinkTest, ReplaceTheFileTheyName) {
  const Links& links = GetParam();
  if (TargetIsWindows()) {
    GTEST_SKIP() << "POSIX links";
  }
  WriteFile("in.txt", "abc");
  for (const std::string& name : links.oldFiles) {
    fs::create_directories((folder / name).parent_path());
    WriteFile(name, "old");
  }
  for (const auto& [name, target] : links.links) {
    fs::create_directories((folder / name).parent_path());
    fs::create_symlink(target, folder / name);
  }
  std::set<std::string> names = AllNames(folder);
  names.insert(links.replaced);

  const Outcome run = Run(std::string("in.txt\n1\n") + links.output + "\n");

  EXPECT_EQ(run.console, Console("abc", 1, kComplete));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(SameBytes(ReadFile(links.replaced), ExpectedOutput("abc", 1)));
  for (const auto& [name, target] : links.links) {
    EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
  }
  EXPECT_EQ(AllNames(folder), names);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, LinkTest,
    testing::Values(
        Links{"ToAFileInAnotherFolder",
              {{"link.txt", "kept/real.txt"}},
              {"kept/real.txt"},
              "link.txt",
              "kept/real.txt"},
        Links{"ToAMissingFile", {{"link.txt", "made.txt"}}, {}, "link.txt", "made.txt"},
        // Relative to the link's own folder, not to the current one.
        Links{"RelativeInsideASubfolder",
              {{"sub/link.txt", "real.txt"}},
              {"sub/real.txt"},
              "sub/link.txt",
              "sub/real.txt"},
        Links{"ChainOfTwo", {{"l1", "l2"}, {"l2", "real.txt"}}, {"real.txt"}, "l1", "real.txt"}),
    [](const testing::TestParamInfo<Links>& test) { return test.param.what; });

// What reads the other end of a FIFO the output goes to.
enum class Reader { kNone, kReadsAll, kLeavesAfter10Bytes };

// Devices and pipes are written as they are: nothing takes their place.
struct NotAFile {
  const char* what;
  std::string name;
  dev_t device;  // for mknod, when it is one; 0 makes a FIFO
  Reader reader;
  std::int32_t shift;
  bool fails;
  On on = On::kPosix;
};

void PrintTo(const NotAFile& c, std::ostream* out) { *out << c.what; }

class NotAFileTest : public QuillrotTest, public testing::WithParamInterface<NotAFile> {};

// Reads the FIFO as its case says, from when the tool opens it.
std::string ReadFifo(const fs::path& fifo, Reader reader) {
  const int file = open(fifo.c_str(), O_RDONLY);
  std::string bytes;
  char block[65536];
  for (ssize_t count = 0; file >= 0 && (count = read(file, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(count));
    if (reader == Reader::kLeavesAfter10Bytes && bytes.size() >= 10) {
      break;
    }
  }
  close(file);
  return bytes;
}

TEST_P(NotAFileTest, IsWrittenAsItIs) {
  const NotAFile& target = GetParam();
  if (!TargetIs(target.on)) {
    GTEST_SKIP() << "this platform has no such file";
  }
  // Of its own, so that a fault can only replace this one, never the system's.
  const fs::path path = folder / target.name;
  if (target.on == On::kPosix) {
    const bool made = target.device == 0 ? mkfifo(path.c_str(), 0644) == 0
                                         : mknod(path.c_str(), S_IFCHR | 0666, target.device) == 0;
    if (!made) {
      GTEST_SKIP() << "the system refuses to make " << target.name;
    }
  }
  const std::string text(1000, 'f');
  WriteFile("in.txt", text);
  std::string received;
  std::thread reader;
  // Reaches the FIFO itself even if a fault has put a file in its place.
  const int fifo = open(path.c_str(), O_PATH);
  if (target.reader != Reader::kNone) {
    reader = std::thread([&] { received = ReadFifo(path, target.reader); });
  }

  const Outcome run = Run("in.txt\n" + std::to_string(target.shift) + "\n" + target.name + "\n");

  if (reader.joinable()) {
    // Lets a reader still waiting for a writer go, should the tool never have opened it.
    close(open(("/proc/self/fd/" + std::to_string(fifo)).c_str(), O_WRONLY | O_NONBLOCK));
    reader.join();
  }
  close(fifo);
  EXPECT_EQ(run.console,
            Console(text, target.shift, target.fails ? ErrorWriting(target.name) : kComplete));
  EXPECT_EQ(run.exitStatus, target.fails ? 1 : 0);
  if (target.reader == Reader::kReadsAll) {
    EXPECT_TRUE(SameBytes(received, ExpectedOutput(text, target.shift)));
  }
  if (target.on == On::kPosix) {
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & S_IFMT, target.device == 0 ? S_IFIFO : S_IFCHR);
    EXPECT_EQ(status.st_rdev, target.device);
  }
  std::set<std::string> names{"in.txt"};
  if (target.on == On::kPosix) {
    names.insert(target.name);
  }
  EXPECT_EQ(AllNames(folder), names);
}

// The sweep of 1000 bytes overfills what a pipe holds, so a reader that leaves is seen.
INSTANTIATE_TEST_SUITE_P(
    Targets, NotAFileTest,
    testing::Values(NotAFile{"NullDevice", "null", makedev(1, 3), Reader::kNone, 1, false},
                    NotAFile{"FullDevice", "full", makedev(1, 7), Reader::kNone, 1, true},
                    NotAFile{"FifoWithAReader", "fifo", 0, Reader::kReadsAll, 0, false},
                    NotAFile{"FifoWhoseReaderLeaves", "fifo", 0, Reader::kLeavesAfter10Bytes, 0,
                             true},
                    NotAFile{"WindowsNullDevice", "NUL", 0, Reader::kNone, 1, false, On::kWindows}),
    [](const testing::TestParamInfo<NotAFile>& test) { return test.param.what; });

// True once process `pid` holds a file in `folder` open other than its input: the new
// file, named or not.
bool WritesIn(int pid, const fs::path& folder) {
  std::error_code error;
  for (const fs::directory_entry& open :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const fs::path file = fs::read_symlink(open.path(), error);
    if (!error && file.parent_path() == folder && file.filename() != "in.txt") {
      return true;
    }
  }
  return false;
}

// Whether files in `folder` can be made without a name, so that nothing of a killed
// run is left behind.
bool OffersUnnamedFiles(const fs::path& folder) {
  const int file = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  close(file);
  return file >= 0;
}

struct Interrupt {
  const char* what;
  int signal;
  bool named = false;  // on a file system without unnamed files, the new file has a name
};

// The process that `tracer` started, once it has: the tool under strace. 0 when none
// shows within 30 seconds.
int TracedTool(int tracer) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
      const std::string id = process.path().filename().string();
      if (id.find_first_not_of("0123456789") != std::string::npos) {
        continue;
      }
      // The parent is the second field after the name, which ends at the last ')'.
      std::ifstream in(process.path() / "stat");
      const std::string stat((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      const std::size_t name = stat.rfind(')');
      if (name == std::string::npos) {
        continue;
      }
      std::istringstream fields(stat.substr(name + 1));
      std::string state;
      int parent = 0;
      if (fields >> state >> parent && parent == tracer) {
        return std::stoi(id);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return 0;
}

void PrintTo(const Interrupt& c, std::ostream* out) { *out << c.what; }

class InterruptTest : public QuillrotTest, public testing::WithParamInterface<Interrupt> {};

TEST_P(InterruptTest, LeavesTheOldFileAndNothingElse) {
  const int signal = GetParam().signal;
  if (!RunsBuiltBinary()) {
    GTEST_SKIP() << "signals a native process";
  }
  if (signal == SIGKILL && !OffersUnnamedFiles(folder)) {
    GTEST_SKIP() << "this file system has no unnamed files";
  }
  const bool named = GetParam().named;
  if (named && !CanTrace()) {
    GTEST_SKIP() << "takes unnamed files away with strace";
  }
  // A sweep of 256 MB: far longer than it takes to interrupt it.
  const std::string text(999'000, 'k');
  WriteFile("in.txt", text);
  WriteFile("out.txt", "precious");
  const fs::path where = fs::canonical(folder);

  const RunLimits limits{
      .prefix = named ? Traced(folder.parent_path() / "trace", "openat", {kNoUnnamedFiles}, folder)
                      : std::vector<std::string>{}};
  const Outcome run = Run("in.txt\n0\nout.txt\n", limits, [&where, signal, named](int started) {
    // Under strace, which ends as its tool does, the signal goes to the tool.
    const int pid = named ? TracedTool(started) : started;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!WritesIn(pid, where) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(pid, signal);
  });

  EXPECT_EQ(run.console, ConsoleUpTo(text, 0));
  EXPECT_EQ(run.signal, signal);
  EXPECT_TRUE(SameBytes(ReadFile("out.txt"), "precious"));
  EXPECT_EQ(AllNames(folder), (std::set<std::string>{"in.txt", "out.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         testing::Values(Interrupt{"SIGINT", SIGINT}, Interrupt{"SIGTERM", SIGTERM},
                                         Interrupt{"SIGHUP", SIGHUP}, Interrupt{"SIGQUIT", SIGQUIT},
                                         Interrupt{"SIGKILL", SIGKILL},
                                         Interrupt{"SIGINTWithANamedNewFile", SIGINT, true},
                                         Interrupt{"SIGTERMWithANamedNewFile", SIGTERM, true}),
                         [](const testing::TestParamInfo<Interrupt>& test) {
                           return test.param.what;
                         });

// One system call of a trace, as strace -y shows it.
struct Call {
  std::string name;
  std::string line;
};

std::vector<Call> ReadTrace(const fs::path& trace) {
  std::vector<Call> calls;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    // Each line starts with the process id.
    const std::size_t start = line.find_first_not_of("0123456789 ");
    const std::size_t open = line.find('(', start);
    if (start != std::string::npos && open != std::string::npos) {
      calls.push_back({line.substr(start, open - start), line});
    }
  }
  return calls;
}

// The file a sync call names: strace -y shows it as fd<path>.
fs::path SyncedFile(const Call& call) {
  const std::size_t from = call.line.find('<');
  const std::size_t to = call.line.find('>', from);
  return from == std::string::npos ? fs::path()
                                   : fs::path(call.line.substr(from + 1, to - from - 1));
}

bool IsSync(const Call& call) { return call.name == "fsync" || call.name == "fdatasync"; }

using DurabilityTest = QuillrotTest;

// After a power cut the name holds the old text or the new, whole: the new file reaches
// the disk before it takes the name, and the folder's entry after.
TEST_F(DurabilityTest, SyncsTheFileBeforeItTakesTheNameAndTheFolderAfter) {
  if (!RunsBuiltBinary() || std::system("command -v strace >/dev/null") != 0) {
    GTEST_SKIP() << "traces a native process with strace";
  }
  WriteFile("in.txt", "abc");
  WriteFile("out.txt", "old");
  const fs::path where = fs::canonical(folder);
  const fs::path trace = folder.parent_path() / "trace";

  std::vector<std::string> tracer = {"strace",
                                     "-f",
                                     "-y",
                                     "-o",
                                     trace.string(),
                                     "-e",
                                     "trace=fsync,fdatasync,rename,renameat,renameat2,linkat"};
  if (QUILLROT_SANITIZE) {
    // LeakSanitizer cannot work under a tracer.
    tracer.insert(tracer.begin(), {"env", "ASAN_OPTIONS=detect_leaks=0"});
  }

  const Outcome run = Run("in.txt\n1\nout.txt\n", {.prefix = tracer});

  ASSERT_EQ(run.exitStatus, 0);
  const std::vector<Call> calls = ReadTrace(trace);
  const auto rename = std::find_if(calls.begin(), calls.end(), [](const Call& call) {
    return call.name.starts_with("rename") && call.line.find("\"out.txt\"") != std::string::npos &&
           call.line.ends_with("= 0");
  });
  ASSERT_NE(rename, calls.end()) << "no rename to out.txt";
  EXPECT_TRUE(std::any_of(calls.begin(), rename, [&where](const Call& call) {
    return IsSync(call) && SyncedFile(call).parent_path() == where;
  })) << "the new file is not synced before the rename";
  EXPECT_TRUE(std::any_of(rename, calls.end(), [&where](const Call& call) {
    return IsSync(call) && SyncedFile(call) == where;
  })) << "the folder is not synced after the rename";
}

// A system call that fails as a failing disk makes it: the output is not complete, and
// a file that the new one was to replace keeps its old text, with no stray file beside
// it. A file written in place has its new bytes already, but must not be called whole.
struct DiskFailure {
  const char* what;
  std::string calls;  // the system calls traced, those made to fail among them
  std::vector<std::string> injections;
  bool inFolder = false;  // only the calls on names in the tool's folder count
  bool named = false;     // the new file is made with a name, as without unnamed files
  bool inPlace = false;
};

void PrintTo(const DiskFailure& c, std::ostream* out) { *out << c.what; }

class DiskFailureTest : public QuillrotTest, public testing::WithParamInterface<DiskFailure> {};

TEST_P(DiskFailureTest, IsAnErrorWriting) {
  const DiskFailure& failure = GetParam();
  if (!CanTrace()) {
    GTEST_SKIP() << "makes system calls of a native process fail with strace";
  }
  if (failure.inPlace && geteuid() != 0) {
    GTEST_SKIP() << "run by root, so that it can become another user";
  }
  WriteFile("in.txt", "abc");
  std::string output = "out.txt";
  std::vector<std::string> user;
  if (failure.inPlace) {
    // A file of root's, in a folder of root's, that the user may write but not replace.
    Chown(folder, kNobody, kNobody);
    fs::create_directory(folder / "shared");
    Spill(folder / "shared" / "root.txt", "old text");
    Chmod(folder / "shared" / "root.txt", 0666);
    output = "shared/root.txt";
    user = Unprivileged();
  } else {
    WriteFile(output, "old text");
  }
  const std::string before = Snapshot(folder);
  std::vector<std::string> injections = failure.injections;
  if (failure.named) {
    injections.push_back(kNoUnnamedFiles);
  }
  std::vector<std::string> prefix =
      Traced(folder.parent_path() / "trace", failure.calls, injections,
             failure.inFolder ? std::optional<fs::path>(folder) : std::nullopt);
  prefix.insert(prefix.end(), user.begin(), user.end());

  const Outcome run = Run("in.txt\n1\n" + output + "\n", {.prefix = prefix});

  EXPECT_EQ(run.console, Console("abc", 1, ErrorWriting(output)));
  EXPECT_EQ(run.exitStatus, 1);
  if (!failure.inPlace) {
    EXPECT_EQ(Snapshot(folder), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DiskFailureTest,
    testing::Values(
        DiskFailure{"SyncOfTheNewFile", "fsync", {"fsync:error=EIO:when=1"}},
        DiskFailure{"NamingTheUnnamedNewFile", "linkat", {"linkat:error=EIO"}, true},
        DiskFailure{"Rename", "renameat,renameat2", {"renameat,renameat2:error=EIO"}, true},
        DiskFailure{"RenameOfANamedNewFile",
                    "openat,renameat,renameat2",
                    {"renameat,renameat2:error=EIO"},
                    true,
                    true},
        DiskFailure{
            "SyncOfAFileWrittenInPlace", "fsync", {"fsync:error=EIO:when=1"}, false, false, true}),
    [](const testing::TestParamInfo<DiskFailure>& test) { return test.param.what; });

// A private file's new text is never open to others, not even while it is written: the
// new file starts with no more access than the old one, made without a name or with one.
class PrivateFileTest : public QuillrotTest, public testing::WithParamInterface<bool> {};

TEST_P(PrivateFileTest, NewFileStartsAsPrivate) {
  const bool named = GetParam();
  if (!CanTrace()) {
    GTEST_SKIP() << "traces a native process with strace";
  }
  WriteFile("in.txt", "abc");
  WriteFile("out.txt", "secret");
  Chmod(folder / "out.txt", 0600);
  const fs::path trace = folder.parent_path() / "trace";

  const Outcome run = Run("in.txt\n1\nout.txt\n",
                          {.prefix = Traced(trace, "openat",
                                            named ? std::vector<std::string>{kNoUnnamedFiles}
                                                  : std::vector<std::string>{},
                                            folder)});

  ASSERT_EQ(run.exitStatus, 0);
  std::ifstream in(trace);
  std::vector<std::string> creations;
  for (std::string line; std::getline(in, line);) {
    if (line.find("openat(") != std::string::npos &&
        (line.find("O_TMPFILE") != std::string::npos ||
         line.find("O_CREAT") != std::string::npos) &&
        line.find("(INJECTED)") == std::string::npos) {
      creations.push_back(line);
    }
  }
  ASSERT_EQ(creations.size(), 1U) << "the new file is not made once";
  EXPECT_NE(creations.front().find(named ? "O_CREAT" : "O_TMPFILE"), std::string::npos)
      << creations.front();
  EXPECT_NE(creations.front().find(", 0600)"), std::string::npos) << creations.front();
  struct stat status {};
  ASSERT_EQ(stat((folder / "out.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600U);
}

INSTANTIATE_TEST_SUITE_P(NewFiles, PrivateFileTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& test) {
                           return test.param ? "Named" : "Unnamed";
                         });

}  // namespace
