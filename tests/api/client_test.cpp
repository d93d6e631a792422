/*
 * Exercises the API client over real HTTP against a server on the loopback interface. A test
 * registers its handlers, starts the server, calls the client, and then checks both the returned
 * result and, through the Recorder, what arrived at the server. Failures are examined by asking
 * the error for its typed parts: StatusError for an answer with a refused status, TransportError
 * when no usable answer came, and NetworkError for the libcurl failure inside. Server and recorder
 * belong to the fixture, so no test sees another's requests.
 */
#include "api/client.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "loopback.h"
#include "testing.h"

namespace nolt::api {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using nolt::testing::LoopbackServer;

// Copies the parts of a request that tests compare, since httplib's own request object does not
// outlive its handler.
struct Seen {
  std::string method, path, body;
  httplib::Headers headers;
  // The client's end of the TCP connection; requests that share it came over the same connection.
  int remotePort = 0;

  // Keeps a missing header (nullopt) apart from one sent with an empty value. httplib compares
  // header names without regard to case.
  std::optional<std::string> header(const std::string& name) const {
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
  }
};

// What the server received, in order.
class Recorder {
 public:
  // Handlers run on the server's threads while the test thread reads, hence the lock. A handler
  // records before its answer goes out, so a request is visible here once the client call has
  // returned.
  void add(const httplib::Request& req) {
    std::lock_guard lock(mu_);
    seen_.push_back({req.method, req.path, req.body, req.headers, req.remote_port});
  }
  // Returns a copy, so the caller can walk it without holding the lock.
  std::vector<Seen> all() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  // With nothing recorded it gives an empty Seen, so a comparison fails cleanly where back() on an
  // empty vector would be undefined.
  Seen last() {
    std::lock_guard lock(mu_);
    return seen_.empty() ? Seen{} : seen_.back();
  }

 private:
  std::mutex mu_;
  std::vector<Seen> seen_;
};

// The outcome of an operation that returns a value, without the value.
template <class T>
Status outcome(const Result<T>& result) {
  // Dropping the value lets calls with different result types share one table of Status functions.
  // The error is passed on, and tests still find its StatusError or NetworkError afterwards.
  if (result) return {};
  return failure(result.error());
}

class ClientTest : public ::testing::Test {
 protected:
  // Starts the server with the handlers registered so far; returns a client for it.
  std::shared_ptr<Client> start(Client::TokenFunc token = nullptr) {
    // Start gives the base URL, so the client can be built only once the server runs.
    auto client = New(server_.Start(), std::move(token));
    // Bounds a stuck request, so that it fails the test and does not hang it.
    client->SetTimeout(10s);
    return client;
  }

  // Every method on `pattern` is recorded and answered with `status` and `body`.
  void answer(const std::string& pattern, int status, std::string body,
              std::string type = "application/json") {
    // The parameters are captured by value because the handler runs long after answer has
    // returned.
    auto handler = [this, status, body, type](const httplib::Request& req, httplib::Response& res) {
      recorder_.add(req);
      res.status = status;
      // Without content no Content-Type is set either, as suits a 204 or a bare error status.
      if (!body.empty()) res.set_content(body, type);
    };
    server_.http.Get(pattern, handler);
    server_.http.Post(pattern, handler);
    server_.http.Put(pattern, handler);
    server_.http.Patch(pattern, handler);
    server_.http.Delete(pattern, handler);
  }

  // ASSERT macros need a void function, so a wrong error type is reported with EXPECT and an empty
  // StatusError stands in for the null pointer. Callers keep the result alive while they use the
  // reference.
  static const StatusError& statusOf(const Error& err) {
    static const StatusError none;
    const StatusError* status = as<StatusError>(err);
    EXPECT_NE(status, nullptr) << err.message();
    return status ? *status : none;
  }

