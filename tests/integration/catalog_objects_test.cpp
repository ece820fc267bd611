// Every kind of object the tree shows, listed once under its parent, and the DDL of each
// re-creating the same object: the DDL runs in an empty database and the catalog rows of
// both databases are compared.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace vantora::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using Names = std::vector<std::string>;

constexpr const char* kServerId = "objects-server";

// Objects reached by the DDL of others come before them: the DDLs run in this order.
constexpr const char* kFixtureSql = R"(
  CREATE EXTENSION file_fdw;
  CREATE SERVER files FOREIGN DATA WRAPPER file_fdw;
  CREATE SCHEMA cat;
  CREATE TYPE cat.mood AS ENUM ('calm', 'it''s busy', 'back\slash');
  CREATE DOMAIN cat.positive AS int DEFAULT 1 NOT NULL CONSTRAINT positive_check CHECK (VALUE > 0);
  COMMENT ON DOMAIN cat.positive IS 'above zero';
  CREATE TYPE cat.pair AS (left_side int, right_side text COLLATE "C");
  CREATE TYPE cat.span AS RANGE (SUBTYPE = int8);
  CREATE SEQUENCE cat.tickets AS int INCREMENT BY 5 MINVALUE 10 MAXVALUE 100000 START WITH 100
    CACHE 3 CYCLE;
  SELECT nextval('cat.tickets');
  CREATE FUNCTION cat.touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
  CREATE TABLE cat.owners (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, email text UNIQUE)
    WITH (fillfactor = 70);
  CREATE INDEX owners_email_lower ON cat.owners (lower(email)) WHERE email IS NOT NULL;
  CREATE TABLE cat.events (
    id int NOT NULL DEFAULT nextval('cat.tickets'),
    at date NOT NULL,
    owner_id int REFERENCES cat.owners (id) ON DELETE CASCADE,
    mood cat.mood DEFAULT 'calm',
    weight cat.positive,
    doubled int GENERATED ALWAYS AS (id * 2) STORED,
    CONSTRAINT events_pkey PRIMARY KEY (id, at),
    CONSTRAINT events_id_check CHECK (id > 0)
  ) PARTITION BY RANGE (at);
  CREATE INDEX events_mood ON cat.events (mood);
  COMMENT ON TABLE cat.events IS 'what happened';
  COMMENT ON COLUMN cat.events.at IS 'when, it''s a date';
  CREATE TABLE cat.events_2026 PARTITION OF cat.events
    FOR VALUES FROM ('2026-01-01') TO ('2027-01-01');
  CREATE TABLE cat.events_2027 PARTITION OF cat.events
    (CONSTRAINT late CHECK (at > '2027-02-01'))
    FOR VALUES FROM ('2027-01-01') TO ('2028-01-01');
  CREATE TABLE cat.rooms (id int PRIMARY KEY, during tsrange,
                          CONSTRAINT rooms_during_excl EXCLUDE USING gist (during WITH &&));
  CREATE TRIGGER rooms_touch BEFORE UPDATE ON cat.rooms
    FOR EACH ROW WHEN (OLD.during IS DISTINCT FROM NEW.during) EXECUTE FUNCTION cat.touch();
  CREATE VIEW cat.event_days AS SELECT id, at FROM cat.events WHERE at > '2026-06-01';
  CREATE MATERIALIZED VIEW cat.mood_counts AS
    SELECT mood, count(*) AS n FROM cat.events GROUP BY mood;
  CREATE UNIQUE INDEX mood_counts_mood ON cat.mood_counts (mood);
  CREATE FOREIGN TABLE cat.imports (line text OPTIONS (force_not_null 'true') NOT NULL)
    SERVER files OPTIONS (filename '/dev/null', format 'csv');
  CREATE PROCEDURE cat.tidy() LANGUAGE sql AS 'DELETE FROM cat.rooms';
  CREATE AGGREGATE cat.total(int) (SFUNC = int4pl, STYPE = int, INITCOND = '0', COMBINEFUNC = int4pl);
  COMMENT ON AGGREGATE cat.total(int) IS 'a sum';
)";

