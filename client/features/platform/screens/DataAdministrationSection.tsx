import { useId, useState } from 'react';
import { platformService } from '../api';
import { ErrorBlock, KpiTile, Panel, RefreshButton, SectionHead } from '../components/ConsoleBits';
import { formatDateTime } from '../rules';
import { useLoad } from '../useLoad';

export const DATA_FAMILIES: readonly (readonly [string, string])[] = [
  ['customers', 'Customers'],
  ['conversations', 'Conversations'],
  ['messages', 'Messages'],
  ['orders', 'Orders'],
  ['tickets', 'Tickets'],
  ['products', 'Products'],
  ['catalogues', 'Catalogues'],
  ['media_assets', 'Media assets'],
  ['broadcasts', 'Broadcasts'],
  ['automation_rules', 'Automation rules'],
  ['message_drafts', 'Message drafts'],
];

export function DataAdministrationSection() {
  const [reloads, setReloads] = useState(0);
  const [filter, setFilter] = useState('');
  const [chosen, setChosen] = useState<string>();
  const id = useId();
  const workspaces = useLoad(String(reloads), () => platformService.listWorkspaces({ limit: 100, offset: 0 }), 'Unable to load workspaces.');
  const list = workspaces.data?.items ?? [];
  const selected = chosen ?? list[0]?.id;
  const inventory = useLoad(`${selected ?? ''}|${reloads}`, async () => (selected ? platformService.getWorkspaceDataInventory(selected) : undefined), 'Unable to load the data inventory.');
  const needle = filter.trim().toLowerCase();
  const shown = list.filter((w) => !needle || w.name.toLowerCase().includes(needle) || w.slug.toLowerCase().includes(needle));
  const inv = inventory.data;
  const total = inv ? DATA_FAMILIES.reduce((sum, [key]) => sum + (inv.counts[key] ?? 0), 0) : undefined;
  const error = workspaces.error ?? inventory.error;

  return (
    <div className="platform-section">
      <SectionHead
        title="Data administration"
        description="Read-only inventory of what each workspace holds, per data family. There are deliberately no export or delete actions here; destructive tenant-data operations need their own product decision, and workspace operations live in their existing surfaces."
        actions={<RefreshButton loading={workspaces.loading || inventory.loading} onRefresh={() => setReloads((n) => n + 1)} />}
      />
      {error ? (
        <ErrorBlock title="Unable to load data administration." message={error} />
      ) : (
        <>
          <Panel title="Workspace" description="Pick a workspace to inspect its data inventory.">
            {workspaces.loading && !workspaces.data ? <p className="platform-hint">Loading workspaces...</p> : null}
            {workspaces.data && list.length === 0 ? <p className="platform-hint">No workspaces available to inspect.</p> : null}
            <div className="platform-fields platform-inline-fields">
              <input className="input" aria-label="Filter workspaces by name or slug" placeholder="Filter workspaces by name or slug..." value={filter} onChange={(e) => setFilter(e.target.value)} />
              <label className="form-field-label" htmlFor={`${id}-ws`}>
                Workspace
              </label>
              <select id={`${id}-ws`} className="input" value={selected ?? ''} onChange={(e) => setChosen(e.target.value)}>
                {shown.map((w) => (
                  <option key={w.id} value={w.id}>{`${w.name} (${w.slug})`}</option>
                ))}
              </select>
            </div>
          </Panel>
          {inv ? (
            <>
              <div className="platform-kpis">
                <KpiTile label="Total records" value={total} change="Across all data families" />
                <KpiTile label="Customers" value={inv.counts.customers ?? 0} change="Workspace's own records" />
                <KpiTile label="Messages" value={inv.counts.messages ?? 0} change="Conversation history" />
                <KpiTile label="Orders" value={inv.counts.orders ?? 0} change="Commerce records" />
              </div>
              <Panel
                title={`Data inventory — ${inv.workspaceName} (${inv.workspaceSlug})`}
                description={`Counts generated ${formatDateTime(inv.generatedAt)}. Read-only; no mutations are available on this surface.`}
              >
                <ul className="platform-rows">
                  {DATA_FAMILIES.map(([key, label]) => {
                    const n = inv.counts[key] ?? 0;
                    return (
                      <li key={key}>
                        <strong>{label}</strong>
                        <span>{`${n} ${n === 1 ? 'record' : 'records'}`}</span>
                      </li>
                    );
                  })}
                </ul>
              </Panel>
            </>
          ) : null}
        </>
      )}
    </div>
  );
}
