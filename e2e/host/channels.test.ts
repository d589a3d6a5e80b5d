// Instagram Login through the system browser and back into the running window: the browser is
// stood in by a handler that opens the consent page, presses "Allow" and follows the redirects
// as a user would, then launches the program with the address it ends on.
import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { By, until } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { api, apiLogin, goTo, hostBinary, makeHome, signIn, startHost, startServer, waitFor, type HostHome, type LocalServer } from './harness';

const admin = { email: 'admin@savanna-goods.example', password: 'Savanna-Admin-2024', slug: 'savanna-goods' };

let home: HostHome;
let server: LocalServer;
let bus: ChildProcess | undefined;

/** A session bus of this test's own, so the second launch finds the running instance. */
async function startBus(address: string): Promise<ChildProcess> {
  const child = spawn('dbus-daemon', ['--session', '--nofork', `--address=${address}`, '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  await new Promise<void>((ready, failed) => {
    child.stdout?.once('data', () => ready());
    child.once('exit', (code) => failed(new Error(`dbus-daemon exited with ${code}`)));
  });
  return child;
}

function installBrowser(h: HostHome): string {
  const log = join(h.home, 'browser.txt');
  const script = join(h.home, 'browser.mjs');
  writeFileSync(
    script,
    `#!${process.execPath}
import { appendFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
const note = (line) => appendFileSync(${JSON.stringify(log)}, line + '\\n');
const url = process.argv[2];
note('open ' + url);
const page = await fetch(url).then((r) => r.text());
const allow = page.match(/href="([^"]+)">Allow</);
if (!allow) { note('no Allow link'); process.exit(1); }
const callback = new URL(allow[1].replaceAll('&amp;', '&'), url);
const answer = await fetch(callback, { redirect: 'manual' });
const next = answer.headers.get('location');
note('redirect ' + next);
const launch = spawn(${JSON.stringify(hostBinary)}, [next], { stdio: 'ignore' });
launch.on('exit', (code) => note('launched ' + code));
`,
  );
  chmodSync(script, 0o755);
  const apps = join(h.env.XDG_DATA_HOME ?? '', 'applications');
  writeFileSync(join(apps, 'browser.desktop'), `[Desktop Entry]\nType=Application\nName=Browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`);
  writeFileSync(join(h.env.XDG_CONFIG_HOME ?? '', 'mimeapps.list'), '[Default Applications]\nx-scheme-handler/http=browser.desktop\nx-scheme-handler/https=browser.desktop\n');
  return log;
}

beforeAll(async () => {
  home = makeHome();
  const address = `unix:path=${join(home.home, 'run', 'bus')}`;
  bus = await startBus(address);
  home.env.DBUS_SESSION_BUS_ADDRESS = address;
  server = await startServer(home.home);
});

afterAll(async () => {
  await server?.stop();
  bus?.kill();
  home?.dispose();
});

describe('Instagram Login from the desktop window', () => {
  it('opens the consent page in the browser and lands back on the integrations section', async () => {
    const browserLog = installBrowser(home);
    const token = await apiLogin(admin.email, admin.password, admin.slug);
    const before = await api<{ total: number }>(token, 'GET', '/instagram/connections');
    const session = await startHost(home);
    try {
      const { driver } = session;
      await signIn(driver, admin, false);
      await goTo(driver, '/app/settings/integrations');
      const connect = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Connect Instagram']")), 15_000);
      await driver.wait(until.elementIsEnabled(connect), 10_000);
      await connect.click();

      const notice = await driver.wait(
        until.elementLocated(By.xpath("//*[@role='status'][contains(., 'Instagram connected successfully. Review the connection below.')]")),
        30_000,
      );
      expect(await notice.isDisplayed()).toBe(true);
      // The result parameters are gone from the address, which still shows the section.
      await driver.wait(async () => new URL(await driver.getCurrentUrl()).search === '', 10_000);
      expect(new URL(await driver.getCurrentUrl()).pathname).toBe('/app/settings/integrations');
      await driver.wait(until.elementLocated(By.xpath("//button[starts-with(@aria-label, 'Activate Instagram @')]")), 15_000);

      const lines = existsSync(browserLog) ? readFileSync(browserLog, 'utf8') : '';
      expect(lines).toMatch(/open http:\/\/127\.0\.0\.1:\d+\/api\/v1\/instagram\/oauth\/authorize\?state=/);
      expect(lines).toMatch(/redirect quorvia:\/\/app\/app\/settings\/integrations\?instagram_oauth=success&connection_id=/);
      const after = await waitFor(async () => {
        const list = await api<{ total: number }>(token, 'GET', '/instagram/connections');
        return list.total === before.total + 1 ? list : undefined;
      });
      expect(after?.total).toBe(before.total + 1);
      // Only one window: the second launch handed its address over and ended.
      expect((await driver.getAllWindowHandles()).length).toBe(1);
    } finally {
      await session.stop();
    }
  });
});
