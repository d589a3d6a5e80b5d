import { useState } from 'react';
import { ErrorBlock, KpiTile, Panel, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { useLoad } from '../useLoad';
import { GATES, type GlobalConfiguration } from './opsModel';
import { opsService } from './opsApi';

function megabytes(bytes: number | undefined): string | undefined {
  return bytes === undefined ? undefined : `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

function uptime(seconds: number | undefined): string | undefined {
  if (seconds === undefined) return undefined;
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  return h > 0 ? `${h}h ${m}m` : `${m}m`;
}

export function GateRows({ gates }: { gates: GlobalConfiguration | undefined }) {
  return (
    <ul className="platform-rows">
      {GATES.map((g) => {
        const on = gates?.[g.key] === true;
        return (
          <li key={g.key}>
            <strong>{g.label}</strong>
            <span>{gates ? (on ? 'Enabled' : 'Disabled') : 'Checking'}</span>
            <Tone tone={on ? 'success' : 'info'}>{on ? 'on' : 'off'}</Tone>
          </li>
        );
      })}
    </ul>
  );
}

export function SystemHealthSection() {
  const [reloads, setReloads] = useState(0);
  const { data, error, loading } = useLoad(String(reloads), () => Promise.all([opsService.getRuntime(), opsService.getGlobalConfiguration()]));
  const [runtime, gates] = data ?? [];
  const state = (value: string | undefined) => (runtime ? value || 'unknown' : 'Checking');
  return (
    <div className="platform-section">
      <SectionHead
        title="System health"
        description="Secret-safe operational status for the API, database, channels, and webhook pipeline."
        actions={<RefreshButton loading={loading} onRefresh={() => setReloads((n) => n + 1)} />}
      />
      {error ? (
        <ErrorBlock title="Unable to read system health." message={error} />
      ) : (
        <>
          <div className="platform-kpis">
            <KpiTile label="Database" value={state(runtime?.databaseStatus)} change={runtime ? `${megabytes(runtime.databaseSizeBytes) ?? 'N/A'} · check ${runtime.quickCheck ?? 'N/A'}` : undefined} />
            <KpiTile label="API" value={state(runtime?.apiStatus)} change={runtime ? `Up ${uptime(runtime.uptimeSeconds) ?? 'N/A'} · ${runtime.serverErrors ?? 0} server errors` : undefined} />
            <KpiTile label="Webhook pipeline" value={runtime ? (runtime.webhooks.failed > 0 ? 'degraded' : 'ok') : 'Checking'} change={`${runtime?.webhooks.failed ?? 0} failed`} />
            <KpiTile label="Environment" value={state(runtime?.environment)} change={runtime ? `${runtime.queueDepth ?? 0} jobs waiting · ${runtime.failedJobs ?? 0} failed` : undefined} />
          </div>
          <Panel title="Messaging channels" description="Aggregate connection state only. Tokens and credentials are never returned.">
            {runtime && runtime.channels.length === 0 ? <p className="platform-hint">No channel connections yet.</p> : null}
            <div className="platform-kpis">
              {(runtime?.channels ?? []).map((c) => (
                <div key={c.name} className="platform-kpi">
                  <span className="platform-kpi-label">{c.name}</span>
                  <dl className="platform-channel-counts">
                    <dt>Total</dt>
                    <dd>{c.total}</dd>
                    <dt>Active</dt>
                    <dd>{c.active}</dd>
                    <dt>Errors</dt>
                    <dd>{c.errors}</dd>
                    <dt>Disabled</dt>
                    <dd>{c.disabled}</dd>
                  </dl>
                </div>
              ))}
            </div>
          </Panel>
          <Panel title="Platform usage">
            <div className="platform-kpis">
              <KpiTile label="Customers" value={runtime?.usage.customers} />
              <KpiTile label="Conversations" value={runtime?.usage.conversations} />
              <KpiTile label="Messages" value={runtime?.usage.messages} />
              <KpiTile label="Orders" value={runtime?.usage.orders} />
            </div>
          </Panel>
          <Panel
            title="Global configuration"
            description="Read-only view of the deployment's live-send gates. These are environment variables owned by the deployment, not database rows: changing them is an operator action (edit env + restart), never a UI toggle."
          >
            <GateRows gates={gates} />
          </Panel>
        </>
      )}
    </div>
  );
}
