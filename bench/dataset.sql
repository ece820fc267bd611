-- The fixed data set of the benchmarks. Deterministic: every run loads the same rows.
\set ON_ERROR_STOP on
SET client_min_messages = warning;

-- Ten columns of mixed types; a tenth of the text cells are NULL.
CREATE SCHEMA bench;
CREATE TABLE bench.rows_1m (
  id      int4 PRIMARY KEY,
  big     int8,
  ratio   float8,
  flag    bool,
  label   text,
  code    varchar(32),
  doc     jsonb,
  created timestamptz,
  amount  numeric(12, 2),
  ref     uuid
);
INSERT INTO bench.rows_1m
SELECT g,
       g::int8 * 1000003,
       g / 7.0::float8,
       g % 2 = 0,
       CASE WHEN g % 10 = 0 THEN NULL ELSE 'label ' || g END,
       substr(md5(g::text), 1, 12),
       jsonb_build_object('k', g, 'tags', jsonb_build_array('a', 'b', g % 5),
                          'nested', jsonb_build_object('ok', g % 3 = 0)),
       timestamptz '2026-01-01 00:00:00+00' + g * interval '1 minute',
       (g * 1.25)::numeric(12, 2),
       md5('u' || g)::uuid
FROM generate_series(1, 1000000) AS g;

CREATE TABLE bench.rows_1k AS SELECT * FROM bench.rows_1m WHERE id <= 1000 ORDER BY id;
ALTER TABLE bench.rows_1k ADD PRIMARY KEY (id);

-- A schema of 2,000 small tables for the catalog listings.
CREATE SCHEMA wide;
DO $$
BEGIN
  FOR i IN 1..2000 LOOP
    EXECUTE format(
      'CREATE TABLE wide.%I (id int4 PRIMARY KEY, name text NOT NULL, note varchar(80) DEFAULT ''x'', '
      'amount numeric(10, 2), created timestamptz DEFAULT now())',
      'table_' || lpad(i::text, 4, '0'));
  END LOOP;
END
$$;

VACUUM ANALYZE;
