import { useState } from 'react';
import { platformService } from '../api';
import { AttentionList, ErrorBlock, KpiTile, Panel, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { spaced } from '../rules';
import { useLoad } from '../useLoad';

function loadOverview() {
  return Promise.all([platformService.getOverview(), platformService.getRuntime(), platformService.getAttention()]);
}

export function OverviewSection() {
  const [reloads, setReloads] = useState(0);
  const { data, error, loading } = useLoad(String(reloads), loadOverview);
  const [overview, runtime, attention] = data ?? [];
  return (
    <div className="platform-section">
      <SectionHead
        title="Platform overview"
        description="A live, cross-workspace view of Quorvia customers, access, billing, and operations."
        actions={<RefreshButton loading={loading} onRefresh={() => setReloads((n) => n + 1)} />}
      />
      {error ? (
        <ErrorBlock title="Unable to load the control plane." message={error} />
      ) : (
        <>
          <AttentionList items={attention ?? []} description="Items that need a platform administrator's review right now." />
          <div className="platform-kpis">
            <KpiTile label="Workspaces" value={overview?.workspaces.total} change={`${overview?.workspaces.active ?? 0} active`} />
            <KpiTile label="Users" value={overview?.users.total} change={`${overview?.users.active ?? 0} active`} />
            <KpiTile label="Memberships" value={overview?.memberships.total} change="Across all workspaces" />
            <KpiTile label="Subscriptions" value={overview?.subscriptions.total} change={`${overview?.subscriptions.byStatus.active ?? 0} active`} />
            <KpiTile label="Customers" value={runtime?.usage.customers} change="Managed records" />
            <KpiTile label="Conversations" value={runtime?.usage.conversations} change={`${runtime?.usage.messages ?? 0} messages`} />
            <KpiTile label="Orders" value={runtime?.usage.orders} change="Commerce records" />
            <KpiTile
              label="Webhook failures"
              value={runtime?.webhooks.failed}
              trend={(runtime?.webhooks.failed ?? 0) > 0 ? 'down' : undefined}
              change={`${runtime?.webhooks.pending ?? 0} pending`}
            />
          </div>
          <Panel title="Subscription distribution" description="Current write-access state across every Quorvia workspace.">
            {overview && Object.keys(overview.subscriptions.byStatus).length === 0 ? (
              <p className="platform-hint">No subscriptions have been created yet.</p>
            ) : (
              <div className="platform-kpis">
                {Object.entries(overview?.subscriptions.byStatus ?? {}).map(([status, n]) => (
                  <div key={status} className="platform-kpi">
                    <Tone tone={status === 'active' ? 'success' : status === 'read_only' || status === 'past_due' ? 'warning' : 'neutral'}>{spaced(status)}</Tone>
                    <strong className="platform-kpi-value">{n}</strong>
                  </div>
                ))}
              </div>
            )}
          </Panel>
        </>
      )}
    </div>
  );
}
