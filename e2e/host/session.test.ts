// Signing in through the real window, and what a restart keeps.
import { By, until, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { makeHome, startHost, startServer, type HostHome, type LocalServer } from './harness';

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

async function signIn(driver: WebDriver, keepSignedIn: boolean): Promise<void> {
  // /login opens the sign-in dialog by itself; the welcome screen needs a click.
  const first = await driver.wait(
    until.elementLocated(By.css('input[autocomplete="username"], .welcome button.btn-primary')),
    15_000,
  );
  if ((await first.getTagName()) === 'button') await first.click();
  const email = await driver.wait(until.elementLocated(By.css('input[autocomplete="username"]')), 5_000);
  await email.sendKeys(account.email);
  await driver.findElement(By.css('input[type="password"]')).sendKeys(account.password);
  await driver.findElement(By.css('input[autocomplete="organization"]')).sendKeys(account.slug);
  const keep = await driver.findElement(By.css('.signin-form button[role="checkbox"]'));
  if ((await keep.getAttribute('aria-checked')) !== String(keepSignedIn)) await keep.click();
  await driver.findElement(By.css('button[type="submit"]')).click();
  await driver.wait(async () => new URL(await driver.getCurrentUrl()).pathname === '/app/dashboard', 15_000);
}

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
    await signIn(first.driver, true);
    expect(await first.driver.findElement(By.css('main')).getAttribute('aria-label')).toBeTruthy();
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
      await signIn(first.driver, false);
      await first.stop();
      const second = await startHost(fresh);
      expect(await landing(second.driver)).toBe('welcome');
      await second.stop();
    } finally {
      fresh.dispose();
    }
  });
});
