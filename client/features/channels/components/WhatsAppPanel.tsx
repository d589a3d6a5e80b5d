import { RefreshCw } from 'lucide-react';
import { useEffect, type FormEvent } from 'react';
import { isHostAvailable, openExternalUrl } from '../../../core/host/bridge';
import { FormField } from '../../../ui/FormField';
import type { WhatsAppConnection } from '../model';
import { connectionStatus, recordedTime, templateCount, whatsappActions } from '../status';
import { FlowsSection } from './FlowsSection';
import { ErrorLine, SettingsCard, ToneBadge, UnavailableNote } from './SettingsBits';
import { useWhatsAppPanel, type WhatsAppPanelModel } from './useWhatsAppPanel';

export const META_SETUP_GUIDE = 'https://developers.facebook.com/docs/whatsapp/cloud-api/get-started';

/** Opens an address in the system browser; a plain browser tab where the desktop host is absent. */
export async function openInBrowser(url: string): Promise<void> {
  if (isHostAvailable()) return openExternalUrl(url);
  window.open(url, '_blank', 'noopener');
}

export function WhatsAppPanel({ model }: { model?: WhatsAppPanelModel }) {
  const own = useWhatsAppPanel();
  const m = model ?? own;
  const { load } = m;
  useEffect(() => {
    void load();
  }, [load]);
  const empty = m.connections.length === 0;
  return (
    <SettingsCard
      id="whatsapp-connections"
      title="WhatsApp connections"
      description="Manage your Meta WhatsApp Cloud API connections. Access tokens stay server-side and are never returned to this application."
      actions={
        !m.loading && !empty ? (
          <button type="button" className="btn btn-secondary" onClick={() => void m.load()}>
            <RefreshCw size={14} aria-hidden="true" /> Refresh
          </button>
        ) : null
      }
    >
      <UnavailableNote>Message delivery follows this workspace’s backend safety policy. Connection setup and live sending remain separate controls.</UnavailableNote>
      <ManualSetup m={m} />
      {m.loading ? <p className="channels-status-line">Loading connections…</p> : null}
      {m.loadError ? <ErrorLine>{m.loadError}</ErrorLine> : null}
      {m.actionError ? <ErrorLine>{m.actionError}</ErrorLine> : null}
      {empty && !m.loadError && !m.loading ? (
        <div>
          <p className="channels-status-line">No WhatsApp channel is connected yet.</p>
          <p className="channels-muted">Open manual setup only when you have the Meta account details ready.</p>
        </div>
      ) : null}
      {!empty ? (
        <ul className="channels-list" aria-label="WhatsApp connections">
          {m.connections.map((c) => (
            <ConnectionCard key={c.id} c={c} m={m} />
          ))}
        </ul>
      ) : null}
    </SettingsCard>
  );
}

function ManualSetup({ m }: { m: WhatsAppPanelModel }) {
  const hasConnections = m.connections.length > 0;
  const selected = m.connections.find((c) => c.id === m.selectedId);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void m.save();
  };
  const field = (name: 'displayName' | 'wabaId' | 'phoneNumberId' | 'phoneNumber') => ({
    value: m.form[name],
    onChange: (e: { target: { value: string } }) => m.setForm({ ...m.form, [name]: e.target.value }),
  });
  return (
    <details className="channels-details">
      <summary>
        Set up WhatsApp manually <span className="channels-muted">Use this only when you already have Meta account details.</span>
      </summary>
      <p className="channels-muted">
        Find the WhatsApp Business Account ID, phone number ID, and display number in your Meta Developer app under <strong>WhatsApp → API Setup</strong>. Generate an access token there;
        paste it only into this protected field, never into chat.{' '}
        <a
          href={META_SETUP_GUIDE}
          onClick={(e) => {
            e.preventDefault();
            void openInBrowser(META_SETUP_GUIDE).catch(() => undefined);
          }}
        >
          Open Meta’s setup guide
        </a>
      </p>
      <form className="channels-form" aria-label="Manual WhatsApp setup" onSubmit={submit}>
        <div style={{ gridColumn: '1 / -1' }} className="channels-card-head">
          <div>
            <h3 className="channels-card-title">Manual WhatsApp setup</h3>
            <p className="channels-muted">Store identifiers and an access token server-side. Token values are never returned.</p>
          </div>
          {hasConnections ? (
            <button type="button" className="btn btn-secondary" onClick={m.startNew}>
              New connection
            </button>
          ) : null}
        </div>
        {hasConnections ? (
          <FormField label="Edit connection">
            <select className="input" value={m.selectedId ?? ''} onChange={(e) => m.select(e.target.value)}>
              {m.selectedId === undefined ? <option value="">New connection</option> : null}
              {m.connections.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.displayName}
                </option>
              ))}
            </select>
          </FormField>
        ) : null}
        <FormField label="Connection name" required>
          <input className="input" required placeholder="Name this channel for your team" {...field('displayName')} />
        </FormField>
        <FormField label="Environment">
          <select className="input" value={m.form.environment} disabled={m.selectedId !== undefined} onChange={(e) => m.setForm({ ...m.form, environment: e.target.value === 'production' ? 'production' : 'test' })}>
            <option value="test">Test</option>
            <option value="production">Production</option>
          </select>
        </FormField>
        <FormField label="WABA ID" required>
          <input className="input" required placeholder="WhatsApp Business Account ID" {...field('wabaId')} />
        </FormField>
        <FormField label="Phone number ID" required>
          <input className="input" required placeholder="Meta phone number ID" {...field('phoneNumberId')} />
        </FormField>
        <FormField label="Display phone number">
          <input className="input" placeholder="Display number used in WhatsApp" {...field('phoneNumber')} />
        </FormField>
        <FormField label="Access token">
          <input
            className="input"
            type="password"
            autoComplete="off"
            placeholder={selected?.hasAccessToken ? 'Stored; enter to replace' : 'Enter token'}
            value={m.token}
            onChange={(e) => m.setToken(e.target.value)}
          />
        </FormField>
        <div className="channels-form-actions">
          <button type="button" className="btn btn-secondary" onClick={m.discard}>
            Discard
          </button>
          <button type="submit" className="btn btn-primary" disabled={m.saving}>
            {m.saving ? 'Saving...' : m.selectedId ? 'Update connection' : 'Create connection'}
          </button>
        </div>
      </form>
    </details>
  );
}