  Recorder recorder_;  // outlives the server, whose handlers write to it
  LoopbackServer server_;
};

// Covers each verb with and without a body. An empty optional in the table means that the header
// must be absent, not merely empty; an empty token therefore has to send no Authorization at all,
// not a bare "Bearer ".
TEST_F(ClientTest, SendsTokenAndContentTypeOnlyWhereDue) {
  answer("/echo", 200, R"({"ok":true})");
  auto client = start([] { return std::string("abc"); });
  // URL is read after start has brought the server up.
  auto anonymous = New(server_.URL());
  auto emptyToken = New(server_.URL(), [] { return std::string(); });
  // nlohmann::json sorts its keys, so this is sent as {"a":2,"b":1}; the ordered_json below keeps
  // z before a. The expected bodies depend on that difference.
  const json body = {{"b", 1}, {"a", 2}};
  const nlohmann::ordered_json ordered = {{"z", 1}, {"a", 2}};

  const struct {
    const char* name;
    std::function<Status()> call;
    std::string method;
    std::optional<std::string> auth, type;
    std::string body;
  } cases[] = {
      {"get", [&] { return client->Get("/echo"); }, "GET", "Bearer abc", {}, ""},
      {"no token", [&] { return anonymous->Get("/echo"); }, "GET", {}, {}, ""},
      {"empty token", [&] { return emptyToken->Get("/echo"); }, "GET", {}, {}, ""},
      {"post", [&] { return client->Post("/echo", body); }, "POST", "Bearer abc",
       "application/json", R"({"a":2,"b":1})"},
      {"post literal",
       [&] {
         // nlohmann reads a list of pairs that each begin with a string as an object, and {1, 2}
         // as an array, giving {"n":[1,2],"s":"x"}.
         return client->Post("/echo", {{"n", {1, 2}}, {"s", "x"}});
       },
       "POST", "Bearer abc", "application/json", R"({"n":[1,2],"s":"x"})"},
      {"post nothing", [&] { return client->Post("/echo"); }, "POST", "Bearer abc", {}, ""},
      {"put ordered", [&] { return client->Put("/echo", ordered); }, "PUT", "Bearer abc",
       "application/json", R"({"z":1,"a":2})"},
      {"patch", [&] { return client->Patch("/echo", body); }, "PATCH", "Bearer abc",
       "application/json", R"({"a":2,"b":1})"},
      {"delete", [&] { return client->Delete("/echo"); }, "DELETE", "Bearer abc", {}, ""},
      {"delete with body", [&] { return client->DeleteWithBody("/echo", body); }, "DELETE",
       "Bearer abc", "application/json", R"({"a":2,"b":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_OK(c.call());
    Seen seen = recorder_.last();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.header("Authorization"), c.auth);
    // Matters most for the POST without a body: libcurl labels a POST as
    // application/x-www-form-urlencoded unless told otherwise, and the table expects no type
    // there.
    EXPECT_EQ(seen.header("Content-Type"), c.type);
    EXPECT_EQ(seen.body, c.body);
  }
}

TEST_F(ClientTest, AcceptsEvery2xxAndRefusesTheRest) {
  // The status is taken from the path, so one route serves all the codes: /status/299 answers 299.
  server_.http.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
  });
  server_.http.Get("/healthz",
                   [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  auto client = start();
  for (int status : {200, 201, 204, 299})
    EXPECT_OK(client->Get(fmt::format("/status/{}", status)));
  // The 302 has no Location header, so there is nothing to follow and it is reported like any
  // other refused status. The bodies are empty, which leaves the generic message.
  for (int status : {302, 400, 404, 500, 503}) {
    auto result = client->Get(fmt::format("/status/{}", status));
    ASSERT_FALSE(result.has_value()) << status;
    EXPECT_EQ(StatusOf(result.error()), status);
    EXPECT_EQ(result.error().message(), "server request failed");
  }
  EXPECT_OK(client->Health());
}

// Separates three cases: a 204 is not decoded, an empty 200 is an error only if the caller asked
// for a value, and text after the first JSON value is ignored.
TEST_F(ClientTest, DecodesOnlyWhatA2xxAnswerHolds) {
  answer("/nocontent", 204, "");
  answer("/empty", 200, "");
  answer("/trailing", 200, R"({"z":1,"a":2} {"b":2})");
  auto client = start();

  json kept = {{"keep", 1}};
  // The target is passed but must keep its old content, since a 204 has nothing to decode.
  EXPECT_OK(client->Post("/nocontent", json{{"x", 1}}, &kept));
  EXPECT_EQ(kept, json({{"keep", 1}}));

  // A 200 promises a value, so an empty body fails here, and the target again stays as it was. The
  // same answer passes below, where no target is given.
  auto empty = client->Get("/empty", &kept);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "read server response: unexpected end of input");
  EXPECT_EQ(kept, json({{"keep", 1}}));
  EXPECT_OK(client->Get("/empty"));

  // Decoding into ordered_json keeps the server's key order, which a sorted json would turn into a
  // before z.
  nlohmann::ordered_json ordered;
  ASSERT_OK(client->Get("/trailing", &ordered));
  EXPECT_EQ(ordered.dump(), R"({"z":1,"a":2})");
}

