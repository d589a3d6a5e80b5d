export type LaunchStep = {
  eyebrow: string;
  navLabel: string;
  headline: string;
  body: string;
  outcome: string;
  button: string;
  route: string;
  readiness: { title: string; detail: string };
  banner: { title: string; detail: string; outcome: string };
};

export const LAUNCH_STEPS: readonly LaunchStep[] = [
  {
    eyebrow: 'FOUNDATION · 1 OF 4',
    navLabel: 'Connect a channel',
    headline: 'Connect the channel your customers already use',
    body: 'Review WhatsApp setup in Settings when your Business configuration is ready. Nothing sends until a provider is explicitly authorized and enabled.',
    outcome: 'Outcome: inbound conversations can land in Inbox.',
    button: 'Review channel settings',
    route: '/app/settings/integrations',
    readiness: { title: 'Customer channel', detail: 'Review connection' },
    banner: {
      title: 'Connect your customer channel',
      detail: 'Review the connection controls on this page. Your workspace remains in draft mode until you explicitly authorize and enable a provider.',
      outcome: 'Return to the launch plan when you are ready to continue or defer this step.',
    },
  },
  {
    eyebrow: 'FOUNDATION · 2 OF 4',
    navLabel: 'Add your first customer',
    headline: 'Create your first customer record',
    body: 'Add a customer now, or let the first inbound conversation create one automatically. Keep contact details, conversations, orders, and notes together from day one.',
    outcome: 'Outcome: every conversation has a clear customer home.',
    button: 'Add a customer',
    route: '/app/customers',
    readiness: { title: 'Customer records', detail: 'Add your first one' },
    banner: {
      title: 'Create your first customer',
      detail: 'Add a real customer record or review how inbound conversations create customer records automatically.',
      outcome: 'Return to the launch plan to continue with products and team ownership.',
    },
  },
  {
    eyebrow: 'OPERATIONS · 3 OF 4',
    navLabel: 'Start your catalogue',
    headline: 'Give your catalogue a starting point',
    body: 'Add the products or services your team sells most often. Agents can use them while working conversations and building orders without switching tools.',
    outcome: 'Outcome: your team can quote and build orders consistently.',
    button: 'Add a product',
    route: '/app/products',
    readiness: { title: 'Products', detail: 'Add your best sellers' },
    banner: {
      title: 'Give your catalogue a starting point',
      detail: 'Add the products or services your team uses most often. You can start small and extend the catalogue later.',
      outcome: 'Return to the launch plan when your first catalogue items are in place.',
    },
  },
  {
    eyebrow: 'OPERATIONS · 4 OF 4',
    navLabel: 'Invite your team',
    headline: 'Make ownership clear for the team',
    body: 'Invite the people who will work the Inbox and give each person the access they need. Clear ownership keeps follow-ups from getting lost.',
    outcome: 'Outcome: every conversation can have a responsible owner.',
    button: 'Invite teammates',
    route: '/app/team',
    readiness: { title: 'Team ownership', detail: 'Invite collaborators' },
    banner: {
      title: 'Make ownership clear for the team',
      detail: 'Review team access and invite the people responsible for customer conversations.',
      outcome: 'Return to the launch plan to finish setup and start working from the dashboard.',
    },
  },
];

export const LAST_STEP = LAUNCH_STEPS.length - 1;
export const SHOWN_KEY = 'og_shown';

/** A step index from the address: a whole number from 0 to 3, anything else 0. */
export function readStepIndex(value: string | null | undefined): number {
  if (value === null || value === undefined || value.trim() === '') return 0;
  const n = Number(value);
  return Number.isInteger(n) && n >= 0 && n <= LAST_STEP ? n : 0;
}

export function clampStep(index: number): number {
  return Number.isInteger(index) ? Math.min(Math.max(index, 0), LAST_STEP) : 0;
}

export function stepsAfterText(position: number): string {
  return position >= LAUNCH_STEPS.length ? 'Final step' : `${LAUNCH_STEPS.length - position} steps after this`;
}

export function taskPath(index: number): string {
  return `${LAUNCH_STEPS[index]!.route}?launch=active&launchStep=${index}`;
}

/** Marks the plan shown for this run; true only the first time. Without storage it never shows by itself. */
export function claimFirstShowing(storage: Pick<Storage, 'getItem' | 'setItem'> | undefined): boolean {
  try {
    if (!storage || storage.getItem(SHOWN_KEY)) return false;
    storage.setItem(SHOWN_KEY, '1');
    return true;
  } catch {
    return false;
  }
}
