// The progress of a long write, on one line of the console that is redrawn as the
// write goes on: the share done, the amount, the rate and the time left, as much of it
// as the terminal's width has room for.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

// `bytes` in binary units with one decimal below 10 and none above: "812 B",
// "1.2 KiB", "37 MiB", "3.2 GiB".
std::string HumanBytes(std::uint64_t bytes);

// A duration in whole seconds, rounded up, as "3 s", "2 min 5 s" or "1 h 3 min".
std::string HumanDuration(std::chrono::nanoseconds duration);

// What the line says when `done` of `total` bytes are written after `elapsed`: the
// share done rounded down, the amount, the rate and, once there is a rate, the time
// left at that rate: "  37% 1.2 GiB of 3.2 GiB, 812 MiB/s, 3 s left". Of a line longer
// than `room` characters, the time left is left out, then the rate, then the amount,
// and the share last, which may leave it empty.
std::string ProgressLine(std::uint64_t done, std::uint64_t total, std::chrono::nanoseconds elapsed,
                         std::size_t room = std::numeric_limits<std::size_t>::max());

// The characters a line may take on a terminal of `columns` columns without reaching
// its last column, where some terminals move the cursor to the next line at once; a
// carriage return would then no longer take it back to the line drawn. Any number for
// 0, a width not known.
std::size_t RoomOnTerminal(std::size_t columns);

// Counts the bytes of a write of `total` bytes and draws its line through `draw` once
// the write has gone on for a second, then a few times a second, fitted to the width
// that `columns` gives at that moment, as RoomOnTerminal says. Each drawing starts with
// a carriage return and covers the one before with spaces, as far as the width lets
// it; Erase covers the last one so, leaving the cursor at the start of the line.
class Progress {
 public:
  using Clock = std::function<std::chrono::nanoseconds()>;  // from any fixed point
  using Draw = std::function<void(std::string_view)>;
  using Columns = std::function<std::size_t()>;  // 0 when not known

  static constexpr std::chrono::nanoseconds kFirstAfter = std::chrono::seconds(1);
  static constexpr std::chrono::nanoseconds kRedrawnEvery = std::chrono::milliseconds(250);

  // The write starts now, as `clock` tells. Without `columns`, the width is not known.
  Progress(std::uint64_t total, Clock clock, Draw draw, Columns columns = {});

  // Counts `bytes` more as written, and draws the line when it is due.
  void Add(std::uint64_t bytes);

  // Takes the line off the console, if one is drawn; it is drawn again when due.
  void Erase();

 private:
  // The characters a drawing may take now.
  std::size_t Room() const;

  std::uint64_t total_;
  Clock clock_;
  Draw draw_;
  Columns columns_;
  std::chrono::nanoseconds start_;
  std::uint64_t done_ = 0;
  std::optional<std::chrono::nanoseconds> lastDrawn_;
  std::size_t width_ = 0;  // of the line on the console, 0 for none
};

// The progress on the console itself, of a write of `total` bytes to `outputName`:
// drawn only when standard output is a terminal and the output is not that same
// terminal, and then erased, should a signal end the run, before it does. Otherwise
// it shows nothing.
class ConsoleProgress {
 public:
  ConsoleProgress(std::uint64_t total, const std::string& outputName);
  ConsoleProgress(const ConsoleProgress&) = delete;
  ConsoleProgress& operator=(const ConsoleProgress&) = delete;
  // Finish()es, if that was not done.
  ~ConsoleProgress();

  void Add(std::uint64_t bytes);

  // Erases the line and gives signals back what they did before; nothing is drawn
  // after it.
  void Finish();

 private:
  std::optional<Progress> progress_;
};
