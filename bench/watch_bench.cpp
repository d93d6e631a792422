// FileWatch::next after a save, in process: how long the watch takes to say a save is finished
// once the editor is done (the close of a file written in place, or the rename of a new file
// over it). The whole-process reaction, render included, is measured by bench/watch-cli.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/watch.h"

namespace {

using nolt::platform::FileWatch;

std::filesystem::path freshFolder() {
  auto dir = std::filesystem::temp_directory_path() /
             ("nolt-watch-bench-" +
              std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  return dir;
}

void put(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

template <bool kByRename>
void BM_ReactionToASave(benchmark::State& state) {
  const auto dir = freshFolder();
  const auto file = dir / "q.json";
  put(file, "{}");
  auto watch = FileWatch::open(file);
  if (!watch) {
    state.SkipWithError(watch.error().message().c_str());
    return;
  }
  int n = 0;
  for (auto _ : state) {
    const std::string text = "{\"recipientName\": \"Reader " + std::to_string(++n) + "\"}";
    if (kByRename) {
      put(dir / ".q.json.swp", text);
      std::filesystem::rename(dir / ".q.json.swp", file);
    } else {
      put(file, text);
    }
    const auto saved = std::chrono::steady_clock::now();
    if (auto st = watch->next(); !st) {
      state.SkipWithError(st.error().message().c_str());
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - saved).count());
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_ReactionToASave<false>)
    ->Name("ReactionToASave/InPlace")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReactionToASave<true>)
    ->Name("ReactionToASave/ByRename")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