// On a 401, JSON calls and forms pass on the server's message and code. Uploads and byte downloads
// give the fixed sentence and an empty code even though the same body was sent; a JSON call falls
// back to that sentence when the body is empty.
TEST_F(ClientTest, SignedOutTakesTheServerTextOnlyForJsonAndTextOperations) {
  answer("/revoked", 401, R"({"error":"token revoked","code":"token_revoked"})");
  answer("/bare", 401, "");
  auto client = start([] { return std::string("old"); });

  const struct {
    const char* name;
    std::function<Status()> call;
    std::string message, code;
  } cases[] = {
      {"json", [&] { return client->Get("/revoked"); }, "token revoked", "token_revoked"},
      {"json bare", [&] { return client->Delete("/bare"); }, "signed out; sign in again", ""},
      {"form", [&] { return outcome(client->PostForm("/revoked", {})); }, "token revoked",
       "token_revoked"},
      {"upload", [&] { return client->Upload("/revoked", "dump", "a.dump", "x"); },
       "signed out; sign in again", ""},
      {"bytes", [&] { return outcome(client->GetBytes("/revoked")); }, "signed out; sign in again",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.call();
    ASSERT_FALSE(result.has_value());
    const StatusError& status = statusOf(result.error());
    EXPECT_EQ(status.StatusCode, 401);
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(status.Code, c.code);
  }
}

// The code decides which details are filled in: a version conflict gets Conflict, a changed
// deletion chain gets Deletion, and other codes get neither.
TEST_F(ClientTest, ConflictAnswersCarryTheirDetails) {
  answer("/po", 409,
         R"({"error":"quotation changed","code":"po_version_conflict","currentState":"sent",)"
         R"("updatedByName":"Dewi","updatedAt":"2026-12-01T10:00:00Z","currentVersion":7,)"
         R"("updatedBy":12})");
  answer("/chain", 409,
         R"({"error":"chain changed","code":"deletion_chain_changed",)"
         R"("changes":[{"field":"rev","label":"Revisions","before":"2","after":"3"}],)"
         R"("preview": {"revisions": [1, 2, 3]}})");
  // Carries currentVersion on purpose: the field alone must not produce a Conflict when the code
  // is a different one.
  answer("/other", 409, R"({"error":"duplicate","code":"duplicate_client","currentVersion":7})");
  auto client = start();

  auto po = client->Put("/po", json::object());
  ASSERT_FALSE(po.has_value());
  const StatusError& conflict = statusOf(po.error());
  EXPECT_EQ(conflict.StatusCode, 409);
  EXPECT_EQ(conflict.Message, "quotation changed");
  ASSERT_TRUE(conflict.Conflict.has_value());
  EXPECT_EQ(conflict.Conflict->Code, "po_version_conflict");
  EXPECT_EQ(conflict.Conflict->CurrentState, "sent");
  EXPECT_EQ(conflict.Conflict->UpdatedByName, "Dewi");
  EXPECT_EQ(conflict.Conflict->UpdatedAt, "2026-12-01T10:00:00Z");
  EXPECT_EQ(conflict.Conflict->CurrentVersion, 7);
  EXPECT_EQ(conflict.Conflict->UpdatedBy, 12);
  EXPECT_FALSE(conflict.Deletion.has_value());

  auto chain = client->Delete("/chain");
  ASSERT_FALSE(chain.has_value());
  const StatusError& deletion = statusOf(chain.error());
  EXPECT_EQ(deletion.Code, "deletion_chain_changed");
  EXPECT_FALSE(deletion.Conflict.has_value());
  ASSERT_TRUE(deletion.Deletion.has_value());
  ASSERT_EQ(deletion.Deletion->Changes.size(), 1u);
  EXPECT_EQ(deletion.Deletion->Changes[0].Label, "Revisions");
  EXPECT_EQ(deletion.Deletion->Changes[0].After, "3");
  // The spaces show that the preview is the server's own text; parsing and dumping it again would
  // give {"revisions":[1,2,3]}.
  EXPECT_EQ(deletion.Deletion->Preview, R"({"revisions": [1, 2, 3]})");

  auto other = client->Post("/other", json::object());
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(statusOf(other.error()).Code, "duplicate_client");
  EXPECT_FALSE(statusOf(other.error()).Conflict.has_value());
  EXPECT_FALSE(statusOf(other.error()).Deletion.has_value());
}

TEST_F(ClientTest, ReadsAtMost4096BytesOfAFailedAnswer) {
  // A message of 250 characters fits within the read limit but is cut to 200.
  answer("/long", 400, json{{"error", std::string(250, 'e')}}.dump());
  // Keys are sorted, so code and error come whole before pad, but the limit falls inside pad. The
  // cut text is no longer valid JSON, so neither of the two is used and the generic message
  // appears.
  answer("/big", 422,
         json{{"error", "too big"}, {"code", "big"}, {"pad", std::string(5000, 'p')}}.dump());
  answer("/html", 502, "<html><body>Bad Gateway</body></html>", "text/html");
  auto client = start();

  auto longText = client->Get("/long");
  ASSERT_FALSE(longText.has_value());
  EXPECT_EQ(longText.error().message(), std::string(200, 'e'));
  for (const char* path : {"/big", "/html"}) {
    auto result = client->Get(path);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "server request failed") << path;
    EXPECT_EQ(statusOf(result.error()).Code, "") << path;
  }
}

