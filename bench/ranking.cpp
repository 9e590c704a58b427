// The guess's ranking alone, the tables already in memory: the time to score a text
// under every shift, by its length. Short texts are scored by runs of three bytes,
// long ones by pairs. For information: the targets are held by the benchmark of whole
// runs.
#include "guess/ranking.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Prose of several languages, shifted, repeated to `bytes`.
std::string Text(std::size_t bytes) {
  const std::string sentences =
      "The file could not be opened for writing. Die Datei konnte nicht geöffnet werden. "
      "Le fichier est introuvable. No se pudo abrir el archivo. Не удалось открыть файл.\n";
  std::string text;
  while (text.size() < bytes) {
    text += sentences;
  }
  text.resize(bytes);
  for (char& byte : text) {
    byte = static_cast<char>(byte + 77);
  }
  return text;
}

void Rank(benchmark::State& state) {
  const std::string text = Text(static_cast<std::size_t>(state.range(0)));
  ShiftGuess guess;
  guess.Add(text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(guess.Rank());
  }
}

}  // namespace

BENCHMARK(Rank)->Arg(64)->Arg(512)->Arg(1024)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
