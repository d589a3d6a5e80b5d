// Sums the reports of every suite into one closing line: "N passed, N failed".
// A suite that was expected but left no report counts as one failure.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const out = process.argv[2] ?? 'out';
let passed = 0;
let failed = 0;

function ctest(file) {
  const xml = readFileSync(file, 'utf8');
  const suite = /<testsuite\b[^>]*>/.exec(xml)?.[0] ?? '';
  const num = (name) => Number(new RegExp(`\\b${name}="(\\d+)"`).exec(suite)?.[1] ?? 0);
  const bad = num('failures') + num('errors');
  return { passed: num('tests') - bad - num('skipped') - num('disabled'), failed: bad };
}

function vitest(file) {
  const r = JSON.parse(readFileSync(file, 'utf8'));
  const suiteErrors = (r.testResults ?? []).filter((t) => t.status === 'failed' && !t.assertionResults?.length).length;
  return { passed: r.numPassedTests, failed: r.numFailedTests + suiteErrors };
}

function playwright(file) {
  const s = JSON.parse(readFileSync(file, 'utf8')).stats ?? {};
  return { passed: (s.expected ?? 0) + (s.flaky ?? 0), failed: s.unexpected ?? 0 };
}

const suites = [
  ['ctest.xml', ctest, true],
  ['vitest-client.json', vitest, true],
  ['playwright.json', playwright, existsSync('e2e/web/playwright.config.ts')],
  ['vitest-host.json', vitest, true],
];

for (const [name, read, expected] of suites) {
  const file = join(out, name);
  if (!existsSync(file)) {
    if (expected) {
      console.log(`${name}: no report`);
      failed += 1;
    }
    continue;
  }
  try {
    const r = read(file);
    console.log(`${name}: ${r.passed} passed, ${r.failed} failed`);
    passed += r.passed;
    failed += r.failed;
  } catch (e) {
    console.log(`${name}: unreadable report (${e.message})`);
    failed += 1;
  }
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