// The catalog rows of schema cat and of the database's extensions, one text per row, without
// oids; what two databases holding the same objects share.
constexpr const char* kCatalogRowsSql = R"(
  WITH rel AS (SELECT c.* FROM pg_class c WHERE c.relnamespace = 'cat'::regnamespace)
  SELECT * FROM (
    SELECT ROW('rel', relname, relkind, relpersistence, relispartition,
               pg_get_expr(relpartbound, oid), pg_get_partkeydef(oid), reloptions,
               obj_description(oid, 'pg_class'), relispopulated,
               CASE WHEN relkind IN ('v', 'm') THEN pg_get_viewdef(oid) END)::text FROM rel
    UNION ALL
    SELECT ROW('col', c.relname, a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull,
               pg_get_expr(d.adbin, d.adrelid), a.attidentity, a.attgenerated, a.attcollation::regcollation,
               col_description(c.oid, a.attnum), a.attislocal, a.attfdwoptions)::text
      FROM rel c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
      LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum
    UNION ALL
    SELECT ROW('con', conrelid::regclass, contypid::regtype, conname, contype,
               pg_get_constraintdef(oid), conislocal, coninhcount)::text
      FROM pg_constraint WHERE connamespace = 'cat'::regnamespace
    UNION ALL
    SELECT ROW('idx', pg_get_indexdef(i.indexrelid), i.indisvalid)::text
      FROM pg_index i JOIN rel c ON c.oid = i.indrelid
    UNION ALL
    SELECT ROW('trg', pg_get_triggerdef(g.oid), g.tgenabled)::text
      FROM pg_trigger g JOIN rel c ON c.oid = g.tgrelid WHERE NOT g.tgisinternal
    UNION ALL
    SELECT ROW('seq', c.relname, format_type(s.seqtypid, NULL), s.seqstart, s.seqincrement,
               s.seqmax, s.seqmin, s.seqcache, s.seqcycle)::text
      FROM pg_sequence s JOIN rel c ON c.oid = s.seqrelid
    UNION ALL
    SELECT ROW('type', t.typname, t.typtype, format_type(t.typbasetype, t.typtypmod), t.typnotnull,
               t.typdefault, t.typcollation::regcollation, obj_description(t.oid, 'pg_type'),
               (SELECT array_agg(enumlabel ORDER BY enumsortorder) FROM pg_enum WHERE enumtypid = t.oid),
               (SELECT ROW(rngsubtype::regtype, rngsubdiff) FROM pg_range WHERE rngtypid = t.oid))::text
      FROM pg_type t WHERE t.typnamespace = 'cat'::regnamespace
    UNION ALL
    SELECT ROW('ft', c.relname, s.srvname, f.ftoptions)::text
      FROM pg_foreign_table f JOIN rel c ON c.oid = f.ftrelid JOIN pg_foreign_server s ON s.oid = f.ftserver
    UNION ALL
    SELECT ROW('proc', p.proname, p.prokind, CASE WHEN p.prokind <> 'a' THEN pg_get_functiondef(p.oid) END,
               a.aggkind, a.aggtransfn, a.aggtranstype::regtype, a.aggfinalfn, a.aggcombinefn, a.agginitval)::text
      FROM pg_proc p LEFT JOIN pg_aggregate a ON a.aggfnoid = p.oid
      WHERE p.pronamespace = 'cat'::regnamespace
    UNION ALL
    SELECT ROW('ext', extname, extversion, extnamespace::regnamespace)::text FROM pg_extension
  ) rows (text) ORDER BY 1
)";

// One scratch database and one core serve the whole suite: the tests leave schema cat of that
// database as it is, and the one that needs other relations adds a schema of its own. Without a
// test server both pointers stay null, so SetUp's check has to come before a body touches them.
class CatalogObjects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test_server_conninfo()) return;
    database_ = std::make_unique<ScratchDatabase>("objects");
    database_->sql(kFixtureSql);
    core_ = std::make_unique<Core>();
    core_->connect(kServerId, database_->request());
  }
  static void TearDownTestSuite() {
    // This runs even if SetUpTestSuite returned early, hence the null test. The core goes before
    // the database it is connected to.
    if (core_) core_->call("db_disconnect", {{"serverId", kServerId}});
    core_.reset();
    database_.reset();
  }
  void SetUp() override { VANTORA_REQUIRE_TEST_SERVER(); }

  static ordered_json call(const std::string& command, json args) {
    args["serverId"] = kServerId;
    return core_->ok(command, args);
  }
  // A reply without ddl gives a null here, and the conversion to std::string throws on it, so a
  // missing text cannot pass for an empty one.
  static std::string ddl(json object) { return call("db_get_object_ddl", std::move(object))["ddl"]; }

  // Keeps the order of the reply, so the comparisons below check the sorting as well as the
  // content. at() throws when a record has no such key.
  static Names names(const ordered_json& records, const std::string& key = "name") {
    Names found;
    for (const auto& record : records) found.push_back(record.at(key));
    return found;
  }
  static Names kinds(const ordered_json& records) { return names(records, "kind"); }

  static inline std::unique_ptr<ScratchDatabase> database_;
  static inline std::unique_ptr<Core> core_;
};

