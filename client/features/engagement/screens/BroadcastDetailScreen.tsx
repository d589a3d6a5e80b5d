import { ArrowLeft, Lock } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { ConfirmDialog } from '../../../ui/ConfirmDialog';
import { FormField } from '../../../ui/FormField';
import { PageHeader, PageLayout } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { Badge } from '../components/Badge';
import { EmptyState } from '../../../ui/states';
import { Notice } from '../components/Notice';
import '../components/engagement.css';
import { DELIVERY_MODE_LABELS, type Broadcast, type MessageTemplate, type Segment } from '../model';
import { registerEngagementSlice } from '../register';
import {
  broadcastTone,
  CANCELLABLE,
  DELETABLE,
  eventTitle,
  failureCategory,
  localToUtcIso,
  percentOf,
  percentText,
  statusWords,
} from '../rules';
import { absoluteTime } from './BroadcastListScreen';

registerEngagementSlice();

function audienceSource(b: Broadcast, segments: readonly Segment[], names: Record<string, string>): string {
  if (b.audienceType === 'all_customers') return 'All customers';
  if (b.audienceType === 'segment') {
    const s = segments.find((x) => x.id === b.segmentId);
    return s ? `Segment: ${s.name}` : 'Segment';
  }
  const shown = b.customerIds.slice(0, 3).map((id) => names[id]).filter(Boolean);
  return shown.length > 0 ? shown.join(', ') : 'Selected customers';
}

function templateName(b: Broadcast, templates: readonly MessageTemplate[]): string {
  if (!b.templateId) return 'Custom message';
  return templates.find((t) => t.id === b.templateId)?.name ?? 'Template unavailable';
}

function Card({ label, value, pct, tone }: { label: string; value: number; pct?: number; tone?: string }) {
  return (
    <div className="eng-card">
      <span className="eng-muted">{label}</span>
      <strong>{value.toLocaleString('en-KE')}</strong>
      {pct !== undefined ? (
        <span className={`eng-meter${tone ? ` is-${tone}` : ''}`} role="meter" aria-label={`${label} ${pct}%`} aria-valuenow={pct} aria-valuemin={0} aria-valuemax={100}>
          <span style={{ width: `${pct}%` }} />
        </span>
      ) : null}
    </div>
  );
}

