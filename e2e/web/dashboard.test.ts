import { expect, test, type APIRequestContext, type Page } from '@playwright/test';
import { accountFor } from './accounts';
import { apiCall, apiToken, fillSignIn, openFromSidebar, openSignIn, signInAs, uniquePhone, uniqueWord, type WireCustomer } from './helpers';
import { seriousViolations } from './axe';

const owner = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'owner');
const agent = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'agent');

test.describe.configure({ timeout: 90_000 });

type WireOrder = { id: string; order_number: string };
type WireTicket = { id: string; ticket_number: string };

/** A customer, an order and a long-breached ticket of this test's own. */
async function arrange(request: APIRequestContext, word: string) {
  const token = await apiToken(request, owner);
  const customer = await apiCall<WireCustomer>(request, token, 'POST', '/customers', {
    display_name: `${word} Achieng`,
    primary_phone: uniquePhone(),
    source: 'manual',
  });
  const order = await apiCall<WireOrder>(request, token, 'POST', '/orders', {
    customer_id: customer.id,
    items: [{ product_name: `${word} basket`, quantity: 1, unit_price: '1500.00', sku: 'BSK' }],
  });
  // Due long ago, so it heads the SLA list whatever else the demo holds.
  const ticket = await apiCall<WireTicket>(request, token, 'POST', '/tickets', {
    title: `${word} parcel missing`,
    customer_id: customer.id,
    due_at: '2001-01-01T09:00',
  });
  return { customer, order, ticket };
}

function dashboard(page: Page) {
  return page.getByRole('main', { name: 'Dashboard workspace' });
}

async function animationsFinished(page: Page) {
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity),
  );
}

async function expectAccessible(page: Page, name: string) {
  await animationsFinished(page);
  const shots = process.env.QUORVIA_SCREENSHOT_DIR;
  if (shots) await page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
  expect(await seriousViolations(page)).toEqual([]);
}

test('the owner reads the dashboard, changes the range and opens a ticket at risk', async ({ page, request }) => {
  const word = uniqueWord('Dash');
  const { ticket } = await arrange(request, word);
  await signInAs(page, owner);
  const main = dashboard(page);
  await expect(main.getByRole('heading', { name: 'Welcome back, Savanna Goods' })).toBeVisible();
  await expect(main.getByText('API connected')).toBeVisible();
  await expect(main.getByRole('group', { name: 'Dashboard view' }).getByRole('button')).toHaveText(['Operator', 'Manager', 'Owner']);
  const snapshot = main.getByRole('region', { name: 'Business snapshot' });
  await expect(snapshot).toContainText('total in range');
  await expect(main.getByRole('region', { name: 'Needs attention' })).toContainText(/past (its|their) due time/);

  await expect(main.getByRole('region', { name: 'Team capacity' })).toHaveCount(0);
  await main.getByRole('button', { name: 'Manager', exact: true }).click();
  await expect(main.getByRole('region', { name: 'Team capacity' })).toContainText('open items');
  await expect(main.getByRole('img', { name: 'Incoming and resolved conversation trend' })).toBeVisible();

  const week = page.waitForResponse((r) => r.url().includes('/api/v1/dashboard/overview?range=7d') && r.ok());
  await main.getByRole('button', { name: 'Last 7 days' }).click();
  await week;
  await expect(main.getByRole('button', { name: 'Last 7 days' })).toHaveAttribute('aria-pressed', 'true');
  await expect(main.getByRole('region', { name: 'Flow trend' })).toContainText('Incoming versus resolved work in Last 7 days.');

  const risk = main.getByRole('region', { name: 'At risk' });
  const row = risk.getByRole('link', { name: new RegExp(ticket.ticket_number) });
  await expect(row).toContainText('Breached');
  await row.click();
  await expect(page).toHaveURL(new RegExp(`/app/tickets/${ticket.id}$`));
});

test('an agent starts in the operator view and is not offered the owner view', async ({ page }) => {
  await signInAs(page, agent);
  const main = dashboard(page);
  // Agents may see the team, so the manager view is offered; settings are not theirs.
  await expect(main.getByRole('group', { name: 'Dashboard view' }).getByRole('button')).toHaveText(['Operator', 'Manager']);
  await expect(main.getByRole('button', { name: 'Operator' })).toHaveAttribute('aria-pressed', 'true');
  await expect(main.getByRole('region', { name: 'Setup checklist' })).toBeVisible();
  await expect(main.getByRole('region', { name: 'Team capacity' })).toHaveCount(0);
  await expect(main.getByRole('region', { name: 'Outcome signals' })).toHaveCount(0);
  await main.getByRole('region', { name: 'Setup checklist' }).getByRole('link', { name: /Start your catalogue/ }).click();
  await expect(page).toHaveURL(/\/app\/products$/);
});

test('analytics shows the figures and asks for a week', async ({ page }) => {
  await signInAs(page, owner);
  await openFromSidebar(page, 'Analytics');
  await expect(page).toHaveURL(/\/app\/analytics$/);
  const main = page.getByRole('main', { name: 'Analytics workspace' });
  await expect(main.getByRole('region', { name: 'Overview' })).toContainText('Tickets created');
  await expect(main.getByRole('table', { name: 'Agent performance metrics' })).toContainText(`${owner.first_name} ${owner.last_name}`);
  await expect(main.getByRole('img', { name: 'Revenue trend' })).toBeVisible();
  const week = page.waitForResponse((r) => r.url().includes('/api/v1/analytics/overview?days=7') && r.ok());
  await main.getByRole('group', { name: 'Date range' }).getByRole('button', { name: 'Today' }).click();
  await week;
  await expect(main.getByRole('button', { name: 'Today' })).toHaveAttribute('aria-pressed', 'true');
  await expect(main.getByRole('table', { name: 'Broadcast aggregate performance' })).toBeVisible();
  // The figures are the workspace's own; nothing claims otherwise, and no filter is offered that the server ignores.
  await expect(main.getByText("Figures are computed from this workspace's records for the chosen period.")).toBeVisible();
  await expect(main.getByText(/simulated/i)).toHaveCount(0);
  await expect(main.getByRole('toolbar', { name: 'Analytics filters' }).getByRole('combobox')).toHaveCount(0);
});

