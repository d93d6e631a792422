/*
 * Carries hints as extra nodes on an error's cause chain and finds the near miss for a mistyped
 * word. withHint wraps the error in a new node whose payload is a Hint, and hintsOf gathers those
 * payloads by walking the causes. nearestWithin2 stands apart from the chain: it measures the word
 * against each candidate with a full edit-distance table.
 */
#include "util/hint.h"

#include <algorithm>

#include "util/text.h"

namespace nolt {
namespace {

constexpr std::size_t kMaxEdits = 2;
// Longer words are never typos of a command or unit name; bounding them keeps the table small.
constexpr std::size_t kMaxWord = 64;

// Edit distance with adjacent swaps (optimal string alignment), in bytes.
std::size_t distance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap undoes the last two bytes of both prefixes at once. For "biuld" and "build" at i =
      // j = 3 it gives d[1][1] + 1 = 1, where substitutions alone would give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

}  // namespace

Error withHint(const Error& err, std::string text) {
  return Error::withCauseAndPayload(err.message(), err, Hint{std::move(text)});
}

std::vector<std::string> hintsOf(const Error& err) {
  std::vector<std::string> out;
  for (std::optional<Error> e = err; e; e = e->cause()) {
    if (const Hint* h = e->payload<Hint>()) {
      if (std::ranges::find(out, h->text) == out.end()) out.push_back(h->text);
    }
  }
  return out;
}

std::string nearestWithin2(std::string_view word, std::span<const std::string> candidates,
                           bool foldCase) {
  // An empty word would otherwise be within two edits of any candidate of one or two bytes.
  if (word.empty() || word.size() > kMaxWord) return {};
  const std::string w = foldCase ? toLower(word) : std::string(word);
  std::string best;
  // Starting at 3 lets the one strict comparison below both reject distances above 2 and keep the
  // earlier of equals.
  std::size_t bestDistance = kMaxEdits + 1;
  for (const auto& c : candidates) {
    if (c.size() > kMaxWord) continue;
    const std::string cc = foldCase ? toLower(c) : c;
    // An exact match also throws away a near miss found earlier in the list.
    if (cc == w) return {};
    const std::size_t d = distance(w, cc);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
    }
  }
  return best;
}

std::string commaList(std::span<const std::string> items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

}  // namespace nolt
