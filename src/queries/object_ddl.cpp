/*
 * Rebuilds, from the PostgreSQL catalogs, SQL text that creates one named object, with a list of
 * properties to show beside it. get_object_ddl opens a transaction, pins the search path and calls
 * assemble_ddl, which picks a builder by the object's kind. A builder looks the object up by name,
 * may use the oid it found for further queries, and joins the pieces in an order in which they can
 * run: the object, its indexes and triggers, settings, policies, comments. Pieces appended after
 * the CREATE statement start with a line break. A name that finds no row comes back as a failure,
 * not an exception.
 */
#include "queries/object_ddl.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "queries/function_source.h"
#include "queries/result_reader.h"
#include "queries/statement.h"

namespace vantora {
namespace {

// As in catalog.cpp, these run under the user's search_path: every function, operator, type
// and relation is named with its schema, and IN and CASE x WHEN (which look up "=" on the
// path) are avoided. The server's own definition functions print a name with its schema
// where the session's path would not find it.

// "schema.name" quoted by the server, from namespace alias N and name column NAME.
#define VANTORA_QUOTED(N, NAME)                                                          \
  "pg_catalog.quote_ident(" N ".nspname) OPERATOR(pg_catalog.||) '.'::pg_catalog.text "  \
  "OPERATOR(pg_catalog.||) pg_catalog.quote_ident(" NAME ")"

// The name of function OID with its schema, or null for no function (oid 0).
#define VANTORA_FUNCTION(OID)                                                              \
  "(SELECT " VANTORA_QUOTED("fn", "fp.proname") " FROM pg_catalog.pg_proc fp"               \
  " JOIN pg_catalog.pg_namespace fn ON fn.oid OPERATOR(pg_catalog.=) fp.pronamespace"       \
  " WHERE fp.oid OPERATOR(pg_catalog.=) " OID ")"

// read_relation reads this select list by position, so a column added or moved here must be
// matched there. Rows of pg_inherits are split by relispartition: for a partition they give the
// parent in column 4, for other tables the comma-separated list in column 15, sorted by inhseqno
// because the order of the parents decides the order of inherited columns. Column 12 is a
// placeholder that read_relation does not read. The relkind list keeps indexes, composite types
// and TOAST tables out.
constexpr const char* kRelationSql =
    "SELECT c.oid::pg_catalog.text, c.relkind::pg_catalog.text, " VANTORA_QUOTED("n", "c.relname") R"(,
            c.relpersistence OPERATOR(pg_catalog.=) 'u'::pg_catalog."char",
            (SELECT )" VANTORA_QUOTED("pn", "p.relname") R"(
             FROM pg_catalog.pg_inherits h
             JOIN pg_catalog.pg_class p ON p.oid OPERATOR(pg_catalog.=) h.inhparent
             JOIN pg_catalog.pg_namespace pn ON pn.oid OPERATOR(pg_catalog.=) p.relnamespace
             WHERE c.relispartition AND h.inhrelid OPERATOR(pg_catalog.=) c.oid),
            pg_catalog.pg_get_expr(c.relpartbound, c.oid),
            CASE WHEN c.relkind OPERATOR(pg_catalog.=) 'p'::pg_catalog."char"
                 THEN pg_catalog.pg_get_partkeydef(c.oid) END,
            pg_catalog.array_to_string(c.reloptions, ', '::pg_catalog.text),
            pg_catalog.obj_description(c.oid, 'pg_class'::pg_catalog.name),
            pg_catalog.quote_ident(fs.srvname),
            (SELECT pg_catalog.array_agg(o.option_name OPERATOR(pg_catalog.||) '='::pg_catalog.text
                                         OPERATOR(pg_catalog.||) o.option_value)
             FROM pg_catalog.pg_options_to_table(ft.ftoptions) o),
            c.relispopulated,
            NULL::pg_catalog.text,
            COALESCE(s.n_live_tup, 0)::pg_catalog.int8,
            pg_catalog.pg_total_relation_size(c.oid::pg_catalog.regclass)::pg_catalog.int8,
            (SELECT pg_catalog.string_agg()" VANTORA_QUOTED("pn", "p.relname") R"(, ', '::pg_catalog.text
                                          ORDER BY h.inhseqno)
             FROM pg_catalog.pg_inherits h
             JOIN pg_catalog.pg_class p ON p.oid OPERATOR(pg_catalog.=) h.inhparent
             JOIN pg_catalog.pg_namespace pn ON pn.oid OPERATOR(pg_catalog.=) p.relnamespace
             WHERE NOT c.relispartition AND h.inhrelid OPERATOR(pg_catalog.=) c.oid),
            (SELECT pg_catalog.array_to_string(
                        ARRAY(SELECT 'toast.'::pg_catalog.text OPERATOR(pg_catalog.||) o
                              FROM pg_catalog.unnest(tc.reloptions) o),
                        ', '::pg_catalog.text)
             FROM pg_catalog.pg_class tc WHERE tc.oid OPERATOR(pg_catalog.=) c.reltoastrelid),
            CASE WHEN c.reloftype OPERATOR(pg_catalog.<>) 0::pg_catalog.oid
                 THEN pg_catalog.format_type(c.reloftype, NULL) END,
            c.relrowsecurity, c.relforcerowsecurity, c.relreplident::pg_catalog.text,
            (SELECT pg_catalog.quote_ident(x.relname) FROM pg_catalog.pg_index i
             JOIN pg_catalog.pg_class x ON x.oid OPERATOR(pg_catalog.=) i.indexrelid
             WHERE i.indrelid OPERATOR(pg_catalog.=) c.oid AND i.indisclustered LIMIT 1),
            (SELECT pg_catalog.quote_ident(x.relname) FROM pg_catalog.pg_index i
             JOIN pg_catalog.pg_class x ON x.oid OPERATOR(pg_catalog.=) i.indexrelid
             WHERE i.indrelid OPERATOR(pg_catalog.=) c.oid AND i.indisreplident LIMIT 1)
        FROM pg_catalog.pg_class c
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) c.relnamespace
        LEFT JOIN pg_catalog.pg_foreign_table ft ON ft.ftrelid OPERATOR(pg_catalog.=) c.oid
        LEFT JOIN pg_catalog.pg_foreign_server fs ON fs.oid OPERATOR(pg_catalog.=) ft.ftserver
        LEFT JOIN pg_catalog.pg_stat_user_tables s ON s.relid OPERATOR(pg_catalog.=) c.oid
        WHERE n.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name
          AND c.relname OPERATOR(pg_catalog.=) $2::pg_catalog.name
          AND c.relkind OPERATOR(pg_catalog.=) ANY (ARRAY['r', 'p', 'v', 'm', 'f', 'S']::pg_catalog."char"[])
    )";

// Used for the columns of relations and for the fields of composite types; read by position in
// column_definition, identity_options and column_alterations. A collation or storage that equals
// the type's own comes back null, so that it is not written out. Columns 17 to 25 describe an
// identity column's sequence and are null for other columns. Dropped columns keep their
// pg_attribute row, hence the attisdropped test, and attnum above 0 leaves out system columns such
// as ctid.
constexpr const char* kColumnsSql = R"(
        SELECT
            pg_catalog.quote_ident(a.attname),
            pg_catalog.format_type(a.atttypid, a.atttypmod),
            a.attnotnull,
            pg_catalog.pg_get_expr(d.adbin, d.adrelid),
            a.attidentity::pg_catalog.text,
            a.attgenerated::pg_catalog.text,
            CASE WHEN a.attcollation OPERATOR(pg_catalog.<>) t.typcollation
                 THEN )" VANTORA_QUOTED("cn", "co.collname") R"( END,
            pg_catalog.col_description(a.attrelid, a.attnum),
            (SELECT pg_catalog.array_agg(o.option_name OPERATOR(pg_catalog.||) '='::pg_catalog.text
                                         OPERATOR(pg_catalog.||) o.option_value)
             FROM pg_catalog.pg_options_to_table(a.attfdwoptions) o),
            a.attislocal AND c.reloftype OPERATOR(pg_catalog.=) 0::pg_catalog.oid,
            CASE WHEN a.attcompression OPERATOR(pg_catalog.=) 'p'::pg_catalog."char" THEN 'pglz'
                 WHEN a.attcompression OPERATOR(pg_catalog.=) 'l'::pg_catalog."char" THEN 'lz4' END,
            CASE WHEN a.attstorage OPERATOR(pg_catalog.=) t.typstorage THEN NULL
                 WHEN a.attstorage OPERATOR(pg_catalog.=) 'p'::pg_catalog."char" THEN 'PLAIN'
                 WHEN a.attstorage OPERATOR(pg_catalog.=) 'e'::pg_catalog."char" THEN 'EXTERNAL'
                 WHEN a.attstorage OPERATOR(pg_catalog.=) 'm'::pg_catalog."char" THEN 'MAIN'
                 ELSE 'EXTENDED' END,
            CASE WHEN a.attstattarget OPERATOR(pg_catalog.>=) 0
                 THEN a.attstattarget::pg_catalog.text END,
            pg_catalog.array_to_string(a.attoptions, ', '::pg_catalog.text),
            a.attinhcount OPERATOR(pg_catalog.>) 0,
            inherited.fallback,
            COALESCE(inherited.not_null, false),
            )" VANTORA_QUOTED("qn", "q.relname") R"(,
            q.relnamespace OPERATOR(pg_catalog.=) c.relnamespace
              AND q.relname OPERATOR(pg_catalog.=) (c.relname OPERATOR(pg_catalog.||) '_'::pg_catalog.text
                                                   OPERATOR(pg_catalog.||) a.attname
                                                   OPERATOR(pg_catalog.||) '_seq'::pg_catalog.text),
            pg_catalog.format_type(qs.seqtypid, NULL),
            qs.seqincrement::pg_catalog.text, qs.seqmin::pg_catalog.text,
            qs.seqmax::pg_catalog.text, qs.seqstart::pg_catalog.text,
            qs.seqcache::pg_catalog.text, qs.seqcycle
        FROM pg_catalog.pg_attribute a
        JOIN pg_catalog.pg_class c ON c.oid OPERATOR(pg_catalog.=) a.attrelid
        JOIN pg_catalog.pg_type t ON t.oid OPERATOR(pg_catalog.=) a.atttypid
        LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid OPERATOR(pg_catalog.=) a.attrelid
                                         AND d.adnum OPERATOR(pg_catalog.=) a.attnum
        LEFT JOIN pg_catalog.pg_collation co ON co.oid OPERATOR(pg_catalog.=) a.attcollation
        LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid OPERATOR(pg_catalog.=) co.collnamespace
        -- What an inherited column takes from its parents: the first parent's default, and
        -- NOT NULL when any parent has it.
        LEFT JOIN LATERAL (
            SELECT (pg_catalog.array_agg(pg_catalog.pg_get_expr(pd.adbin, pd.adrelid)
                                         ORDER BY h.inhseqno))[1] AS fallback,
                   pg_catalog.bool_or(pa.attnotnull) AS not_null
            FROM pg_catalog.pg_inherits h
            JOIN pg_catalog.pg_attribute pa ON pa.attrelid OPERATOR(pg_catalog.=) h.inhparent
                                           AND pa.attname OPERATOR(pg_catalog.=) a.attname
            LEFT JOIN pg_catalog.pg_attrdef pd ON pd.adrelid OPERATOR(pg_catalog.=) pa.attrelid
                                              AND pd.adnum OPERATOR(pg_catalog.=) pa.attnum
            WHERE h.inhrelid OPERATOR(pg_catalog.=) a.attrelid) inherited ON a.attinhcount OPERATOR(pg_catalog.>) 0
        -- The sequence of an identity column.
        LEFT JOIN pg_catalog.pg_depend qd
               ON a.attidentity OPERATOR(pg_catalog.<>) ''::pg_catalog."char"
              AND qd.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid
              AND qd.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid
              AND qd.refobjid OPERATOR(pg_catalog.=) a.attrelid
              AND qd.refobjsubid OPERATOR(pg_catalog.=) a.attnum
              AND qd.deptype OPERATOR(pg_catalog.=) 'i'::pg_catalog."char"
        LEFT JOIN pg_catalog.pg_sequence qs ON qs.seqrelid OPERATOR(pg_catalog.=) qd.objid
        LEFT JOIN pg_catalog.pg_class q ON q.oid OPERATOR(pg_catalog.=) qs.seqrelid
        LEFT JOIN pg_catalog.pg_namespace qn ON qn.oid OPERATOR(pg_catalog.=) q.relnamespace
        WHERE a.attrelid OPERATOR(pg_catalog.=) $1::pg_catalog.oid
          AND a.attnum OPERATOR(pg_catalog.>) 0::pg_catalog.int2
          AND NOT a.attisdropped
        ORDER BY a.attnum
    )";