// The filter box of a big schema asks for the relations whose name holds a text: matched as
// it is, without regard to case, never as a pattern or as SQL.
TEST_F(CatalogObjects, RelationsNarrowedByNameHoldTheTextLiterally) {
  // orderXlines is there to catch a filter that treats _ as a wildcard. Quoting keeps the
  // capitals, and the raw string keeps the single backslash in the last name.
  database_->sql(R"(
    CREATE SCHEMA filtered;
    CREATE TABLE filtered."Orders" ();
    CREATE TABLE filtered.order_lines ();
    CREATE TABLE filtered."orderXlines" ();
    CREATE VIEW filtered."50%_off" AS SELECT 1 AS one;
    CREATE TABLE filtered."back\slash" ();
  )");
  const auto narrowed = [](const std::string& text) {
    return names(call("db_list_relations",
                      {{"schemaName", "filtered"}, {"nameContains", text}})["relations"]);
  };
  struct Case {
    std::string text;
    Names names;
  };
  // Each text is looked up as a plain substring. r_l is in order_lines only; as a LIKE pattern it
  // would match orderXlines too, and a lone % would match all five. With the backslash taken as an
  // escape, \s would match every name that holds an s. The replies are expected in byte order: in
  // the full list O (79) precedes b (98), and orderXlines precedes order_lines because X (88) is
  // lower than _ (95).
  for (const auto& [text, expected] : std::vector<Case>{
           {"ORDER", {"Orders", "orderXlines", "order_lines"}},
           {"r_l", {"order_lines"}},
           {"%", {"50%_off"}},
           {"%_", {"50%_off"}},
           {"\\", {"back\\slash"}},
           {"\\s", {"back\\slash"}},
           {"", {"50%_off", "Orders", "back\\slash", "orderXlines", "order_lines"}},
           {"nothing", {}},
           {"'; DROP TABLE filtered.\"Orders\"; --", {}},
       }) {
    EXPECT_EQ(narrowed(text), expected) << text;
  }
  // Leaving nameContains out lists as many relations as an empty text. The count also shows that
  // the DROP TABLE text above was not run as SQL.
  EXPECT_EQ(names(call("db_list_relations", {{"schemaName", "filtered"}})["relations"]).size(), 5u);
  // events_2026 and events_2027 hold the text too, but partitions stay out of this list even when
  // their name matches.
  EXPECT_EQ(names(call("db_list_relations", {{"schemaName", "cat"}, {"nameContains", "EVENT"}})["relations"]),
            Names({"event_days", "events"}));
}

