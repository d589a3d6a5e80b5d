// Signing in through the real window, and what a restart keeps.
import { By, until, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeHome, signIn, startHost, startServer, type HostHome, type LocalServer } from './harness';

const account = { email: 'agent@savanna-goods.example', password: 'Savanna-Agent-2024', slug: 'savanna-goods' };

let home: HostHome;
let server: LocalServer;

beforeAll(async () => {
  home = makeHome();
  server = await startServer(home.home);
});

afterAll(async () => {
  await server?.stop();
  home?.dispose();
});

async function landing(driver: WebDriver): Promise<'frame' | 'welcome'> {
  return driver.wait(async () => {
    if (new URL(await driver.getCurrentUrl()).pathname.startsWith('/app/')) return 'frame' as const;
    const signedOut = await driver.findElements(By.css('input[autocomplete="username"], .welcome'));
    return signedOut.length ? ('welcome' as const) : null;
  }, 15_000) as Promise<'frame' | 'welcome'>;
}

describe('session in the desktop window', () => {
  it('signs in and, with "Keep me signed in", restores the session after a restart', async () => {
    const first = await startHost(home);
    await signIn(first.driver, account, true);
    const main = await first.driver.wait(until.elementLocated(By.css('main.frame-main[aria-label]')), 10_000);
    expect(await main.getAttribute('aria-label')).toMatch(/ workspace$/);
    await first.stop();

    const second = await startHost(home);
    expect(await landing(second.driver)).toBe('frame');
    expect(await second.driver.getCurrentUrl()).toContain('/app/dashboard');
    await second.stop();
  });

  it('without it, a restart shows the welcome screen', async () => {
    const fresh = makeHome();
    try {
      const first = await startHost(fresh);
      await signIn(first.driver, account, false);
      await first.stop();
      const second = await startHost(fresh);
      expect(await landing(second.driver)).toBe('welcome');
      await second.stop();
    } finally {
      fresh.dispose();
    }
  });
});
