// What the window benchmarks share: the app's process tree, and the server the PG* variables name.
import { readFileSync, readdirSync } from 'node:fs';

// The app and every process below it (WebKit's web and network processes, their sandbox).
export function processTree(rootPid) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // ended meanwhile
    }
  }
  const tree = [rootPid];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  return tree;
}

// The server dialog's settings for the server the PG* variables name.
export function pgSettingsFromEnvironment() {
  return {
    host: process.env.PGHOST ?? '127.0.0.1',
    port: String(process.env.PGPORT ?? 5432),
    username: process.env.PGUSER ?? 'postgres',
    password: process.env.PGPASSWORD ?? '',
    database: process.env.PGDATABASE ?? 'postgres',
  };
}
