#include "quillrot/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/console.h"

namespace {

// Formats `value` with `format`, which must give a short text.
std::string Formatted(const char* format, double value, const char* unit) {
  char text[32];
  std::snprintf(text, sizeof text, format, value, unit);
  return text;
}

}  // namespace

std::string HumanBytes(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) {
    return std::to_string(bytes) + " B";
  }
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 1;
  // Up to the next unit where the figure would round to four digits.
  while (value >= 999.5 && unit + 1 < std::size(kUnits)) {
    // 1023488 bytes are 999.5 KiB, which would print as 1000, so they become 1.0 MiB.
    value /= 1024;
    ++unit;
  }
  // From 9.95 on, one decimal would round to 10.0, so none is shown.
  return Formatted(value < 9.95 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
}

std::string HumanDuration(std::chrono::nanoseconds duration) {
  // Rounding up comes before the unit is chosen: 59.5 s gives 1 min 0 s.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(duration).count();
  if (seconds < 60) {
    return std::to_string(seconds) + " s";
  }
  if (seconds < 3600) {
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  }
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

std::string ProgressLine(std::uint64_t done, std::uint64_t total, std::chrono::nanoseconds elapsed,
                         std::size_t room) {
  const int share = total == 0 ? 100
                               : static_cast<int>(std::floor(100.0 * static_cast<double>(done) /
                                                             static_cast<double>(total)));
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", share);
  // The parts in the order they are given up in, the last first.
  std::string parts[4] = {" ", " "};
  parts[0] += percent;
  parts[1] += HumanBytes(done);
  parts[1] += " of ";
  parts[1] += HumanBytes(total);
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  if (seconds > 0) {
    parts[2] = ", " + HumanBytes(static_cast<std::uint64_t>(rate)) + "/s";
  }
  if (seconds > 0 && rate >= 1 && done <= total) {
    const std::chrono::duration<double> left(static_cast<double>(total - done) / rate);
    parts[3] =
        ", " + HumanDuration(std::chrono::duration_cast<std::chrono::nanoseconds>(left)) + " left";
  }
  std::string line;
  for (const std::string& part : parts) {
    if (part.size() > room - line.size()) {
      break;
    }
    line += part;
  }
  return line;
}

std::size_t RoomOnTerminal(std::size_t columns) {
  return columns == 0 ? std::numeric_limits<std::size_t>::max() : columns - 1;
}

Progress::Progress(std::uint64_t total, Clock clock, Draw draw, Columns columns)
    : total_(total),
      clock_(std::move(clock)),
      draw_(std::move(draw)),
      columns_(std::move(columns)),
      start_(clock_()) {}

std::size_t Progress::Room() const { return RoomOnTerminal(columns_ ? columns_() : 0); }

void Progress::Add(std::uint64_t bytes) {
  done_ += bytes;
  const std::chrono::nanoseconds now = clock_();
  if (now - start_ < kFirstAfter || (lastDrawn_ && now - *lastDrawn_ < kRedrawnEvery)) {
    return;
  }
  lastDrawn_ = now;
  // Spaces past the room would wrap themselves, should the terminal have been narrowed.
  const std::size_t room = Room();
  const std::string line = ProgressLine(done_, total_, now - start_, room);
  if (line.empty()) {
    Erase();
    return;
  }
  const std::size_t covered = std::min(width_, room);
  std::string drawing = "\r";
  drawing += line;
  if (line.size() < covered) {
    drawing.append(covered - line.size(), ' ');
  }
  draw_(drawing);
  width_ = line.size();
}

void Progress::Erase() {
  if (width_ == 0) {
    return;
  }
  std::string erasure(std::min(width_, Room()) + 2, ' ');
  erasure.front() = '\r';
  erasure.back() = '\r';
  draw_(erasure);
  width_ = 0;
}

ConsoleProgress::ConsoleProgress(std::uint64_t total, const std::string& outputName) {
  if (!StandardOutputIsTerminal() || IsTerminalOfStandardOutput(outputName)) {
    return;
  }
  EraseLineOnEndingSignal();
  progress_.emplace(
      total,
      [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
      },
      DrawOnStandardOutput, StandardOutputColumns);
}

ConsoleProgress::~ConsoleProgress() { Finish(); }

void ConsoleProgress::Add(std::uint64_t bytes) {
  if (progress_) {
    progress_->Add(bytes);
  }
}

void ConsoleProgress::Finish() {
  if (!progress_) {
    return;
  }
  progress_->Erase();
  // Makes a later Finish, such as the destructor's, do nothing.
  progress_.reset();
  StopErasingLineOnEndingSignal();
}
