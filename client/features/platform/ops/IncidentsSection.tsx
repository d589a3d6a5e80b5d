import { useState } from 'react';
import { FilterSelect } from '../../../ui/FilterControls';
import { SearchField } from '../../../ui/SearchField';
import { ErrorBlock, KpiTile, Panel, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { useListState } from '../useListState';
import { useLoad } from '../useLoad';
import type { Incident } from './opsModel';
import { opsService } from './opsApi';
import { dateAndTime, incidentTone, pageCount, signalCountText, signalLabel } from './opsRules';

const KINDS = [
  { value: 'queue_job', label: 'Queue jobs' },
  { value: 'webhook_event', label: 'Webhook events' },
  { value: 'provider_attempt', label: 'Provider sends' },
];
const SEVERITIES = [
  { value: 'critical', label: 'Critical' },
  { value: 'warning', label: 'Warning' },
  { value: 'elevated', label: 'Elevated' },
];

function IncidentItem({ incident }: { incident: Incident }) {
  const [open, setOpen] = useState(false);
  const listId = `signals-${incident.id.replace(/[^a-zA-Z0-9_-]/g, '-')}`;
  return (
    <li className="platform-incident">
      <div className="platform-incident-head">
        <Tone tone={incidentTone(incident.severity)}>{incident.severity}</Tone>
        <strong>{incident.title}</strong>
      </div>
      <p className="platform-hint">
        {incident.workspaceName} ({incident.workspaceSlug}) · {signalCountText(incident.signalCount)} · first seen {dateAndTime(incident.firstSeenAt)} · last seen{' '}
        {dateAndTime(incident.lastSeenAt)}
      </p>
      <button type="button" className="btn btn-secondary btn-sm" aria-expanded={open} aria-controls={listId} onClick={() => setOpen((o) => !o)}>
        {open ? 'Hide signals' : 'Show signals'}
      </button>
      {open ? (
        <ul id={listId} className="platform-rows">
          {incident.signals.map((s) => (
            <li key={s.signalId}>
              <strong>{signalLabel(s.signalType)}</strong>
              <span>{dateAndTime(s.occurredAt)}</span>
              <span>{s.errorSummary ?? s.errorCode ?? 'No error detail recorded'}</span>
            </li>
          ))}
        </ul>
      ) : null}
    </li>
  );
}

export function IncidentsSection() {
  const list = useListState();
  const [kind, setKind] = useState('');
  const [severity, setSeverity] = useState('');
  const { data, error, loading } = useLoad(
    `${list.key}|${kind}|${severity}`,
    () => Promise.all([opsService.getIncidentsSummary(), opsService.listIncidents({ ...list.params, kind, severity })]),
    'Unable to load incidents.',
  );
  const [summary, incidents] = data ?? [];
  const filtered = Boolean(list.search.trim() || kind || severity);
  const pages = pageCount(incidents?.total ?? 0, list.pageSize);
  return (
    <div className="platform-section">
      <SectionHead
        title="Incident management"
        description="Open failures across every workspace, correlated from the platform's real failure records: failed queue jobs, failed webhook events, and failed provider sends within the lookback window."
        actions={<RefreshButton loading={loading} onRefresh={list.reload} />}
      />
      {error ? (
        <ErrorBlock title="Unable to load incidents." message={error} />
      ) : (
        <>
          <div className="platform-kpis">
            <KpiTile label="Open incidents" value={summary?.openIncidents} change={`Last ${summary?.lookbackHours ?? 24} hours`} />
            <KpiTile label="Critical" value={summary ? (summary.bySeverity.critical ?? 0) : undefined} change="Need attention first" />
            <KpiTile label="Workspaces affected" value={summary?.affectedWorkspaces} change="With at least one open incident" />
            <KpiTile label="Provider send failures" value={summary ? (summary.byKind.provider_attempt ?? 0) : undefined} change="Current window" />
          </div>
          <Panel title="Open incidents" description="Correlated failure groups. Signals are shown with their owning surface; fix them in Jobs, Broadcasts, or Channels.">
            <div className="platform-toolbar">
              <SearchField value={list.search} onChange={list.setSearch} placeholder="Search workspace, title, or error code..." aria-label="Search incidents" />
              <FilterSelect
                label="Kind"
                value={kind}
                options={KINDS}
                onChange={(next) => {
                  setKind(next);
                  list.setPageIndex(0);
                }}
              />
              <FilterSelect
                label="Severity"
                value={severity}
                options={SEVERITIES}
                onChange={(next) => {
                  setSeverity(next);
                  list.setPageIndex(0);
                }}
              />
            </div>
            {!loading && incidents && incidents.items.length === 0 ? (
              <p className="platform-hint">{filtered ? 'No incidents match the current filters.' : 'No failures recorded in the current window.'}</p>
            ) : null}
            <ul className="platform-incidents">
              {(incidents?.items ?? []).map((incident) => (
                <IncidentItem key={incident.id} incident={incident} />
              ))}
            </ul>
            {(incidents?.total ?? 0) > list.pageSize ? (
              <div className="platform-pager">
                <button type="button" className="btn btn-secondary btn-sm" disabled={list.pageIndex === 0 || loading} onClick={() => list.setPageIndex(list.pageIndex - 1)}>
                  Previous
                </button>
                <span>
                  Page {list.pageIndex + 1} of {pages} ({incidents?.total} incidents)
                </span>
                <button type="button" className="btn btn-secondary btn-sm" disabled={list.pageIndex + 1 >= pages || loading} onClick={() => list.setPageIndex(list.pageIndex + 1)}>
                  Next
                </button>
              </div>
            ) : null}
          </Panel>
        </>
      )}
    </div>
  );
}
