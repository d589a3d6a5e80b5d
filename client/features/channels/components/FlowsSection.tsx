import { useState } from 'react';
import { FormField } from '../../../ui/FormField';
import type { WhatsAppConnection } from '../model';
import { flowLabel, flowTone } from '../status';
import { ToneBadge } from './SettingsBits';
import type { WhatsAppPanelModel } from './useWhatsAppPanel';

export function FlowsSection({ connection, m, busy }: { connection: WhatsAppConnection; m: WhatsAppPanelModel; busy: boolean }) {
  const state = m.flowState[connection.id];
  const keypair = state?.keypair;
  const flows = state?.flows ?? [];
  return (
    <section className="channels-flows" aria-label={`Flows of ${connection.displayName}`}>
      <h4>Flows</h4>
      <p className="channels-muted">Multi-screen forms delivered inside a WhatsApp message. Requires an encryption keypair uploaded to Meta before any Flow can be published.</p>
      {keypair ? (
        <div className="channels-actions">
          <span>
            Keypair generated{keypair.uploadedToMetaAt ? '' : '. Not yet uploaded to Meta'}.
          </span>
          <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => void m.generateKeyPair(connection.id)}>
            Rotate keypair
          </button>
        </div>
      ) : (
        <div className="channels-actions">
          <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => void m.generateKeyPair(connection.id)}>
            Generate encryption keypair
          </button>
        </div>
      )}
      {keypair ? <FlowNameField disabled={busy} onCreate={(name) => void m.createFlow(connection.id, name)} /> : null}
      {flows.length > 0 ? (
        <ul className="channels-list">
          {flows.map((f) => (
            <li key={f.id} className="channels-flow">
              <strong>{f.name}</strong>
              <ToneBadge tone={flowTone(f.status)}>{flowLabel(f.status)}</ToneBadge>
              {f.lastErrorSummary ? <span className="channels-muted">{f.lastErrorSummary}</span> : null}
              {f.status === 'draft' ? (
                <button type="button" className="btn btn-secondary" disabled={busy} aria-label={`Publish ${f.name}`} onClick={() => void m.changeFlow(connection.id, f.id, 'publish')}>
                  Publish
                </button>
              ) : null}
              {f.status === 'published' ? (
                <button type="button" className="btn btn-secondary" disabled={busy} aria-label={`Deprecate ${f.name}`} onClick={() => void m.changeFlow(connection.id, f.id, 'deprecate')}>
                  Deprecate
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}

export function FlowNameField({ onCreate, disabled }: { onCreate: (name: string) => void; disabled: boolean }) {
  const [name, setName] = useState('');
  return (
    <form
      className="channels-flow-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (name.trim() === '') return;
        onCreate(name);
        setName('');
      }}
    >
      <FormField label="New Flow name">
        <input className="input" value={name} onChange={(e) => setName(e.target.value)} />
      </FormField>
      <button type="submit" className="btn btn-secondary" disabled={disabled}>
        Create draft
      </button>
    </form>
  );
}