TEST_F(CatalogObjects, EachObjectIsListedOnceUnderItsParent) {
  const auto relations = call("db_list_relations", {{"schemaName", "cat"}})["relations"];
  // Not the partitions (under events) nor the identity column's sequence.
  EXPECT_EQ(names(relations),
            Names({"event_days", "events", "imports", "mood_counts", "owners", "rooms", "tickets"}));
  EXPECT_EQ(kinds(relations), Names({"view", "partitionedTable", "foreignTable", "materializedView",
                                     "table", "table", "sequence"}));
  EXPECT_EQ(relations[1]["partitionCount"], 2);
  EXPECT_EQ(relations[1]["comment"], "what happened");

  const auto partitions =
      call("db_list_partitions", {{"schemaName", "cat"}, {"tableName", "events"}})["relations"];
  EXPECT_EQ(names(partitions), Names({"events_2026", "events_2027"}));
  EXPECT_EQ(partitions[0]["partitionBound"], "FOR VALUES FROM ('2026-01-01') TO ('2027-01-01')");
  // A table that is not partitioned gives an empty array rather than an error or a missing field.
  EXPECT_EQ(call("db_list_partitions", {{"schemaName", "cat"}, {"tableName", "owners"}})["relations"],
            json::array());

  struct Case {
    std::string command;
    std::string table;
    Names names;
    Names kinds;
  };
  // The primary key is expected first and the rest by name: rooms_pkey precedes rooms_during_excl,
  // which sorts lower. In events_2027 this puts the foreign key between two checks. The NOT NULL
  // columns of events do not appear as constraints. PostgreSQL backs the foreign key of events
  // with internal triggers, yet its trigger list is expected to be empty.
  const Case cases[] = {
      {"db_list_constraints", "events", {"events_pkey", "events_id_check", "events_owner_id_fkey"},
       {"primary", "check", "foreign"}},
      {"db_list_constraints", "rooms", {"rooms_pkey", "rooms_during_excl"}, {"primary", "exclusion"}},
      // A partition's own and those it takes from its parent.
      {"db_list_constraints", "events_2027",
       {"events_2027_pkey", "events_id_check", "events_owner_id_fkey", "late"},
       {"primary", "check", "foreign", "check"}},
      {"db_list_triggers", "rooms", {"rooms_touch"}, {"trigger"}},
      {"db_list_triggers", "events", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.table);
    const auto objects = call(c.command, {{"schemaName", "cat"}, {"tableName", c.table}})["objects"];
    EXPECT_EQ(names(objects), c.names);
    EXPECT_EQ(kinds(objects), c.kinds);
  }

  // PostgreSQL also makes an array type for each of these, such as _mood, and those are not
  // expected either.
  const auto types = call("db_list_types", {{"schemaName", "cat"}})["objects"];
  EXPECT_EQ(names(types), Names({"mood", "pair", "positive", "span"}));  // not the tables' row types
  EXPECT_EQ(kinds(types), Names({"enum", "composite", "domain", "range"}));
  // The detail of an enum is its labels joined with a comma and a space, in declared order: by
  // name, back\slash would come first. The doubled quote of the SQL literal is a single one in the
  // label.
  EXPECT_EQ(types[0]["detail"], "calm, it's busy, back\\slash");

  // Creating the range type span also puts constructor functions named span into cat; they are not
  // expected here. Functions carry their name under functionName, hence the explicit key.
  const auto functions = call("db_list_functions", {{"schemaName", "cat"}})["functions"];
  EXPECT_EQ(names(functions, "functionName"), Names({"tidy", "total", "touch"}));
  EXPECT_EQ(kinds(functions), Names({"procedure", "aggregate", "function"}));

  // PostgreSQL installs plpgsql in new databases by default, so it is listed beside the fixture's
  // own extension. file_fdw was created without a SCHEMA clause and is expected in public.
  const auto extensions = call("db_list_extensions", json::object())["objects"];
  EXPECT_EQ(names(extensions), Names({"file_fdw", "plpgsql"}));
  EXPECT_EQ(extensions[0]["schemaName"], "public");
}