// A table's constraints, keys first and foreign keys last: its own, and those it takes from
// its parents (which come with it, but not their comments).
constexpr const char* kTableConstraintsSql = R"(
        SELECT pg_catalog.quote_ident(k.conname), pg_catalog.pg_get_constraintdef(k.oid, true),
               k.convalidated, pg_catalog.obj_description(k.oid, 'pg_constraint'::pg_catalog.name),
               k.conislocal
        FROM pg_catalog.pg_constraint k
        WHERE k.conrelid OPERATOR(pg_catalog.=) $1::pg_catalog.oid
          AND k.contype OPERATOR(pg_catalog.=) ANY (ARRAY['p', 'u', 'f', 'c', 'x']::pg_catalog."char"[])
        ORDER BY CASE WHEN k.contype OPERATOR(pg_catalog.=) 'p'::pg_catalog."char" THEN 0
                      WHEN k.contype OPERATOR(pg_catalog.=) 'f'::pg_catalog."char" THEN 2
                      ELSE 1 END,
                 k.conname
    )";

// The indexes not made by a constraint nor by the parent's index of a partition. An index of
// a partitioned table prints as ON ONLY, which the caller drops.
constexpr const char* kTableIndexesSql = R"(
        SELECT pg_catalog.pg_get_indexdef(i.indexrelid),
               )" VANTORA_QUOTED("n", "x.relname") R"(,
               pg_catalog.obj_description(i.indexrelid, 'pg_class'::pg_catalog.name)
        FROM pg_catalog.pg_index i
        JOIN pg_catalog.pg_class x ON x.oid OPERATOR(pg_catalog.=) i.indexrelid
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) x.relnamespace
        WHERE i.indrelid OPERATOR(pg_catalog.=) $1::pg_catalog.oid
          AND NOT EXISTS (SELECT FROM pg_catalog.pg_constraint k
                          WHERE k.conindid OPERATOR(pg_catalog.=) i.indexrelid
                            AND k.conrelid OPERATOR(pg_catalog.=) i.indrelid)
          AND NOT EXISTS (SELECT FROM pg_catalog.pg_inherits h
                          WHERE h.inhrelid OPERATOR(pg_catalog.=) i.indexrelid)
        ORDER BY x.relname
    )";

// The sequences a column owns that are not its identity (a serial's, or one made OWNED BY).
constexpr const char* kOwnedSequencesSql =
    "SELECT " VANTORA_QUOTED("n", "q.relname") R"(, pg_catalog.quote_ident(a.attname)
        FROM pg_catalog.pg_depend d
        JOIN pg_catalog.pg_class q ON q.oid OPERATOR(pg_catalog.=) d.objid
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) q.relnamespace
        JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) d.refobjid
                                      AND a.attnum OPERATOR(pg_catalog.=) d.refobjsubid
        WHERE d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid
          AND d.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid
          AND d.refobjid OPERATOR(pg_catalog.=) $1::pg_catalog.oid
          AND d.deptype OPERATOR(pg_catalog.=) 'a'::pg_catalog."char"
          AND q.relkind OPERATOR(pg_catalog.=) 'S'::pg_catalog."char"
        ORDER BY q.relname
    )";

// Triggers the server makes itself, such as those behind foreign keys, are left out by
// tgisinternal, and those a partition got from its parent by tgparentid: they come back when the
// constraint or the parent's trigger is made.
constexpr const char* kTableTriggersSql = R"(
        SELECT pg_catalog.pg_get_triggerdef(g.oid, true), pg_catalog.quote_ident(g.tgname),
               g.tgenabled::pg_catalog.text,
               pg_catalog.obj_description(g.oid, 'pg_trigger'::pg_catalog.name)
        FROM pg_catalog.pg_trigger g
        WHERE g.tgrelid OPERATOR(pg_catalog.=) $1::pg_catalog.oid
          AND NOT g.tgisinternal
          AND g.tgparentid OPERATOR(pg_catalog.=) 0::pg_catalog.oid
        ORDER BY g.tgname
    )";

// The row security policies of a table, with the roles they apply to in their order (none
// but PUBLIC when PUBLIC is among them).
constexpr const char* kPoliciesSql = R"(
        SELECT pg_catalog.quote_ident(p.polname), p.polcmd::pg_catalog.text, p.polpermissive,
               (SELECT pg_catalog.string_agg(
                           CASE WHEN r.role OPERATOR(pg_catalog.=) 0::pg_catalog.oid THEN 'PUBLIC'
                                ELSE pg_catalog.quote_ident(a.rolname) END,
                           ', '::pg_catalog.text ORDER BY r.position)
                FROM pg_catalog.unnest(p.polroles) WITH ORDINALITY r(role, position)
                LEFT JOIN pg_catalog.pg_roles a ON a.oid OPERATOR(pg_catalog.=) r.role),
               pg_catalog.pg_get_expr(p.polqual, p.polrelid),
               pg_catalog.pg_get_expr(p.polwithcheck, p.polrelid),
               pg_catalog.obj_description(p.oid, 'pg_policy'::pg_catalog.name)
        FROM pg_catalog.pg_policy p
        WHERE p.polrelid OPERATOR(pg_catalog.=) $1::pg_catalog.oid
        ORDER BY p.polname
    )";

// The last value is asked for only when the role holds SELECT or USAGE on the sequence, either
// being enough for has_sequence_privilege. The owning column is found through pg_depend, where 'a'
// marks a serial or OWNED BY link and 'i' an identity column.
constexpr const char* kSequenceSql = R"(
        SELECT pg_catalog.format_type(q.seqtypid, NULL),
               q.seqincrement::pg_catalog.text, q.seqmin::pg_catalog.text,
               q.seqmax::pg_catalog.text, q.seqstart::pg_catalog.text,
               q.seqcache::pg_catalog.text, q.seqcycle,
               CASE WHEN pg_catalog.has_sequence_privilege(q.seqrelid, 'SELECT,USAGE'::pg_catalog.text)
                    THEN pg_catalog.pg_sequence_last_value(q.seqrelid::pg_catalog.regclass)::pg_catalog.text END,
               (SELECT )" VANTORA_QUOTED("tn", "t.relname") R"( OPERATOR(pg_catalog.||) '.'::pg_catalog.text
                       OPERATOR(pg_catalog.||) pg_catalog.quote_ident(a.attname)
                FROM pg_catalog.pg_depend d
                JOIN pg_catalog.pg_class t ON t.oid OPERATOR(pg_catalog.=) d.refobjid
                JOIN pg_catalog.pg_namespace tn ON tn.oid OPERATOR(pg_catalog.=) t.relnamespace
                JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) t.oid
                                              AND a.attnum OPERATOR(pg_catalog.=) d.refobjsubid
                WHERE d.classid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid
                  AND d.objid OPERATOR(pg_catalog.=) q.seqrelid
                  AND d.refclassid OPERATOR(pg_catalog.=) 'pg_catalog.pg_class'::pg_catalog.regclass::pg_catalog.oid
                  AND d.deptype OPERATOR(pg_catalog.=) ANY (ARRAY['a', 'i']::pg_catalog."char"[])
                LIMIT 1)
        FROM pg_catalog.pg_sequence q
        WHERE q.seqrelid OPERATOR(pg_catalog.=) $1::pg_catalog.oid
    )";

// Column 3 is the table, columns 8 and 9 are the marks index_ddl turns into ALTER statements, and
// column 11 is the index name without its schema, because CLUSTER ON and REPLICA IDENTITY USING
// INDEX take a bare name.
constexpr const char* kIndexSql =
    "SELECT pg_catalog.pg_get_indexdef(x.oid), " VANTORA_QUOTED("n", "x.relname") R"(,
            pg_catalog.obj_description(x.oid, 'pg_class'::pg_catalog.name),
            )" VANTORA_QUOTED("tn", "t.relname") R"(, am.amname::pg_catalog.text,
            i.indisunique, i.indisprimary,
            pg_catalog.pg_relation_size(x.oid::pg_catalog.regclass)::pg_catalog.int8,
            i.indisclustered, i.indisreplident, t.relkind::pg_catalog.text,
            pg_catalog.quote_ident(x.relname)
        FROM pg_catalog.pg_class x
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) x.relnamespace
        JOIN pg_catalog.pg_index i ON i.indexrelid OPERATOR(pg_catalog.=) x.oid
        JOIN pg_catalog.pg_class t ON t.oid OPERATOR(pg_catalog.=) i.indrelid
        JOIN pg_catalog.pg_namespace tn ON tn.oid OPERATOR(pg_catalog.=) t.relnamespace
        JOIN pg_catalog.pg_am am ON am.oid OPERATOR(pg_catalog.=) x.relam
        WHERE n.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name
          AND x.relname OPERATOR(pg_catalog.=) $2::pg_catalog.name
    )";

