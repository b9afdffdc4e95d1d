// scripts/lib/isolated: namespaces of their own for a suite, as the user who runs it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

const isolated = resolve(dirname(fileURLToPath(import.meta.url)), '../lib/isolated');
const inside = (...args) => spawnSync(isolated, args, { encoding: 'utf8' });

test('the command runs as its user, among its own processes, with only the loopback, up', () => {
  const { status, stdout, stderr } = inside('--net', 'sh', '-c',
    'id -u; id -g; ls /proc | grep -c "^[0-9]*$"; ip -o link | cut -d" " -f2,3');
  assert.equal(status, 0, stderr);
  const [uid, gid, processes, ...links] = stdout.trim().split('\n');
  assert.deepEqual([Number(uid), Number(gid)], [process.getuid(), process.getgid()]);
  assert.ok(Number(processes) < 10, `${processes} processes in sight`);
  assert.deepEqual(links, ['lo: <LOOPBACK,UP,LOWER_UP>']);
});

test('a folder the user may not write to stays so inside', (t) => {
  if (process.getuid() === 0) return t.skip('root may write to any folder');
  const root = mkdtempSync(join(tmpdir(), 'velmora-isolated-'));
  t.after(() => {
    chmodSync(join(root, 'locked'), 0o755);
    rmSync(root, { recursive: true, force: true });
  });
  mkdirSync(join(root, 'locked'), { mode: 0o555 });
  const { status, stderr } = inside('touch', join(root, 'locked', 'file'));
  assert.notEqual(status, 0);
  assert.match(stderr, /Permission denied/);
});

test('with --root the command may mount a file system of its own, seen by nobody outside', () => {
  const root = mkdtempSync(join(tmpdir(), 'velmora-isolated-'));
  try {
    const { status, stdout, stderr } = inside('--root', 'sh', '-c',
      `id -u; mount -t tmpfs -o size=64k tmpfs '${root}' && touch '${root}/inside' && ls '${root}'`);
    assert.equal(status, 0, stderr);
    assert.deepEqual(stdout.trim().split('\n'), ['0', 'inside']);
    assert.equal(spawnSync('ls', [root], { encoding: 'utf8' }).stdout, '', 'the mount stayed inside');
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('the command\'s exit status is the wrapper\'s', () => {
  for (const [command, status] of [['exit 0', 0], ['exit 7', 7]]) {
    assert.equal(inside('sh', '-c', command).status, status, command);
  }
});