test('the palette finds a customer, an order and a screen and opens each', async ({ page, request }) => {
  const word = uniqueWord('Find');
  const { customer, order } = await arrange(request, word);
  await signInAs(page, owner, '/app/customers');
  await expect(page.getByRole('link', { name: `${word} Achieng` })).toBeVisible();

  const palette = page.getByRole('dialog', { name: 'Global search' });
  await page.keyboard.press('Control+k');
  await palette.getByRole('combobox').fill(word.toLowerCase());
  await expect(palette.getByRole('option', { name: new RegExp(`Customer\\s*${word} Achieng`) })).toBeVisible();
  await page.keyboard.press('Enter');
  await expect(page).toHaveURL(new RegExp(`/app/customers/${customer.id}$`));
  await expect(palette).toHaveCount(0);

  await openFromSidebar(page, 'Orders');
  await expect(page.getByText(order.order_number).first()).toBeVisible();
  await page.getByRole('button', { name: /Search/ }).first().click();
  await palette.getByRole('combobox').fill(order.order_number);
  const found = palette.getByRole('option', { name: new RegExp(`Order ${order.order_number}`) });
  await expect(found).toContainText(`${word} Achieng`);
  await found.click();
  await expect(page).toHaveURL(new RegExp(`/app/orders/${order.id}$`));

  await page.keyboard.press('Control+k');
  await palette.getByRole('combobox').fill('analytcs');
  await expect(palette.getByRole('group', { name: 'Navigate' }).getByRole('option')).toHaveText(['Open Analytics']);
  // The records of the empty query stay until this text's search answers (none match).
  await expect(palette.getByRole('group', { name: 'Records' })).toHaveCount(0);
  await page.keyboard.press('Enter');
  await expect(page).toHaveURL(/\/app\/analytics$/);

  // Pattern characters and a very long text are plain text to the search.
  const odd = `(.*[${'z'.repeat(5000)}`;
  await page.keyboard.press('Control+k');
  await palette.getByRole('combobox').fill(odd);
  await expect(palette.getByText(`No records match "${odd}"`)).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(palette).toHaveCount(0);
});

test('the launch plan greets the first sign-in, leads to a task and back', async ({ page }) => {
  await openSignIn(page, { launchPlan: true });
  await fillSignIn(page, owner);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  const plan = page.getByRole('dialog', { name: 'Connect the channel your customers already use' });
  await expect(plan).toContainText('Savanna Goods');
  await plan.getByRole('button', { name: 'Continue to next step' }).click();
  const second = page.getByRole('dialog', { name: 'Create your first customer record' });
  await expect(second).toContainText('2 / 4');
  await second.getByRole('navigation', { name: 'Setup steps' }).getByRole('button', { name: /Start your catalogue/ }).click();
  const third = page.getByRole('dialog', { name: 'Give your catalogue a starting point' });
  await expect(third).toContainText('1 steps after this');
  await third.getByRole('button', { name: 'Add a product' }).click();

  await expect(page).toHaveURL(/\/app\/products\?launch=active&launchStep=2$/);
  const banner = page.getByRole('region', { name: 'Launch plan task' });
  await expect(banner).toContainText('Launch plan · Step 3 of 4');
  await banner.getByRole('button', { name: 'Return to launch plan' }).click();
  await expect(third).toBeVisible();
  await expect(page).toHaveURL(/\/app\/products$/);
  await page.keyboard.press('Escape');
  await expect(third).toHaveCount(0);

  // Shown once per run; an unknown step in a resume address opens the first.
  await page.reload();
  await expect(page.getByRole('button', { name: `User menu for ${owner.first_name} ${owner.last_name}` })).toBeVisible();
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await page.goto('/app/dashboard?launch=resume&launchStep=two');
  await expect(plan).toBeVisible();
  await expect(page).toHaveURL(/\/app\/dashboard$/);
});

for (const scheme of ['light', 'dark'] as const) {
  test(`dashboard, analytics, palette and launch plan pass axe (${scheme})`, async ({ page }) => {
    await page.emulateMedia({ colorScheme: scheme });
    await signInAs(page, owner);
    await dashboard(page).getByRole('button', { name: 'Manager', exact: true }).click();
    await expect(dashboard(page).getByRole('region', { name: 'Business snapshot' })).toBeVisible();
    await expectAccessible(page, `dashboard-${scheme}`);

    await openFromSidebar(page, 'Analytics');
    await expect(page.getByRole('table', { name: 'Agent performance metrics' })).toBeVisible();
    await expectAccessible(page, `analytics-${scheme}`);

    await page.keyboard.press('Control+k');
    await expect(page.getByRole('dialog', { name: 'Global search' }).getByRole('option').first()).toBeVisible();
    await expectAccessible(page, `palette-${scheme}`);
    await page.keyboard.press('Escape');

    await page.goto('/app/dashboard?launch=resume&launchStep=3');
    await expect(page.getByRole('dialog', { name: 'Make ownership clear for the team' })).toBeVisible();
    await expectAccessible(page, `launch-${scheme}`);
  });
}
