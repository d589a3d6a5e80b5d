/** "KES 5,000.00": the code, a space and the minor units as a grouped amount with two decimals. */
export function formatKobo(kobo: number, currency: string, locale = 'en-KE'): string {
  return `${currency} ${(kobo / 100).toLocaleString(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
}

export function localDateTime(iso: string | undefined): string | undefined {
  if (!iso) return undefined;
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? undefined : d.toLocaleString();
}

export const STATUS: Readonly<Record<string, { label: string; tone: 'neutral' | 'success' | 'warning' | 'danger' }>> = {
  pending_setup: { label: 'Setup fee due', tone: 'warning' },
  active: { label: 'Active', tone: 'success' },
  past_due: { label: 'Payment overdue', tone: 'warning' },
  grace: { label: 'Grace period', tone: 'warning' },
  read_only: { label: 'Read-only', tone: 'danger' },
  cancelled: { label: 'Cancelled', tone: 'neutral' },
};

/** Opens the provider's checkout outside the window: the host's URL opener, else a new browser window without opener. */
export async function openCheckout(url: string, hostOpen: ((url: string) => Promise<void>) | undefined): Promise<void> {
  if (hostOpen) {
    try {
      await hostOpen(url);
      return;
    } catch {
      // No host (a plain browser): fall through to a new window.
    }
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