function ConnectionCard({ c, m }: { c: WhatsAppConnection; m: WhatsAppPanelModel }) {
  const status = connectionStatus(c.status);
  const can = whatsappActions(c.status);
  const busy = m.actionId === c.id;
  const synced = m.templates[c.id] ?? [];
  const facts: [string, string][] = [
    ['Token', c.hasAccessToken ? 'Stored server-side' : 'Not stored'],
    ['Verified business', c.verifiedBusinessName ?? 'Not verified'],
    ['Verified at', recordedTime(c.verifiedAt)],
    ['Subscription', c.subscriptionStatus ?? 'Not subscribed'],
    ['Subscribed at', recordedTime(c.subscribedAt ?? c.activatedAt)],
  ];
  return (
    <li className="channels-connection" aria-label={c.displayName}>
      <div className="channels-connection-head">
        <div>
          <h3 className="channels-connection-name">{c.displayName}</h3>
          <span className="channels-muted">
            Env: {c.environment}
            {c.phoneNumber ? ` · Phone: ${c.phoneNumber}` : ''}
            {c.wabaId ? ` · WABA: ${c.wabaId}` : ''}
          </span>
        </div>
        <ToneBadge tone={status.tone}>{status.label}</ToneBadge>
      </div>
      <dl className="channels-facts">
        {facts.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      {c.lastErrorCode ? <ErrorLine>{`${c.lastErrorCode}: ${c.lastErrorDetail ?? ''}`}</ErrorLine> : null}
      <div className="channels-actions">
        {can.verify ? (
          <button type="button" className="btn btn-secondary" disabled={busy} aria-label={`Verify ${c.displayName}`} onClick={() => void m.verify(c.id)}>
            Verify
          </button>
        ) : null}
        {can.subscribe ? (
          <button type="button" className="btn btn-primary" disabled={busy} aria-label={`Subscribe ${c.displayName} to webhooks`} onClick={() => void m.subscribe(c.id)}>
            Subscribe to webhooks
          </button>
        ) : null}
        {can.templates ? (
          <>
            <button type="button" className="btn btn-secondary" disabled={busy} aria-label={`Sync templates for ${c.displayName}`} onClick={() => void m.syncTemplates(c.id)}>
              Sync templates
            </button>
            <span className="channels-muted">{templateCount(synced.length)}</span>
          </>
        ) : null}
      </div>
      {can.templates && synced.length > 0 ? (
        <ul className="channels-templates" aria-label={`Synced templates of ${c.displayName}`}>
          {synced.slice(0, 4).map((t) => (
            <li key={t.id}>
              <strong>{t.name}</strong>
              <span className="channels-muted">
                {t.language} - {t.category}
              </span>
              <span>{t.bodyText}</span>
            </li>
          ))}
        </ul>
      ) : null}
      {c.status === 'active' ? <FlowsSection connection={c} m={m} busy={busy} /> : null}
    </li>
  );
}
