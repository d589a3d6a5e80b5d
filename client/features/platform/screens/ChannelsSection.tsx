import '../controls.css';
import { useEffect, useState } from 'react';
import { DataTable, type DataTableColumn, type RowAction } from '../../../ui/DataTable';
import { SearchField } from '../../../ui/SearchField';
import {
  channelTone,
  channelsService,
  connectionIdentifier,
  connectionStatusTone,
  CONNECTION_STATUSES,
  eventDetail,
  eventOutcome,
  outcomeTone,
  qualityTone,
  templateStatusTone,
  type ChannelConnection,
  type WebhookEvent,
  type WhatsAppTemplate,
} from '../channels';
import { ChannelDetailDialog } from '../components/ChannelDetailDialog';
import { KpiTile, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { formatDateTime, spaced } from '../rules';
import { bodyPreview } from '../safety';
import { useListState } from '../useListState';
import { useLoad } from '../useLoad';

type View = 'connections' | 'templates' | 'webhooks';
const VIEWS: readonly [View, string][] = [
  ['connections', 'Connections'],
  ['templates', 'WhatsApp Templates'],
  ['webhooks', 'Webhook Events'],
];
const dateTime = (iso: string | undefined) => (iso ? formatDateTime(iso) : 'N/A');

function Workspace({ name, slug }: { name?: string; slug?: string }) {
  return (
    <div className="platform-cell-stack">
      <strong>{name ?? 'Unresolved'}</strong>
      {slug ? <span>{slug}</span> : null}
    </div>
  );
}

function ChannelFilter({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  const choices: [string, string][] = [
    ['', 'All channels'],
    ['whatsapp', 'WhatsApp'],
    ['instagram', 'Instagram'],
    ['facebook', 'Facebook'],
  ];
  return (
    <div className="platform-view-switch" role="group" aria-label="Filter by channel">
      {choices.map(([v, label]) => (
        <button key={label} type="button" className="btn btn-secondary btn-sm" aria-pressed={value === v} onClick={() => onChange(v)}>
          {label}
        </button>
      ))}
    </div>
  );
}

const connectionColumns: readonly DataTableColumn<ChannelConnection>[] = [
  { id: 'workspace', header: 'Workspace', cell: (c) => <Workspace name={c.workspaceName} slug={c.workspaceSlug} /> },
  { id: 'channel', header: 'Channel', cell: (c) => <Tone tone={channelTone(c.channel)}>{c.channel}</Tone> },
  {
    id: 'connection',
    header: 'Connection',
    cell: (c) => (
      <div className="platform-cell-stack">
        <strong>{c.displayName}</strong>
        <span>{connectionIdentifier(c)}</span>
      </div>
    ),
  },
  { id: 'status', header: 'Status', cell: (c) => <Tone tone={connectionStatusTone(c.status)}>{spaced(c.status)}</Tone> },
  { id: 'traffic', header: 'Message traffic', cell: (c) => `${c.messageCountInbound} in / ${c.messageCountOutbound} out` },
  {
    id: 'error',
    header: 'Last error',
    cell: (c) =>
      c.lastErrorCode ? (
        <div className="platform-cell-stack">
          <strong>{c.lastErrorCode}</strong>
          <span>{`${c.failedAttemptCount} failed attempts`}</span>
        </div>
      ) : (
        'None'
      ),
  },
  { id: 'activity', header: 'Last activity', cell: (c) => dateTime(c.lastMessageAt) },
];

function Connections({ reloads, onLoading }: { reloads: number; onLoading: (busy: boolean) => void }) {
  const list = useListState();
  const [channel, setChannel] = useState('');
  const [status, setStatus] = useState('');
  const [open, setOpen] = useState<ChannelConnection>();
  const query = { ...list.params, channel, status };
  const { data, error, loading } = useLoad(
    JSON.stringify({ ...query, reloads, r: list.reloads }),
    async () => {
      const [summary, page] = await Promise.all([channelsService.getChannelsSummary(), channelsService.listChannels(query)]);
      return { summary, page };
    },
    'Unable to load channels.',
  );
  // The section's Refresh waits for this view's load.
  useEffect(() => onLoading(loading), [loading, onLoading]);
  const filter = (set: (v: string) => void) => (v: string) => {
    set(v);
    list.setPageIndex(0);
  };
  const tile = (label: string, k: 'whatsapp' | 'instagram' | 'facebook') => {
    const s = data?.summary[k];
    return <KpiTile key={k} label={label} value={s?.total} change={`${s?.workspacesConnected ?? 0} workspaces`} trend={(s?.errors ?? 0) > 0 ? 'down' : undefined} />;
  };
  const actions: RowAction<ChannelConnection>[] = [{ label: 'View details', onAction: (c) => setOpen(c) }];
  return (
    <>
      <div className="platform-kpis">
        {tile('WhatsApp', 'whatsapp')}
        {tile('Instagram', 'instagram')}
        {tile('Facebook', 'facebook')}
      </div>
      <div className="platform-toolbar">
        <ChannelFilter value={channel} onChange={filter(setChannel)} />
        <SearchField value={list.search} onChange={list.setSearch} placeholder="Search workspace, display name, or identifier..." aria-label="Search workspace, display name, or identifier" />
        <select className="input" aria-label="Filter by connection status" value={status} onChange={(e) => filter(setStatus)(e.target.value)}>
          <option value="">All statuses</option>
          {CONNECTION_STATUSES.map((s) => (
            <option key={s} value={s}>
              {spaced(s)}
            </option>
          ))}
        </select>
      </div>
      <DataTable
        rows={data?.page.items ?? []}
        columns={connectionColumns}
        totalRows={data?.page.total ?? 0}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={list.reload}
        onPageChange={list.setPageIndex}
        onPageSizeChange={list.setPageSize}
        rowId="id"
        rowActions={actions}
        caption="Quorvia platform communication channels"
        emptyReason={list.search.trim() || status || channel ? 'no_filter_match' : 'no_records'}
        emptyTitle="No connections found"
        emptyDescription="Try another search, status filter, or channel."
      />
      <ChannelDetailDialog connection={open} onClose={() => setOpen(undefined)} />
    </>
  );
}

const templateColumns: readonly DataTableColumn<WhatsAppTemplate>[] = [
  { id: 'workspace', header: 'Workspace', cell: (t) => <Workspace name={t.workspaceName} slug={t.workspaceSlug} /> },
  {
    id: 'template',
    header: 'Template',
    cell: (t) => (
      <div className="platform-cell-stack">
        <strong>{t.name}</strong>
        <span>{`${t.connectionDisplayName} - ${t.language}`}</span>
      </div>
    ),
  },
  { id: 'category', header: 'Category', cell: (t) => t.category },
  { id: 'status', header: 'Status', cell: (t) => <Tone tone={templateStatusTone(t.status)}>{t.status}</Tone> },
  { id: 'quality', header: 'Quality', cell: (t) => <Tone tone={qualityTone(t.qualityRating)}>{t.qualityRating ?? 'Unknown'}</Tone> },
  { id: 'body', header: 'Body preview', cell: (t) => bodyPreview(t.bodyText) },
];

function Templates({ reloads }: { reloads: number }) {
  const list = useListState();
  const [status, setStatus] = useState('');
  const [category, setCategory] = useState('');
  const query = { ...list.params, status, category };
  const { data, error, loading } = useLoad(
    JSON.stringify({ ...query, reloads, r: list.reloads }),
    async () => {
      const [summary, page] = await Promise.all([channelsService.getWhatsAppTemplatesSummary(), channelsService.listWhatsAppTemplates(query)]);
      return { summary, page };
    },
    'Unable to load WhatsApp templates.',
  );
  const s = data?.summary;
  const filter = (set: (v: string) => void) => (v: string) => {
    set(v);
    list.setPageIndex(0);
  };
  const rejected = s?.byStatus.REJECTED ?? 0;
  return (
    <>
      <div className="platform-kpis">
        <KpiTile label="Total templates" value={s?.total} change={`${s?.workspacesWithTemplates ?? 0} workspaces`} />
        <KpiTile label="Approved" value={s ? (s.byStatus.APPROVED ?? 0) : undefined} change={`${s?.active ?? 0} active`} />
        <KpiTile label="Rejected" value={s ? rejected : undefined} change={`${s?.byQualityRating.RED ?? 0} low quality`} trend={rejected > 0 ? 'down' : undefined} />
      </div>
      <div className="platform-toolbar">
        <SearchField value={list.search} onChange={list.setSearch} placeholder="Search workspace or template name..." aria-label="Search workspace or template name" />
        <select className="input" aria-label="Filter by template status" value={status} onChange={(e) => filter(setStatus)(e.target.value)}>
          <option value="">All statuses</option>
          {Object.keys(s?.byStatus ?? {})
            .sort()
            .map((k) => (
              <option key={k} value={k}>
                {k}
              </option>
            ))}
        </select>
        <select className="input" aria-label="Filter by template category" value={category} onChange={(e) => filter(setCategory)(e.target.value)}>
          <option value="">All categories</option>
          {Object.keys(s?.byCategory ?? {})
            .sort()
            .map((k) => (
              <option key={k} value={k}>
                {k}
              </option>
            ))}
        </select>
      </div>
      <DataTable
        rows={data?.page.items ?? []}
        columns={templateColumns}
        totalRows={data?.page.total ?? 0}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={list.reload}
        onPageChange={list.setPageIndex}
        onPageSizeChange={list.setPageSize}
        rowId="id"
        caption="Quorvia platform WhatsApp templates"
        emptyReason={list.search.trim() || status || category ? 'no_filter_match' : 'no_records'}
        emptyTitle="No templates found"
        emptyDescription="Try another search, status, or category filter."
      />
    </>
  );
}

const eventColumns: readonly DataTableColumn<WebhookEvent>[] = [
  { id: 'workspace', header: 'Workspace', cell: (e) => <Workspace name={e.workspaceName} slug={e.workspaceSlug} /> },
  { id: 'channel', header: 'Channel', cell: (e) => <Tone tone={e.channel === 'unknown' ? 'neutral' : 'info'}>{e.channel}</Tone> },
  {
    id: 'event',
    header: 'Event',
    cell: (e) => (
      <div className="platform-cell-stack">
        <strong>{e.eventType}</strong>
        {e.wamid ?? e.eventKey ? <span className="platform-break">{e.wamid ?? e.eventKey}</span> : null}
      </div>
    ),
  },
  {
    id: 'status',
    header: 'Status',
    cell: (e) => {
      const outcome = eventOutcome(e);
      return <Tone tone={outcomeTone(outcome)}>{outcome}</Tone>;
    },
  },
  { id: 'detail', header: 'Detail', cell: (e) => eventDetail(e) },
  { id: 'received', header: 'Received', cell: (e) => dateTime(e.createdAt) },
];

function Webhooks({ reloads }: { reloads: number }) {
  const list = useListState();
  const [channel, setChannel] = useState('');
  const [status, setStatus] = useState('');
  const query = { ...list.params, channel, status };
  const { data, error, loading } = useLoad(
    JSON.stringify({ ...query, reloads, r: list.reloads }),
    async () => {
      const [summary, page] = await Promise.all([channelsService.getWebhookEventsSummary(), channelsService.listWebhookEvents(query)]);
      return { summary, page };
    },
    'Unable to load webhook events.',
  );
  const s = data?.summary;
  const filter = (set: (v: string) => void) => (v: string) => {
    set(v);
    list.setPageIndex(0);
  };
  return (
    <>
      <div className="platform-kpis">
        <KpiTile label="Total events" value={s?.totalEvents} change={`${s?.totalDeliveries ?? 0} deliveries`} />
        <KpiTile label="Failed events" value={s?.failedEvents} change={`${s?.failedDeliveries ?? 0} failed deliveries`} trend={(s?.failedEvents ?? 0) > 0 ? 'down' : undefined} />
        <KpiTile label="Unresolved deliveries" value={s?.unresolvedDeliveries} change="No matching workspace connection" trend={(s?.unresolvedDeliveries ?? 0) > 0 ? 'down' : undefined} />
      </div>
      <div className="platform-toolbar">
        <ChannelFilter value={channel} onChange={filter(setChannel)} />
        <SearchField value={list.search} onChange={list.setSearch} placeholder="Search wamid, sender ID, workspace..." aria-label="Search wamid, sender ID, workspace" />
        <select className="input" aria-label="Filter by event status" value={status} onChange={(e) => filter(setStatus)(e.target.value)}>
          <option value="">All statuses</option>
          <option value="processed">Processed</option>
          <option value="failed">Failed</option>
          <option value="skipped">Skipped</option>
          <option value="pending">Pending</option>
        </select>
      </div>
      <DataTable
        rows={data?.page.items ?? []}
        columns={eventColumns}
        totalRows={data?.page.total ?? 0}
        pageIndex={list.pageIndex}
        pageSize={list.pageSize}
        loading={loading}
        error={error ? { message: error } : null}
        onRetry={list.reload}
        onPageChange={list.setPageIndex}
        onPageSizeChange={list.setPageSize}
        rowId="id"
        caption="Quorvia platform webhook events"
        emptyReason={list.search.trim() || status || channel ? 'no_filter_match' : 'no_records'}
        emptyTitle="No webhook events found"
        emptyDescription="Try another search, channel, or status filter."
      />
    </>
  );
}

export function ChannelsSection() {
  const [view, setView] = useState<View>('connections');
  const [reloads, setReloads] = useState(0);
  const [busy, setBusy] = useState(false);
  return (
    <div className="platform-section">
      <SectionHead
        title="Channels"
        description="Cross-tenant visibility into every WhatsApp, Instagram, and Facebook connection, its message traffic, and recent provider errors."
        actions={<RefreshButton loading={busy || view !== 'connections'} onRefresh={() => setReloads((n) => n + 1)} />}
      />
      <div className="platform-view-switch" role="group" aria-label="Select channels view">
        {VIEWS.map(([v, label]) => (
          <button key={v} type="button" className="btn btn-secondary btn-sm" aria-pressed={view === v} onClick={() => setView(v)}>
            {label}
          </button>
        ))}
      </div>
      {view === 'connections' ? <Connections reloads={reloads} onLoading={setBusy} /> : null}
      {view === 'templates' ? <Templates reloads={reloads} /> : null}
      {view === 'webhooks' ? <Webhooks reloads={reloads} /> : null}
    </div>
  );
}
