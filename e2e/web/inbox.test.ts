import { expect, test } from '@playwright/test';
import { accountFor } from './accounts';
import { apiCall, apiToken, signInAs, toast, uniquePhone, uniqueWord } from './helpers';
import { conversationOf, expectNoSeriousViolations, inboxAccount, ownerToken } from './inboxJourneys';

const agent = inboxAccount('agent');

test('read a thread and reply', async ({ page, request }) => {
  const token = await ownerToken(request);
  const conversation = await conversationOf(request, token, 'Reply Journey');
  await signInAs(page, agent, '/app/inbox');
  await page.getByRole('button', { name: /^Reply Journey, open/ }).click();
  await expect(page).toHaveURL(new RegExp(`/app/inbox/${conversation.id}$`));
  const timeline = page.getByRole('log', { name: 'Message timeline' });
  await expect(timeline.getByText('Hello, is the 2kg pack of unga in stock?')).toBeVisible();
  // Opening it read the unread messages.
  await expect(page.getByRole('button', { name: 'Reply Journey, open' })).toBeVisible();

  const reply = `Yes, in stock ${uniqueWord('r')}`;
  await page.getByRole('textbox', { name: 'Write a WhatsApp reply (sending disabled)' }).fill(reply);
  await page.getByRole('textbox', { name: 'Write a WhatsApp reply (sending disabled)' }).press('Control+Enter');
  await expect(toast(page, 'Message sent')).toBeVisible();
  await expect(timeline.getByRole('article', { name: 'Outbound message' }).filter({ hasText: reply })).toBeVisible();
  await expect(page.getByRole('textbox', { name: 'Write a WhatsApp reply (sending disabled)' })).toHaveValue('');

  // A note stays inside the team.
  await page.getByRole('button', { name: 'Internal note' }).click();
  const note = `Offer delivery ${uniqueWord('n')}`;
  await page.getByRole('textbox', { name: 'Write an internal note (not sent to customer)' }).fill(note);
  await page.getByRole('button', { name: 'Save note' }).click();
  await expect(timeline.getByRole('article', { name: 'Internal note message' }).filter({ hasText: note })).toBeVisible();
});

test('send an attachment', async ({ page, request }) => {
  const token = await ownerToken(request);
  const conversation = await conversationOf(request, token, 'Attach Journey');
  await signInAs(page, agent, `/app/inbox/${conversation.id}`);
  const png = Buffer.from('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082', 'hex');
  const name = `${uniqueWord('shoe')}.png`;
  await page.getByLabel('Attach media').setInputFiles({ name, mimeType: 'image/png', buffer: png });
  await expect(page.getByText(name)).toBeVisible();
  await page.getByRole('button', { name: 'Send reply' }).click();
  await expect(toast(page, 'Attachment sent')).toBeVisible();
  const bubble = page.getByRole('log', { name: 'Message timeline' }).getByRole('article', { name: 'Outbound message' }).filter({ hasText: name });
  await expect(bubble).toContainText('Image attachment');
  await expect(page.getByRole('button', { name: 'Remove attachment' })).toHaveCount(0);
});

test('assign and resolve', async ({ page, request }) => {
  const token = await ownerToken(request);
  const conversation = await conversationOf(request, token, 'Assign Journey');
  // Start from the seeded state whatever an earlier attempt left.
  await apiCall(request, token, 'POST', `/conversations/${conversation.id}/assign`, { membership_id: null });
  await apiCall(request, token, 'POST', `/conversations/${conversation.id}/status`, { status: 'open' });
  await signInAs(page, agent, `/app/inbox/${conversation.id}`);
  const agentName = `${agent.first_name} ${agent.last_name}`;
  await page.getByLabel('Agent', { exact: true }).selectOption({ label: agentName });
  await expect(toast(page, 'Assignment updated')).toBeVisible();
  await page.getByLabel('Status', { exact: true }).selectOption('resolved');
  await expect(toast(page, 'Conversation resolved')).toBeVisible();
  await expect(page.getByRole('button', { name: 'Assign Journey, resolved' })).toBeVisible();
  await page.getByRole('button', { name: 'Mine', exact: true }).click();
  await expect(page.getByRole('button', { name: 'Assign Journey, resolved' })).toBeVisible();
});

