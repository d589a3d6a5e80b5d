import { useCallback, useEffect, useState } from 'react';
import { AlertTriangle } from 'lucide-react';
import { isHostAvailable, openExternalUrl } from '../../../core/host/bridge';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { presentError } from '../../../ui/errorPresentation';
import { SettingsCard, StatusRow, StatusTile, StatusTiles, UnavailableNote } from '../../../ui/settings';
import { ErrorState, PermissionState } from '../../../ui/states';
import { StatusBadge } from '../../../ui/StatusBadge';
import { billingService, type Invoice, type Subscription } from './api';
import { formatKobo, localDateTime, openCheckout, STATUS } from './format';

type Loaded = { subscription?: Subscription; invoices: Invoice[]; state: 'idle' | 'loading' | 'error'; error?: string };

function Tiles({ s }: { s: Subscription | undefined }) {
  const status = s ? (STATUS[s.status] ?? { label: s.status, tone: 'neutral' as const }) : undefined;
  const renews = localDateTime(s?.currentPeriodEnd);
  const grace = localDateTime(s?.graceExpiresAt);
  return (
    <StatusTiles>
      <StatusTile
        label="Subscription"
        value={status?.label ?? 'Loading…'}
        detail={s && !s.canWrite ? 'This workspace is read-only. Your data is safe and fully readable.' : 'Writing is enabled for this workspace.'}
        tone={status?.tone ?? 'neutral'}
      />
      <StatusTile
        label="Setup fee"
        value={s ? (s.setupFeeRequired ? 'Outstanding' : 'Paid') : 'N/A'}
        detail={s && s.setupFeeKobo > 0 ? formatKobo(s.setupFeeKobo, s.currency) : 'No setup fee is configured.'}
        tone={s?.setupFeeRequired ? 'warning' : 'success'}
      />
      <StatusTile label="Renews" value={renews ?? 'Not recorded'} detail={grace ? `Grace period ends ${grace}.` : 'Billed monthly through Paystack.'} tone={grace ? 'warning' : 'neutral'} />
      {s?.enforcementEnabled ? (
        <StatusTile label="Enforcement" value="Active" detail="Writes are restricted when the subscription lapses." tone="success" />
      ) : (
        <StatusTile label="Enforcement" value="Not enforced" detail="Billing state is recorded but does not restrict access." />
      )}
    </StatusTiles>
  );
}

function InvoiceHistory({ invoices }: { invoices: Invoice[] }) {
  return (
    <SettingsCard title="Invoice history">
      {invoices.length === 0 ? (
        <StatusRow label="No invoices yet" detail="Invoices appear here once a payment has been attempted." />
      ) : (
        <ul className="settings-sections" aria-label="Invoices">
          {invoices.map((i) => (
            <li key={i.id} className="settings-status-row">
              <span className="settings-status-text">
                <span className="settings-status-label">{i.description || (i.kind === 'setup_fee' ? 'Setup fee' : 'Subscription')}</span>
                <span className="settings-status-detail">{localDateTime(i.paidAt) ?? localDateTime(i.createdAt) ?? 'Not recorded'}</span>
              </span>
              <span>{formatKobo(i.amountKobo, i.currency)}</span>
              <StatusBadge status={i.status === 'paid' ? 'success' : i.status === 'failed' ? 'failed' : 'neutral'} label={i.status} />
            </li>
          ))}
        </ul>
      )}
    </SettingsCard>
  );
}

export function BillingSection() {
  const permissions = usePermissions();
  const canView = permissions.can('billing.view');
  const canManage = permissions.can('billing.manage');
  const [data, setData] = useState<Loaded>({ invoices: [], state: 'loading' });
  const [busy, setBusy] = useState(false);
  const [actionError, setActionError] = useState<string | undefined>();

  const load = useCallback(async () => {
    setData((d) => ({ ...d, state: 'loading' }));
    try {
      const [subscription, invoices] = await Promise.all([billingService.getSubscription(), billingService.listInvoices(1, 25)]);
      setData({ subscription, invoices, state: 'idle' });
    } catch (failure) {
      setData((d) => ({ ...d, state: 'error', error: presentError(failure).message }));
    }
  }, []);

  useEffect(() => {
    if (!canView) return;
    let live = true;
    Promise.all([billingService.getSubscription(), billingService.listInvoices(1, 25)])
      .then(([subscription, invoices]) => live && setData({ subscription, invoices, state: 'idle' }))
      .catch((failure: unknown) => live && setData((d) => ({ ...d, state: 'error', error: presentError(failure).message })));
    return () => {
      live = false;
    };
  }, [canView]);

  const start = async (kind: 'setup' | 'subscription') => {
    setBusy(true);
    setActionError(undefined);
    try {
      const url = kind === 'setup' ? await billingService.initializeSetupFee() : await billingService.initializeSubscription();
      if (url) await openCheckout(url, isHostAvailable() ? openExternalUrl : undefined);
      await load();
    } catch (failure) {
      setActionError(presentError(failure).message);
    } finally {
      setBusy(false);
    }
  };

  const s = data.subscription;
  return (
    <section className="settings-section" aria-label="Billing and plan">
      <h3>Billing and plan</h3>
      {!canView ? (
        <PermissionState permission="billing.view" />
      ) : data.state === 'error' ? (
        <ErrorState
          description={data.error || 'Billing information could not be loaded.'}
          action={<button type="button" className="btn btn-secondary" onClick={() => void load()}>Try again</button>}
        />
      ) : (
        <>
          <Tiles s={s} />
          <SettingsCard title="Billing controls">
            {actionError ? (
              <p className="settings-unavailable" role="alert"><AlertTriangle size={14} aria-hidden="true" />{actionError}</p>
            ) : null}
            {canManage ? (
              <div className="settings-actions" style={{ justifyContent: 'flex-start' }}>
                {s?.setupFeeRequired && s.setupFeeKobo > 0 ? (
                  <button type="button" className="btn btn-primary" disabled={busy} aria-busy={busy || undefined} onClick={() => void start('setup')}>
                    {busy ? <span className="spinner" aria-hidden="true" /> : null}
                    Pay setup fee ({formatKobo(s.setupFeeKobo, s.currency)})
                  </button>
                ) : null}
                {s && !s.setupFeeRequired && s.status !== 'active' ? (
                  <button type="button" className="btn btn-primary" disabled={busy} aria-busy={busy || undefined} onClick={() => void start('subscription')}>
                    {busy ? <span className="spinner" aria-hidden="true" /> : null}
                    Start monthly subscription
                  </button>
                ) : null}
                <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => void load()}>Refresh</button>
              </div>
            ) : (
              <StatusRow label="Payment actions" detail="Managing the subscription requires the billing.manage permission." status="Restricted" />
            )}
          </SettingsCard>
          <InvoiceHistory invoices={data.invoices} />
        </>
      )}
      <UnavailableNote>Payment is completed on Paystack&apos;s hosted checkout. Quorvia never receives or stores card details, only an opaque payment reference.</UnavailableNote>
    </section>
  );
}
