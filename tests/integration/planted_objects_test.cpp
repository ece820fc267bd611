// The core's own catalog statements run on the user's session, under whatever search_path the
// database or role sets. A role that can create objects in a schema on that path plants
// functions, aggregates, operators, types and relations with the exact names and argument
// types the statements use; every one of them raises when it runs. Every catalog, table,
// statistics and users command must then answer exactly as before, with pg_catalog implicitly
// first on the path and with pg_catalog named last.
#include <gtest/gtest.h>

#include <string>

#include "catalog_fixture.h"

namespace vantora::test {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A table with a column of a type the core does not know by heart, so reading it looks up
// the type's name.
constexpr const char* kExtraSql = R"(
  CREATE TYPE public.mood AS ENUM ('calm', 'busy');
  CREATE TABLE public.moods (id int PRIMARY KEY, m public.mood);
  INSERT INTO public.moods VALUES (1, 'calm'), (2, 'busy');
  CREATE SEQUENCE public.counter;
  COMMENT ON TABLE public.moods IS 'how things feel';
  CREATE FUNCTION public.noop() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;
  CREATE TRIGGER moods_noop BEFORE INSERT ON public.moods FOR EACH ROW EXECUTE FUNCTION public.noop();
  CREATE AGGREGATE public.total(int) (SFUNC = int4pl, STYPE = int, INITCOND = '0');
  CREATE TABLE app.events_1 PARTITION OF app.events FOR VALUES FROM ('2026-01-01') TO ('2027-01-01');
)";

// Runs as the superuser with the default path, so the declarations themselves resolve to
// pg_catalog; the planted names only take effect for sessions opened afterwards.
constexpr const char* kTrapsSql = R"(
  CREATE SCHEMA trap;
  CREATE FUNCTION trap.fail() RETURNS boolean LANGUAGE plpgsql
    AS $$BEGIN RAISE EXCEPTION 'a planted object ran'; END$$;

  DO $do$
  DECLARE
    f text[];
    o text[];
    r text;
    i int := 0;
  BEGIN
    -- Functions: name, argument list, result.
    FOREACH f SLICE 1 IN ARRAY ARRAY[
      ['array_position', 'int2vector, int2', 'int4'],
      ['array_position', 'int2[], int2', 'int4'],
      ['unnest', 'int2vector', 'SETOF int2'],
      ['unnest', 'int2[]', 'SETOF int2'],
      ['pg_total_relation_size', 'oid', 'int8'],
      ['pg_total_relation_size', 'regclass', 'int8'],
      ['pg_relation_size', 'oid', 'int8'],
      ['pg_relation_size', 'regclass', 'int8'],
      ['format_type', 'oid, int4', 'text'],
      ['pg_get_expr', 'pg_node_tree, oid', 'text'],
      ['pg_get_function_arguments', 'oid', 'text'],
      ['pg_get_function_result', 'oid', 'text'],
      ['current_database', '', 'name'],
      ['pg_database_size', 'name', 'int8'],
      ['version', '', 'text'],
      ['quote_ident', 'text', 'text'],
      ['obj_description', 'oid, name', 'text'],
      ['col_description', 'oid, int4', 'text'],
      ['pg_get_constraintdef', 'oid, bool', 'text'],
      ['pg_get_triggerdef', 'oid, bool', 'text'],
      ['pg_get_indexdef', 'oid', 'text'],
      ['pg_get_viewdef', 'oid, bool', 'text'],
      ['pg_get_partkeydef', 'oid', 'text'],
      ['array_to_string', 'anyarray, text', 'text'],
      ['pg_options_to_table', 'text[]', 'TABLE (option_name text, option_value text)'],
      ['has_sequence_privilege', 'oid, text', 'boolean'],
      ['pg_sequence_last_value', 'regclass', 'int8'],
      ['pg_get_function_identity_arguments', 'oid', 'text']]
    LOOP
      EXECUTE format('CREATE FUNCTION trap.%I(%s) RETURNS %s LANGUAGE plpgsql'
                     ' AS $f$BEGIN RAISE EXCEPTION ''planted %s ran''; END$f$',
                     f[1], f[2], f[3], f[1]);
    END LOOP;

    -- Binary operators: operator, left type, right type.
    FOREACH o SLICE 1 IN ARRAY ARRAY[
      ['=', 'name', 'name'], ['=', 'name', 'text'], ['=', 'text', 'text'],
      ['=', 'oid', 'oid'], ['=', 'oid', 'regclass'], ['=', 'int2', 'int2'],
      ['=', '"char"', '"char"'], ['<>', 'name', 'name'], ['>', 'int2', 'int4'],
      ['>', 'int2', 'int2'], ['~~', 'name', 'name'], ['~~', 'name', 'text'],
      ['!~~', 'name', 'name'], ['!~~', 'name', 'text'], ['||', 'text', 'text'],
      ['<>', 'oid', 'oid'], ['=', 'int4', 'int4'], ['=', 'int2', 'int4']]
    LOOP
      i := i + 1;
      EXECUTE format('CREATE FUNCTION trap.op_%s(%s, %s) RETURNS boolean LANGUAGE plpgsql'
                     ' AS $f$BEGIN RAISE EXCEPTION ''planted operator %s ran''; END$f$',
                     i, o[2], o[3], o[1]);
      EXECUTE format('CREATE OPERATOR trap.%s (LEFTARG = %s, RIGHTARG = %s, FUNCTION = trap.op_%s)',
                     o[1], o[2], o[3], i);
    END LOOP;

    -- Relations: a view that raises when read, in place of the catalog's.
    FOREACH r IN ARRAY ARRAY['pg_class', 'pg_namespace', 'pg_index', 'pg_attribute',
                             'pg_attrdef', 'pg_am', 'pg_proc', 'pg_language', 'pg_type',
                             'pg_stat_user_tables', 'pg_tables', 'pg_indexes',
                             'pg_stat_activity', 'pg_settings', 'pg_roles', 'pg_auth_members',
                             'pg_constraint', 'pg_trigger', 'pg_inherits', 'pg_depend', 'pg_enum',
                             'pg_range', 'pg_collation', 'pg_extension', 'pg_sequence',
                             'pg_foreign_table', 'pg_foreign_server', 'pg_aggregate']
    LOOP
      EXECUTE format('CREATE VIEW trap.%I AS SELECT trap.fail() AS planted', r);
    END LOOP;
  END
  $do$;

  -- Aggregates: the final function runs even over no rows.
  CREATE FUNCTION trap.agg_step(int8) RETURNS int8 LANGUAGE plpgsql
    AS $$BEGIN RAISE EXCEPTION 'planted aggregate ran'; END$$;
  CREATE FUNCTION trap.agg_step(int8, name) RETURNS int8 LANGUAGE plpgsql
    AS $$BEGIN RAISE EXCEPTION 'planted aggregate ran'; END$$;
  CREATE FUNCTION trap.agg_final(int8) RETURNS int8 LANGUAGE plpgsql
    AS $$BEGIN RAISE EXCEPTION 'planted aggregate ran'; END$$;
  CREATE AGGREGATE trap.count(*) (SFUNC = trap.agg_step, STYPE = int8, INITCOND = '0',
                                  FINALFUNC = trap.agg_final);
  CREATE AGGREGATE trap.array_agg(name) (SFUNC = trap.agg_step, STYPE = int8, INITCOND = '0',
                                         FINALFUNC = trap.agg_final);

  -- Types named in casts: domains that no value passes. (Not text: with it planted before
  -- pg_catalog the server rightly prints pg_catalog.text in every signature it formats.)
  CREATE DOMAIN trap.name AS int4 CHECK (false);
  CREATE DOMAIN trap.oid AS int4 CHECK (false);
  CREATE DOMAIN trap.regclass AS int4 CHECK (false);
  CREATE DOMAIN trap.int8 AS int4 CHECK (false);
  CREATE DOMAIN trap."char" AS int4 CHECK (false);
)";

