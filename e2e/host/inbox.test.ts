// The inbox's panel widths in the real window: set by keyboard, kept across a restart.
import { By, Key, until, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { goTo, makeHome, signIn, startHost, startServer, type HostHome, type LocalServer } from './harness';

const account = { email: 'agent@savanna-goods.example', password: 'Savanna-Agent-2024', slug: 'savanna-goods' };
const LIST = '[role="separator"][aria-label="Resize conversation list panel"]';
const CONTEXT = '[role="separator"][aria-label="Resize customer context panel"]';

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

async function openInbox(driver: WebDriver) {
  await goTo(driver, '/app/inbox');
  await driver.wait(until.elementLocated(By.css('[role="log"][aria-label="Message timeline"]')), 20_000);
  return {
    list: await driver.wait(until.elementLocated(By.css(LIST)), 10_000),
    context: await driver.wait(until.elementLocated(By.css(CONTEXT)), 10_000),
  };
}

// What the window shows: each separator's value and the panels' drawn widths.
async function widths(driver: WebDriver) {
  return (await driver.executeScript(`
    const value = (css) => Number(document.querySelector(css)?.getAttribute('aria-valuenow'));
    const drawn = (css) => Math.round(document.querySelector(css)?.getBoundingClientRect().width ?? -1);
    return {
      list: value(arguments[0]), context: value(arguments[1]),
      listDrawn: drawn('.inbox-list-panel'), contextDrawn: drawn('.inbox-context'),
    };`, LIST, CONTEXT)) as { list: number; context: number; listDrawn: number; contextDrawn: number };
}

describe('inbox panels in the desktop window', () => {
  it('keeps the widths set on the separators after a restart', async () => {
    const first = await startHost(home);
    await signIn(first.driver, account, true);
    const { list, context } = await openInbox(first.driver);
    expect(await widths(first.driver)).toMatchObject({ list: 320, context: 300 });
    await list.sendKeys(Key.END);
    await list.sendKeys(Key.LEFT);
    // The context panel sits right of its separator: Home is its minimum whatever the direction.
    await context.sendKeys(Key.HOME);
    await first.driver.wait(async () => (await widths(first.driver)).list === 404 && (await widths(first.driver)).context === 260, 5_000);
    await first.stop();

    const second = await startHost(home);
    await second.driver.wait(async () => new URL(await second.driver.getCurrentUrl()).pathname.startsWith('/app/'), 20_000);
    await openInbox(second.driver);
    expect(await widths(second.driver)).toEqual({ list: 404, context: 260, listDrawn: 404, contextDrawn: 260 });
    await second.stop();
  });
});
