// The node and npm wrappers the build and the tests run Node through.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { machineTools, scratchRepo, tool } from './scratch.mjs';

// Runs scripts/lib/<wrapper> of a scratch repository with `bin` first on a PATH that has no
// other node.
function runWrapper(root, wrapper, bin, args = []) {
  const machine = machineTools(root, ['bash', 'dirname', 'readlink', 'basename']);
  const path = [bin, machine].filter(Boolean).join(':');
  const result = spawnSync(join(root, 'scripts/lib', wrapper), args, { env: { PATH: path }, encoding: 'utf8' });
  return { status: result.status, stdout: result.stdout.trim(), stderr: result.stderr };
}

const fakeNode = (dir, version) => tool(join(dir, 'node'), `[ "$1" = --version ] && echo ${version} && exit 0\nexit 3`);

describe('the machine\'s Node', () => {
  const versions = [
    ['v18.19.0', false],
    ['v20.18.1', false],
    ['v20.19.0', true],
    ['v21.7.3', false],
    ['v22.11.0', false],
    ['v22.12.0', true],
    ['v24.1.0', true],
  ];
  for (const [version, usable] of versions) {
    test(`${version} is ${usable ? 'used' : 'refused, pointing at scripts/setup'}`, (t) => {
      const root = scratchRepo(t);
      fakeNode(join(root, 'machine-node'), version);
      const run = runWrapper(root, 'node', join(root, 'machine-node'), ['--version']);
      if (usable) {
        assert.deepEqual({ status: run.status, stdout: run.stdout }, { status: 0, stdout: version });
      } else {
        assert.equal(run.status, 1);
        assert.equal(run.stdout, '');
        assert.match(run.stderr, new RegExp(`found Node ${version} at .*machine-node/node; run scripts/setup`));
      }
    });
  }

  test('none at all is refused, pointing at scripts/setup', (t) => {
    const run = runWrapper(scratchRepo(t), 'npm', null, ['--version']);
    assert.equal(run.status, 1);
    assert.match(run.stderr, /found no Node; run scripts\/setup/);
  });
});

describe('the project\'s own Node', () => {
  test('comes before an old one on PATH, for node and for what npm starts', (t) => {
    const root = scratchRepo(t);
    fakeNode(join(root, 'machine-node'), 'v18.19.0');
    const local = join(root, '.tools/node/bin');
    fakeNode(local, 'v22.24.0');
    tool(join(local, 'npm'), 'echo "npm $* under $(node --version)"');
    assert.deepEqual(runWrapper(root, 'node', join(root, 'machine-node'), ['--version']), {
      status: 0,
      stdout: 'v22.24.0',
      stderr: '',
    });
    assert.equal(runWrapper(root, 'npm', join(root, 'machine-node'), ['run', 'build']).stdout, 'npm run build under v22.24.0');
  });
});