// The table $3 of schema $1 and its constraint or trigger $2.
#define VANTORA_OF_TABLE(ALIAS, RELID, NAME)                                           \
  " FROM " ALIAS                                                                      \
  " JOIN pg_catalog.pg_class t ON t.oid OPERATOR(pg_catalog.=) " RELID                \
  " JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) t.relnamespace"    \
  " WHERE n.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name"                       \
  "   AND t.relname OPERATOR(pg_catalog.=) $3::pg_catalog.name"                       \
  "   AND " NAME " OPERATOR(pg_catalog.=) $2::pg_catalog.name"

// Columns 0 to 3 mean the same here and in kTriggerSql: table, quoted name, definition, comment.
// table_part_ddl reads them with one set of positions, so the two lists must stay in step.
constexpr const char* kConstraintSql =
    "SELECT " VANTORA_QUOTED("n", "t.relname") ", pg_catalog.quote_ident(k.conname),"
    " pg_catalog.pg_get_constraintdef(k.oid, true),"
    " pg_catalog.obj_description(k.oid, 'pg_constraint'::pg_catalog.name),"
    " k.contype::pg_catalog.text"
    VANTORA_OF_TABLE("pg_catalog.pg_constraint k", "k.conrelid", "k.conname");

constexpr const char* kTriggerSql =
    "SELECT " VANTORA_QUOTED("n", "t.relname") ", pg_catalog.quote_ident(g.tgname),"
    " pg_catalog.pg_get_triggerdef(g.oid, true),"
    " pg_catalog.obj_description(g.oid, 'pg_trigger'::pg_catalog.name),"
    " g.tgenabled::pg_catalog.text, t.relkind::pg_catalog.text"
    VANTORA_OF_TABLE("pg_catalog.pg_trigger g", "g.tgrelid", "g.tgname");

// One query serves enums, domains, composites and ranges: columns 4 to 7 matter for domains, 8 for
// composites and 9 to 14 for ranges. A subtype's operator class is given only when it is not the
// default, and a collation only when it differs from that of the base type or subtype, so the text
// names just what differs.
constexpr const char* kTypeSql =
    "SELECT t.oid::pg_catalog.text, t.typtype::pg_catalog.text, " VANTORA_QUOTED("n", "t.typname") R"(,
            pg_catalog.obj_description(t.oid, 'pg_type'::pg_catalog.name),
            pg_catalog.format_type(t.typbasetype, t.typtypmod),
            t.typdefault,
            t.typnotnull,
            CASE WHEN t.typcollation OPERATOR(pg_catalog.<>) b.typcollation
                 THEN )" VANTORA_QUOTED("cn", "co.collname") R"( END,
            t.typrelid::pg_catalog.text,
            pg_catalog.format_type(r.rngsubtype, NULL),
            )" VANTORA_FUNCTION("r.rngsubdiff") R"(,
            CASE WHEN r.rngcollation OPERATOR(pg_catalog.<>) st.typcollation
                 THEN (SELECT )" VANTORA_QUOTED("rcn", "rc.collname") R"(
                       FROM pg_catalog.pg_collation rc
                       JOIN pg_catalog.pg_namespace rcn ON rcn.oid OPERATOR(pg_catalog.=) rc.collnamespace
                       WHERE rc.oid OPERATOR(pg_catalog.=) r.rngcollation) END,
            (SELECT )" VANTORA_QUOTED("ocn", "oc.opcname") R"(
             FROM pg_catalog.pg_opclass oc
             JOIN pg_catalog.pg_namespace ocn ON ocn.oid OPERATOR(pg_catalog.=) oc.opcnamespace
             WHERE oc.oid OPERATOR(pg_catalog.=) r.rngsubopc AND NOT oc.opcdefault),
            )" VANTORA_FUNCTION("r.rngcanonical") R"(,
            (SELECT )" VANTORA_QUOTED("mn", "m.typname") R"(
             FROM pg_catalog.pg_type m
             JOIN pg_catalog.pg_namespace mn ON mn.oid OPERATOR(pg_catalog.=) m.typnamespace
             WHERE m.oid OPERATOR(pg_catalog.=) r.rngmultitypid)
        FROM pg_catalog.pg_type t
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) t.typnamespace
        LEFT JOIN pg_catalog.pg_type b ON b.oid OPERATOR(pg_catalog.=) t.typbasetype
        LEFT JOIN pg_catalog.pg_collation co ON co.oid OPERATOR(pg_catalog.=) t.typcollation
        LEFT JOIN pg_catalog.pg_namespace cn ON cn.oid OPERATOR(pg_catalog.=) co.collnamespace
        LEFT JOIN pg_catalog.pg_range r ON r.rngtypid OPERATOR(pg_catalog.=) t.oid
        LEFT JOIN pg_catalog.pg_type st ON st.oid OPERATOR(pg_catalog.=) r.rngsubtype
        WHERE n.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name
          AND t.typname OPERATOR(pg_catalog.=) $2::pg_catalog.name
          AND t.typtype OPERATOR(pg_catalog.=) ANY (ARRAY['e', 'd', 'c', 'r']::pg_catalog."char"[])
    )";

// Sorted by enumsortorder and not by oid: a label added later with BEFORE or AFTER sorts between
// older ones, and the order of the labels is the order in which the enum's values compare.
constexpr const char* kEnumLabelsSql = R"(
        SELECT e.enumlabel::pg_catalog.text FROM pg_catalog.pg_enum e
        WHERE e.enumtypid OPERATOR(pg_catalog.=) $1::pg_catalog.oid
        ORDER BY e.enumsortorder
    )";

// Only check constraints are listed; a domain's NOT NULL is taken from typnotnull in kTypeSql, so
// it is not written twice.
constexpr const char* kDomainConstraintsSql = R"(
        SELECT pg_catalog.quote_ident(k.conname), pg_catalog.pg_get_constraintdef(k.oid, true),
               k.convalidated
        FROM pg_catalog.pg_constraint k
        WHERE k.contypid OPERATOR(pg_catalog.=) $1::pg_catalog.oid
          AND k.contype OPERATOR(pg_catalog.=) 'c'::pg_catalog."char"
        ORDER BY k.conname
    )";

constexpr const char* kExtensionSql = R"(
        SELECT pg_catalog.quote_ident(x.extname), pg_catalog.quote_ident(n.nspname),
               x.extversion, pg_catalog.obj_description(x.oid, 'pg_extension'::pg_catalog.name),
               x.extrelocatable
        FROM pg_catalog.pg_extension x
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) x.extnamespace
        WHERE x.extname OPERATOR(pg_catalog.=) $1::pg_catalog.name
    )";

// An aggregate of any kind named by schema, name and the argument list the listings give.
constexpr const char* kAggregateSql =
    "SELECT " VANTORA_QUOTED("n", "p.proname") R"(,
            pg_catalog.pg_get_function_identity_arguments(p.oid),
            )" VANTORA_FUNCTION("a.aggtransfn") R"(,
            pg_catalog.format_type(a.aggtranstype, NULL),
            )" VANTORA_FUNCTION("a.aggfinalfn") R"(,
            )" VANTORA_FUNCTION("a.aggcombinefn") R"(,
            a.agginitval,
            pg_catalog.obj_description(p.oid, 'pg_proc'::pg_catalog.name),
            a.aggkind::pg_catalog.text,
            a.aggtransspace::pg_catalog.text,
            a.aggfinalextra,
            a.aggfinalmodify::pg_catalog.text,
            )" VANTORA_FUNCTION("a.aggserialfn") R"(,
            )" VANTORA_FUNCTION("a.aggdeserialfn") R"(,
            )" VANTORA_FUNCTION("a.aggmtransfn") R"(,
            )" VANTORA_FUNCTION("a.aggminvtransfn") R"(,
            CASE WHEN a.aggmtranstype OPERATOR(pg_catalog.<>) 0::pg_catalog.oid
                 THEN pg_catalog.format_type(a.aggmtranstype, NULL) END,
            a.aggmtransspace::pg_catalog.text,
            )" VANTORA_FUNCTION("a.aggmfinalfn") R"(,
            a.aggmfinalextra,
            a.aggmfinalmodify::pg_catalog.text,
            a.aggminitval,
            (SELECT 'OPERATOR('::pg_catalog.text OPERATOR(pg_catalog.||) pg_catalog.quote_ident(opn.nspname)
                    OPERATOR(pg_catalog.||) '.'::pg_catalog.text OPERATOR(pg_catalog.||) o.oprname::pg_catalog.text
                    OPERATOR(pg_catalog.||) ')'::pg_catalog.text
             FROM pg_catalog.pg_operator o
             JOIN pg_catalog.pg_namespace opn ON opn.oid OPERATOR(pg_catalog.=) o.oprnamespace
             WHERE o.oid OPERATOR(pg_catalog.=) a.aggsortop),
            p.proparallel::pg_catalog.text
        FROM pg_catalog.pg_proc p
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) p.pronamespace
        JOIN pg_catalog.pg_aggregate a ON a.aggfnoid OPERATOR(pg_catalog.=) p.oid
        WHERE n.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name
          AND p.proname OPERATOR(pg_catalog.=) $2::pg_catalog.name
          AND pg_catalog.pg_get_function_arguments(p.oid) OPERATOR(pg_catalog.=) $3::pg_catalog.text
    )";

// What a function's or procedure's comment is set with: its name with its schema, its
// identity arguments, its kind and the comment.
constexpr const char* kRoutineSql =
    "SELECT " VANTORA_QUOTED("n", "p.proname") R"(,
            pg_catalog.pg_get_function_identity_arguments(p.oid),
            p.prokind OPERATOR(pg_catalog.=) 'p'::pg_catalog."char",
            pg_catalog.obj_description(p.oid, 'pg_proc'::pg_catalog.name)
        FROM pg_catalog.pg_proc p
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) p.pronamespace
        WHERE n.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name
          AND p.proname OPERATOR(pg_catalog.=) $2::pg_catalog.name
          AND pg_catalog.pg_get_function_arguments(p.oid) OPERATOR(pg_catalog.=) $3::pg_catalog.text
    )";

#undef VANTORA_QUOTED
#undef VANTORA_OF_TABLE
#undef VANTORA_FUNCTION

using Ddl = Outcome<ObjectDdlResponse>;

