import { expect, test } from '@playwright/test';
import { accountFor } from './accounts';
import { signInAs } from './helpers';

const agent = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'agent');
const owner = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner');

test.describe('signed out redirects', () => {
  for (const [from, to] of [
    ['/app/orders', '/login'],
    ['/platform-admin/overview', '/login'],
    ['/somewhere/else', '/login'],
  ] as const) {
    test(`${from} → ${to}`, async ({ page }) => {
      await page.goto(from);
      await expect(page).toHaveURL(new RegExp(`${to}$`));
      // Replaced, not pushed: going back leaves the application.
      expect(await page.evaluate(() => window.history.length)).toBe(2);
    });
  }

  test('the welcome routes show the welcome screen', async ({ page }) => {
    for (const path of ['/', '/notifications', '/download']) {
      await page.goto(path);
      await expect(page.getByRole('main', { name: 'Quorvia workspace' })).toBeVisible();
      await expect(page.getByRole('dialog')).toHaveCount(0);
    }
  });
});

test.describe('signed in', () => {
  test.beforeEach(async ({ page }) => {
    await signInAs(page, agent);
  });

  test('signed-out and unknown paths land on the dashboard', async ({ page }) => {
    for (const path of ['/login', '/register', '/', '/nowhere', '/platform-admin/overview', '/app']) {
      await page.evaluate((p) => {
        window.history.pushState(null, '', p);
        window.dispatchEvent(new PopStateEvent('popstate'));
      }, path);
      await expect(page).toHaveURL(/\/app\/dashboard$/);
    }
    await page.evaluate(() => {
      window.history.pushState(null, '', '/app/settings');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    await expect(page).toHaveURL(/\/app\/settings\/overview$/);
  });

  test('unlisted /app paths show the not-found page with the fallback title', async ({ page }) => {
    await page.evaluate(() => {
      window.history.pushState(null, '', '/app/warehouse');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    await expect(page.getByRole('heading', { name: 'Page not found' })).toBeVisible();
    await expect(page.getByText('This route is not part of the current Quorvia workspace.')).toBeVisible();
    await expect(page.getByRole('main', { name: 'Dashboard workspace' })).toBeVisible();
  });

  test('Ctrl+1…4 and Ctrl+, navigate, even to a screen the role lacks', async ({ page }) => {
    for (const [key, path, title] of [
      ['Control+2', '/app/inbox', 'Inbox'],
      ['Control+3', '/app/customers', 'Customers'],
      ['Control+4', '/app/orders', 'Orders'],
      ['Control+1', '/app/dashboard', 'Dashboard'],
      ['Control+Comma', '/app/settings/overview', 'Settings'],
    ] as const) {
      await page.keyboard.press(key);
      await expect(page).toHaveURL(new RegExp(`${path}$`));
      await expect(page.getByRole('main', { name: `${title} workspace` })).toBeVisible();
    }
  });

  test('Escape closes the notifications panel inside and outside a text field; Ctrl+K types in a field', async ({ page }) => {
    const bell = page.getByRole('button', { name: 'Notifications', exact: true });
    const panel = page.getByRole('complementary', { name: 'Notifications' });
    await bell.click();
    await expect(panel).toBeVisible();
    await expect(panel.getByText('0 unread')).toBeVisible();
    await page.keyboard.press('Escape');
    await expect(panel).toHaveCount(0);

    await page.evaluate(() => {
      const field = document.createElement('input');
      field.setAttribute('aria-label', 'Scratch field');
      document.querySelector('main')?.prepend(field);
    });
    const field = page.getByLabel('Scratch field');
    await bell.click();
    await field.focus();
    await page.keyboard.press('Control+k');
    await page.keyboard.type('k');
    await expect(field).toHaveValue('k');
    await expect(page).toHaveURL(/\/app\/dashboard$/);
    await page.keyboard.press('Control+2');
    await expect(page).toHaveURL(/\/app\/dashboard$/);
    await page.keyboard.press('Escape');
    await expect(panel).toHaveCount(0);
  });

  test('the sidebar collapses to icons with tooltips and back', async ({ page }) => {
    await page.getByRole('button', { name: 'Collapse sidebar' }).click();
    const inbox = page.getByRole('link', { name: 'Inbox', exact: true });
    await expect(inbox).toBeVisible();
    await expect(page.getByText('Ctrl+2')).toHaveCount(0);
    await inbox.hover();
    await expect(page.getByRole('tooltip', { name: 'Inbox' })).toBeVisible();
    await page.getByRole('button', { name: 'Expand sidebar' }).click();
    await expect(page.getByText('Ctrl+2')).toBeVisible();
  });
});

test('aliases: roles marks Team active with the Dashboard title; audit marks Settings', async ({ page }) => {
  await signInAs(page, owner);
  await page.evaluate(() => {
    window.history.pushState(null, '', '/app/roles/abc');
    window.dispatchEvent(new PopStateEvent('popstate'));
  });
  await expect(page.getByRole('link', { name: /^Team/ })).toHaveAttribute('aria-current', 'page');
  await expect(page.getByRole('main', { name: 'Dashboard workspace' })).toBeVisible();
  await page.evaluate(() => {
    window.history.pushState(null, '', '/app/audit');
    window.dispatchEvent(new PopStateEvent('popstate'));
  });
  await expect(page.getByRole('link', { name: /^Settings/ })).toHaveAttribute('aria-current', 'page');
});

test.describe('theme', () => {
  test('choosing a scheme from the top bar switches the tokens and is kept', async ({ page }) => {
    await signInAs(page, agent);
    const frame = page.locator('.frame');
    await expect(frame).toHaveAttribute('data-theme', 'light');
    await page.getByRole('button', { name: 'Theme: System' }).click();
    await page.getByRole('menuitemradio', { name: 'Dark' }).click();
    await expect(frame).toHaveAttribute('data-theme', 'dark');
    await expect(page.getByRole('button', { name: 'Theme: Dark' })).toBeVisible();
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--color-main').trim())).toBe('#111918');
    expect(await page.evaluate(() => localStorage.getItem('quorvia-color-scheme'))).toBe('dark');
    await page.getByRole('button', { name: 'Theme: Dark' }).click();
    await page.getByRole('menuitemradio', { name: 'Light' }).click();
    await expect(frame).toHaveAttribute('data-theme', 'light');
  });

  test('"system" follows an emulated dark preference live', async ({ page }) => {
    await page.emulateMedia({ colorScheme: 'light' });
    await signInAs(page, agent);
    const frame = page.locator('.frame');
    await expect(frame).toHaveAttribute('data-theme', 'light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect(frame).toHaveAttribute('data-theme', 'dark');
    await page.getByRole('button', { name: 'Theme: System' }).click();
    await page.getByRole('menuitemradio', { name: 'Light' }).click();
    await page.emulateMedia({ colorScheme: 'light' });
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect(frame).toHaveAttribute('data-theme', 'light');
  });
});
