// db_get_function_source against the catalog fixture plus a few routines of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace vantora::test {
namespace {

using nlohmann::json;

// Each routine covers one rendering case. bump has a plpgsql body, say "hi" has a name that must
// be quoted with its inner quotes doubled, and total is an aggregate with an initial value and no
// final function. The add overloads, reset_things and app.no_args that the tests also ask for are
// not created here; they have to come from the catalog fixture.
constexpr const char* kRoutines = R"(
  CREATE FUNCTION public.bump(n int) RETURNS int LANGUAGE plpgsql AS $$
  BEGIN
    RETURN n + 1;
  END
  $$;
  CREATE FUNCTION public."say ""hi"""(who text DEFAULT 'you') RETURNS text LANGUAGE sql
    AS $$SELECT 'hi ' || who$$;
  CREATE AGGREGATE public.total(int) (SFUNC = int4pl, STYPE = int, INITCOND = '0');
)";

class FunctionSource : public CatalogDatabase {
 protected:
  // Runs once for the whole suite, so the tests share one set of routines, and whatever a test
  // creates must not clash with names the others use.
  static void SetUpTestSuite() { open_fixture(kRoutines); }

  // For look-ups that must succeed. The argument text is passed on exactly as given, because it is
  // what tells overloads apart; the tests of refusals build their own request and go through
  // rejected() instead.
  static json source_of(const std::string& schema, const std::string& name,
                        const std::string& arguments) {
    return core().ok("db_get_function_source", with_server({{"schemaName", schema},
                                                            {"functionName", name},
                                                            {"arguments", arguments}}));
  }
};

// Only a piece of each definition is compared, so the server's own layout of the text does not
// matter. The piece is chosen to occur in the wanted routine and not in its overload.
TEST_F(FunctionSource, EachRoutineGetsItsOwnDefinitionAndLanguage) {
  struct Case {
    const char* schema;
    const char* name;
    const char* arguments;
    const char* language;
    const char* wanted;  // a piece of the definition text
  };
  const Case cases[] = {
      // Two overloads of one name: the argument text picks one.
      {"public", "add", "a integer, b integer", "sql", "SELECT a + b"},
      {"public", "add", "a text, b text", "sql", "SELECT a || b"},
      {"public", "reset_things", "", "sql", "CREATE OR REPLACE PROCEDURE public.reset_things()"},
      {"public", "bump", "n integer", "plpgsql", "RETURN n + 1;"},
      {"public", "say \"hi\"", "who text DEFAULT 'you'::text", "sql",
       "CREATE OR REPLACE FUNCTION public.\"say \"\"hi\"\"\"(who text DEFAULT 'you'::text)"},
      {"app", "no_args", "", "sql", "RETURNS SETOF integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + c.arguments + ")");
    const auto reply = source_of(c.schema, c.name, c.arguments);
    EXPECT_EQ(reply["language"], c.language);
    EXPECT_NE(reply["source"].get<std::string>().find(c.wanted), std::string::npos)
        << reply["source"];
  }
  // The integer overload adds with + and the text overload joins with ||, so finding no || shows
  // that the reply does not carry the other body as well.
  EXPECT_EQ(source_of("public", "add", "a integer, b integer")["source"].get<std::string>().find("||"),
            std::string::npos);
}

TEST_F(FunctionSource, AnAggregateIsDescribedInComments) {
  // The aggregate was declared with an unnamed int, so its argument text is the type alone,
  // spelled the way the server prints it: integer.
  const auto reply = source_of("public", "total", "integer");
  EXPECT_EQ(reply["language"], "internal");
  EXPECT_EQ(reply["source"],
            "-- public.total(integer) is an aggregate function; PostgreSQL keeps no definition "
            "text for it.\n"
            "-- State function: int4pl(integer,integer)\n"
            "-- State type: integer\n"
            "-- Final function: none\n"
            "-- Initial value: 0\n");
}