// Two kinds of failure without an answer, a refused connection and a time-out, must look alike:
// same prefix, a TransportError, and the libcurl code within.
TEST_F(ClientTest, NoAnswerIsATransportErrorWithTheNetworkFailureInside) {
  server_.http.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(1s);
    res.status = 204;
  });
  auto slow = start();
  // Must stay in force through the two calls below. To libcurl a time-out of 0 means no limit;
  // /slow would then answer after its second and the time-out case would succeed.
  slow->SetTimeout(100ms);
  slow->SetTimeout(0s);  // ignored, as is a negative time-out
  slow->SetTimeout(-1s);
  // Nothing listens on this port, so connecting fails at once.
  auto refused = New(fmt::format("http://127.0.0.1:{}", nolt::testing::closedPort()));

  const struct {
    const char* name;
    std::function<Status()> call;
    int curlCode;
  } cases[] = {
      {"refused", [&] { return refused->Get("/v1/auth/me"); }, CURLE_COULDNT_CONNECT},
      {"refused form", [&] { return outcome(refused->PostForm("/verify", {})); },
       CURLE_COULDNT_CONNECT},
      {"time-out", [&] { return slow->Get("/slow"); }, CURLE_OPERATION_TIMEDOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.call();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().message().starts_with("reach the quotation server: "))
        << result.error().message();
    // Both types are found in the same error, as the network failure sits inside the transport
    // error. StatusOf is 0 because no HTTP status arrived.
    EXPECT_NE(as<TransportError>(result.error()), nullptr);
    ASSERT_NE(as<NetworkError>(result.error()), nullptr);
    EXPECT_EQ(as<NetworkError>(result.error())->curlCode, c.curlCode);
    EXPECT_EQ(StatusOf(result.error()), 0);
  }
}

