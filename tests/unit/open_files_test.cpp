// The owners of open files: each file closed exactly once, by whichever owner has it
// last, and errno as it was.
#include "platform/open_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

// F_GETFD only reads the descriptor's flags, so asking changes nothing. A number that a later open
// has reused would count as open too.
bool IsOpen(int number) { return fcntl(number, F_GETFD) != -1; }

int OpenNull() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(DescriptorTest, ClosesItsFileWhenItGoes) {
  int number = -1;
  {
    const Descriptor file(OpenNull());
    number = file.get();
    ASSERT_TRUE(IsOpen(number));
  }
  EXPECT_FALSE(IsOpen(number));
}

TEST(DescriptorTest, MovedIsClosedOnceByItsLastOwner) {
  // Two handovers are checked: construction from a moved owner, then assignment to an empty one.
  Descriptor first(OpenNull());
  const int number = first.get();
  Descriptor last;
  {
    Descriptor second(std::move(first));
    EXPECT_FALSE(first);
    last = std::move(second);
    EXPECT_FALSE(second);
  }
  // The middle owner is gone by now, so a close by an emptied owner would show here.
  EXPECT_TRUE(IsOpen(number));
  EXPECT_EQ(last.get(), number);
  last.Reset();
  EXPECT_FALSE(IsOpen(number));
}

TEST(DescriptorTest, TakingAnotherFileClosesTheOneHeld) {
  Descriptor file(OpenNull());
  const int before = file.get();
  // Opened while the first file is still held, so the two numbers differ; a reused number would
  // make the check of the old one fail.
  const int other = OpenNull();
  file = Descriptor(other);
  EXPECT_FALSE(IsOpen(before));
  EXPECT_TRUE(IsOpen(other));
}

TEST(DescriptorTest, ReleasedStaysOpen) {
  int number = -1;
  {
    Descriptor file(OpenNull());
    number = file.Release();
  }
  EXPECT_TRUE(IsOpen(number));
  // After the release no owner closes the file, so the test does.
  close(number);
}

TEST(DescriptorTest, CloseSaysWhetherThereWasAFileToClose) {
  Descriptor file(OpenNull());
  const int number = file.get();
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(IsOpen(number));
  EXPECT_FALSE(file);
  EXPECT_FALSE(file.Close());
}

TEST(DescriptorTest, GoingLeavesErrnoAsTheFailureLeftIt) {
  {
    // Closing a number that is no open file fails with EBADF.
    const Descriptor stale(1 << 20);
    // Set after construction, so that only the destructor's failing close can disturb it before
    // the check.
    errno = EACCES;
  }
  EXPECT_EQ(errno, EACCES);
}

TEST(StreamTest, ClosesItsStreamAndLeavesErrno) {
  int number = -1;
  {
    const Stream stream(fdopen(OpenNull(), "rb"));
    ASSERT_TRUE(stream);
    // The number has to be taken while the stream is open, and errno set after it, as library
    // calls may change errno.
    number = fileno(stream.get());
    errno = ENOENT;
  }
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(IsOpen(number));
}

}  // namespace