// A string literal that reads back as `text` whatever standard_conforming_strings says: with
// a backslash in it, the escape form with backslashes doubled.
std::string sql_literal(std::string_view text) {
  // Examples: it's becomes 'it''s', and a\b becomes E'a\\b'. Without the E form, a server with
  // standard_conforming_strings off would read the backslash as the start of an escape.
  const bool escaped = text.find('\\') != std::string_view::npos;
  std::string literal = escaped ? "E'" : "'";
  for (const char ch : text) {
    if (ch == '\'') literal += "''";
    else if (ch == '\\') literal += "\\\\";
    else literal += ch;
  }
  return literal + "'";
}

// "key=value" options (as the server lists them) as an OPTIONS list: key 'value', ...
std::string options_clause(const std::vector<std::string>& options) {
  std::string clause;
  for (const auto& option : options) {
    // The cut is at the first equals sign, so later ones stay in the value: "opt=a=b" gives opt
    // 'a=b'.
    const auto equals = option.find('=');
    if (!clause.empty()) clause += ", ";
    clause += option.substr(0, equals) + " " + sql_literal(option.substr(equals + 1));
  }
  return "OPTIONS (" + clause + ")";
}

// `target` is the object's keyword and its name, already quoted. No comment gives an empty string,
// so callers can append the result without a test.
std::string comment_statement(std::string_view target, const std::optional<std::string>& comment) {
  if (!comment) return "";
  return "\nCOMMENT ON " + std::string(target) + " IS " + sql_literal(*comment) + ";";
}

