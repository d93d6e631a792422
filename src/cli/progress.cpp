/*
 * Redraws one terminal line while a transfer reports its bytes. The transfer calls the function
 * from `func`, which leads to `update`, and `finish` or the destructor ends the line.
 */
#include "cli/progress.h"

#include <fmt/format.h>

#include "cli/app.h"
#include "cli/display.h"
#include "platform/terminal.h"

namespace nolt::cli {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr int kStderr = 2;

}  // namespace

std::string progressText(std::string_view verb, int64_t done, int64_t total,
                         std::chrono::nanoseconds elapsed) {
  std::string text = fmt::format("{} {}", verb, humanBytes(done));
  if (total > 0) text += fmt::format(" of {}", humanBytes(total));
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // Under half a second no rate is shown, which also keeps the division away from zero; 3,000,000
  // bytes in 1.5 s gives 2,000,000 a second.
  if (seconds >= 0.5) {
    text += fmt::format(" ({}/s)", humanBytes(static_cast<int64_t>(done / seconds)));
  }
  return text;
}

ProgressLine::ProgressLine(app& a, std::string verb, bool upload)
    : a_(a),
      verb_(std::move(verb)),
      upload_(upload),
      enabled_(!a.quiet && !a.asJSON && platform::isTerminal(kStderr)),
      start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
  finish();
}

// The returned function captures `this`, so the object must outlive the transfer.
api::ProgressFunc ProgressLine::func() {
  if (!enabled_) return nullptr;
  return [this](const api::TransferProgress& p) { update(p); };
}

void ProgressLine::update(const api::TransferProgress& p) {
  const auto now = std::chrono::steady_clock::now();
  const int64_t done = upload_ ? p.sent : p.received;
  const int64_t total = upload_ ? p.sendTotal : p.receiveTotal;
  const bool complete = total > 0 && done >= total;
  // After the first draw, redraws wait 200 ms, except that reaching a known total is drawn at
  // once.
  if (done == 0 || (shown_ && now - last_ < kRedrawEvery && !complete)) return;
  last_ = now;
  std::string text = progressText(verb_, done, total, now - start_);
  // Measured before padding: a 36-character text after a 40-character one gets 4 blanks, and 36 is
  // remembered.
  const std::size_t width = text.size();
  // Blanks cover whatever a longer earlier line left behind.
  if (width < width_) text.append(width_ - width, ' ');
  width_ = width;
  a_.err << '\r' << text << std::flush;
  shown_ = true;
}

void ProgressLine::finish() {
  // Makes a second call, such as the destructor's, do nothing.
  if (!shown_) return;
  a_.err << '\n' << std::flush;
  shown_ = false;
}

}  // namespace nolt::cli
