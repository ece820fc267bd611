-- The small database the end-to-end scenarios browse: one schema with three tables
-- (one of them spans three pages of the table view), two functions, an index and two roles.

CREATE SCHEMA shop;

CREATE TABLE shop.customers (
  id integer PRIMARY KEY,
  name text NOT NULL,
  email text UNIQUE,
  tags text[],
  profile jsonb,
  joined_on date
);

INSERT INTO shop.customers
SELECT n,
       'Customer ' || n,
       CASE WHEN n % 10 = 0 THEN NULL ELSE 'customer' || n || '@example.org' END,
       ARRAY['t' || (n % 3)],
       jsonb_build_object('tier', n % 4, 'vip', n % 50 = 0),
       date '2026-01-01' + n
FROM generate_series(1, 250) AS n;

CREATE TABLE shop.orders (
  id bigint PRIMARY KEY,
  customer_id integer NOT NULL REFERENCES shop.customers (id),
  total numeric(10, 2) NOT NULL,
  placed_at timestamptz NOT NULL DEFAULT now()
);

INSERT INTO shop.orders (id, customer_id, total)
SELECT n, 1 + n % 250, (n * 7 % 1000) / 4.0 FROM generate_series(1, 40) AS n;

CREATE INDEX orders_customer_idx ON shop.orders (customer_id, placed_at);

-- Dropped behind the app's back by the failure scenario.
CREATE TABLE shop.scratch (id integer);

CREATE FUNCTION shop.order_total(p_customer integer) RETURNS numeric
  LANGUAGE sql STABLE
  AS $$ SELECT coalesce(sum(total), 0) FROM shop.orders WHERE customer_id = p_customer $$;

CREATE FUNCTION shop.customer_count() RETURNS bigint
  LANGUAGE sql STABLE
  AS $$ SELECT count(*) FROM shop.customers $$;

ANALYZE shop.customers;
ANALYZE shop.orders;

DO $$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'e2e_reader') THEN
    CREATE ROLE e2e_reader NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'e2e_clerk') THEN
    CREATE ROLE e2e_clerk LOGIN IN ROLE e2e_reader;
  END IF;
END
$$;