test('a failed send is retried once the number is corrected', async ({ page, request }) => {
  const token = await ownerToken(request);
  const conversation = await conversationOf(request, token, 'Retry Journey');
  await apiCall(request, token, 'PATCH', `/customers/${conversation.customer_id}`, { primary_phone: '+254700555105' });
  await signInAs(page, agent, `/app/inbox/${conversation.id}`);
  const text = `Your order ships today ${uniqueWord('t')}`;
  await page.getByRole('textbox', { name: 'Write a WhatsApp reply (sending disabled)' }).fill(text);
  await page.getByRole('button', { name: 'Send reply' }).click();
  const bubble = page.getByRole('article', { name: 'Outbound message' }).filter({ hasText: text });
  await expect(bubble.getByRole('alert')).toHaveText('Recipient error');
  await expect(bubble.getByLabel('Status: failed')).toBeVisible();

  await apiCall(request, token, 'PATCH', `/customers/${conversation.customer_id}`, { primary_phone: uniquePhone() });
  await bubble.getByRole('button', { name: 'Retry sending this message' }).click();
  await expect(toast(page, 'Retry started')).toBeVisible();
  await expect(bubble.getByLabel('Status: sent')).toBeVisible();
  await expect(bubble.getByRole('alert')).toHaveCount(0);
});

test('markup in messages stays text and a viewer cannot reply', async ({ page, request }) => {
  const token = await ownerToken(request);
  const conversation = await conversationOf(request, token, 'Markup <b>Journey</b>');
  await signInAs(page, inboxAccount('viewer'), `/app/inbox/${conversation.id}`);
  const timeline = page.getByRole('log', { name: 'Message timeline' });
  await expect(timeline.getByText('<img src=x onerror=alert(1)> hi')).toBeVisible();
  await expect(timeline.getByText('Check <script>alert(2)</script> later')).toBeVisible();
  await expect(page.locator('img[src="x"]')).toHaveCount(0);
  await expect(page.getByText('You do not have permission to reply to conversations.')).toBeVisible();
  await expect(page.getByRole('region', { name: 'Conversation thread' }).getByRole('heading', { name: 'Markup <b>Journey</b>' })).toBeVisible();
});

test('a link opens a conversation beyond the loaded page; an unknown one falls back to the first', async ({ page, request }) => {
  // The demo workspace lists a few hundred conversations; the viewer only reads them.
  const viewer = accountFor((a) => a.slug === 'savanna-goods' && a.role === 'viewer');
  const token = await apiToken(request, viewer);
  type Row = { id: string; customer_name: string };
  const far = (await apiCall<{ items: Row[] }>(request, token, 'GET', '/conversations?limit=1&offset=150')).items[0]!;
  await signInAs(page, viewer, `/app/inbox/${far.id}`);
  const thread = page.getByRole('region', { name: 'Conversation thread' });
  await expect(thread.getByRole('heading', { name: far.customer_name })).toBeVisible();
  await expect(page.getByRole('log', { name: 'Message timeline' }).getByRole('article').first()).toBeVisible();
  await expect(page).toHaveURL(new RegExp(`/app/inbox/${far.id}$`));
  await expect(page.locator('.inbox-row').first()).toBeVisible();
  await expect(page.locator('.inbox-row[aria-current="true"]')).toHaveCount(0);

  await page.goto('/app/inbox/no-such-conversation');
  await expect(toast(page, 'Thread unavailable')).toBeVisible();
  await expect(page).not.toHaveURL(/no-such-conversation/);
  await expect(page.locator('.inbox-row[aria-current="true"]')).toHaveCount(1);
});

for (const scheme of ['light', 'dark'] as const) {
  test(`inbox has no serious accessibility findings (${scheme})`, async ({ page, request }) => {
    test.setTimeout(90_000);
    await page.emulateMedia({ colorScheme: scheme });
    const token = await ownerToken(request);
    const conversation = await conversationOf(request, token, 'Draft Journey');
    await signInAs(page, agent, `/app/inbox/${conversation.id}`);
    await expect(page.getByRole('log', { name: 'Message timeline' }).getByText('How much is delivery to Westlands?')).toBeVisible();
    await expectNoSeriousViolations(page, `inbox-${scheme}`);
  });
}

test('a long thread opens at its end and reads back page by page', async ({ page, request }) => {
  const token = await ownerToken(request);
  const conversation = await conversationOf(request, token, 'Long Thread Journey');
  await signInAs(page, agent, `/app/inbox/${conversation.id}`);
  const timeline = page.getByRole('log', { name: 'Message timeline' });
  await expect(timeline.getByText('Thread line 130', { exact: true })).toBeVisible();
  await expect(timeline.getByText('Thread line 1', { exact: true })).toHaveCount(0);

  // Scrolling to the top brings the earlier pages in above what was read.
  const first = timeline.getByText('Thread line 1', { exact: true });
  await expect(async () => {
    await timeline.evaluate((el) => el.scrollTo({ top: 0 }));
    await expect(first).toBeVisible({ timeout: 1000 });
  }).toPass();
  await expect(timeline.getByText('Thread line 130', { exact: true })).toHaveCount(0);
  await expect(timeline.getByRole('button', { name: 'Load earlier messages' })).toHaveCount(0);
});
