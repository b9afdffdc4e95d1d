// scripts/test's fuzzing time, run with stand-ins for the checks, cmake and ctest that only log
// their calls.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { scratchRepo, tool } from './scratch.mjs';

function runTestScript(t, fuzzSeconds) {
  const root = scratchRepo(t);
  const calls = join(root, 'calls.log');
  for (const name of ['cmake', 'ctest']) tool(join(root, 'stand-ins', name), `echo "${name} $*" >> "${calls}"`);
  for (const name of ['check-layers', 'check-format', 'check-tidy']) {
    tool(join(root, 'scripts', name), `echo ${name} $* >> "${calls}"`);
  }
  // The deadline only turns a fuzzer left without a limit into a failure instead of a hang.
  const result = spawnSync(join(root, 'scripts/test'), {
    env: { ...process.env, PATH: `${join(root, 'stand-ins')}:${process.env.PATH}`, VELMORA_FUZZ_SECONDS: fuzzSeconds },
    encoding: 'utf8',
    timeout: 60000,
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr, calls: existsSync(calls) ? readFileSync(calls, 'utf8') : '' };
}

test('0 skips the fuzzing and still builds and runs the suites', (t) => {
  const run = runTestScript(t, '0');
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, /fuzzing: skipped/);
  assert.deepEqual(run.calls.trim().split('\n'), [
    'check-layers',
    'check-format',
    'cmake --preset default',
    'cmake --build --preset default',
    'check-tidy build',
    'cmake --preset tsan',
    'cmake --build --preset tsan',
    `ctest --preset tsan -j ${spawnSync('nproc', { encoding: 'utf8' }).stdout.trim()}`,
    `ctest --preset default --output-on-failure -j ${spawnSync('nproc', { encoding: 'utf8' }).stdout.trim()}`,
  ]);
});

for (const value of ['abc', '-1', '1.5', '2s']) {
  test(`${JSON.stringify(value)} is refused before anything is built`, (t) => {
    const run = runTestScript(t, value);
    assert.equal(run.status, 2);
    assert.match(run.stderr, /VELMORA_FUZZ_SECONDS must be a whole number of seconds/);
    assert.equal(run.calls, '');
  });
}
