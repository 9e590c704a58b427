// Runs a command as on a file system that offers no unnamed files: each open with
// O_TMPFILE fails with EOPNOTSUPP, as the system's own answer there is, and nothing else
// changes. The refusal is a seccomp filter, so it holds for the command's children too.
//   no_unnamed_files COMMAND [ARGUMENT...]
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <iterator>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture known for this processor"
#endif

// The low half of an argument, where the flags of open and openat are.
constexpr unsigned LowHalf(int argument) {
  return static_cast<unsigned>(offsetof(seccomp_data, args) + argument * sizeof(__u64));
}

bool RefuseUnnamedFiles() {
  constexpr unsigned kTemporary = O_TMPFILE & ~O_DIRECTORY;  // O_TMPFILE holds O_DIRECTORY
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, LowHalf(2)),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTemporary, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{.len = static_cast<unsigned short>(std::size(filter)), .filter = filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: no_unnamed_files COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  if (!RefuseUnnamedFiles()) {
    std::perror("no_unnamed_files: seccomp");
    return 126;
  }
  execvp(argv[1], argv + 1);
  std::perror("no_unnamed_files: exec");
  return 127;
}
