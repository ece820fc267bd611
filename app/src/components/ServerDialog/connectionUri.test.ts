import { describe, expect, it } from 'vitest';
import { readConnectionUri } from './connectionUri';

describe('readConnectionUri', () => {
  it.each([
    ['postgresql://alice:s3cret@db.example.com:6543/shop?sslmode=verify-full', { username: 'alice', password: 's3cret', host: 'db.example.com', port: 6543, database: 'shop', sslMode: 'verify-full' }],
    ['postgres://db.example.com', { host: 'db.example.com' }],
    ['POSTGRESQL://h/', { host: 'h' }],
    ['postgresql://u%40corp:p%3Aw%2Fd%25@h/my%20db', { username: 'u@corp', password: 'p:w/d%', host: 'h', database: 'my db' }],
    ['postgresql://user:p@ss@h', { username: 'user', password: 'p@ss', host: 'h' }],
    ['postgresql://user:@h', { username: 'user', password: '', host: 'h' }],
    ['postgresql://[::1]:5433/db', { host: '::1', port: 5433, database: 'db' }],
    ['postgresql://[2001:db8::7]/db', { host: '2001:db8::7', database: 'db' }],
    ['postgresql://h:/db', { host: 'h', database: 'db' }],
    ['postgresql:///db?host=%2Fvar%2Frun%2Fpostgresql', { database: 'db', host: '/var/run/postgresql' }],
    ['postgresql://h/db?user=bob&password=a%26b&port=7000&dbname=other', { host: 'h', database: 'other', username: 'bob', password: 'a&b', port: 7000 }],
    ['  postgresql://h#fragment  ', { host: 'h' }],
    ['postgresql://', {}],
  ])('%s fills %o', (uri, fields) => {
    const reading = readConnectionUri(uri);
    expect(reading).toMatchObject({ ok: true });
    expect(reading.ok && reading.fields).toEqual(fields);
  });

  it.each([
    ['postgresql://a,b:5433/db', { host: 'a', database: 'db' }, 'The URI names 2 hosts; the dialog takes the first'],
    ['postgresql://h?sslmode=allow', { host: 'h', sslMode: 'prefer' }, 'sslmode "allow" is not offered: "prefer" (encrypted when the server offers it) is set'],
    ['postgresql://h/db?application_name=x', { host: 'h', database: 'db' }, '"application_name" is not a field of the dialog and was left out'],
  ])('%s fills %o and notes what it left out', (uri, fields, note) => {
    expect(readConnectionUri(uri)).toEqual({ ok: true, fields, notes: [note] });
  });

  it.each([
    ['mysql://h/db', 'A connection URI starts with postgresql:// or postgres://'],
    ['host=h dbname=x', 'A connection URI starts with postgresql:// or postgres://'],
    ['postgresql://h:99999/db', '"99999" is not a port (1 to 65535)'],
    ['postgresql://h:port/db', '"port" is not a port (1 to 65535)'],
    ['postgresql://[::1/db', 'The IPv6 address in the URI has no closing "]"'],
    ['postgresql://u:%zz@h', 'The password in the URI holds a broken %-escape'],
    ['postgresql://h/db?sslmode=sometimes', 'Unknown sslmode "sometimes"'],
  ])('%s is refused: %s', (uri, error) => {
    expect(readConnectionUri(uri)).toEqual({ ok: false, error });
  });
});
