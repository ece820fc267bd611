"""Builds the workload files of every measurement.

Each measurement has two descriptions of one call:
  <name>.sql.tsv    the SQL statements of the call, for the floor and the peer drivers. One line
                    per statement: json-row-limit TAB sql TAB param..., a param written as
                    "i:<integer>" or "s:<text>"; a json-row-limit of -1 means every row.
  <name>.cmds.jsonl the commands of the call, for the core: one {"cmd":…,"args":{…}} per line;
                    the runner fills in "serverId".
The core's statements are repeated here as the peers must send the same SQL.
"""
import json
import re
import subprocess
from pathlib import Path

SCHEMAS_SQL = """
SELECT
    n.nspname as name,
    CASE WHEN n.nspname IN ('pg_catalog', 'information_schema', 'pg_toast')
         OR n.nspname LIKE 'pg_temp%'
         OR n.nspname LIKE 'pg_toast_temp%'
         THEN true ELSE false END as is_system,
    (SELECT COUNT(*) FROM pg_class c WHERE c.relnamespace = n.oid AND c.relkind = 'r') as table_count
FROM pg_namespace n
WHERE n.nspname NOT LIKE 'pg_toast%'
ORDER BY is_system, n.nspname
"""

TABLES_SQL = """
SELECT
    c.relname as table_name,
    COALESCE(s.n_live_tup, 0)::bigint as estimated_row_count,
    COALESCE(pg_total_relation_size(c.oid), 0)::bigint as size_bytes,
    COALESCE(
        (SELECT array_agg(a.attname ORDER BY array_position(i.indkey, a.attnum))
         FROM pg_index i
         JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY(i.indkey)
         WHERE i.indrelid = c.oid AND i.indisprimary),
        ARRAY[]::text[]
    ) as primary_key_columns
FROM pg_class c
LEFT JOIN pg_stat_user_tables s ON s.relid = c.oid
WHERE c.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = $1)
  AND c.relkind = 'r'
ORDER BY c.relname
"""

COLUMNS_SQL = """
SELECT
    a.attname as name,
    pg_catalog.format_type(a.atttypid, a.atttypmod) as data_type,
    NOT a.attnotnull as is_nullable,
    pg_get_expr(d.adbin, d.adrelid) as default_value,
    COALESCE(pk.is_pk, false) as is_primary_key,
    a.attnum as ordinal_position
FROM pg_attribute a
LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
LEFT JOIN (
    SELECT unnest(i.indkey) as attnum, true as is_pk
    FROM pg_index i
    WHERE i.indrelid = $1::regclass AND i.indisprimary
) pk ON pk.attnum = a.attnum
WHERE a.attrelid = $1::regclass
  AND a.attnum > 0
  AND NOT a.attisdropped
ORDER BY a.attnum
"""

FUNCTIONS_SQL = """
SELECT
    n.nspname as schema_name,
    p.proname as function_name,
    pg_get_function_arguments(p.oid) as arguments,
    pg_get_function_result(p.oid) as return_type,
    l.lanname as language
FROM pg_proc p
LEFT JOIN pg_namespace n ON n.oid = p.pronamespace
LEFT JOIN pg_language l ON l.oid = p.prolang
WHERE n.nspname NOT IN ('pg_catalog', 'information_schema')
ORDER BY n.nspname, p.proname
LIMIT 500
"""

PAGE_TABLE = ("bench", "rows_1m")
PAGE_SIZE = 100
QUERY_LIMIT = 1000


def quote_identifier(name):
    return '"' + name.replace('"', '""') + '"'


def quoted_table(schema, table):
    return quote_identifier(schema) + "." + quote_identifier(table)


def one_line(sql):
    return re.sub(r"\s+", " ", sql).strip()


class Workload:
    def __init__(self, name):
        self.name = name
        self.steps = []     # (json_limit, sql, params)
        self.commands = []  # (cmd, args)

    def statement(self, sql, params=(), json_limit=-1):
        self.steps.append((json_limit, one_line(sql), list(params)))

    def command(self, cmd, **args):
        self.commands.append((cmd, args))

    def write(self, folder):
        with open(folder / f"{self.name}.sql.tsv", "w", encoding="utf-8") as out:
            for json_limit, sql, params in self.steps:
                fields = [str(json_limit), sql] + [encode_param(p) for p in params]
                out.write("\t".join(fields) + "\n")
        with open(folder / f"{self.name}.cmds.jsonl", "w", encoding="utf-8") as out:
            for cmd, args in self.commands:
                out.write(json.dumps({"cmd": cmd, "args": args}) + "\n")


def encode_param(value):
    if isinstance(value, int):
        return f"i:{value}"
    assert "\t" not in value and "\n" not in value
    return f"s:{value}"


def execute_query(name, sql):
    w = Workload(name)
    w.statement(sql, json_limit=QUERY_LIMIT)
    w.command("db_execute_query", sql=sql, limit=QUERY_LIMIT)
    return w


def table_page(name, offset):
    schema, table = PAGE_TABLE
    qualified = quoted_table(schema, table)
    w = Workload(name)
    w.statement(COLUMNS_SQL, [qualified])
    w.statement(f"SELECT * FROM {qualified}  LIMIT $1 OFFSET $2", [PAGE_SIZE, offset])
    w.statement(f"SELECT COUNT(*) FROM {qualified}")
    w.command("db_get_table_data", request={
        "schemaName": schema, "tableName": table, "limit": PAGE_SIZE, "offset": offset})
    return w


def list_tables(name, schema):
    w = Workload(name)
    w.statement(TABLES_SQL, [schema])
    w.command("db_list_tables", schemaName=schema)
    return w


def schema_refresh(name, catalog):
    """One call per schema and per table, one after the other, as the editor's cache refresh."""
    w = Workload(name)
    w.statement(SCHEMAS_SQL)
    w.command("db_list_schemas")
    for schema in catalog:
        w.statement(TABLES_SQL, [schema])
        w.command("db_list_tables", schemaName=schema)
    for schema, tables in catalog.items():
        for table in tables:
            w.statement(COLUMNS_SQL, [quoted_table(schema, table)])
            w.command("db_get_table_columns", schemaName=schema, tableName=table)
    w.statement(FUNCTIONS_SQL)
    w.command("db_list_functions")
    return w


def read_catalog(psql_env):
    """Schema name -> table names, in the order the core lists them."""
    def rows(sql, *params):
        script = sql if not params else f"PREPARE q AS {one_line(sql)};\nEXECUTE q({', '.join(params)});"
        out = subprocess.run(["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-F", "\t"],
                             input=script, env=psql_env, check=True, capture_output=True, text=True).stdout
        return [line.split("\t") for line in out.splitlines() if line]
    catalog = {}
    for schema, *_ in rows(SCHEMAS_SQL):
        literal = "'" + schema.replace("'", "''") + "'"
        catalog[schema] = [r[0] for r in rows(TABLES_SQL, literal)]
    return catalog


def write_all(folder, psql_env):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    workloads = [
        execute_query("query_1k", "SELECT * FROM bench.rows_1k"),
        execute_query("query_1m", "SELECT * FROM bench.rows_1m"),
        table_page("page_first", 0),
        table_page("page_far", 900_000),
        list_tables("list_tables", "wide"),
        schema_refresh("schema_refresh", read_catalog(psql_env)),
    ]
    for w in workloads:
        w.write(folder)
    return [w.name for w in workloads]