TEST_F(ClientTest, ABodyThatBreaksOffIsAReadFailureNotATransportError) {
  server_.http.Get("/partial", [](const httplib::Request&, httplib::Response& res) {
    // Announces 100 bytes, writes the 5 bytes {"a": and returns false, which makes httplib break
    // off. The client has a status and headers by then, so the failure belongs to reading the
    // body.
    res.set_content_provider(100, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("{\"a\":", 5);
      return false;
    });
  });
  auto client = start();
  json out;
  auto result = client->Get("/partial", &out);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message().starts_with("read server response: "))
      << result.error().message();
  EXPECT_EQ(as<TransportError>(result.error()), nullptr);
  EXPECT_NE(as<NetworkError>(result.error()), nullptr);
}

// A page such as a 404 is a result here, not an error, because the caller wants its text. A 401 is
// still refused, as the signed-out test shows.
TEST_F(ClientTest, PostFormReturnsAnyAnswerBelow500AsText) {
  answer("/verify", 404, "<p>Document not found</p>", "text/html");
  answer("/down", 503, R"({"error":"maintenance","code":"maint"})");
  server_.http.Post("/huge", [](const httplib::Request&, httplib::Response& res) {
    // Sends 2 MiB and 5 bytes, 2097157 in all. The size expected below is the limit, not the
    // length sent: the excess is dropped without an error.
    res.set_content(std::string((2 << 20) + 5, 'a'), "text/plain");
  });
  auto client = start();

  auto page = client->PostForm("/verify", {{"code", "AB 12"}, {"attempt", "1"}});
  ASSERT_OK(page);
  EXPECT_EQ(*page, "<p>Document not found</p>");
  Seen seen = recorder_.last();
  // The fields go out sorted by name, attempt before code although they were given the other way
  // round, and the space is encoded as a plus sign.
  EXPECT_EQ(seen.body, "attempt=1&code=AB+12");
  EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");

  auto down = client->PostForm("/down", {});
  ASSERT_FALSE(down.has_value());
  EXPECT_EQ(StatusOf(down.error()), 503);
  EXPECT_EQ(down.error().message(), "maintenance");
  // The message of a failed form is taken from the body, but its code "maint" is not, unlike the
  // code of a 401.
  EXPECT_EQ(statusOf(down.error()).Code, "");

  auto huge = client->PostForm("/huge", {});
  ASSERT_OK(huge);
  EXPECT_EQ(huge->size(), kTextBodyLimit);
}

TEST_F(ClientTest, GetBodyAndGetBytesAcceptOnly200) {
  answer("/text", 200, "hello", "text/plain");
  // A 201 is a success for the JSON calls but not for these two; the error text is still read from
  // its body.
  answer("/created", 201, R"({"error":"not yet"})");
  server_.http.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Checksum", "42");
    // The explicit length keeps the zero byte, at which a plain C string would end, and the byte
    // 0xff shows that nothing is treated as UTF-8.
    res.set_content(std::string("a\0b\xff", 4), "application/octet-stream");
  });
  auto client = start();

  auto text = client->GetBody("/text");
  ASSERT_OK(text);
  EXPECT_EQ(*text, "hello");
  auto bytes = client->GetBytes("/bytes");
  ASSERT_OK(bytes);
  EXPECT_EQ(bytes->Body, std::string("a\0b\xff", 4));
  // Set as X-Checksum and read in lower case, so the lookup has to ignore case.
  EXPECT_EQ(bytes->Header.Get("x-checksum"), "42");

  for (const Status& result :
       {outcome(client->GetBody("/created")), outcome(client->GetBytes("/created"))}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(StatusOf(result.error()), 201);
    EXPECT_EQ(result.error().message(), "not yet");
  }
}