class PlantedObjects : public CatalogDatabase {
 protected:
  static void SetUpTestSuite() { open_fixture(kExtraSql); }

  // Reconnects the core, so the session takes the database's current settings.
  static void reconnect() {
    core().ok("db_disconnect", with_server({}));
    core().connect(kServerId, database().request());  // db_connect proves the session itself
  }

  static ordered_json call(const std::string& command, json args = json::object()) {
    return core().ok(command, with_server(std::move(args)));
  }

  // Drops the array members whose `key` is "trap": the planted schema, its functions and
  // relations are listed like any other.
  static ordered_json without_trap(ordered_json records, const std::string& key) {
    ordered_json kept = ordered_json::array();
    for (auto& record : records) {
      const auto& name = key.empty() ? record : record.at(key);  // "": the member is the name
      if (name != "trap") kept.push_back(std::move(record));
    }
    return kept;
  }

  // Every answer of the browsing commands, with the figures that move on their own
  // (statistics collected in the background, sessions of the server) taken out.
  static ordered_json answers() {
    ordered_json all;
    all["schemas"] = without_trap(call("db_list_schemas")["schemas"], "name");
    for (const char* schema : {"app", "public"}) {
      auto tables = call("db_list_tables", {{"schemaName", schema}})["tables"];
      for (auto& table : tables) table.erase("estimatedRowCount");
      all["tables"][schema] = tables;
      all["functions"][schema] = call("db_list_functions", {{"schemaName", schema}});
    }
    all["functions"]["all"] = without_trap(call("db_list_functions")["functions"], "schemaName");
    for (const char* table : {"pairs", "moods", "dropped"}) {
      all["columns"][table] = call("db_get_table_columns", {{"schemaName", "public"}, {"tableName", table}});
    }
    for (const char* schema : {"app", "public"}) {
      all["relations"][schema] = call("db_list_relations", {{"schemaName", schema}});
      all["types"][schema] = call("db_list_types", {{"schemaName", schema}});
    }
    all["counts"] = call("db_count_schema_objects", {{"schemaName", "app"}});
    for (auto& schema : all["relations"]) {
      for (auto& relation : schema["relations"]) relation.erase("estimatedRowCount");
    }
    auto snapshot = call("db_catalog_snapshot");
    snapshot.erase("fingerprint");  // the planting itself changes it
    snapshot["schemas"] = without_trap(snapshot["schemas"], "");
    // The relations of the fixture's schemas: with a type of pg_catalog shadowed by a planted
    // one, the server rightly names it with its schema in the system catalogs' columns.
    ordered_json relations = ordered_json::array();
    for (auto& relation : snapshot["relations"]) {
      if (relation["schemaName"] == "app" || relation["schemaName"] == "public") relations.push_back(relation);
    }
    snapshot["relations"] = relations;
    snapshot["functions"] = without_trap(snapshot["functions"], "schemaName");
    all["snapshot"] = snapshot;
    all["partitions"] = call("db_list_partitions", {{"schemaName", "app"}, {"tableName", "events"}});
    all["extensions"] = call("db_list_extensions");
    for (const char* table : {"people", "moods"}) {
      all["constraints"][table] = call("db_list_constraints", {{"schemaName", "public"}, {"tableName", table}});
      all["triggers"][table] = call("db_list_triggers", {{"schemaName", "public"}, {"tableName", table}});
    }
    const json objects[] = {
        {{"kind", "table"}, {"schemaName", "public"}, {"name", "people"}},
        {{"kind", "table"}, {"schemaName", "public"}, {"name", "moods"}},
        {{"kind", "table"}, {"schemaName", "app"}, {"name", "events_1"}},
        {{"kind", "view"}, {"schemaName", "app"}, {"name", "item_names"}},
        {{"kind", "sequence"}, {"schemaName", "public"}, {"name", "counter"}},
        {{"kind", "type"}, {"schemaName", "public"}, {"name", "mood"}},
        {{"kind", "index"}, {"schemaName", "public"}, {"name", "people_lower_name"}},
        {{"kind", "constraint"}, {"schemaName", "public"}, {"name", "people_email_key"}, {"tableName", "people"}},
        {{"kind", "trigger"}, {"schemaName", "public"}, {"name", "moods_noop"}, {"tableName", "moods"}},
        {{"kind", "extension"}, {"name", "plpgsql"}},
        {{"kind", "function"}, {"schemaName", "public"}, {"name", "add"}, {"arguments", "a integer, b integer"}},
        {{"kind", "function"}, {"schemaName", "public"}, {"name", "total"}, {"arguments", "integer"}},
    };
    for (const auto& object : objects) {
      auto ddl = call("db_get_object_ddl", object);
      for (auto& property : ddl["properties"]) {
        if (property["name"] == "Estimated rows" || property["name"] == "Size (bytes)") property["value"] = "";
      }
      all["ddl"].push_back(ddl);
    }
    all["indexes"]["all"] = call("db_list_indexes");
    all["indexes"]["people"] = call("db_list_indexes", {{"schemaName", "public"}, {"tableName", "people"}});
    auto stats = call("db_get_stats")["stats"];
    stats.erase("activeConnections");
    stats.erase("sizeBytes");
    all["stats"] = stats;
    all["users"] = call("db_list_users");
    all["moods"] = call("db_get_table_data",
                        {{"request",
                          {{"schemaName", "public"}, {"tableName", "moods"}, {"limit", 10}, {"offset", 0},
                           {"orderBy", "id"}, {"orderDir", "DESC"}}}});
    return all;
  }

  static std::string search_path_of_the_session() {
    const auto reply = call("db_execute_query", {{"sql", "SHOW search_path"}, {"limit", 10}});
    return rows_by_name(reply["result"])[0]["search_path"].get<std::string>();
  }
};

TEST_F(PlantedObjects, CommandsAnswerAsBeforeWhateverThePathHolds) {
  const auto before = answers();
  ASSERT_EQ(before["moods"]["rows"].size(), 2u) << before["moods"].dump();
  database().sql(kTrapsSql);

  struct Case {
    std::string search_path;
  };
  const Case cases[] = {{"trap, public"}, {"trap, public, pg_catalog"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search_path);
    database().sql("ALTER DATABASE \"" + database().name() + "\" SET search_path = " + c.search_path);
    reconnect();
    EXPECT_EQ(answers().dump(2), before.dump(2));
    // The user's own statements keep the user's path: the core changes nothing of it.
    EXPECT_EQ(search_path_of_the_session(), c.search_path);
  }
}

}  // namespace
}  // namespace vantora::test
