// The input file's JSON Schema against the reader it is made from: an independent validator
// (python3-jsonschema) and `nolt quotations validate` must agree on every file of the table.
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace nolt::e2e {
namespace {

using nlohmann::ordered_json;

// Exit 0: the schema is a valid draft 2020-12 schema and the file satisfies it; 1: the file
// does not; 2: the schema itself is broken.
constexpr const char* kValidator = R"(
import json, sys
from jsonschema import Draft202012Validator
from jsonschema.exceptions import SchemaError
schema = json.load(open(sys.argv[1]))
try:
    Draft202012Validator.check_schema(schema)
except SchemaError as e:
    print(e, file=sys.stderr)
    sys.exit(2)
errors = list(Draft202012Validator(schema).iter_errors(json.load(open(sys.argv[2]))))
for e in errors:
    print(e.message, file=sys.stderr)
sys.exit(1 if errors else 0)
)";

class Schema : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << "the dev server did not start";
    Outcome in = signIn(staff, server, DevServer::kStaff);
    ASSERT_EQ(in.status, 0) << in.err;
    Outcome printed = staff.nolt({"schema", "--json-schema"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    write("quotation.schema.json", printed.out);
    Outcome ex = staff.nolt({"schema", "--json"});
    ASSERT_EQ(ex.status, 0) << ex.err;
    example = ordered_json::parse(ordered_json::parse(ex.out)["example"].get<std::string>());
  }

  std::string write(const std::string& name, const std::string& text) {
    const auto path = staff.home() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // The validator's exit status for the file.
  int schemaVerdict(const std::string& file) {
    Outcome o =
        runProgram("/usr/bin/python3",
                   {"-c", kValidator, (staff.home() / "quotation.schema.json").string(), file}, {});
    EXPECT_NE(o.status, 2) << o.err;
    return o.status;
  }

  DevServer server;
  Machine staff;
  ordered_json example;
};

TEST_F(Schema, AgreesWithTheReaderOnEveryFile) {
  struct Case {
    const char* name;
    void (*edit)(ordered_json&);
    bool valid;
  };
  const Case cases[] = {
      {"the worked example", [](ordered_json&) {}, true},
      {"a $schema key", [](ordered_json& q) { q["$schema"] = "./quotation.schema.json"; }, true},
      {"lead time at its top", [](ordered_json& q) { q["leadTimeDays"] = 255; }, true},
      {"an incoterm in small letters", [](ordered_json& q) { q["incoterm"] = "dap"; }, true},
      {"the defaults left out",
       [](ordered_json& q) {
         q.erase("incoterm");
         q.erase("taxZone");
         q.erase("validityDays");
       },
       true},
      {"an unknown key", [](ordered_json& q) { q["discount"] = 5; }, false},
      {"an unknown key in a line", [](ordered_json& q) { q["items"][0]["price"] = 1; }, false},
      {"a $schema that is not text", [](ordered_json& q) { q["$schema"] = 1; }, false},
      {"a quantity in words", [](ordered_json& q) { q["items"][0]["qty"] = "two"; }, false},
      {"a cost with a fraction", [](ordered_json& q) { q["items"][0]["unitCost"] = 1.5; }, false},
      {"a lead time past 255", [](ordered_json& q) { q["leadTimeWeeks"] = 256; }, false},
      {"a negative lead time", [](ordered_json& q) { q["leadTimeDays"] = -1; }, false},
      {"no items", [](ordered_json& q) { q.erase("items"); }, false},
      {"an empty item list", [](ordered_json& q) { q["items"] = ordered_json::array(); }, false},
      {"no client code", [](ordered_json& q) { q.erase("customerCode"); }, false},
      {"a client code past 99", [](ordered_json& q) { q["customerCode"] = 100; }, false},
      {"a line without a unit", [](ordered_json& q) { q["items"][0].erase("uom"); }, false},
      {"an unknown tax zone", [](ordered_json& q) { q["taxZone"] = "Bonded"; }, false},
      {"a subject at its ceiling", [](ordered_json& q) { q["subject"] = std::string(500, 's'); },
       true},
      {"a subject past its ceiling", [](ordered_json& q) { q["subject"] = std::string(501, 's'); },
       false},
      {"a line description at its ceiling",
       [](ordered_json& q) { q["items"][0]["description"] = std::string(4000, 'd'); }, true},
      {"a detail past its ceiling",
       [](ordered_json& q) { q["items"][2]["subItems"][0]["details"] = {std::string(1001, 'd')}; },
       false},
      {"a note past its ceiling", [](ordered_json& q) { q["note"] = std::string(1001, 'n'); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ordered_json q = example;
    c.edit(q);
    const std::string file = write("case.json", q.dump(2));
    EXPECT_EQ(schemaVerdict(file), c.valid ? 0 : 1);
    Outcome o = staff.nolt({"quotations", "validate", "--input", file});
    EXPECT_EQ(o.status == 0, c.valid) << o.err;
  }
}

TEST_F(Schema, DescribesEachKeyAsTheReferenceDoes) {
  const ordered_json schema =
      ordered_json::parse(std::ifstream(staff.home() / "quotation.schema.json"));
  EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
  const ordered_json& props = schema["properties"];
  EXPECT_EQ(props["leadTimeYears"]["minimum"], 0);
  EXPECT_EQ(props["leadTimeYears"]["maximum"], 255);
  EXPECT_EQ(props["customerCode"]["description"],
            "the two-digit client code; 'nolt clients list' shows them");
  EXPECT_EQ(schema["required"],
            ordered_json::array({"customerCode", "subject", "recipientName", "items"}));
  const ordered_json& line = props["items"]["items"]["properties"];
  EXPECT_EQ(line["qty"]["type"], "integer");
  EXPECT_EQ(line["subItems"]["items"]["properties"]["details"]["items"]["type"], "string");
}

}  // namespace
}  // namespace nolt::e2e
