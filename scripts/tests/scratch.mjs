// A scratch copy of the repository's scripts, so they run against folders and tools a test makes.
import { chmodSync, cpSync, existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const scriptsDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export function scratchRepo(t) {
  const root = mkdtempSync(join(tmpdir(), 'velmora-scripts-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  mkdirSync(join(root, 'scripts'));
  for (const name of ['check-layers', 'lib', 'setup', 'test']) cpSync(join(scriptsDir, name), join(root, 'scripts', name), { recursive: true, verbatimSymlinks: true });
  return root;
}

// Writes an executable shell script.
export function tool(path, body) {
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, `#!/bin/bash\n${body}\n`);
  chmodSync(path, 0o755);
}

// A folder holding only the named programs of the machine (links to them), for a PATH without node.
export function machineTools(root, names) {
  const dir = join(root, 'machine-bin');
  mkdirSync(dir, { recursive: true });
  for (const name of names) {
    if (!existsSync(join(dir, name))) symlinkSync(join('/usr/bin', name), join(dir, name));
  }
  return dir;
}
