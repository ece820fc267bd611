-- A small demo database for trying the application: a shop with customers, products and
-- orders, a view, two functions and a few indexes.

CREATE SCHEMA shop;

CREATE TABLE shop.customers (
  id serial PRIMARY KEY,
  name text NOT NULL,
  email text UNIQUE,
  country char(2) NOT NULL DEFAULT 'DE',
  joined_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE shop.products (
  id serial PRIMARY KEY,
  name text NOT NULL,
  price double precision NOT NULL CHECK (price >= 0),
  in_stock boolean NOT NULL DEFAULT true,
  tags text[] NOT NULL DEFAULT '{}',
  details jsonb
);

CREATE TABLE shop.orders (
  id bigserial PRIMARY KEY,
  customer_id integer NOT NULL REFERENCES shop.customers (id),
  product_id integer NOT NULL REFERENCES shop.products (id),
  quantity integer NOT NULL DEFAULT 1,
  quantity_note text GENERATED ALWAYS AS (quantity || ' pcs') STORED,
  ordered_at timestamptz NOT NULL DEFAULT now(),
  note text
);
CREATE INDEX orders_customer_idx ON shop.orders (customer_id);
CREATE INDEX orders_ordered_at_idx ON shop.orders (ordered_at DESC);

INSERT INTO shop.customers (name, email, country, joined_at)
SELECT 'Customer ' || n,
       CASE WHEN n % 7 = 0 THEN NULL ELSE 'customer' || n || '@example.org' END,
       (ARRAY['DE', 'FR', 'NL', 'PL', 'SE'])[1 + n % 5],
       timestamptz '2024-01-01 09:00+00' + n * interval '17 hours'
FROM generate_series(1, 250) AS n;

INSERT INTO shop.products (name, price, in_stock, tags, details)
SELECT 'Product ' || n,
       round((3 + n * 1.37)::numeric, 2)::float8,
       n % 6 <> 0,
       ARRAY['tag' || (n % 4), 'tag' || (n % 9)],
       jsonb_build_object('colour', (ARRAY['red', 'green', 'blue'])[1 + n % 3], 'weight', n * 10)
FROM generate_series(1, 40) AS n;

INSERT INTO shop.orders (customer_id, product_id, quantity, ordered_at, note)
SELECT 1 + n % 250, 1 + n % 40, 1 + n % 5,
       timestamptz '2024-03-01 12:00+00' + n * interval '3 hours',
       CASE WHEN n % 11 = 0 THEN 'gift wrap' END
FROM generate_series(1, 1200) AS n;

CREATE VIEW shop.order_totals AS
SELECT o.id, c.name AS customer, p.name AS product, o.quantity * p.price AS total
FROM shop.orders o
JOIN shop.customers c ON c.id = o.customer_id
JOIN shop.products p ON p.id = o.product_id;

CREATE FUNCTION shop.customer_total(customer integer) RETURNS double precision
LANGUAGE sql STABLE AS $$
  SELECT coalesce(sum(o.quantity * p.price), 0)
  FROM shop.orders o JOIN shop.products p ON p.id = o.product_id
  WHERE o.customer_id = $1
$$;

CREATE FUNCTION shop.touch_note() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  NEW.note := coalesce(NEW.note, 'updated');
  RETURN NEW;
END
$$;

CREATE ROLE demo_reader NOLOGIN;
GRANT USAGE ON SCHEMA shop TO demo_reader;
GRANT SELECT ON ALL TABLES IN SCHEMA shop TO demo_reader;
ANALYZE;