TEST_F(CatalogObjects, EachDdlRecreatesTheSameObjectInAnEmptyDatabase) {
  struct Object {
    std::string kind;
    std::string name;
    // Argument types as PostgreSQL names them, so int is written integer. Filled in only for the
    // aggregate total; touch and tidy take no arguments and pass an empty text.
    std::string arguments;
  };
  // The order the objects depend on one another in.
  const Object objects[] = {
      {"type", "mood", ""},           {"type", "positive", ""},      {"type", "pair", ""},
      {"type", "span", ""},           {"sequence", "tickets", ""},   {"function", "touch", ""},
      {"table", "owners", ""},        {"table", "events", ""},       {"table", "events_2026", ""},
      {"table", "events_2027", ""},   {"table", "rooms", ""},        {"view", "event_days", ""},
      {"materializedView", "mood_counts", ""}, {"table", "imports", ""}, {"function", "tidy", ""},
      {"function", "total", "integer"},
  };
  // The replica starts without the fixture, so the cat objects found in it later come from the DDL
  // texts; only the foreign server and the schema itself are made by hand.
  const ScratchDatabase empty("replica");
  empty.sql(ddl({{"kind", "extension"}, {"name", "file_fdw"}}));
  empty.sql("CREATE SERVER files FOREIGN DATA WRAPPER file_fdw; CREATE SCHEMA cat;");
  for (const auto& object : objects) {
    const auto text = ddl({{"kind", object.kind}, {"schemaName", "cat"}, {"name", object.name},
                           {"arguments", object.arguments}});
    SCOPED_TRACE(text);
    // A failure ends the test at once, because later objects build on earlier ones: events needs
    // owners, mood, positive and tickets.
    ASSERT_NO_THROW(empty.sql(text));
  }
  // The rows cover indexes, triggers and comments, so the DDL of a table or materialized view has
  // to bring its own: the list above has no entry for owners_email_lower, rooms_touch or
  // mood_counts_mood. Sequences are compared by their settings, so the value reached by nextval
  // plays no part.
  const auto original = database_->sql(kCatalogRowsSql);
  // Guards the comparison below: two empty results would be equal as well.
  ASSERT_GT(original.size(), 60u);
  EXPECT_EQ(empty.sql(kCatalogRowsSql), original);

  // The parts of a table have a DDL of their own: dropped, then made again from it.
  struct Part {
    std::string kind;
    std::string name;
    // Empty for the index, whose name is unique within its schema. Constraint and trigger names
    // are told apart only by their table, so those parts name it.
    std::string table;
    std::string drop;
  };
  const Part parts[] = {
      {"index", "owners_email_lower", "", "DROP INDEX cat.owners_email_lower"},
      {"constraint", "rooms_during_excl", "rooms", "ALTER TABLE cat.rooms DROP CONSTRAINT rooms_during_excl"},
      {"trigger", "rooms_touch", "rooms", "DROP TRIGGER rooms_touch ON cat.rooms"},
  };
  for (const auto& part : parts) {
    const auto text = ddl({{"kind", part.kind}, {"schemaName", "cat"}, {"name", part.name},
                           {"tableName", part.table}});
    SCOPED_TRACE(text);
    // The part already exists from the table's DDL, so it has to go before its own text can create
    // it again.
    empty.sql(part.drop);
    ASSERT_NO_THROW(empty.sql(text));
  }
  // All rows are compared, not just those of the three parts, so a DDL that changed something else
  // in cat would show too.
  EXPECT_EQ(empty.sql(kCatalogRowsSql), database_->sql(kCatalogRowsSql));
}

TEST_F(CatalogObjects, SequencesShowTheirCurrentValueAndSettings) {
  const auto reply = call("db_get_object_ddl", {{"kind", "sequence"}, {"schemaName", "cat"}, {"name", "tickets"}});
  std::map<std::string, std::string> properties;
  for (const auto& property : reply["properties"]) properties[property["name"]] = property["value"];
  // As the sequence stores it: with a cache, ahead of the values handed out.
  EXPECT_EQ(properties["Current value"], database_->sql("SELECT last_value FROM cat.tickets")[0]);
  EXPECT_EQ(properties["Increment"], "5");
  EXPECT_EQ(properties["Cycles"], "yes");
}

TEST_F(CatalogObjects, UnknownObjectsAndKindsAreRefused) {
  struct Case {
    json args;
    std::string message;
  };
  // The trigger case leaves out tableName and expects the error to name it. The last name has
  // eight characters, with the length given because the constructor would otherwise stop at the
  // zero byte. Cut there it would read owners, a table that exists, and the reply would be the DDL
  // of an object nobody asked for.
  const Case cases[] = {
      {{{"kind", "table"}, {"schemaName", "cat"}, {"name", "nowhere"}}, "not found"},
      {{{"kind", "planet"}, {"schemaName", "cat"}, {"name", "owners"}}, "Unknown object kind"},
      {{{"kind", "trigger"}, {"schemaName", "cat"}, {"name", "rooms_touch"}}, "tableName"},
      {{{"kind", "table"}, {"schemaName", "cat"}, {"name", std::string("owners\0x", 8)}}, "zero byte"},
  };
  for (const auto& c : cases) {
    // The cases are const and this path does not go through call(), so a copy gets the serverId
    // here.
    auto args = c.args;
    args["serverId"] = kServerId;
    const auto error = core_->rejected("db_get_object_ddl", args);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace vantora::test
