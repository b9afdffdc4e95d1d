// scripts/check-layers on a copy of the tree: clean, then with one fault planted at a time; and the
// include paths of the configured build, which give a target only the headers of what it links.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

// The tracked and new (not ignored) files of the repository, copied into a temporary folder.
function copyTree() {
  const root = mkdtempSync(join(tmpdir(), 'velmora-layers-'));
  const listed = spawnSync('git', ['ls-files', '-z', '--cached', '--others', '--exclude-standard'], { cwd: repo, encoding: 'utf8' });
  assert.equal(listed.status, 0, listed.stderr);
  for (const file of listed.stdout.split('\0').filter(Boolean)) {
    if (!existsSync(join(repo, file))) continue;
    mkdirSync(dirname(join(root, file)), { recursive: true });
    cpSync(join(repo, file), join(root, file), { verbatimSymlinks: true });
  }
  return root;
}

const checkLayers = (root) => spawnSync(join(root, 'scripts/check-layers'), { encoding: 'utf8' });

const appendLine = (line) => (text) => `${text}${line}\n`;
const replace = (from, to) => (text) => {
  assert.ok(text.includes(from), `the fixture still holds ${from}`);
  return text.replace(from, to);
};

// Each fault, where it goes, and what the check must say about it.
const faults = [
  {
    name: 'a relative include of launcher code in setup/',
    file: 'setup/common/http_request.cpp',
    edit: appendLine('#include "../../launcher/src/base/error.hpp"'),
    says: /setup\/common\/http_request\.cpp:\d+: common includes launcher\/src\/base\/error\.hpp \(base\)/,
  },
  {
    name: "a lower-case Qt header in util/, in a header that no target compiles",
    file: 'launcher/src/util/planted.hpp',
    edit: appendLine('#include <qstring.h>'),
    says: /launcher\/src\/util\/planted\.hpp:1: util includes the Qt header <qstring\.h>/,
  },
  {
    name: 'a path from the repository root to commands/ in base/',
    file: 'launcher/src/base/text.cpp',
    edit: appendLine('#include "launcher/src/commands/dispatcher.hpp"'),
    says: /launcher\/src\/base\/text\.cpp:\d+: base includes launcher\/src\/commands\/dispatcher\.hpp \(commands\)/,
  },
  {
    name: 'a relative include of launcher code in platform/',
    file: 'platform/file_linux.cpp',
    edit: appendLine('#include "../launcher/src/base/error.hpp"'),
    says: /platform\/file_linux\.cpp:\d+: platform includes launcher\/src\/base\/error\.hpp \(base\)/,
  },
  {
    name: 'an angle include of a higher module',
    file: 'launcher/src/process/process.cpp',
    edit: appendLine('#include <profile/state.hpp>'),
    says: /launcher\/src\/process\/process\.cpp:\d+: process includes launcher\/src\/profile\/state\.hpp \(profile\)/,
  },
  {
    name: 'a bare include of a name that the tree holds twice',
    file: 'setup/common/shell_folders.cpp',
    edit: replace('#include "common/shell_folders.hpp"', '#include "shell_folders.hpp"'),
    says: /setup\/common\/shell_folders\.cpp:1: the tree holds more than one shell_folders\.hpp; include it as "common\/shell_folders\.hpp"/,
  },
  {
    name: "a Qt header in the platform layer's own tests",
    file: 'platform/tests/locks_test.cpp',
    edit: appendLine('#include <QString>'),
    says: /platform\/tests\/locks_test\.cpp:\d+: platform\/tests\/ includes the Qt header <QString>, but uses no Qt/,
  },
  {
    name: 'a link to a higher module',
    file: 'launcher/src/util/CMakeLists.txt',
    edit: appendLine('target_link_libraries(velmora_util PRIVATE velmora_commands)'),
    says: /the target velmora_util \(util\) links velmora_commands \(commands\), which is not beneath it/,
  },
  {
    name: 'a link to Qt from the Qt-free core',
    file: 'launcher/src/util/CMakeLists.txt',
    edit: appendLine('target_link_libraries(velmora_util PRIVATE Qt5::Core)'),
    says: /the target velmora_util \(util\) links Qt5::Core, but Qt is not used there/,
  },
  {
    name: 'a link from the setup programs to the launcher',
    file: 'setup/common/CMakeLists.txt',
    edit: appendLine('target_link_libraries(velmora_setup_common PRIVATE velmora_base)'),
    says: /the target velmora_setup_common \(common\) links velmora_base \(base\), which is not beneath it/,
  },
  ...[
    ['std::filesystem::remove_all in full', 'launcher/src/commands/short_commands.cpp',
      'void planted() { std::error_code e; std::filesystem::remove_all("x", e); }', /short_commands\.cpp:\d+: commands calls std::filesystem::remove_all/],
    ['std::filesystem::remove through a namespace alias', 'launcher/src/async_client/chunk.cpp',
      'namespace planted = std::filesystem;\nvoid planted_remove() { planted::remove("x"); }', /chunk\.cpp:\d+: async_client calls std::filesystem::remove;/],
    ['std::filesystem::rename named by a using-declaration', 'setup/uninstaller/src/uninstall_job.cpp',
      'using std::filesystem::rename;', /uninstall_job\.cpp:\d+: uninstaller calls std::filesystem::rename/],
    ['an ofstream', 'launcher/src/util/folders.cpp',
      'void planted() { std::ofstream("x") << "y"; }', /folders\.cpp:\d+: util calls std::ofstream/],
    ['fopen for appending', 'setup/common/http_request.cpp',
      'void planted() { std::FILE* f = std::fopen("x", "ab"); }', /http_request\.cpp:\d+: common calls fopen for writing/],
    ['a plain open that creates', 'launcher/src/base/text.cpp',
      'int planted() { return ::open("x", O_RDONLY | O_CREAT, 0644); }', /text\.cpp:\d+: base calls open for writing/],
  ].map(([name, file, code, says]) => ({ name, file, edit: appendLine(code), says })),
];

