import { expect, test } from '@playwright/test';
import { apiCall, signInAs, toast } from './helpers';
import { conversationOf, expectNoSeriousViolations, inboxAccount, ownerToken } from './inboxJourneys';

const agent = inboxAccount('agent');

test('take a copilot draft and send it', async ({ page, request }) => {
  const token = await ownerToken(request);
  const conversation = await conversationOf(request, token, 'Draft Journey');
  await signInAs(page, agent, `/app/inbox/${conversation.id}`);
  await page.getByRole('button', { name: 'Suggest a reply with AI' }).click();
  const box = page.getByRole('textbox', { name: 'Write a WhatsApp reply (sending disabled)' });
  await expect(box).toHaveValue(/^Hello Draft, thank you for your message\. We will send you the current price/);
  await expect(page.getByText('AI-suggested draft')).toBeVisible();
  const drafted = await box.inputValue();
  await box.fill(`${drafted} Asante!`);
  await page.getByRole('button', { name: 'Send reply' }).click();
  await expect(toast(page, 'Message sent')).toBeVisible();
  await expect(page.getByRole('article', { name: 'Outbound message' }).filter({ hasText: `${drafted} Asante!` }).first()).toBeVisible();
  await expect(page.getByText('AI-suggested draft')).toHaveCount(0);
  await expect
    .poll(async () => {
      const drafts = await apiCall<{ items: { body: string }[] }>(request, token, 'GET', `/copilot/drafts?status=accepted&conversation_id=${conversation.id}`);
      return drafts.items.length;
    })
    .toBeGreaterThan(0);
});

test('ask the copilot a question', async ({ page }) => {
  await signInAs(page, agent, '/app/copilot');
  await expect(page.locator('h2.page-header-title')).toHaveText('AI Copilot');
  await expect(page.getByRole('region', { name: 'AI Provider' })).toContainText('Built-in (local, no network)');
  await page.getByRole('textbox', { name: 'Ask the AI Copilot a question' }).fill('How many customers do we have?');
  await page.getByRole('button', { name: 'Send', exact: true }).click();
  const log = page.getByRole('log', { name: 'Copilot conversation' });
  await expect(log.getByText('How many customers do we have?')).toBeVisible();
  await expect(log.getByText(/^The workspace has \d+ customers\./)).toBeVisible();
  await expect(page.getByRole('list', { name: 'Active safety controls' }).getByRole('listitem')).toHaveCount(5);
});

for (const scheme of ['light', 'dark'] as const) {
  test(`copilot screen has no serious accessibility findings (${scheme})`, async ({ page }) => {
    test.setTimeout(90_000);
    await page.emulateMedia({ colorScheme: scheme });
    await signInAs(page, agent, '/app/copilot');
    await expect(page.getByRole('region', { name: 'AI Provider' })).toBeVisible();
    await expectNoSeriousViolations(page, `copilot-${scheme}`);
  });
}