// The directories in the server's name are dropped, so "backups/2026/db.dump" becomes "db.dump".
// Without a Content-Disposition header the caller's own name is used.
TEST_F(ClientTest, DownloadOffersOnlyTheLastElementOfTheServersName) {
  server_.http.Get("/backup", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", R"(attachment; filename="backups/2026/db.dump")");
    res.set_content("DUMP", "application/octet-stream");
  });
  answer("/nameless", 200, "DUMP", "application/octet-stream");
  auto client = start();

  auto named = client->Download("/backup", "nolt-backup.dump");
  ASSERT_OK(named);
  EXPECT_EQ(named->Name, "db.dump");
  EXPECT_EQ(named->Data, "DUMP");
  auto nameless = client->Download("/nameless", "nolt-backup.dump");
  ASSERT_OK(nameless);
  EXPECT_EQ(nameless->Name, "nolt-backup.dump");
}

TEST_F(ClientTest, UploadSendsOneFilePart) {
  std::string received, filename, partType, requestType;
  // The handler fills the locals before it answers, so they can be read once Upload has returned.
  server_.http.Post("/restore", [&](const httplib::Request& req, httplib::Response& res) {
    auto file = req.get_file_value("dump");
    received = file.content;
    filename = file.filename;
    partType = file.content_type;
    requestType = req.get_header_value("Content-Type");
    res.set_content(R"({"restored":true})", "application/json");
  });
  answer("/garbled", 200, "not json");
  auto client = start();

  // The 13 bytes hold a zero byte, line breaks and a line starting with two dashes, like a
  // multipart delimiter; all must arrive unchanged. The explicit length keeps what follows the
  // zero.
  const std::string data("PGDMP\0\r\n--x\r\n", 13);
  json out;
  ASSERT_OK(client->Upload("/restore", "dump", "db 1.dump", data, &out));
  EXPECT_EQ(out, json({{"restored", true}}));
  EXPECT_EQ(received, data);
  EXPECT_EQ(filename, "db 1.dump");
  EXPECT_EQ(partType, "application/octet-stream");
  EXPECT_TRUE(requestType.starts_with("multipart/form-data; boundary=")) << requestType;

  // A 200 whose body is not JSON is a decoding failure, worded differently from a body that could
  // not be read.
  auto garbled = client->Upload("/garbled", "dump", "a.dump", data, &out);
  ASSERT_FALSE(garbled.has_value());
  EXPECT_TRUE(garbled.error().message().starts_with("decode server response: "));
}

TEST_F(ClientTest, LocalFailuresNeverReachTheServer) {
  answer("/echo", 200, "{}");
  auto client = start();
  // The byte 0xff is not valid UTF-8, and nlohmann throws when it serialises such a string; the
  // client has to turn that into an error result.
  auto encode = client->Post("/echo", json(std::string("\xff")));
  ASSERT_FALSE(encode.has_value());
  EXPECT_TRUE(encode.error().message().starts_with("encode API request: "))
      << encode.error().message();

  // The space makes the host invalid. New accepts it, and the failure appears with each call,
  // worded for an API request or a form.
  auto malformed = New("http://exa mple.com");
  auto build = malformed->Get("/x");
  ASSERT_FALSE(build.has_value());
  EXPECT_TRUE(build.error().message().starts_with("build API request: "))
      << build.error().message();
  auto form = malformed->PostForm("/verify", {});
  ASSERT_FALSE(form.has_value());
  EXPECT_TRUE(form.error().message().starts_with("build form request: "));
  // The unencodable post went to the running server's client, so an empty recorder shows that it
  // failed before anything was sent.
  EXPECT_TRUE(recorder_.all().empty());
}

TEST_F(ClientTest, BaseURLDropsTrailingSlashes) {
  answer("/echo", 200, "{}");
  // Started directly because the helper would build a client from the plain URL, and this test
  // needs the two extra slashes.
  server_.Start();
  auto client = New(server_.URL() + "//");
  EXPECT_EQ(client->BaseURL(), server_.URL());
  EXPECT_OK(client->Get("/echo"));
  EXPECT_EQ(recorder_.last().path, "/echo");
}

TEST_F(ClientTest, ReusesOneConnectionAcrossRequests) {
  answer("/echo", 200, "{}");
  auto client = start();
  for (int i = 0; i < 4; ++i)
    ASSERT_OK(client->Get("/echo"));
  // Equal ports collapse in the set, so one entry for four requests means that one connection
  // carried them all.
  std::set<int> ports;
  for (const Seen& seen : recorder_.all())
    ports.insert(seen.remotePort);
  EXPECT_EQ(ports.size(), 1u);
}