// Edits that the check must let pass: reading, methods of the product's own types, and the
// forbidden names in comments and texts.
const allowed = [
  ['a file opened for reading', 'launcher/src/base/text.cpp',
    'int planted() { std::FILE* f = std::fopen("x", "rb"); return ::open("x", O_RDONLY | O_CLOEXEC); }'],
  ['methods named remove or open, and the names in a comment and a text', 'launcher/src/util/folders.cpp',
    '// std::filesystem::remove_all("x") follows links\nvoid planted(File& f) { f.remove(); platform::File::open("x", O_WRONLY); log("std::ofstream"); }'],
];

describe('check-layers', () => {
  let root;
  before(() => {
    root = copyTree();
  });
  after(() => rmSync(root, { recursive: true, force: true }));

  test('passes on the tree as it is', () => {
    const run = checkLayers(root);
    assert.equal(run.status, 0, run.stderr);
    assert.match(run.stdout, /every include and every link follows the layers/);
  });

  for (const fault of faults) {
    test(`fails on ${fault.name}`, (t) => {
      const path = join(root, fault.file);
      const original = existsSync(path) ? readFileSync(path, 'utf8') : null;
      t.after(() => (original === null ? rmSync(path) : writeFileSync(path, original)));
      writeFileSync(path, fault.edit(original ?? ''));
      const run = checkLayers(root);
      assert.equal(run.status, 1, run.stdout + run.stderr);
      assert.match(run.stderr, fault.says);
    });
  }

  for (const [name, file, code] of allowed) {
    test(`passes ${name} in product code`, (t) => {
      const path = join(root, file);
      const original = readFileSync(path, 'utf8');
      t.after(() => writeFileSync(path, original));
      writeFileSync(path, appendLine(code)(original));
      const run = checkLayers(root);
      assert.equal(run.status, 0, run.stdout + run.stderr);
    });
  }

  test('lets the tests write their fixtures as they like', (t) => {
    const path = join(root, 'launcher/tests/planted_test.cpp');
    t.after(() => rmSync(path));
    writeFileSync(path, 'void planted() { std::filesystem::remove_all("x"); std::ofstream("y"); }\n');
    const run = checkLayers(root);
    assert.equal(run.status, 0, run.stdout + run.stderr);
  });

  // The check's own configure holds the compile commands of every target. A translation unit of
  // velmora_util, built as the build builds util's sources, opens the headers of what util links
  // and no other.
  describe("a target's include path", () => {
    let util;
    before(() => {
      const run = checkLayers(root);
      assert.equal(run.status, 0, run.stderr);
      const commands = JSON.parse(readFileSync(join(root, 'build-layers/compile_commands.json'), 'utf8'));
      util = commands.find(({ file }) => file.endsWith('launcher/src/util/url.cpp'));
      assert.ok(util, 'the build compiles launcher/src/util/url.cpp');
    });

    // Preprocesses a file holding only `include`, outside the tree, with util's command line.
    const preprocess = (include) => {
      const dir = mkdtempSync(join(tmpdir(), 'velmora-probe-'));
      try {
        const probe = join(dir, 'probe.cpp');
        writeFileSync(probe, `${include}\n`);
        const words = util.command.split(/\s+/).filter(Boolean);
        if (basename(words[0]) === 'ccache') words.shift();
        const [compiler, ...rest] = words;
        const flags = [];
        for (let i = 0; i < rest.length; i += 1) {
          if (['-o', '-c', '-MF', '-MT'].includes(rest[i])) i += 1;
          else if (rest[i] !== '-MD') flags.push(rest[i]);
        }
        return spawnSync(compiler, [...flags, '-E', '-o', '/dev/null', probe], { cwd: util.directory, encoding: 'utf8' });
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    };

    const cases = [
      ['#include "base/error.hpp"', true],
      ['#include "platform/registry.hpp"', true],
      ['#include "build_settings.hpp"', true],
      ['#include "commands/dispatcher.hpp"', false],
      ['#include "launcher/src/commands/dispatcher.hpp"', false],
      ['#include "common/tips_window.hpp"', false],
      ['#include <qstring.h>', false],
    ];
    for (const [include, opens] of cases) {
      test(`${include} ${opens ? 'opens' : 'opens nothing'}`, () => {
        const run = preprocess(include);
        assert.equal(run.status === 0, opens, run.stderr);
      });
    }
  });
});