/** `/app/broadcasts/{id}` */
export function BroadcastDetailScreen() {
  const { broadcastId = '' } = useParams();
  const permissions = usePermissions();
  const canView = permissions.can('broadcasts.view');
  const navigate = useNavigate();
  const b = useAppStore((s) => s.broadcasts.find((x) => x.id === broadcastId));
  const listState = useAppStore((s) => s.broadcastState);
  const segments = useAppStore((s) => s.segments);
  const templates = useAppStore((s) => s.templates);
  const [names, setNames] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);
  const [scheduling, setScheduling] = useState(false);
  const [when, setWhen] = useState('');
  const [scheduleError, setScheduleError] = useState<string>();
  const [dialog, setDialog] = useState<'cancel' | 'delete'>();

  useEffect(() => {
    if (!canView || !broadcastId) return;
    const st = useAppStore.getState();
    st.selectBroadcast(broadcastId);
    void st.loadBroadcastDetail(broadcastId).catch(() => undefined);
    void st.loadTemplates().catch(() => undefined);
    void st.loadSegments().catch(() => undefined);
  }, [canView, broadcastId]);

  const customerIds = b?.customerIds.slice(0, 3).join(',') ?? '';
  useEffect(() => {
    if (!customerIds) return;
    // Names of the first hand-picked customers for the overview.
    void Promise.all(
      customerIds.split(',').map((id) =>
        fetchName(id).then((name) => [id, name] as const, () => [id, ''] as const),
      ),
    ).then((pairs) => setNames(Object.fromEntries(pairs)));
  }, [customerIds]);

  if (!canView) {
    return (
      <PageLayout variant="detail">
        <PageHeader title="Broadcast" />
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to view broadcasts." />
      </PageLayout>
    );
  }
  if (!b) {
    return (
      <PageLayout variant="detail">
        <EmptyState
          icon={Lock}
          title={listState === 'loading' ? 'Loading broadcast' : 'Broadcast not found'}
          description="This broadcast does not exist or is not available to your organization."
          action={
            <button type="button" className="btn btn-secondary" onClick={() => navigate('/app/broadcasts')}>
              Back to broadcasts
            </button>
          }
        />
      </PageLayout>
    );
  }

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
      return true;
    } catch {
      return false;
    } finally {
      setBusy(false);
    }
  };
  const st = () => useAppStore.getState();
  const confirmSchedule = async () => {
    setScheduleError(undefined);
    const ok = await run(() => st().scheduleBroadcast(b.id, localToUtcIso(when)));
    if (ok) setScheduling(false);
    else setScheduleError('The broadcast could not be scheduled. Choose a future time and try again.');
  };
  const duplicate = () =>
    run(async () => {
      const copy = await st().duplicateBroadcast(b.id);
      if (copy) navigate(`/app/broadcasts/${encodeURIComponent(copy.id)}`);
    });
  const r = b.recipientCount;
  const canDuplicate = permissions.can('broadcasts.edit') && permissions.can('broadcasts.create');

  return (
    <PageLayout variant="detail">
      <Link className="eng-back" to="/app/broadcasts">
        <ArrowLeft size={14} aria-hidden="true" />
        Broadcasts
      </Link>
      <PageHeader
        title={b.name}
        description={b.description || 'Broadcast detail workspace'}
        actions={
          <div className="eng-actions">
            <Badge status={broadcastTone(b.status)} label={statusWords(b.status)} />
            {permissions.can('broadcasts.schedule') ? (
              <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => setScheduling((v) => !v)}>
                Schedule
              </button>
            ) : null}
            {canDuplicate ? (
              <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => void duplicate()}>
                Duplicate
              </button>
            ) : null}
            {permissions.can('broadcasts.cancel') && CANCELLABLE.has(b.status) ? (
              <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => setDialog('cancel')}>
                Cancel
              </button>
            ) : null}
            {permissions.can('broadcasts.delete') && DELETABLE.has(b.status) ? (
              <button type="button" className="btn btn-danger" disabled={busy} onClick={() => setDialog('delete')}>
                Delete
              </button>
            ) : null}
          </div>
        }
      />
      <Notice label="Live WhatsApp sending is disabled.">
        Live WhatsApp sending is disabled. No control on this page can deliver messages while <code>META_LIVE_MODE=false</code>. Persisted
        broadcast records may still be reviewed and cancelled.
      </Notice>
      {scheduling ? (
        <section className="eng-section" aria-label="Schedule">
          <FormField label="Schedule date and time" error={scheduleError}>
            <input className="input" type="datetime-local" value={when} onChange={(e) => setWhen(e.target.value)} />
          </FormField>
          <div className="eng-actions">
            <button type="button" className="btn btn-primary" disabled={!when || busy} onClick={() => void confirmSchedule()}>
              Confirm schedule
            </button>
            <button type="button" className="btn btn-secondary" onClick={() => setScheduling(false)}>
              Cancel
            </button>
          </div>
          <p className="eng-muted">
            Scheduling persists the planned time only. Delivery remains disabled until live WhatsApp sending is explicitly enabled.
          </p>
        </section>
      ) : null}
      {r > 0 ? (
        <div className="eng-cards" aria-label="Delivery summary">
          <Card label="Recipients" value={r} />
          <Card label="Sent" value={b.sentCount} pct={percentOf(b.sentCount, r)} tone="info" />
          <Card label="Delivered" value={b.deliveredCount} pct={percentOf(b.deliveredCount, r)} />
          <Card label="Read" value={b.readCount} pct={percentOf(b.readCount, r)} tone="accent" />
          {b.failedCount > 0 ? <Card label="Failed" value={b.failedCount} /> : null}
        </div>
      ) : null}
      <div className="eng-detail">
        <div className="eng-form">
          <section className="eng-section" aria-labelledby="bd-audience">
            <h2 id="bd-audience">Audience</h2>
            <p className="eng-muted">Counts are persisted by the backend. No membership is inferred in the desktop.</p>
            <dl className="eng-dl">
              <dt>Resolved recipients</dt>
              <dd>{b.full ? r : 'N/A'}</dd>
              <dt>Eligible</dt>
              <dd>{b.full ? b.eligibleCount : 'N/A'}</dd>
              <dt>Ineligible</dt>
              <dd>{b.full ? b.ineligibleCount : 'N/A'}</dd>
              <dt>Cancelled</dt>
              <dd>{b.full ? b.cancelledCount : 'N/A'}</dd>
            </dl>
          </section>
          <section className="eng-section" aria-labelledby="bd-delivery">
            <h2 id="bd-delivery">Delivery</h2>
            <p className="eng-muted">Percentages use resolved recipients as the denominator when available.</p>
            <dl className="eng-dl">
              <dt>Queued</dt>
              <dd>{b.queuedCount}</dd>
              <dt>Accepted</dt>
              <dd>{b.acceptedCount}</dd>
              <dt>Sent</dt>
              <dd>{`${b.sentCount} (${percentText(b.sentCount, r)})`}</dd>
              <dt>Delivered</dt>
              <dd>{`${b.deliveredCount} (${percentText(b.deliveredCount, r)})`}</dd>
              <dt>Read</dt>
              <dd>{`${b.readCount} (${percentText(b.readCount, r)})`}</dd>
              <dt>Failed</dt>
              <dd>{`${b.failedCount} (${percentText(b.failedCount, r)})`}</dd>
              <dt>Retry scheduled</dt>
              <dd>{b.retryScheduledCount}</dd>
              <dt>Ambiguous</dt>
              <dd>{b.ambiguousCount}</dd>
            </dl>
          </section>
          <section className="eng-section" aria-labelledby="bd-content">
            <h2 id="bd-content">Template and content</h2>
            <dl className="eng-dl">
              <dt>Template source</dt>
              <dd>{b.templateId ? templateName(b, templates) : b.providerTemplateId ? 'Provider template snapshot' : 'Custom message'}</dd>
              <dt>Purpose</dt>
              <dd>{b.purpose ?? 'Unavailable'}</dd>
            </dl>
            <p className="eng-preview">{b.messageBody || 'Message body unavailable.'}</p>
          </section>
          <section className="eng-section" aria-labelledby="bd-activity">
            <h2 id="bd-activity">Activity</h2>
            <p className="eng-muted">Timeline entries come from persisted broadcast events.</p>
            {b.activity.length === 0 ? (
              <p>
                <strong>No activity recorded</strong> <span className="eng-muted">No broadcast timeline events are available for this record.</span>
              </p>
            ) : (
              <ol className="eng-timeline">
                {[...b.activity]
                  .sort((x, y) => y.createdAt.localeCompare(x.createdAt))
                  .map((e) => (
                    <li key={e.id}>
                      <strong>{eventTitle(e.event)}</strong>
                      {e.detail ? <span> — {e.detail}</span> : null} <span className="eng-muted">{absoluteTime(e.createdAt)}</span>
                    </li>
                  ))}
              </ol>
            )}
          </section>
        </div>
        <aside className="eng-section" aria-labelledby="bd-overview">
          <h2 id="bd-overview">Broadcast overview</h2>
          <dl className="eng-dl">
            <dt>Status</dt>
            <dd>
              <Badge status={broadcastTone(b.status)} label={statusWords(b.status)} size="small" />
            </dd>
            <dt>Channel</dt>
            <dd>{DELIVERY_MODE_LABELS[b.deliveryMode] ?? (b.deliveryMode || b.channel)}</dd>
            <dt>Audience source</dt>
            <dd>{audienceSource(b, segments, names)}</dd>
            <dt>Template</dt>
            <dd>{templateName(b, templates)}</dd>
            <dt>Live-send state</dt>
            <dd>Disabled</dd>
            <dt>Created</dt>
            <dd>
              <RelativeTime value={b.createdAt} />
            </dd>
            <dt>Updated</dt>
            <dd>
              <RelativeTime value={b.updatedAt} />
            </dd>
            {b.scheduledAt ? (
              <>
                <dt>Scheduled</dt>
                <dd>{absoluteTime(b.scheduledAt)}</dd>
              </>
            ) : null}
            {b.startedAt ? (
              <>
                <dt>Started</dt>
                <dd>{absoluteTime(b.startedAt)}</dd>
              </>
            ) : null}
            {b.completedAt ? (
              <>
                <dt>Completed</dt>
                <dd>{absoluteTime(b.completedAt)}</dd>
              </>
            ) : null}
            <dt>Failure category</dt>
            <dd>
              {failureCategory(b.failureReason)}
              {b.failureReason ? <span className="eng-muted eng-preview"> {b.failureReason}</span> : null}
            </dd>
          </dl>
        </aside>
      </div>
      <ConfirmDialog
        open={dialog === 'cancel'}
        title="Cancel broadcast"
        description="Cancel this broadcast? Queued or retryable work will be cancelled by the backend where supported."
        confirmLabel="Cancel broadcast"
        cancelLabel="Keep broadcast"
        destructive
        busy={busy}
        onCancel={() => setDialog(undefined)}
        onConfirm={() => void run(() => st().cancelBroadcast(b.id)).then((ok) => ok && setDialog(undefined))}
      />
      <ConfirmDialog
        open={dialog === 'delete'}
        title="Delete broadcast"
        description="Delete this draft or terminal broadcast record? This action is only available for states that support deletion."
        confirmLabel="Delete broadcast"
        cancelLabel="Keep broadcast"
        destructive
        busy={busy}
        onCancel={() => setDialog(undefined)}
        onConfirm={() =>
          void run(() => st().deleteBroadcast(b.id)).then((ok) => {
            if (ok) navigate('/app/broadcasts');
          })
        }
      />
    </PageLayout>
  );
}

async function fetchName(id: string): Promise<string> {
  const { api } = await import('../../../core/api/transport');
  const w = (await api.get(`/api/v1/customers/${encodeURIComponent(id)}`)) as { display_name?: string };
  return w.display_name ?? '';
}