// Names and values of the catalog are written into the comment lines escaped: whatever they
// hold, the text stays five comment lines, and run as SQL it does nothing.
TEST_F(FunctionSource, CatalogTextCannotStartALiveLineInTheComments) {
  // The table is bait: each case hides a DROP TABLE victims in a catalog value or name, and the
  // table must still exist after the generated text has been run.
  database().sql("CREATE TABLE IF NOT EXISTS victims (id int)");
  struct Case {
    const char* label;
    std::string create;  // the aggregate
    std::string name;
    std::string arguments;
    // Holds the text as it must appear after escaping, so "\\n" in this source means a backslash
    // followed by the letter n, not a line feed.
    std::string escaped;  // a piece of the source where the catalog text is
  };
  // The initial values pass through two layers of escapes. C++ turns \\n into \n, and the server's
  // e'' string turns that into a real line feed. In the third case the stored value is a, a
  // backslash, n and U+2028; the backslash must come out doubled, or it would read like an escaped
  // line feed. The names in the last two cases hold real control characters already in the C++
  // string.
  const std::vector<Case> cases = {
      {"initial value with a line feed",
       "CREATE AGGREGATE public.lf(text) (SFUNC = textcat, STYPE = text, INITCOND = e'x\\nDROP TABLE victims; --')",
       "lf", "text", "-- Initial value: x\\nDROP TABLE victims; --\n"},
      {"initial value with a carriage return",
       "CREATE AGGREGATE public.cr(text) (SFUNC = textcat, STYPE = text, INITCOND = e'x\\rDROP TABLE victims;')",
       "cr", "text", "-- Initial value: x\\rDROP TABLE victims;\n"},
      {"initial value with a line separator and a backslash",
       "CREATE AGGREGATE public.ls(text) (SFUNC = textcat, STYPE = text, INITCOND = e'a\\\\n\\u2028DROP TABLE victims;')",
       "ls", "text", "-- Initial value: a\\\\n\\u2028DROP TABLE victims;\n"},
      {"a name with a line feed",
       "CREATE AGGREGATE public.\"n\nDROP TABLE victims;\"(int) (SFUNC = int4pl, STYPE = int)",
       "n\nDROP TABLE victims;", "integer", "-- public.n\\nDROP TABLE victims;(integer) is an aggregate"},
      {"a state function whose name holds a line feed",
       "CREATE FUNCTION public.\"step\r\nDROP TABLE victims;\"(int, int) RETURNS int LANGUAGE sql AS 'SELECT $1 + $2';"
       "CREATE AGGREGATE public.stepped(int) (SFUNC = public.\"step\r\nDROP TABLE victims;\", STYPE = int)",
       "stepped", "integer", "-- State function: \"step\\r\\nDROP TABLE victims;\"(integer,integer)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The last case sends two statements in one string, since the state function must exist before
    // the aggregate that uses it.
    database().sql(c.create);
    const auto source = source_of("public", c.name, c.arguments)["source"].get<std::string>();
    EXPECT_NE(source.find(c.escaped), std::string::npos) << source;
    // Five comment lines with one line feed each. A line feed let through from the catalog would
    // make it six, and the text after it would no longer be behind the dashes.
    EXPECT_EQ(std::count(source.begin(), source.end(), '\n'), 5) << source;
    EXPECT_EQ(source.find('\r'), std::string::npos) << source;
    // U+2028 is a line separator in Unicode, so a program that honours it could show the rest as a
    // new line even though SQL does not end a comment there.
    EXPECT_EQ(source.find("\u2028"), std::string::npos) << source;
    // Copied and run, it is comments only.
    database().sql(source + "SELECT 1");
    // to_regclass gives null for a name that does not exist, so "t" means that the table survived
    // the run.
    EXPECT_EQ(database().sql("SELECT to_regclass('public.victims') IS NOT NULL")[0], "t");
  }
}

TEST_F(FunctionSource, UnknownRoutinesAreRefusedWithTheirName) {
  struct Case {
    const char* schema;
    const char* name;
    const char* arguments;
  };
  const Case cases[] = {
      {"public", "missing", ""},
      {"public", "add", "a integer"},           // no such overload
      {"public", "add", "integer, integer"},    // identity text is not the listing's text
      {"app", "add", "a integer, b integer"},   // right name, wrong schema
      {"public", "Add", "a integer, b integer"}, // names are exact, not folded
  };
  for (const auto& c : cases) {
    const std::string args = c.arguments;
    // The refusal repeats schema, name and arguments as they were sent, for example "Function
    // public.add(a integer) not found", and not the nearest routine that does exist.
    EXPECT_EQ(core().rejected("db_get_function_source",
                              with_server({{"schemaName", c.schema},
                                           {"functionName", c.name},
                                           {"arguments", args}})),
              "Function " + std::string(c.schema) + "." + c.name + "(" + args + ") not found");
  }
  using namespace std::string_literals;
  // The s suffix keeps the zero byte and the x after it; a plain C string would end at "add". The
  // request gets its own message instead of being looked up under a shortened name.
  EXPECT_EQ(core().rejected("db_get_function_source",
                            with_server({{"schemaName", "public"}, {"functionName", "add\0x"s}})),
            "A function name cannot contain a zero byte");
}

TEST_F(FunctionSource, ArgumentsAreOptionalAndTheServerIsRequired) {
  const json no_arguments = {{"schemaName", "app"}, {"functionName", "no_args"}};
  // Leaving the arguments out finds the same routine that the first test finds with an empty
  // argument text.
  EXPECT_EQ(core().ok("db_get_function_source", with_server(no_arguments))["language"], "sql");
  // Sent without with_server, so the request has no serverId at all; the case below has one that
  // no connection was opened for.
  EXPECT_EQ(core().rejected("db_get_function_source", no_arguments),
            "command db_get_function_source missing required key serverId");
  json elsewhere = no_arguments;
  elsewhere["serverId"] = "never-connected";
  EXPECT_EQ(core().rejected("db_get_function_source", elsewhere),
            "No connection found for server 'never-connected'");
}

}  // namespace
}  // namespace vantora::test
