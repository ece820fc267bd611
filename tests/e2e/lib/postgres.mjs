// The throwaway PostgreSQL server of the run: its settings as the app's server dialog takes
// them, statements through psql, and the small sample database the scenarios browse.

import { execFile, execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const SAMPLE_DATABASE = 'vantora_e2e';

/** Splits a libpq keyword/value string or a postgresql:// URI into its settings. */
export function parseConninfo(conninfo) {
  const text = conninfo.trim();
  if (/^postgres(ql)?:\/\//.test(text)) {
    const url = new URL(text);
    const settings = {
      host: decodeURIComponent(url.hostname),
      port: url.port,
      user: decodeURIComponent(url.username),
      password: decodeURIComponent(url.password),
      dbname: decodeURIComponent(url.pathname.replace(/^\//, '')),
    };
    for (const [key, value] of url.searchParams) settings[key] = value;
    return settings;
  }
  const settings = {};
  const pattern = /(\w+)\s*=\s*(?:'((?:[^'\\]|\\.)*)'|(\S+))/g;
  for (const match of text.matchAll(pattern)) {
    settings[match[1]] = match[2] !== undefined ? match[2].replace(/\\(.)/g, '$1') : match[3];
  }
  return settings;
}

function quoteValue(value) {
  return `'${String(value).replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;
}

export function buildConninfo(settings) {
  return Object.entries(settings)
    .filter(([, value]) => value !== undefined && value !== '')
    .map(([key, value]) => `${key}=${quoteValue(value)}`)
    .join(' ');
}

export class TestServer {
  constructor(conninfo) {
    this.settings = parseConninfo(conninfo);
    this.settings.host ||= 'localhost';
    this.settings.port ||= '5432';
    this.settings.user ||= 'postgres';
  }

  conninfo(database = this.settings.dbname || 'postgres', overrides = {}) {
    return buildConninfo({ ...this.settings, dbname: database, ...overrides });
  }

  /**
   * Runs SQL through psql and returns its unaligned, tuples-only output. The password travels
   * in psql's environment and the statements on its input, so neither shows in a process list.
   */
  async psql(sql, database = SAMPLE_DATABASE) {
    const running = run(
      'psql',
      ['-X', '-q', '-v', 'ON_ERROR_STOP=1', '-A', '-t', '-d', this.conninfo(database, { password: undefined }), '-f', '-'],
      { timeout: 60_000, env: { ...process.env, PGCONNECT_TIMEOUT: '10', PGPASSWORD: this.settings.password ?? '' } },
    );
    running.child.stdin.end(sql);
    const { stdout } = await running;
    return stdout.trim();
  }

  /** (Re)creates the sample database with its schema, rows, functions, index and roles. */
  async createSampleDatabase(sqlFile) {
    const admin = this.settings.dbname || 'postgres';
    await this.psql(`DROP DATABASE IF EXISTS ${SAMPLE_DATABASE} WITH (FORCE)`, admin);
    await this.psql(`CREATE DATABASE ${SAMPLE_DATABASE}`, admin);
    await this.psql(readFileSync(sqlFile, 'utf8'));
  }

  /** The directory of the server's Unix socket, for a client without a network. */
  async socketDirectory() {
    const directories = await this.psql('SHOW unix_socket_directories');
    return directories.split(',')[0].trim();
  }

  /** The server settings as the app's server dialog asks for them. */
  dialogSettings(overrides = {}) {
    return {
      host: this.settings.host,
      port: String(this.settings.port),
      username: this.settings.user,
      password: this.settings.password ?? '',
      database: SAMPLE_DATABASE,
      ...overrides,
    };
  }
}

/**
 * Starts the throwaway server of scripts/pg-test-server (`root` is the repository); returns its
 * conninfo and a stop function.
 */
export function startOwnServer(root) {
  const script = `${root}/scripts/pg-test-server`;
  const output = execFileSync(script, ['start'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  const value = (name) => output.match(new RegExp(`${name}='([^']*)'`))?.[1];
  const data = value('VANTORA_TEST_PG_DATA');
  return {
    conninfo: value('VANTORA_TEST_PG'),
    stop: () => execFileSync(script, ['stop', data], { stdio: 'ignore' }),
  };
}