// Lets a caller put a clause or its own semicolon after text from the server: "SELECT 1; " becomes
// "SELECT 1". An empty text stays empty.
std::string without_final_semicolon(std::string text) {
  while (!text.empty() && (text.back() == ';' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// The first " ON ONLY " of an index definition made plain: on a partitioned table the index
// is then made for its partitions too, as the original was.
std::string on_every_partition(std::string definition) {
  // The spaces on both sides are part of the pattern, so the replacement brings its own; the
  // definition of an index on a plain table has no match and comes back unchanged.
  const std::string_view only = " ON ONLY ";
  if (const auto at = definition.find(only); at != std::string::npos) {
    definition.replace(at, only.size(), " ON ");
  }
  return definition;
}

// Runs one of the queries above whose only parameter is $1, an oid sent as text and cast in the
// SQL. Callers keep the PgResult in a variable next to its ResultReader, which is built on the raw
// pointer.
asio::awaitable<PgResult> rows_of(Session& session, const char* sql, std::string oid) {
  QueryParams params{std::move(oid)};
  co_return co_await fetch_result(session, sql, std::move(params));
}

// One row of kRelationSql, shared by the builders of tables, views and sequences. The names in it
// come quoted from the server, ready to be put in SQL. composite_statement makes one by hand with
// just oid and kind, so the remaining fields must keep usable defaults.
struct Relation {
  std::string oid;
  // The relkind letter: r table, p partitioned table, v view, m materialized view, f foreign
  // table, S sequence; composite_statement adds c for the fields of a composite type.
  char kind = 'r';
  std::string qualified;
  bool unlogged = false;
  // Set for a partition only; its presence turns the statement into PARTITION OF and drops the
  // column list.
  std::optional<std::string> parent;
  // The text that attaches a partition, such as FOR VALUES FROM (1) TO (10), or DEFAULT.
  std::optional<std::string> bound;
  std::optional<std::string> partition_key;
  // Storage parameters, the TOAST table's among them, as one list ready for WITH.
  std::optional<std::string> options;
  std::optional<std::string> comment;
  std::optional<std::string> server;
  std::vector<std::string> server_options;
  // False for a materialized view that was made or refreshed WITH NO DATA.
  bool populated = true;
  // Empty until relation_ddl has asked the server for it, which it does for views and materialized
  // views.
  std::optional<std::string> view_definition;
  // A live-row estimate from the server's statistics, 0 when it has none; no rows are counted.
  std::int64_t estimated_rows = 0;
  std::int64_t size_bytes = 0;
  std::optional<std::string> inherits;  // the parents of a table that is not a partition
  std::optional<std::string> of_type;   // the composite type of a typed table
  bool row_security = false;
  bool forced_row_security = false;
  // The relreplident letter: d default, n nothing, f full, i a chosen index.
  char replica_identity = 'd';
  std::optional<std::string> clustered_on;       // the index's name, in the table's schema
  std::optional<std::string> replica_index;      // the index of REPLICA IDENTITY USING INDEX
};

// "a=1, b=2" and "toast.c=3" as one list, or nothing when both are empty.
std::optional<std::string> joined_options(const std::optional<std::string>& own,
                                          const std::optional<std::string>& toast) {
  // "fillfactor=70" and "toast.autovacuum_enabled=false" come out as one text with a comma and a
  // space between them; with one side empty no comma is written.
  std::string joined = own.value_or("");
  if (toast && !toast->empty()) joined += (joined.empty() ? "" : ", ") + *toast;
  // An empty result must be nothing, not "", or the caller would write WITH ().
  if (joined.empty()) return std::nullopt;
  return joined;
}

// Expects a result with at least one row. The fields follow the order of the struct, as designated
// initialisers must, and the numbers follow the select list of kRelationSql.
Relation read_relation(const ResultReader& row) {
  // An empty kind falls back to an ordinary table, since an empty string has no first letter to
  // read.
  const auto kind = row.text(0, 1);
  return {
      .oid = row.text(0, 0),
      .kind = kind.empty() ? 'r' : kind[0],
      .qualified = row.text(0, 2),
      .unlogged = row.boolean(0, 3),
      .parent = row.optional_text(0, 4),
      .bound = row.optional_text(0, 5),
      .partition_key = row.optional_text(0, 6),
      .options = joined_options(row.optional_text(0, 7), row.optional_text(0, 16)),
      .comment = row.optional_text(0, 8),
      .server = row.optional_text(0, 9),
      .server_options = row.text_array(0, 10),
      .populated = row.boolean(0, 11),
      .view_definition = std::nullopt,  // read by view_definition
      .estimated_rows = row.integer(0, 13),
      .size_bytes = row.integer(0, 14),
      .inherits = row.optional_text(0, 15),
      .of_type = row.optional_text(0, 17),
      .row_security = row.boolean(0, 18),
      .forced_row_security = row.boolean(0, 19),
      .replica_identity = row.text(0, 20).empty() ? 'd' : row.text(0, 20)[0],
      .clustered_on = row.optional_text(0, 21),
      .replica_index = row.optional_text(0, 22),
  };
}

// The word that CREATE, ALTER and COMMENT ON take. Ordinary and partitioned tables share TABLE:
// PostgreSQL has no separate keyword, and the PARTITION BY clause tells them apart.
std::string relation_keyword(char kind) {
  switch (kind) {
    case 'v': return "VIEW";
    case 'm': return "MATERIALIZED VIEW";
    case 'f': return "FOREIGN TABLE";
    case 'S': return "SEQUENCE";
    default: return "TABLE";
  }
}

std::string kind_name(char kind) {
  switch (kind) {
    case 'p': return "partitioned table";
    case 'v': return "view";
    case 'm': return "materialized view";
    case 'f': return "foreign table";
    case 'S': return "sequence";
    default: return "table";
  }
}

// One column, split into parts that are needed at different places: the definition inside CREATE
// TABLE or CREATE TYPE, the alterations after it, the comment near the end of the text.
struct Column {
  std::string definition;  // name, type and clauses, for a column the table declares itself
  std::string name;
  bool local = true;  // declared by the table, not only taken from its parents or its type
  std::optional<std::string> comment;
  // ALTER COLUMN actions for what the definition cannot say, or what differs from the parents.
  std::vector<std::string> alterations;
};

// The smallest and largest value of a sequence's type, as the server names the type.
std::pair<std::int64_t, std::int64_t> sequence_type_range(std::string_view type) {
  // Compares with the names format_type gives, so int2 and int4 arrive as smallint and integer;
  // anything else is taken as bigint.
  if (type == "smallint") return {INT16_MIN, INT16_MAX};
  if (type == "integer") return {INT32_MIN, INT32_MAX};
  return {INT64_MIN, INT64_MAX};
}

// Reads the numbers that the queries return as text. Text that does not start with a number, or a
// number out of range, leaves the result at 0.
std::int64_t to_int64(const std::string& text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The options of an identity column's sequence that differ from those the server would choose,
// as " (START WITH ... CYCLE)", or "".
std::string identity_options(const ResultReader& rows, int row) {
  // Column 19 is null when no sequence was found for the column, and then there is nothing to
  // compare.
  if (rows.is_null(row, 19)) return "";
  // What the server picks depends on the type and the direction. An ascending integer sequence
  // runs from 1 to 2147483647 and starts at 1; a descending one runs from -2147483648 to -1 and
  // starts at -1.
  const auto [type_min, type_max] = sequence_type_range(rows.text(row, 19));
  const auto increment = to_int64(rows.text(row, 20));
  const auto min = to_int64(rows.text(row, 21));
  const auto max = to_int64(rows.text(row, 22));
  std::vector<std::string> options;
  // Column 18 says whether the sequence is in the table's schema and has the name
  // table_column_seq; another name, or one the server had to shorten, is written out.
  if (!rows.boolean(row, 18)) options.push_back("SEQUENCE NAME " + rows.text(row, 17));
  if (increment != 1) options.push_back("INCREMENT BY " + rows.text(row, 20));
  // With increment 1, a minimum of 1 is left out and a minimum of 10 gives MINVALUE 10; with
  // increment -1 the expected minimum is the type's smallest value.
  if (min != (increment > 0 ? 1 : type_min)) options.push_back("MINVALUE " + rows.text(row, 21));
  if (max != (increment > 0 ? type_max : -1)) options.push_back("MAXVALUE " + rows.text(row, 22));
  // The expected start is the sequence's actual minimum or maximum, not the type's: MINVALUE 10
  // and a start of 10 need no START WITH.
  if (to_int64(rows.text(row, 23)) != (increment > 0 ? min : max)) {
    options.push_back("START WITH " + rows.text(row, 23));
  }
  if (rows.text(row, 24) != "1") options.push_back("CACHE " + rows.text(row, 24));
  if (rows.boolean(row, 25)) options.push_back("CYCLE");
  if (options.empty()) return "";
  std::string text = " (";
  for (std::size_t i = 0; i < options.size(); ++i) text += (i ? " " : "") + options[i];
  return text + ")";
}

// The clauses stand in the order PostgreSQL's grammar wants: name, type, compression, foreign
// options, and then COLLATE, the value and NOT NULL. Moving COMPRESSION or OPTIONS behind COLLATE
// would give text the server cannot parse. `foreign` is set for the columns of a foreign table,
// the kind whose columns carry options.
std::string column_definition(const ResultReader& rows, int row, bool foreign) {
  std::string text = rows.text(row, 0) + " " + rows.text(row, 1);
  if (const auto compression = rows.optional_text(row, 10)) text += " COMPRESSION " + *compression;
  if (foreign) {
    const auto options = rows.text_array(row, 8);
    if (!options.empty()) text += " " + options_clause(options);
  }
  if (const auto collation = rows.optional_text(row, 6)) text += " COLLATE " + *collation;
  const auto expression = rows.optional_text(row, 3);
  const auto identity = rows.text(row, 4);
  // pg_attrdef holds a generated column's expression as well as a plain default, so the 's' mark
  // has to be tested before the text may be called a default.
  if (rows.text(row, 5) == "s" && expression) {
    text += " GENERATED ALWAYS AS (" + *expression + ") STORED";
  } else if (expression) {
    text += " DEFAULT " + *expression;
  }
  // An identity column has no pg_attrdef row, so neither branch above has written a value for it.
  if (identity == "a") text += " GENERATED ALWAYS AS IDENTITY" + identity_options(rows, row);
  if (identity == "d") text += " GENERATED BY DEFAULT AS IDENTITY" + identity_options(rows, row);
  if (rows.boolean(row, 2)) text += " NOT NULL";
  return text;
}

// A view's column can carry a default only: what an INSERT through the view puts there.
std::vector<std::string> view_column_alterations(const ResultReader& rows, int row) {
  if (const auto own_default = rows.optional_text(row, 3)) return {"SET DEFAULT " + *own_default};
  return {};
}

// A column the table takes from its parents gets their default and NOT NULL (one taken from
// its type gets neither); a declared one gets its own default, else its parents'. What the
// column holds beyond that is altered.
std::vector<std::string> column_alterations(const ResultReader& rows, int row) {
  std::vector<std::string> actions;
  const bool local = rows.boolean(row, 9);
  const bool inherited = rows.boolean(row, 14);
  const auto own_default = rows.optional_text(row, 3);
  // Generated and identity columns are passed over here: their value cannot be set with SET
  // DEFAULT.
  if (rows.text(row, 5).empty() && rows.text(row, 4).empty()) {
    // `expected` is the default the column has once CREATE has run. A column taken from a parent
    // with default 3 while its own is 5 gives SET DEFAULT 5; a declared column without a default
    // under that parent gives DROP DEFAULT; equal texts give nothing.
    auto expected = local && own_default ? own_default : std::optional<std::string>{};
    if (!expected && inherited) expected = rows.optional_text(row, 15);
    if (expected != own_default) {
      actions.push_back(own_default ? "SET DEFAULT " + *own_default : "DROP DEFAULT");
    }
  }
  // A declared column has its NOT NULL in the definition, and one whose parent has it gets it from
  // there; this is for the remaining case.
  if (!local && rows.boolean(row, 2) && !rows.boolean(row, 16)) actions.push_back("SET NOT NULL");
  if (const auto compression = rows.optional_text(row, 10); compression && !local) {
    actions.push_back("SET COMPRESSION " + *compression);
  }
  // Storage has no place in the text column_definition writes, so it is altered for declared and
  // inherited columns alike.
  if (const auto storage = rows.optional_text(row, 11)) actions.push_back("SET STORAGE " + *storage);
  if (const auto target = rows.optional_text(row, 12)) actions.push_back("SET STATISTICS " + *target);
  // Per-column options such as n_distinct=100, already joined with commas by the query.
  if (const auto options = rows.optional_text(row, 13); options && !options->empty()) {
    actions.push_back("SET (" + *options + ")");
  }
  return actions;
}

// Turns the rows of kColumnsSql into Column values, in the order of the table. It works by the oid
// of a pg_class entry, so composite_statement can call it too, with the entry that belongs to the
// type.
asio::awaitable<std::vector<Column>> read_columns(Session& session, const Relation& relation) {
  auto result = co_await rows_of(session, kColumnsSql, relation.oid);
  const ResultReader rows(result.get());
  std::vector<Column> columns;
  const auto alterations = [&](int row) {
    // A composite type has no ALTER COLUMN, and composite_statement reads just the definitions.
    if (relation.kind == 'c') return std::vector<std::string>{};
    if (relation.kind == 'v') return view_column_alterations(rows, row);
    return column_alterations(rows, row);
  };
  for (int row = 0; row < rows.row_count(); ++row) {
    columns.push_back({
        .definition = column_definition(rows, row, relation.kind == 'f'),
        .name = rows.text(row, 0),
        .local = rows.boolean(row, 9),
        .comment = rows.optional_text(row, 7),
        .alterations = alterations(row),
    });
  }
  co_return columns;
}

// "(\n    item,\n    item\n)", or "" for no items when `optional`.
std::string parenthesised(const std::vector<std::string>& items, bool optional) {
  // CREATE TABLE, AS ENUM and a composite's AS accept empty parentheses and need them, while
  // PARTITION OF and OF accept a missing list but not an empty one.
  if (items.empty()) return optional ? "" : " ()";
  std::string text = " (\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += "    " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
  }
  return text + ")";
}

// A table constraint as the server words it. For one that is not validated, the definition text
// itself ends in NOT VALID.
struct Constraint {
  std::string name;
  std::string definition;
  bool valid = true;
  std::optional<std::string> comment;
  bool local = true;  // declared by the table, not only taken from its parents
};

asio::awaitable<std::vector<Constraint>> read_constraints(Session& session, const Relation& relation) {
  auto result = co_await rows_of(session, kTableConstraintsSql, relation.oid);
  const ResultReader rows(result.get());
  std::vector<Constraint> constraints;
  for (int row = 0; row < rows.row_count(); ++row) {
    constraints.push_back({.name = rows.text(row, 0),
                           .definition = rows.text(row, 1),
                           .valid = rows.boolean(row, 2),
                           .comment = rows.optional_text(row, 3),
                           .local = rows.boolean(row, 4)});
  }
  co_return constraints;
}

// The CREATE statement. A constraint marked NOT VALID is added afterwards: in a new table the
// server would validate it.
std::string create_table_statement(const Relation& relation, const std::vector<Column>& columns,
                                   const std::vector<Constraint>& constraints) {
  std::vector<std::string> items;
  // A partition takes its columns from the parent, so just its constraints are listed. In a typed
  // table or an inheriting one, columns that are not local drop out, and the type or the parents
  // supply them.
  if (!relation.parent) {
    for (const auto& column : columns) {
      if (column.local) items.push_back(column.definition);
    }
  }
  for (const auto& constraint : constraints) {
    // Constraints taken from a parent are skipped, as PARTITION OF or INHERITS brings them along.
    if (constraint.local && constraint.valid) {
      items.push_back("CONSTRAINT " + constraint.name + " " + constraint.definition);
    }
  }

  std::string text = "CREATE ";
  if (relation.unlogged) text += "UNLOGGED ";
  text += relation_keyword(relation.kind) + " " + relation.qualified;
  // The three forms exclude one another. A partition reads, for example, CREATE TABLE s.p
  // PARTITION OF s.t FOR VALUES FROM (1) TO (10), with the bound behind the optional list.
  if (relation.parent) {
    text += " PARTITION OF " + *relation.parent + parenthesised(items, true);
    if (relation.bound) text += "\n" + *relation.bound;
  } else if (relation.of_type) {
    text += " OF " + *relation.of_type + parenthesised(items, true);
  } else {
    text += parenthesised(items, false);
  }
  // The grammar fixes the order: INHERITS before PARTITION BY or SERVER, and WITH last. A
  // partition that is itself partitioned has both a bound and a PARTITION BY.
  if (relation.inherits) text += "\nINHERITS (" + *relation.inherits + ")";
  if (relation.partition_key) text += "\nPARTITION BY " + *relation.partition_key;
  if (relation.server) {
    text += "\nSERVER " + *relation.server;
    if (!relation.server_options.empty()) text += "\n" + options_clause(relation.server_options);
  }
  if (relation.options) text += "\nWITH (" + *relation.options + ")";
  return text + ";";
}

// The common start of the ALTER statements, such as ALTER TABLE s.t after a line break; callers
// add the action, with white space before it, and the semicolon.
std::string alter_statement(const Relation& relation) {
  return "\nALTER " + relation_keyword(relation.kind) + " " + relation.qualified;
}

std::string column_alteration_statements(const Relation& relation, const std::vector<Column>& columns) {
  std::string text;
  for (const auto& column : columns) {
    for (const auto& action : column.alterations) {
      text += alter_statement(relation) + " ALTER COLUMN " + column.name + " " + action + ";";
    }
  }
  return text;
}

// What follows the CREATE statement: the columns' alterations, the constraints not validated
// and the comments of all, of those taken from the parents too.
std::string after_create_statements(const Relation& relation, const std::vector<Column>& columns,
                                    const std::vector<Constraint>& constraints) {
  const auto alter = alter_statement(relation);
  std::string text = column_alteration_statements(relation, columns);
  for (const auto& constraint : constraints) {
    // Added by ALTER TABLE, where NOT VALID takes effect, so the copy keeps the constraint's
    // unvalidated state.
    if (constraint.local && !constraint.valid) {
      text += alter + "\n    ADD CONSTRAINT " + constraint.name + " " + constraint.definition + ";";
    }
  }
  // A loop of its own, after the one that adds constraints, because a comment can be set only on a
  // constraint that exists.
  for (const auto& constraint : constraints) {
    text += comment_statement("CONSTRAINT " + constraint.name + " ON " + relation.qualified,
                              constraint.comment);
  }
  return text;
}

// Writes just the tie between a sequence and its column, by which dropping the column drops the
// sequence as well. The sequence's own CREATE text comes from sequence_ddl, and an identity column
// needs neither, as its clause makes the sequence.
asio::awaitable<std::string> owned_sequences(Session& session, const Relation& relation) {
  auto result = co_await rows_of(session, kOwnedSequencesSql, relation.oid);
  const ResultReader rows(result.get());
  std::string text;
  for (int row = 0; row < rows.row_count(); ++row) {
    text += "\nALTER SEQUENCE " + rows.text(row, 0) + " OWNED BY " + relation.qualified + "." +
            rows.text(row, 1) + ";";
  }
  co_return text;
}

// Reads the constraints once and passes them to both steps, so that a local one goes either into
// CREATE TABLE or into a later ALTER. The sequences come last because they name a column of the
// table.
asio::awaitable<std::string> table_statement(Session& session, const Relation& relation,
                                             const std::vector<Column>& columns) {
  const auto constraints = co_await read_constraints(session, relation);
  auto text = create_table_statement(relation, columns, constraints);
  text += after_create_statements(relation, columns, constraints);
  text += co_await owned_sequences(session, relation);
  co_return text;
}

// With true as second argument the server lays the query out for reading. The names it prints
// depend on the search path, so this belongs inside the transaction get_object_ddl has opened.
asio::awaitable<std::optional<std::string>> view_definition(Session& session, std::string oid) {
  constexpr const char* kDefinitionSql =
      "SELECT pg_catalog.pg_get_viewdef($1::pg_catalog.oid, true)";
  QueryParams params{std::move(oid)};
  auto result = co_await fetch_result(session, kDefinitionSql, std::move(params));
  co_return ResultReader(result.get()).optional_text(0, 0);
}

// Column names are not listed separately, since the query text from the server carries them as
// aliases.
std::string view_statement(const Relation& relation) {
  std::string text = "CREATE " + relation_keyword(relation.kind) + " " + relation.qualified;
  if (relation.options) text += " WITH (" + *relation.options + ")";
  // The server ends the query with a semicolon; left in place, it would cut off WITH DATA, and a
  // second one would follow.
  text += " AS\n" + without_final_semicolon(relation.view_definition.value_or(""));
  // An unpopulated materialized view is written WITH NO DATA, so running the text does not fill it
  // either.
  if (relation.kind == 'm') text += relation.populated ? "\nWITH DATA" : "\nWITH NO DATA";
  return text + ";";
}

// A trigger fires by default "on origin"; any other state is set after it is made. The server
// takes no statement that sets the state of a view's trigger, so it is only told there.
std::string trigger_state_statement(const std::string& table, const std::string& trigger,
                                    std::string_view state, char relation_kind) {
  // State O, the default, matches none of the three and gives an empty text.
  std::string action;
  if (state == "D") action = "DISABLE";
  if (state == "R") action = "ENABLE REPLICA";
  if (state == "A") action = "ENABLE ALWAYS";
  if (action.empty()) return "";
  if (relation_kind == 'v') {
    // This line is an SQL comment without a line break at its end, so whatever is appended next
    // must start with one, as comment_statement and the ALTER texts do; otherwise it would become
    // part of the comment.
    return "\n-- The trigger's state (" + action + ") cannot be set on a view by a statement.";
  }
  return "\nALTER TABLE " + table + " " + action + " TRIGGER " + trigger + ";";
}

// Reads the indexes first and the triggers second, with the comments straight behind the object
// they describe. Also called for views, which have no indexes but may have INSTEAD OF triggers.
asio::awaitable<std::string> indexes_and_triggers(Session& session, const Relation& relation) {
  std::string text;
  auto indexes = co_await rows_of(session, kTableIndexesSql, relation.oid);
  const ResultReader index_rows(indexes.get());
  for (int row = 0; row < index_rows.row_count(); ++row) {
    text += "\n" + on_every_partition(index_rows.text(row, 0)) + ";";
    text += comment_statement("INDEX " + index_rows.text(row, 1), index_rows.optional_text(row, 2));
  }
  auto triggers = co_await rows_of(session, kTableTriggersSql, relation.oid);
  const ResultReader trigger_rows(triggers.get());
  for (int row = 0; row < trigger_rows.row_count(); ++row) {
    const auto trigger = trigger_rows.text(row, 1);
    text += "\n" + trigger_rows.text(row, 0) + ";";
    text += trigger_state_statement(relation.qualified, trigger, trigger_rows.text(row, 2), relation.kind);
    text += comment_statement("TRIGGER " + trigger + " ON " + relation.qualified,
                              trigger_rows.optional_text(row, 3));
  }
  co_return text;
}

// Only tables and materialized views keep a replica identity; theirs is the primary key
// unless set otherwise.
bool has_replica_identity(char kind) { return kind == 'r' || kind == 'p' || kind == 'm'; }

// The default identity d gives an empty text, and so does i when no chosen index was found;
// relation_settings tests for that before it writes an ALTER.
std::string replica_identity_clause(char identity, const std::optional<std::string>& index) {
  if (identity == 'f') return "REPLICA IDENTITY FULL";
  if (identity == 'n') return "REPLICA IDENTITY NOTHING";
  if (identity == 'i' && index) return "REPLICA IDENTITY USING INDEX " + *index;
  return "";
}

// What a table keeps beside its columns and parts, set once its indexes exist.
std::string relation_settings(const Relation& relation) {
  const auto alter = alter_statement(relation);
  std::string text;
  // CLUSTER ON records the choice for later CLUSTER runs; it does not sort the table now.
  if (relation.clustered_on) text += alter + " CLUSTER ON " + *relation.clustered_on + ";";
  if (has_replica_identity(relation.kind)) {
    const auto identity = replica_identity_clause(relation.replica_identity, relation.replica_index);
    if (!identity.empty()) text += alter + " " + identity + ";";
  }
  // The two marks are separate in PostgreSQL: FORCE makes the policies apply to the table's owner
  // too, but has no effect until row security is enabled.
  if (relation.row_security) text += alter + " ENABLE ROW LEVEL SECURITY;";
  if (relation.forced_row_security) text += alter + " FORCE ROW LEVEL SECURITY;";
  return text;
}

// Maps the letters of polcmd. What is not one of the four, such as * for a policy on every
// command, gives ALL.
std::string_view policy_command(std::string_view code) {
  if (code == "r") return "SELECT";
  if (code == "a") return "INSERT";
  if (code == "w") return "UPDATE";
  if (code == "d") return "DELETE";
  return "ALL";
}

// Empty for views, materialized views and foreign tables, which cannot have policies; the test
// saves a query. Policies are written even when row security is off, because PostgreSQL keeps them
// then as well.
asio::awaitable<std::string> policy_statements(Session& session, const Relation& relation) {
  if (relation.kind != 'r' && relation.kind != 'p') co_return "";
  auto result = co_await rows_of(session, kPoliciesSql, relation.oid);
  const ResultReader rows(result.get());
  std::string text;
  for (int row = 0; row < rows.row_count(); ++row) {
    const auto policy = rows.text(row, 0);
    text += "\nCREATE POLICY " + policy + " ON " + relation.qualified;
    text += rows.boolean(row, 2) ? "\n    AS PERMISSIVE" : "\n    AS RESTRICTIVE";
    text += "\n    FOR " + std::string(policy_command(rows.text(row, 1)));
    if (const auto roles = rows.optional_text(row, 3)) text += "\n    TO " + *roles;
    // An expression that is absent gets no clause: an INSERT policy has no USING, a SELECT or
    // DELETE policy no WITH CHECK, and the server refuses a clause that does not fit the command.
    if (const auto qual = rows.optional_text(row, 4)) text += "\n    USING (" + *qual + ")";
    if (const auto check = rows.optional_text(row, 5)) text += "\n    WITH CHECK (" + *check + ")";
    text += ";" + comment_statement("POLICY " + policy + " ON " + relation.qualified,
                                    rows.optional_text(row, 6));
  }
  co_return text;
}

// Reads the settings by the oid already found. Unlike identity_options it writes the values out
// even where they are the server's defaults. The current value and the owning column go to the
// properties and not into the SQL.
asio::awaitable<ObjectDdlResponse> sequence_ddl(Session& session, const Relation& relation) {
  auto result = co_await rows_of(session, kSequenceSql, relation.oid);
  const ResultReader row(result.get());
  ObjectDdlResponse response;
  if (row.row_count() == 0) co_return response;
  response.ddl = "CREATE " + std::string(relation.unlogged ? "UNLOGGED " : "") + "SEQUENCE " +
                 relation.qualified + "\n    AS " + row.text(0, 0) + "\n    INCREMENT BY " +
                 row.text(0, 1) + "\n    MINVALUE " + row.text(0, 2) + "\n    MAXVALUE " +
                 row.text(0, 3) + "\n    START WITH " + row.text(0, 4) + "\n    CACHE " +
                 row.text(0, 5) + (row.boolean(0, 6) ? "\n    CYCLE;" : "\n    NO CYCLE;");
  response.ddl += comment_statement("SEQUENCE " + relation.qualified, relation.comment);
  response.properties = {
      {"Current value", row.optional_text(0, 7).value_or("not yet used")},
      {"Type", row.text(0, 0)},
      {"Increment", row.text(0, 1)},
      {"Minimum", row.text(0, 2)},
      {"Maximum", row.text(0, 3)},
      {"Start", row.text(0, 4)},
      {"Cache", row.text(0, 5)},
      {"Cycles", row.boolean(0, 6) ? "yes" : "no"},
      {"Owned by", row.optional_text(0, 8).value_or("none")},
  };
  co_return response;
}

// A view stores no rows, so the row estimate and the size are left out for it but kept for a
// materialized view. The bound and the key appear just for partitions and partitioned tables.
std::vector<ObjectProperty> relation_properties(const Relation& relation) {
  std::vector<ObjectProperty> properties{{"Kind", kind_name(relation.kind)}};
  if (relation.kind != 'v') {
    properties.push_back({"Estimated rows", std::to_string(relation.estimated_rows)});
    properties.push_back({"Size (bytes)", std::to_string(relation.size_bytes)});
  }
  if (relation.parent) properties.push_back({"Partition of", *relation.parent});
  if (relation.bound) properties.push_back({"Partition bound", *relation.bound});
  if (relation.partition_key) properties.push_back({"Partitioned by", *relation.partition_key});
  if (relation.server) properties.push_back({"Server", *relation.server});
  if (relation.comment) properties.push_back({"Comment", *relation.comment});
  return properties;
}

// The text leaves out owners, grants and tablespaces: the database it runs in may lack those
// roles and tablespaces, and what it makes belongs to whoever runs it.
asio::awaitable<Ddl> relation_ddl(Session& session, const ObjectName& name) {
  // The row found decides what is built, not the kind the caller asked for: a request for a table
  // that names a view gets the view's text.
  QueryParams params{name.schema_name, name.name};
  auto result = co_await fetch_result(session, kRelationSql, std::move(params));
  const ResultReader row(result.get());
  if (row.row_count() == 0) co_return Ddl::failure("Relation " + name.schema_name + "." + name.name + " not found");
  auto relation = read_relation(row);
  // Needs the oid from the first query, and must come before view_statement, which would take a
  // missing definition as an empty query.
  if (relation.kind == 'v' || relation.kind == 'm') {
    relation.view_definition = co_await view_definition(session, relation.oid);
  }
  // Sequences leave here, since the steps below deal with columns, indexes and triggers, which a
  // sequence's text has no use for.
  if (relation.kind == 'S') co_return co_await sequence_ddl(session, relation);

  const auto columns = co_await read_columns(session, relation);
  ObjectDdlResponse response;
  const bool is_view = relation.kind == 'v' || relation.kind == 'm';
  // A view's columns come from its query, so just their alterations are appended; for a table,
  // table_statement writes the columns and their alterations.
  if (is_view) {
    response.ddl = view_statement(relation) + column_alteration_statements(relation, columns);
  } else {
    response.ddl = co_await table_statement(session, relation, columns);
  }
  const auto parts = co_await indexes_and_triggers(session, relation);
  response.ddl += parts + relation_settings(relation);
  response.ddl += co_await policy_statements(session, relation);
  const auto keyword = relation_keyword(relation.kind);
  response.ddl += comment_statement(keyword + " " + relation.qualified, relation.comment);
  // Comments are written for inherited columns as well, since a child table does not take over its
  // parents' comments.
  for (const auto& column : columns) {
    response.ddl += comment_statement("COLUMN " + relation.qualified + "." + column.name, column.comment);
  }
  response.properties = relation_properties(relation);
  co_return response;
}

// The server's own definition is used nearly whole. An index behind a primary key or unique
// constraint is found too, and is then shown as a CREATE INDEX statement, although table_statement
// would write it as a constraint.
asio::awaitable<Ddl> index_ddl(Session& session, const ObjectName& name) {
  QueryParams params{name.schema_name, name.name};
  auto result = co_await fetch_result(session, kIndexSql, std::move(params));
  const ResultReader row(result.get());
  if (row.row_count() == 0) co_return Ddl::failure("Index " + name.schema_name + "." + name.name + " not found");
  ObjectDdlResponse response;
  response.ddl = on_every_partition(row.text(0, 0)) + ";" +
                 comment_statement("INDEX " + row.text(0, 1), row.optional_text(0, 2));
  // The table's marks on the index.
  const auto table_kind = row.text(0, 10).empty() ? 'r' : row.text(0, 10)[0];
  const auto alter = "\nALTER " + relation_keyword(table_kind) + " " + row.text(0, 3);
  if (row.boolean(0, 8)) response.ddl += alter + " CLUSTER ON " + row.text(0, 11) + ";";
  if (row.boolean(0, 9)) response.ddl += alter + " " + replica_identity_clause('i', row.text(0, 11)) + ";";
  response.properties = {
      {"Table", row.text(0, 3)},
      {"Method", row.text(0, 4)},
      {"Unique", row.boolean(0, 5) ? "yes" : "no"},
      {"Primary key", row.boolean(0, 6) ? "yes" : "no"},
      {"Size (bytes)", std::to_string(row.integer(0, 7))},
  };
  co_return response;
}

// A constraint or a trigger: both name their table.
asio::awaitable<Ddl> table_part_ddl(Session& session, const ObjectName& name) {
  // assemble_ddl lets just constraint and trigger through, so what is not a constraint is a
  // trigger; it has also checked that table_name is set before it is dereferenced here.
  const bool is_constraint = name.kind == "constraint";
  QueryParams params{name.schema_name, name.name, *name.table_name};
  auto result = co_await fetch_result(session, is_constraint ? kConstraintSql : kTriggerSql,
                                      std::move(params));
  const ResultReader row(result.get());
  if (row.row_count() == 0) {
    co_return Ddl::failure((is_constraint ? "Constraint " : "Trigger ") + name.name + " of " +
                           name.schema_name + "." + *name.table_name + " not found");
  }
  const auto table = row.text(0, 0);
  const auto object = row.text(0, 1);
  ObjectDdlResponse response;
  response.properties = {{"Table", table}};
  if (is_constraint) {
    // A constraint that is not validated carries NOT VALID in its definition, which ALTER TABLE
    // accepts, so no separate case is needed.
    response.ddl = "ALTER TABLE " + table + "\n    ADD CONSTRAINT " + object + " " + row.text(0, 2) + ";";
    response.ddl += comment_statement("CONSTRAINT " + object + " ON " + table, row.optional_text(0, 3));
    response.properties.push_back({"Definition", row.text(0, 2)});
  } else {
    const auto relation_kind = row.text(0, 5).empty() ? 'r' : row.text(0, 5)[0];
    response.ddl = row.text(0, 2) + ";" + trigger_state_statement(table, object, row.text(0, 4), relation_kind);
    response.ddl += comment_statement("TRIGGER " + object + " ON " + table, row.optional_text(0, 3));
    response.properties.push_back({"Enabled", row.text(0, 4) == "D" ? "no" : "yes"});
  }
  co_return response;
}

asio::awaitable<std::vector<std::string>> first_column(Session& session, const char* sql,
                                                       std::string oid) {
  auto result = co_await rows_of(session, sql, std::move(oid));
  const ResultReader rows(result.get());
  std::vector<std::string> values;
  for (int row = 0; row < rows.row_count(); ++row) values.push_back(rows.text(row, 0));
  co_return values;
}

// Labels are values and not names, so they become string literals: 'new', 'in use'. An enum may
// have no labels, hence parenthesised is asked to keep the empty brackets.
asio::awaitable<std::string> enum_statement(Session& session, const std::string& oid,
                                            const std::string& qualified) {
  std::vector<std::string> labels;
  const auto values = co_await first_column(session, kEnumLabelsSql, oid);
  for (const auto& label : values) {
    labels.push_back(sql_literal(label));
  }
  co_return "CREATE TYPE " + qualified + " AS ENUM" + parenthesised(labels, false) + ";";
}

// `row` holds the kTypeSql result, and its oid fetches the checks in a second query. Column 4 is
// the base type with its modifier, such as numeric(10,2).
asio::awaitable<std::string> domain_statement(Session& session, const ResultReader& row) {
  std::string text = "CREATE DOMAIN " + row.text(0, 2) + " AS " + row.text(0, 4);
  if (const auto collation = row.optional_text(0, 7)) text += "\n    COLLATE " + *collation;
  if (const auto fallback = row.optional_text(0, 5)) text += "\n    DEFAULT " + *fallback;
  if (row.boolean(0, 6)) text += "\n    NOT NULL";
  // A check marked NOT VALID is added afterwards: CREATE DOMAIN takes no NOT VALID.
  std::string unchecked;
  auto checks = co_await rows_of(session, kDomainConstraintsSql, row.text(0, 0));
  const ResultReader check_rows(checks.get());
  for (int i = 0; i < check_rows.row_count(); ++i) {
    const auto constraint = "CONSTRAINT " + check_rows.text(i, 0) + " " + check_rows.text(i, 1);
    if (check_rows.boolean(i, 2)) {
      text += "\n    " + constraint;
    } else {
      // Collected apart, because these statements can run only after the semicolon that ends
      // CREATE DOMAIN.
      unchecked += "\nALTER DOMAIN " + row.text(0, 2) + "\n    ADD " + constraint + ";";
    }
  }
  co_return text + ";" + unchecked;
}

// A composite type keeps its fields as columns of a pg_class entry, whose oid is column 8, so
// read_columns serves here as it does for tables.
asio::awaitable<std::string> composite_statement(Session& session, const ResultReader& row) {
  Relation fields;
  fields.oid = row.text(0, 8);
  fields.kind = 'c';
  std::vector<std::string> items;
  const auto columns = co_await read_columns(session, fields);
  for (const auto& column : columns) items.push_back(column.definition);
  co_return "CREATE TYPE " + row.text(0, 2) + " AS" + parenthesised(items, false) + ";";
}

// The subtype is the one option CREATE TYPE AS RANGE requires; operator class, collation,
// canonical and difference function are null in the row when the range has none or when the
// server's default applies.
std::string range_statement(const ResultReader& row) {
  std::string text = "CREATE TYPE " + row.text(0, 2) + " AS RANGE (\n    SUBTYPE = " + row.text(0, 9);
  if (const auto opclass = row.optional_text(0, 12)) text += ",\n    SUBTYPE_OPCLASS = " + *opclass;
  if (const auto collation = row.optional_text(0, 11)) text += ",\n    COLLATION = " + *collation;
  if (const auto canonical = row.optional_text(0, 13)) text += ",\n    CANONICAL = " + *canonical;
  if (const auto difference = row.optional_text(0, 10)) text += ",\n    SUBTYPE_DIFF = " + *difference;
  // Named always: the default name depends on which names were free when the type was made.
  if (const auto multirange = row.optional_text(0, 14)) text += ",\n    MULTIRANGE_TYPE_NAME = " + *multirange;
  return text + "\n);";
}

// The letter of typtype chooses the builder. kTypeSql admits only e, d, c and r, which is why the
// last branch needs no test.
asio::awaitable<Ddl> type_ddl(Session& session, const ObjectName& name) {
  QueryParams params{name.schema_name, name.name};
  auto result = co_await fetch_result(session, kTypeSql, std::move(params));
  const ResultReader row(result.get());
  if (row.row_count() == 0) co_return Ddl::failure("Type " + name.schema_name + "." + name.name + " not found");
  const auto kind = row.text(0, 1);
  ObjectDdlResponse response;
  if (kind == "e") {
    response.ddl = co_await enum_statement(session, row.text(0, 0), row.text(0, 2));
    response.properties = {{"Kind", "enum"}};
  } else if (kind == "d") {
    response.ddl = co_await domain_statement(session, row);
    response.properties = {{"Kind", "domain"}, {"Base type", row.text(0, 4)}};
  } else if (kind == "c") {
    response.ddl = co_await composite_statement(session, row);
    response.properties = {{"Kind", "composite"}};
  } else {
    response.ddl = range_statement(row);
    response.properties = {{"Kind", "range"}, {"Subtype", row.text(0, 9)}};
  }
  const auto keyword = kind == "d" ? "DOMAIN " : "TYPE ";
  response.ddl += comment_statement(keyword + row.text(0, 2), row.optional_text(0, 3));
  if (const auto comment = row.optional_text(0, 3)) response.properties.push_back({"Comment", *comment});
  co_return response;
}

// The comment goes to the properties and not into the SQL, because CREATE EXTENSION sets it from
// the extension's control file.
asio::awaitable<Ddl> extension_ddl(Session& session, const ObjectName& name) {
  QueryParams params{name.name};
  auto result = co_await fetch_result(session, kExtensionSql, std::move(params));
  const ResultReader row(result.get());
  if (row.row_count() == 0) co_return Ddl::failure("Extension " + name.name + " not found");
  ObjectDdlResponse response;
  // VERSION takes a word or a string, and 1.10 is not a word, so the version is written as a
  // literal.
  response.ddl = "CREATE EXTENSION " + row.text(0, 0) + "\n    WITH SCHEMA " + row.text(0, 1) +
                 "\n    VERSION " + sql_literal(row.text(0, 2)) + ";";
  response.properties = {{"Version", row.text(0, 2)}, {"Schema", row.text(0, 1)},
                         {"Relocatable", row.boolean(0, 4) ? "yes" : "no"}};
  if (const auto comment = row.optional_text(0, 3)) response.properties.push_back({"Comment", *comment});
  co_return response;
}

std::string_view modify_name(std::string_view code) {
  if (code == "s") return "SHAREABLE";
  if (code == "w") return "READ_WRITE";
  return "READ_ONLY";
}

// The options of CREATE AGGREGATE, each where it differs from what the server assumes.
std::vector<std::string> aggregate_options(const ResultReader& row) {
  // Both ordered-set and hypothetical-set aggregates count as ordered; n is an ordinary aggregate.
  const bool ordered = row.text(0, 8) != "n";
  std::vector<std::string> options{"SFUNC = " + row.text(0, 2), "STYPE = " + row.text(0, 3)};
  // A null value adds no option, so the optional columns can be passed without a test.
  const auto add = [&](const std::string& key, const std::optional<std::string>& value) {
    if (value) options.push_back(key + " = " + *value);
  };
  // Initial values are data and need quoting, while function and type names come ready from the
  // server. A null stays null, which differs from an empty initial value.
  const auto literal = [](const std::optional<std::string>& value) {
    return value ? std::optional<std::string>(sql_literal(*value)) : std::nullopt;
  };
  if (row.text(0, 9) != "0") add("SSPACE", row.text(0, 9));
  add("FINALFUNC", row.optional_text(0, 4));
  if (row.boolean(0, 10)) options.push_back("FINALFUNC_EXTRA");
  // The server assumes READ_WRITE for an ordered-set aggregate and READ_ONLY for an ordinary one,
  // so a w is written for an ordinary aggregate and left out for an ordered one.
  if (row.text(0, 11) != (ordered ? "w" : "r")) {
    options.push_back("FINALFUNC_MODIFY = " + std::string(modify_name(row.text(0, 11))));
  }
  add("COMBINEFUNC", row.optional_text(0, 5));
  add("SERIALFUNC", row.optional_text(0, 12));
  add("DESERIALFUNC", row.optional_text(0, 13));
  add("INITCOND", literal(row.optional_text(0, 6)));
  add("MSFUNC", row.optional_text(0, 14));
  add("MINVFUNC", row.optional_text(0, 15));
  add("MSTYPE", row.optional_text(0, 16));
  if (row.text(0, 17) != "0") add("MSSPACE", row.text(0, 17));
  add("MFINALFUNC", row.optional_text(0, 18));
  if (row.boolean(0, 19)) options.push_back("MFINALFUNC_EXTRA");
  // The moving-aggregate options belong to ordinary aggregates alone, so this one is not written
  // for an ordered one whatever the catalog holds.
  if (!ordered && row.text(0, 20) != "r") {
    options.push_back("MFINALFUNC_MODIFY = " + std::string(modify_name(row.text(0, 20))));
  }
  add("MINITCOND", literal(row.optional_text(0, 21)));
  add("SORTOP", row.optional_text(0, 22));
  // The letter u, unsafe, is what the server assumes and adds nothing.
  if (row.text(0, 23) == "s") options.push_back("PARALLEL = SAFE");
  if (row.text(0, 23) == "r") options.push_back("PARALLEL = RESTRICTED");
  if (row.text(0, 8) == "h") options.push_back("HYPOTHETICAL");
  return options;
}

// The server keeps no CREATE text for an aggregate: it is assembled from pg_aggregate. An
// ordered-set aggregate's arguments read "direct ORDER BY aggregated", as CREATE takes them.
std::string aggregate_statement(const ResultReader& row) {
  // An aggregate with no arguments, such as count(*), is written with a star, as both CREATE
  // AGGREGATE and COMMENT ON AGGREGATE expect.
  const auto arguments = row.text(0, 1).empty() ? std::string("*") : row.text(0, 1);
  // One target serves both statements, so the comment meets the very overload that was just made.
  const auto target = "AGGREGATE " + row.text(0, 0) + "(" + arguments + ")";
  std::string text = "CREATE " + target + " (";
  const auto options = aggregate_options(row);
  for (std::size_t i = 0; i < options.size(); ++i) text += (i ? ",\n    " : "\n    ") + options[i];
  text += "\n);";
  return text + comment_statement(target, row.optional_text(0, 7));
}

std::string aggregate_kind(std::string_view code) {
  if (code == "o") return "ordered-set aggregate";
  if (code == "h") return "hypothetical-set aggregate";
  return "aggregate";
}

// Tries the aggregates first: kAggregateSql joins pg_aggregate, so it finds no row for a plain
// function or procedure, and get_function_source takes over. Trying get_function_source first
// would give an aggregate's commented summary instead of a statement that can run.
asio::awaitable<Ddl> function_ddl(Session& session, const ObjectName& name) {
  // Missing arguments count as the empty list and so match a routine that takes none.
  QueryParams aggregate_params{name.schema_name, name.name, name.arguments.value_or("")};
  auto aggregate = co_await fetch_result(session, kAggregateSql, std::move(aggregate_params));
  const ResultReader aggregate_row(aggregate.get());
  if (aggregate_row.row_count() > 0) {
    ObjectDdlResponse response;
    response.ddl = aggregate_statement(aggregate_row);
    response.properties = {{"Kind", aggregate_kind(aggregate_row.text(0, 8))},
                           {"State type", aggregate_row.text(0, 3)}};
    co_return response;
  }
  FunctionName function{.schema_name = name.schema_name,
                        .function_name = name.name,
                        .arguments = name.arguments.value_or("")};
  auto source = co_await get_function_source(session, std::move(function));
  if (!source) co_return Ddl::failure(source.error());
  auto found = std::move(source).value();
  ObjectDdlResponse response;
  response.properties = {{"Language", found.language}};
  // pg_get_functiondef ends the text without a semicolon.
  response.ddl = without_final_semicolon(std::move(found.source)) + ";";
  QueryParams routine_params{name.schema_name, name.name, name.arguments.value_or("")};
  // A further query is needed because get_function_source returns no comment. COMMENT ON takes the
  // identity arguments, without defaults: f(a integer DEFAULT 1) is named f(a integer).
  auto routine = co_await fetch_result(session, kRoutineSql, std::move(routine_params));
  const ResultReader routine_row(routine.get());
  if (routine_row.row_count() > 0) {
    const auto keyword = routine_row.boolean(0, 2) ? "PROCEDURE " : "FUNCTION ";
    response.ddl += comment_statement(keyword + routine_row.text(0, 0) + "(" + routine_row.text(0, 1) + ")",
                                      routine_row.optional_text(0, 3));
  }
  co_return response;
}

// Looks at the optional parts as well, when they are set. get_object_ddl calls it before it opens
// the transaction, so a refused name sends nothing to the server.
bool has_zero_byte(const ObjectName& name) {
  const auto holds_zero = [](const std::string& part) { return part.find('\0') != std::string::npos; };
  return holds_zero(name.kind) || holds_zero(name.schema_name) || holds_zero(name.name) ||
         (name.table_name && holds_zero(*name.table_name)) ||
         (name.arguments && holds_zero(*name.arguments));
}

// Expects the transaction and the search path to be set by get_object_ddl. The four relation words
// go the same way, as kRelationSql finds the real kind. An unknown word is answered with a
// failure, without a catalog query.
asio::awaitable<Ddl> assemble_ddl(Session& session, const ObjectName& name) {
  const auto& kind = name.kind;
  if (kind == "table" || kind == "view" || kind == "materializedView" || kind == "sequence") {
    co_return co_await relation_ddl(session, name);
  }
  if (kind == "index") co_return co_await index_ddl(session, name);
  if (kind == "constraint" || kind == "trigger") {
    // Names of constraints and triggers are unique within a table, not within a schema, so the
    // table is required.
    if (!name.table_name) co_return Ddl::failure("A " + kind + " is named with its table (tableName)");
    co_return co_await table_part_ddl(session, name);
  }
  if (kind == "function") co_return co_await function_ddl(session, name);
  if (kind == "type") co_return co_await type_ddl(session, name);
  if (kind == "extension") co_return co_await extension_ddl(session, name);
  co_return Ddl::failure("Unknown object kind: " + kind);
}

}  // namespace

// The server's definition functions (pg_get_viewdef, pg_get_expr, format_type and the others)
// name an object without its schema where the session's search path finds it, and
// pg_get_viewdef reads the view's rule with a statement of its own whose "=" the server looks
// up on that path, where a planted operator would run. The text is therefore assembled in a
// transaction of its own with the path set to pg_catalog alone: every name outside pg_catalog
// then carries its schema, and the text re-creates the same objects whatever path runs it.
asio::awaitable<Outcome<ObjectDdlResponse>> get_object_ddl(Session& session, ObjectName name) {
  // Parameters travel as C strings: a zero byte would cut a name short and match another one.
  if (has_zero_byte(name)) co_return Ddl::failure("An object name cannot contain a zero byte");
  // The final true makes the setting last until the end of the transaction, so the session gets
  // its own path back on COMMIT and ROLLBACK alike. pg_temp is named last because the server would
  // otherwise search it first for tables and types.
  constexpr const char* kPathSql =
      "SELECT pg_catalog.set_config('search_path', 'pg_catalog, pg_temp', true)";
  QueryParams begin_params;
  // Outside the try block: when BEGIN fails there is no transaction to roll back.
  co_await execute_statement(session, "BEGIN", std::move(begin_params));
  // Filled when assemble_ddl returns, with its text or its failure; left empty by an exception,
  // which is why the last line may read it only after the rethrow.
  std::optional<Ddl> ddl;
  std::exception_ptr failure;
  try {
    QueryParams no_params;
    co_await fetch_result(session, kPathSql, std::move(no_params));
    ddl = co_await assemble_ddl(session, name);
  } catch (...) {
    // C++ does not allow co_await inside a catch handler, so the exception is kept and the
    // ROLLBACK is sent after the block.
    failure = std::current_exception();
  }
  QueryParams end_params;
  // A failure such as a name not found is no exception and ends in COMMIT; the queries only read,
  // so that merely ends the path setting.
  co_await execute_statement(session, failure ? "ROLLBACK" : "COMMIT", std::move(end_params));
  // Rethrown after the transaction has ended, so the session is not left inside it; should the
  // ROLLBACK itself throw, that exception is the one the caller gets.
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*ddl);
}

}  // namespace vantora
