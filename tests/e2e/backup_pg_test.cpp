// Backup and restore from the command line against the dev server on a real database: the
// dump is pg_dump's own file, and a restore brings back what was changed after it.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "pgtest.h"
#include "testing.h"

namespace nolt::e2e {
namespace {

using nlohmann::json;

// The directory's record of the client with `code`, or null.
json client(const Machine& m, int code) {
  Outcome o = m.nolt({"clients", "list", "--json"});
  EXPECT_EQ(o.status, 0) << o.err;
  json v = json::parse(o.out, nullptr, false);
  if (!v.is_object()) return nullptr;
  for (const json& c : v.value("clients", json::array())) {
    if (c.is_object() && c.value("code", -1) == code) return c;
  }
  return nullptr;
}

std::string clientName(const Machine& m, int code) {
  const json c = client(m, code);
  return c.is_object() ? c.value("name", "") : "";
}

TEST(BackupOnDatabase, DownloadThenRestoreBringsBackTheRecords) {
  nolt::testing::TestDatabase db;
  ASSERT_TRUE(db.ok()) << db.error();
  nolt::testing::TempDir snapshots;
  DevServer server({"--database", db.dsn(), "--backup-dir", snapshots.path().string()});
  ASSERT_TRUE(server.ok()) << "the dev server did not start on the database";

  Machine admin;
  admin.setWorkDir(admin.home());
  Outcome in = signIn(admin, server, DevServer::kAdmin);
  ASSERT_EQ(in.status, 0) << in.err;
  const std::string before = clientName(admin, 2);
  ASSERT_FALSE(before.empty());

  std::filesystem::create_directory(admin.home() / "backups");
  Outcome dl = admin.nolt({"backup", "download", "--out", "backups/nolt.dump"});
  ASSERT_EQ(dl.status, 0) << dl.err;
  const auto dump = admin.home() / "backups" / "nolt.dump";
  EXPECT_TRUE(testing::readFileOrEmpty(dump).starts_with("PGDMP"));
  EXPECT_EQ(std::system(("pg_restore --list '" + dump.string() + "' >/dev/null").c_str()), 0);

  const std::string id = std::to_string(client(admin, 2).value("id", 0));
  Outcome edit = admin.nolt({"clients", "edit", id, "--name", "PT Sesudah Backup"});
  ASSERT_EQ(edit.status, 0) << edit.err;
  ASSERT_EQ(clientName(admin, 2), "PT Sesudah Backup");

  Outcome restore = admin.nolt({"backup", "restore", "--file", "backups/nolt.dump", "--yes"});
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(clientName(admin, 2), before);
  // The output names the safety snapshot the server took, and the snapshot is there.
  const std::string label = "Safety snapshot";
  const auto at = restore.out.find(label);
  ASSERT_NE(at, std::string::npos) << restore.out;
  std::string rest = restore.out.substr(at + label.size());
  rest = rest.substr(0, rest.find('\n'));
  const std::string snapshot = rest.substr(rest.find("nolt-safety-"));
  EXPECT_TRUE(testing::readFileOrEmpty(snapshots.path() / snapshot).starts_with("PGDMP"))
      << restore.out;
}

}  // namespace
}  // namespace nolt::e2e
