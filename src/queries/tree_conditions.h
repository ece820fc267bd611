// Which catalog rows the explorer shows, as SQL conditions shared by a listing and the counts
// next to its category, so that a count is always the length of the list it stands for. Each
// takes the placeholders of its parameters; like the statements using them, every function,
// operator and type is named with its schema.
#pragma once

// A relation of pg_class c in namespace n that a schema's lists show: of schema `schema`
// (a name), any kind but the partitions (listed under their parent) and the sequences behind
// identity columns; with `name_contains` (a LIKE pattern, or NULL for all) not NULL, only
// names that match it without regard to case.
#define VANTORA_TREE_RELATION(schema, name_contains)                                                     \
  " n.nspname OPERATOR(pg_catalog.=) " schema "::pg_catalog.name"                                        \
  " AND c.relkind OPERATOR(pg_catalog.=) ANY (ARRAY['r', 'p', 'v', 'm', 'f', 'S']::pg_catalog.\"char\"[])" \
  " AND NOT c.relispartition"                                                                            \
  " AND (" name_contains "::pg_catalog.text IS NULL"                                                     \
  "      OR c.relname::pg_catalog.text OPERATOR(pg_catalog.~~*) " name_contains "::pg_catalog.text)"     \
  " AND NOT EXISTS ("                                                                                    \
  "     SELECT FROM pg_catalog.pg_depend d"                                                              \
  "     WHERE d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid" \
  "       AND d.objid OPERATOR(pg_catalog.=) c.oid"                                                      \
  "       AND d.objsubid OPERATOR(pg_catalog.=) 0"                                                       \
  "       AND d.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid" \
  "       AND d.refobjsubid OPERATOR(pg_catalog.>) 0"                                                    \
  "       AND d.deptype OPERATOR(pg_catalog.=) 'i'::pg_catalog.\"char\")"

// A function of pg_proc p that the lists show: not one made internally for another object.
#define VANTORA_TREE_FUNCTION                                                                         \
  " NOT EXISTS ("                                                                                     \
  "     SELECT FROM pg_catalog.pg_depend d"                                                           \
  "     WHERE d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_proc'::pg_catalog.regclass::pg_catalog.oid" \
  "       AND d.objid OPERATOR(pg_catalog.=) p.oid"                                                   \
  "       AND d.deptype OPERATOR(pg_catalog.=) 'i'::pg_catalog.\"char\")"

// A type of pg_type t (its relation, for a composite, LEFT JOINed as c) in namespace n that a
// schema's Types list shows: enums, domains, ranges and the composite types of their own (not
// the row types of tables).
#define VANTORA_TREE_TYPE(schema)                                                             \
  " n.nspname OPERATOR(pg_catalog.=) " schema "::pg_catalog.name"                             \
  " AND (t.typtype OPERATOR(pg_catalog.=) ANY (ARRAY['e', 'd', 'r']::pg_catalog.\"char\"[])" \
  "      OR (t.typtype OPERATOR(pg_catalog.=) 'c'::pg_catalog.\"char\""                       \
  "          AND c.relkind OPERATOR(pg_catalog.=) 'c'::pg_catalog.\"char\"))"

// An index of table t in namespace n that the Indexes lists show: none of the system schemas;
// of schema `schema` and table `table` where these (texts) are not NULL.
#define VANTORA_TREE_INDEX(schema, table)                                                                   \
  " n.nspname OPERATOR(pg_catalog.<>) ALL (ARRAY['pg_catalog', 'information_schema']::pg_catalog.name[])" \
  " AND (" schema "::pg_catalog.text IS NULL OR n.nspname OPERATOR(pg_catalog.=) " schema "::pg_catalog.text)" \
  " AND (" table "::pg_catalog.text IS NULL OR t.relname OPERATOR(pg_catalog.=) " table "::pg_catalog.text)"
