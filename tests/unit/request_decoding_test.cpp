#include <gtest/gtest.h>

#include "types/request_decoding.h"

namespace vantora {
namespace {

using nlohmann::json;

// A row passes when the decoder's result agrees with error: the whole message is compared, not a
// part of it. The name only labels failures.
struct Case {
  const char* name;
  json input;
  const char* error;  // nullptr: decodes
};

// The braces become a JSON object because every element is a pair that starts with a string. It
// has no serverId, so the cases that need one add it.
json connect_request() {
  return {{"host", "db.local"}, {"port", 5432}, {"username", "u"},
          {"password", ""},     {"database", "d"}, {"sslMode", "prefer"}};
}

// The base is taken by value, so the change is made to a copy and calls can be nested. An existing
// member is overwritten and an absent one is added.
json with(json base, const char* key, json value) {
  base[key] = std::move(value);
  return base;
}

json without(json base, const char* key) {
  base.erase(key);
  return base;
}

TEST(ConnectRequestDecoding, AcceptsAndRejects) {
  const Case cases[] = {
      {"complete", connect_request(), nullptr},
      {"port 0", with(connect_request(), "port", 0), nullptr},
      {"port 65535", with(connect_request(), "port", 65535), nullptr},
      {"serverId null", with(connect_request(), "serverId", nullptr), nullptr},
      {"unknown member", with(connect_request(), "colour", "blue"), nullptr},
      {"sslMode verify-ca", with(connect_request(), "sslMode", "verify-ca"), nullptr},
      {"sslMode verify-full", with(connect_request(), "sslMode", "verify-full"), nullptr},
      {"sslMode in libpq's other spelling", with(connect_request(), "sslMode", "verify_full"),
       "field `sslMode`: invalid value: string \"verify_full\", expected one of \"disable\", "
       "\"prefer\", \"require\", \"verify-ca\", \"verify-full\""},
      {"port 70000", with(connect_request(), "port", 70000),
       "field `port`: invalid value: integer `70000`, expected an integer from 0 to 65535"},
      {"port -1", with(connect_request(), "port", -1),
       "field `port`: invalid value: integer `-1`, expected an integer from 0 to 65535"},
      {"port as text", with(connect_request(), "port", "5432"),
       "field `port`: invalid type: string \"5432\", expected an integer from 0 to 65535"},
      {"port with fraction", with(connect_request(), "port", 5432.5),
       "field `port`: invalid type: floating point `5432.5`, expected an integer from 0 to 65535"},
      {"sslMode capitalised", with(connect_request(), "sslMode", "Require"),
       "field `sslMode`: invalid value: string \"Require\", expected one of \"disable\", "
       "\"prefer\", \"require\", \"verify-ca\", \"verify-full\""},
      {"sslMode null", with(connect_request(), "sslMode", nullptr),
       "field `sslMode`: invalid type: null, expected one of \"disable\", \"prefer\", "
       "\"require\", \"verify-ca\", \"verify-full\""},
      {"host missing", without(connect_request(), "host"), "missing field `host`"},
      {"password a number", with(connect_request(), "password", 1),
       "field `password`: invalid type: integer `1`, expected a string"},
      {"serverId a number", with(connect_request(), "serverId", 7),
       "field `serverId`: invalid type: integer `7`, expected a string"},
      {"NUL in host", with(connect_request(), "host", std::string("127.0.0.1\0.evil.example", 23)),
       "field `host`: holds a NUL byte, which no connection setting can carry"},
      {"NUL in username", with(connect_request(), "username", std::string("u\0x", 3)),
       "field `username`: holds a NUL byte, which no connection setting can carry"},
      {"NUL in password", with(connect_request(), "password", std::string("\0", 1)),
       "field `password`: holds a NUL byte, which no connection setting can carry"},
      {"NUL in database", with(connect_request(), "database", std::string("sec\0junk", 8)),
       "field `database`: holds a NUL byte, which no connection setting can carry"},
      {"not an object", json::array({1}),
       "invalid type: sequence, expected struct ConnectRequest"},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_connect_request(c.input);
    if (c.error) {
      EXPECT_FALSE(decoded.ok()) << c.name;
      EXPECT_EQ(decoded.error(), c.error) << c.name;
    } else {
      EXPECT_TRUE(decoded.ok()) << c.name << ": " << decoded.error();
    }
  }
}

TEST(ConnectRequestDecoding, ReadsEveryMember) {
  const auto decoded =
      decode_connect_request(with(with(connect_request(), "sslMode", "require"), "serverId", "s1"));
  ASSERT_TRUE(decoded.ok());
  const auto& request = decoded.value();
  EXPECT_EQ(request.host, "db.local");
  EXPECT_EQ(request.port, 5432);
  EXPECT_EQ(request.ssl_mode, SslMode::Require);
  EXPECT_EQ(request.server_id, "s1");
  // Without a serverId member the optional stays empty instead of holding an empty string.
  EXPECT_FALSE(decode_connect_request(connect_request()).value().server_id.has_value());
}

json table_request() {
  return {{"schemaName", "public"}, {"tableName", "t"}, {"limit", 100}, {"offset", 0}};
}

TEST(GetTableDataRequestDecoding, AcceptsAndRejects) {
  // The integers are checked for fitting 64 signed bits and not for sense, so a limit of -5
  // decodes. UINT64_MAX is 18446744073709551615, above the signed maximum of 9223372036854775807,
  // and is an invalid value. 10.0 is stored as floating point and is refused by type although it
  // is a whole number.
  const Case cases[] = {
      {"no ordering", table_request(), nullptr},
      {"ordering null", with(with(table_request(), "orderBy", nullptr), "orderDir", nullptr),
       nullptr},
      {"largest offset", with(table_request(), "offset", INT64_MAX), nullptr},
      {"negative limit", with(table_request(), "limit", -5), nullptr},
      {"limit missing", without(table_request(), "limit"), "missing field `limit`"},
      {"limit beyond i64", with(table_request(), "limit", UINT64_MAX),
       "field `limit`: invalid value: integer `18446744073709551615`, expected a signed 64-bit "
       "integer"},
      {"limit 10.0", with(table_request(), "limit", 10.0),
       "field `limit`: invalid type: floating point `10.0`, expected a signed 64-bit integer"},
      {"orderBy a boolean", with(table_request(), "orderBy", true),
       "field `orderBy`: invalid type: boolean `true`, expected a string"},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_get_table_data_request(c.input);
    EXPECT_EQ(decoded.ok(), c.error == nullptr) << c.name;
    if (c.error) {
      EXPECT_EQ(decoded.error(), c.error) << c.name;
    }
  }
  const auto ordered = decode_get_table_data_request(
      with(with(table_request(), "orderBy", "name"), "orderDir", "desc"));
  ASSERT_TRUE(ordered.ok());
  EXPECT_EQ(ordered.value().order_by, "name");
  EXPECT_EQ(ordered.value().order_dir, "desc");
}

// The two value maps are handed on as raw JSON, so a string passes as updates here;
// build_update_statement is the step that refuses anything but an object. Leaving the member out
// is still an error.
TEST(UpdateRowRequestDecoding, TakesAnyJsonForTheValueMaps) {
  const json request = {{"schemaName", "s"}, {"tableName", "t"}, {"primaryKeyValues", {{"id", 1}}},
                        {"updates", "not an object"}};
  const auto decoded = decode_update_row_request(request);
  ASSERT_TRUE(decoded.ok());
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // inside the braces.
  EXPECT_EQ(decoded.value().primary_key_values, (json{{"id", 1}}));
  EXPECT_EQ(decoded.value().updates, json("not an object"));
  EXPECT_EQ(decode_update_row_request(without(request, "updates")).error(),
            "missing field `updates`");
}

}  // namespace
}  // namespace vantora
