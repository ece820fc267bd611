// Peer: node-postgres, as an Electron-based tool uses it. Rows arrive as objects; the page's
// JSON is JSON.stringify of the first json-row-limit rows of each statement.
//
// usage: node node_pg.js <workload.sql.tsv> <warmup> <iterations>
// Connects with the PG* environment variables; prints {"samples_ms":[…],"json_bytes":N}.
'use strict';
const fs = require('fs');
const { Client } = require('pg');

function readWorkload(path) {
  return fs.readFileSync(path, 'utf8').split('\n').filter(Boolean).map((line) => {
    const [limit, sql, ...params] = line.split('\t');
    return {
      jsonLimit: Number(limit),
      sql,
      params: params.map((p) => (p.startsWith('i:') ? Number(p.slice(2)) : p.slice(2))),
    };
  });
}

async function runCall(client, statements) {
  let bytes = 0;
  for (const s of statements) {
    const result = s.params.length ? await client.query(s.sql, s.params) : await client.query(s.sql);
    const rows = s.jsonLimit < 0 ? result.rows : result.rows.slice(0, s.jsonLimit);
    bytes += JSON.stringify(rows).length;
  }
  return bytes;
}

async function main() {
  const [path, warmup, iterations] = process.argv.slice(2);
  const statements = readWorkload(path);
  const client = new Client();
  await client.connect();
  const samples = [];
  let bytes = 0;
  for (let i = 0; i < Number(warmup) + Number(iterations); i++) {
    const start = process.hrtime.bigint();
    bytes = await runCall(client, statements);
    const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
    if (i >= Number(warmup)) samples.push(elapsed);
  }
  await client.end();
  process.stdout.write(JSON.stringify({ samples_ms: samples, json_bytes: bytes }) + '\n');
}

main().catch((err) => {
  process.stderr.write(`node_pg: ${err.message}\n`);
  process.exit(1);
});
