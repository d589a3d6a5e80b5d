import { Loader2, RefreshCw } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { FormField } from '../../../ui/FormField';
import type { InstagramConnection } from '../model';
import { readInstagramReturn, withoutInstagramReturn } from '../oauthReturn';
import { connectionStatus, instagramActions } from '../status';
import { ErrorLine, SettingsCard, ToneBadge } from './SettingsBits';
import { useInstagramPanel, type InstagramPanelModel } from './useInstagramPanel';
import { openInBrowser } from './WhatsAppPanel';

export function InstagramPanel({ model }: { model?: InstagramPanelModel }) {
  const own = useInstagramPanel(openInBrowser);
  const m = model ?? own;
  const [manualOpen, setManualOpen] = useState(false);
  const { load, acceptReturn } = m;
  const location = useLocation();
  const navigate = useNavigate();
  useEffect(() => {
    void load();
  }, [load]);
  // The login result arrives on the address, also while the section is already open.
  useEffect(() => {
    const result = readInstagramReturn(location.search);
    if (!result) return;
    void navigate({ pathname: location.pathname, search: withoutInstagramReturn(location.search), hash: location.hash }, { replace: true });
    acceptReturn(result);
  }, [location.search, location.pathname, location.hash, navigate, acceptReturn]);
  const empty = m.connections.length === 0;
  const edit = (id: string) => {
    m.select(id);
    setManualOpen(true);
  };
  return (
    <SettingsCard
      id="instagram-connections"
      title="Instagram connections"
      description="Review Instagram accounts connected to this workspace. Saved tokens stay protected on the server."
      actions={
        !m.loading && !empty ? (
          <button type="button" className="btn btn-secondary" onClick={() => void m.load()}>
            <RefreshCw size={14} aria-hidden="true" /> Refresh
          </button>
        ) : null
      }
    >
      <div className="channels-connection">
        <div className="channels-connection-head">
          <div>
            <h3 className="channels-connection-name">Connect with Instagram Login</h3>
            <span className="channels-muted">Sign in with your professional account to connect it securely.</span>
          </div>
          <button type="button" className="btn btn-primary" disabled={m.oauthBusy} onClick={() => void m.connect()}>
            {m.oauthBusy ? 'Opening Instagram…' : 'Connect Instagram'}
          </button>
        </div>
        {m.oauthNotice ? (
          <p className="channels-status-line" role="status">
            {m.oauthNotice}
          </p>
        ) : null}
      </div>
      <details className="channels-details" open={manualOpen} onToggle={(e) => setManualOpen(e.currentTarget.open)}>
        <summary>
          Set up Instagram manually <span className="channels-muted">Use this only when you already have the account details and a token.</span>
        </summary>
        <ManualForm m={m} />
      </details>
      {m.loading ? (
        <p className="channels-status-line">
          <Loader2 size={14} className="channels-spin" aria-hidden="true" /> Loading connections…
        </p>
      ) : null}
      {m.loadError ? <ErrorLine>{m.loadError}</ErrorLine> : null}
      {m.actionError ? <ErrorLine>{m.actionError}</ErrorLine> : null}
      {empty && !m.loadError && !m.loading ? (
        <div>
          <p className="channels-status-line">No Instagram account is connected yet.</p>
          <p className="channels-muted">Choose Connect Instagram to sign in securely, or use manual setup only when needed.</p>
        </div>
      ) : null}
      {!empty ? (
        <ul className="channels-list" aria-label="Instagram connections">
          {m.connections.map((c) => (
            <ConnectionCard key={c.id} c={c} m={m} onEdit={edit} />
          ))}
        </ul>
      ) : null}
    </SettingsCard>
  );
}

function ManualForm({ m }: { m: InstagramPanelModel }) {
  const selected = m.connections.find((c) => c.id === m.selectedId);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void m.save();
  };
  const field = (name: 'displayName' | 'igUserId' | 'igUsername') => ({
    value: m.form[name],
    onChange: (e: { target: { value: string } }) => m.setForm({ ...m.form, [name]: e.target.value }),
  });
  return (
    <form className="channels-form" aria-label="Manual Instagram setup" onSubmit={submit}>
      <div style={{ gridColumn: '1 / -1' }} className="channels-card-head">
        <div>
          <h3 className="channels-card-title">Manual Instagram setup</h3>
          <p className="channels-muted">Store identifiers and an access token server-side. Token values are never returned.</p>
        </div>
        {m.connections.length > 0 ? (
          <button type="button" className="btn btn-secondary" onClick={m.startNew}>
            New connection
          </button>
        ) : null}
      </div>
      <FormField label="Display name" required>
        <input className="input" required {...field('displayName')} />
      </FormField>
      <FormField label="Environment">
        <select className="input" value={m.form.environment} onChange={(e) => m.setForm({ ...m.form, environment: e.target.value === 'production' ? 'production' : 'test' })}>
          <option value="test">Test</option>
          <option value="production">Production</option>
        </select>
      </FormField>
      <FormField label="Instagram professional account ID (ig_user_id)">
        <input className="input" placeholder="Instagram professional account ID" {...field('igUserId')} />
      </FormField>
      <FormField label="Username (optional)">
        <input className="input" placeholder="Instagram username" {...field('igUsername')} />
      </FormField>
      <FormField label="Access token">
        <input
          className="input"
          type="password"
          autoComplete="off"
          placeholder={selected?.hasAccessToken ? 'Stored server-side - leave blank to keep' : 'Instagram User access token'}
          value={m.token}
          onChange={(e) => m.setToken(e.target.value)}
        />
      </FormField>
      <div className="channels-form-actions">
        <button type="submit" className="btn btn-primary" disabled={m.saving}>
          {m.saving ? <Loader2 size={14} className="channels-spin" aria-hidden="true" /> : null}
          {m.selectedId ? 'Save changes' : 'Save manual connection'}
        </button>
      </div>
    </form>
  );
}

function ConnectionCard({ c, m, onEdit }: { c: InstagramConnection; m: InstagramPanelModel; onEdit: (id: string) => void }) {
  const status = connectionStatus(c.status);
  const can = instagramActions(c.status);
  const busy = m.actionId === c.id;
  return (
    <li className="channels-connection" aria-label={c.displayName}>
      <div className="channels-connection-head">
        <div>
          <h3 className="channels-connection-name">{c.displayName}</h3>
          <span className="channels-muted">
            Env: {c.environment}
            {c.igUsername ? ` · @${c.igUsername}` : ''}
            {c.igUserId ? ` · IG ID: ${c.igUserId}` : ''}
          </span>
        </div>
        <ToneBadge tone={status.tone}>{status.label}</ToneBadge>
      </div>
      {c.lastErrorCode ? <ErrorLine>{`${c.lastErrorCode}: ${c.lastErrorDetail ?? ''}`}</ErrorLine> : null}
      <div className="channels-actions">
        {can.verify ? (
          <button type="button" className="btn btn-secondary" disabled={busy} aria-label={`Verify ${c.displayName}`} onClick={() => void m.verify(c.id)}>
            Verify
          </button>
        ) : null}
        {can.activate ? (
          <button type="button" className="btn btn-primary" disabled={busy} aria-label={`Activate ${c.displayName}`} onClick={() => void m.activate(c.id)}>
            Activate
          </button>
        ) : null}
        {can.edit && !busy ? (
          <button type="button" className="btn btn-secondary" onClick={() => onEdit(c.id)}>
            Edit
          </button>
        ) : null}
      </div>
    </li>
  );
}
