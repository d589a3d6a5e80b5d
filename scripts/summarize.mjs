// Sums the reports of every suite into one closing line: "N passed, N failed".
// A suite that was expected but left no report counts as one failure.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const out = process.argv[2] ?? 'out';
// Wall time of each suite in seconds, as scripts/test.sh records it ("report-name seconds").
// A name given more than once (the static checks) adds up.
const times = new Map();
for (const [name, seconds] of (existsSync(join(out, 'times.txt')) ? readFileSync(join(out, 'times.txt'), 'utf8') : '')
  .split('\n')
  .map((line) => line.trim().split(/\s+/))
  .filter(([n, sec]) => n && /^\d+$/.test(sec ?? ''))) {
  times.set(name, (times.get(name) ?? 0) + Number(seconds));
}
const took = (name) => (times.has(name) ? ` in ${formatSeconds(times.get(name))}` : '');

function formatSeconds(total) {
  const minutes = Math.floor(total / 60);
  return minutes ? `${minutes} min ${total % 60} s` : `${total} s`;
}
let passed = 0;
let failed = 0;
// Names and first error lines of failed tests, printed just above the closing line so
// the tail of a CI log says what broke.
const failures = [];

const firstLines = (text, n = 3) =>
  String(text ?? '')
    .replace(/\x1b\[[0-9;]*m/g, '')
    .split('\n')
    .map((l) => l.trim())
    .filter(Boolean)
    .slice(0, n)
    .join(' | ');

function ctest(file) {
  const xml = readFileSync(file, 'utf8');
  const suite = /<testsuite\b[^>]*>/.exec(xml)?.[0] ?? '';
  const num = (name) => Number(new RegExp(`\\b${name}="(\\d+)"`).exec(suite)?.[1] ?? 0);
  const bad = num('failures') + num('errors');
  for (const m of xml.matchAll(/<testcase\b[^>]*>/g)) {
    if (/\bstatus="fail"/.test(m[0])) failures.push(`ctest: ${/\bname="([^"]*)"/.exec(m[0])?.[1]}`);
  }
  return { passed: num('tests') - bad - num('skipped') - num('disabled'), failed: bad };
}

function vitest(file) {
  const r = JSON.parse(readFileSync(file, 'utf8'));
  let suiteErrors = 0;
  for (const file of r.testResults ?? []) {
    if (file.status === 'failed' && !file.assertionResults?.length) {
      suiteErrors += 1;
      failures.push(`${file.name}: ${firstLines(file.message)}`);
    }
    for (const t of file.assertionResults ?? []) {
      if (t.status === 'failed') failures.push(`${t.fullName}: ${firstLines(t.failureMessages?.[0])}`);
    }
  }
  return { passed: r.numPassedTests, failed: r.numFailedTests + suiteErrors };
}

function playwrightFailures(suite, path = []) {
  const here = suite.title ? [...path, suite.title] : path;
  for (const spec of suite.specs ?? []) {
    for (const t of spec.tests ?? []) {
      if (t.status !== 'unexpected') continue;
      const error = t.results?.at(-1)?.error?.message;
      failures.push(`${[...here, spec.title].join(' › ')}: ${firstLines(error)}`);
    }
  }
  for (const child of suite.suites ?? []) playwrightFailures(child, here);
}

function playwright(file) {
  const report = JSON.parse(readFileSync(file, 'utf8'));
  for (const suite of report.suites ?? []) playwrightFailures(suite);
  const s = report.stats ?? {};
  return { passed: (s.expected ?? 0) + (s.flaky ?? 0), failed: s.unexpected ?? 0 };
}

function checks(file) {
  let passed = 0;
  let failedChecks = 0;
  for (const line of readFileSync(file, 'utf8').split('\n').filter(Boolean)) {
    const [name, verdict] = line.split(' ');
    if (verdict === 'ok') {
      passed += 1;
      continue;
    }
    failedChecks += 1;
    const output = readFileSync(join(out, `check-${name}.txt`), 'utf8').trim().split('\n');
    failures.push(`${name}: ${output.slice(0, 3).join(' | ')}`);
  }
  return { passed, failed: failedChecks };
}

const suites = [
  ['checks.txt', checks, true],
  ['ctest.xml', ctest, true],
  ['vitest-client.json', vitest, true],
  ['playwright.json', playwright, existsSync('e2e/web/playwright.config.ts')],
  ['vitest-host.json', vitest, true],
];

for (const [name, read, expected] of suites) {
  const file = join(out, name);
  if (!existsSync(file)) {
    if (expected) {
      console.log(`${name}: no report${took(name)}`);
      failed += 1;
    }
    continue;
  }
  try {
    const r = read(file);
    console.log(`${name}: ${r.passed} passed, ${r.failed} failed${took(name)}`);
    passed += r.passed;
    failed += r.failed;
  } catch (e) {
    console.log(`${name}: unreadable report (${e.message})`);
    failed += 1;
  }
}

if (failures.length) {
  console.log('failed:');
  for (const f of failures) console.log(`  ${f.slice(0, 400)}`);
}
if (times.size) console.log(`all suites: ${formatSeconds([...times.values()].reduce((a, b) => a + b, 0))}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
