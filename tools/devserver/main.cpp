// nolt-devserver: a loopback quotation server for end-to-end tests and the demo.
//
// Exit status: 0 after SIGTERM or SIGINT, 1 when the server cannot start, 2 for a bad command
// line (including a missing password).

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "backup_pg.h"
#include "database.h"
#include "options.h"
#include "routes.h"
#include "state.h"

namespace {

using namespace nolt;
using namespace nolt::devserver;

constexpr const char* kHost = "127.0.0.1";

// Writes the port through a temporary file and a rename, so a reader never sees a partial one.
Status writePortFile(const std::string& path, int port) {
  std::string tmp = fmt::format("{}.tmp.{}", path, getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << port << '\n';
    out.close();
    if (!out) return failure(errorf("write {}: {}", tmp, std::strerror(errno)));
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return failure(errorf("rename {} to {}: {}", tmp, path, ec.message()));
  }
  return {};
}

// Moves clients and the company record into the database named on the command line and
// serves its dumps as backups. Safety snapshots outlive the server: they are what an operator
// restores from when a restore went wrong.
Status attachDatabase(State& state, const Options& opts) {
  auto db = Database::Open(opts.database, opts.schema);
  if (!db) return failure(wrap(db.error(), "database"));
  std::filesystem::path snapshots = opts.backupDir;
  if (snapshots.empty()) {
    std::error_code ec;
    std::string tmpl =
        (std::filesystem::temp_directory_path(ec) / "nolt-devserver-snapshots.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      return failure(errorf("create a directory for safety snapshots: {}", std::strerror(errno)));
    }
    snapshots = tmpl;
  }
  auto backups = pgBackups(*db, snapshots, state.clock, [&state] { return archiveCounts(state); });
  if (!backups) return failure(wrap(backups.error(), "database backups"));
  if (auto st = useDatabase(state, *db, std::move(*backups)); !st) return st;
  fmt::print("records in PostgreSQL schema {}; safety snapshots in {}\n",
             core::quoteIdentifier(opts.schema), snapshots.string());
  return {};
}

int run(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const char* envPassword = std::getenv("NOLT_DEV_PASSWORD");
  auto opts = parseOptions(args, envPassword ? envPassword : "");
  if (!opts) {
    fmt::print(stderr, "nolt-devserver: {}\n{}", opts.error().message(), usageText());
    return 2;
  }
  if (opts->help) {
    fmt::print("{}", usageText());
    return 0;
  }

  State state(systemClock(), opts->inviteTtl);
  if (!opts->database.empty()) {
    if (auto st = attachDatabase(state, *opts); !st) {
      fmt::print(stderr, "nolt-devserver: {}\n", st.error().message());
      return 1;
    }
  }
  if (!opts->release.empty()) state.release.latest = opts->release;
  if (auto st = seed(state, Seed{opts->password, opts->inviteToken}); !st) {
    fmt::print(stderr, "nolt-devserver: {}\n", st.error().message());
    return 2;
  }

  // The signals are taken by a thread of our own through sigwait, so stopping the server never
  // runs inside a signal handler. They are blocked before any thread starts, so every thread
  // httplib creates inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::unique_ptr<httplib::Server> owned;
  const bool tls = !opts->tlsCert.empty();
  if (tls) {
    auto secure = std::make_unique<httplib::SSLServer>(opts->tlsCert.c_str(), opts->tlsKey.c_str());
    if (!secure->is_valid()) {
      fmt::print(stderr, "nolt-devserver: cannot load the certificate {} or the key {}\n",
                 opts->tlsCert, opts->tlsKey);
      return 1;
    }
    owned = std::move(secure);
  } else {
    owned = std::make_unique<httplib::Server>();
  }
  httplib::Server& server = *owned;
  registerAll(server, state);
  // Headers and body go out in two writes; without this, Nagle's algorithm holds the body of
  // every answer on a kept connection until the client's delayed acknowledgement (~40 ms).
  server.set_tcp_nodelay(true);
  // httplib's default also sets SO_REUSEPORT, which would let a second server bind the same
  // port and take half of the connections; address reuse alone allows a quick restart.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });

  int port = opts->port;
  if (port == 0) {
    port = server.bind_to_any_port(kHost);
    if (port < 0) port = 0;
  } else if (!server.bind_to_port(kHost, port)) {
    port = 0;
  }
  if (port == 0) {
    fmt::print(stderr, "nolt-devserver: cannot listen on {}:{}\n", kHost, opts->port);
    return 1;
  }
  if (!opts->portFile.empty()) {
    if (auto st = writePortFile(opts->portFile, port); !st) {
      fmt::print(stderr, "nolt-devserver: {}\n", st.error().message());
      return 1;
    }
  }
  fmt::print("listening on {}://{}:{}\n", tls ? "https" : "http", kHost, port);
  std::fflush(stdout);

  std::atomic<bool> signalled = false;
  std::atomic<bool> listenEnded = false;
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    signalled = true;
    // stop() does nothing until listening has begun, so a signal that comes early waits.
    while (!server.is_running() && !listenEnded) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.stop();
  });
  bool served = server.listen_after_bind();
  listenEnded = true;
  // When listening ended on its own, wake the waiter with a signal it is waiting for.
  if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return run(argc, argv);
}