// The token may follow a redirect within one origin but not to another. The second server shares
// the host and differs in port, which already makes it a different origin.
TEST_F(ClientTest, RedirectsKeepTheTokenOnTheSameOriginOnly) {
  // Declared before the server whose handler writes to it, so it is destroyed after that server.
  Recorder otherSeen;
  LoopbackServer other;
  other.http.Get("/land", [&](const httplib::Request& req, httplib::Response& res) {
    otherSeen.add(req);
    res.set_content(R"({"where":"other"})", "application/json");
  });
  const std::string otherURL = other.Start();
  server_.http.Get("/away", [&](const httplib::Request& req, httplib::Response& res) {
    recorder_.add(req);
    res.set_redirect(otherURL + "/land", 302);
  });
  server_.http.Post(R"(/moved/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    recorder_.add(req);
    res.set_redirect("/new", std::stoi(req.matches[1]));
  });
  answer("/new", 200, R"({"where":"here"})");
  std::atomic<int> tokenCalls = 0;
  auto client = start([&] {
    ++tokenCalls;
    return std::string("secret");
  });

  json out;
  ASSERT_OK(client->Get("/away", &out));
  EXPECT_EQ(out["where"], "other");
  EXPECT_EQ(recorder_.last().header("Authorization"), "Bearer secret");
  EXPECT_EQ(otherSeen.last().header("Authorization"), std::nullopt);

  // After 302 and 303 the POST becomes a GET and loses its body and Content-Type; 307 and 308
  // repeat the method, body and type unchanged.
  const struct {
    int status;
    std::string method, body;
    std::optional<std::string> type;
  } cases[] = {
      {302, "GET", "", {}},
      {303, "GET", "", {}},
      {307, "POST", R"({"n":1})", "application/json"},
      {308, "POST", R"({"n":1})", "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ASSERT_OK(client->Post(fmt::format("/moved/{}", c.status), json{{"n", 1}}, &out));
    EXPECT_EQ(out["where"], "here");
    // Each call records two requests, /moved and then /new, so the last one is where the redirect
    // led.
    Seen landed = recorder_.last();
    EXPECT_EQ(landed.path, "/new");
    EXPECT_EQ(landed.method, c.method);
    EXPECT_EQ(landed.body, c.body);
    EXPECT_EQ(landed.header("Content-Type"), c.type);
    EXPECT_EQ(landed.header("Authorization"), "Bearer secret");
  }
  // One call to /away and four to /moved: the token is fetched once per client call, not again for
  // each hop.
  EXPECT_EQ(tokenCalls, 5);
}

// The server did answer, yet a redirect that may not be followed counts as a transport error and
// not as a 302 status.
TEST_F(ClientTest, RefusedRedirectsAreTransportErrors) {
  server_.http.Get("/loop", [&](const httplib::Request& req, httplib::Response& res) {
    recorder_.add(req);
    res.set_redirect("/loop", 302);
  });
  server_.http.Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("ftp://127.0.0.1/file", 302);
  });
  auto client = start();

  auto loop = client->Get("/loop");
  ASSERT_FALSE(loop.has_value());
  EXPECT_NE(loop.error().message().find("stopped after 10 redirects"), std::string::npos);
  ASSERT_NE(as<NetworkError>(loop.error()), nullptr);
  EXPECT_EQ(as<NetworkError>(loop.error())->curlCode, CURLE_TOO_MANY_REDIRECTS);
  // The first request plus ten followed redirects; the redirect in the eleventh answer is the one
  // refused.
  EXPECT_EQ(recorder_.all().size(), 11u);

  auto ftp = client->Get("/ftp");
  ASSERT_FALSE(ftp.has_value());
  EXPECT_NE(as<TransportError>(ftp.error()), nullptr);
  EXPECT_NE(ftp.error().message().find("redirect to unsupported scheme"), std::string::npos)
      << ftp.error().message();
}

}  // namespace
}  // namespace nolt::api
