import { RefreshCw } from 'lucide-react';
import { useState } from 'react';
import { Link } from 'react-router';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import type { LoadState } from '../../../core/store/types';
import { PageHeader, PageLayout } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { StatusBadge } from '../../../ui/StatusBadge';
import { PermissionState } from '../../../ui/states';
import { asList, asRecord, asText, isRecord } from '../shared/format';
import { dashboardService, type DashboardOverview, type DashboardService } from './api';
import { ChannelReadiness, NeedsAttention, WorkloadPulse } from './AttentionSections';
import { PriorityStream, QueueHealth } from './QueueSections';
import { hasRisk, RiskSection } from './RiskSection';
import { RANGES, effectiveView, offeredViews, rangeLabel, type DashboardRange, type DashboardView } from './rules';
import { FlowTrend, OutcomeSignals, TeamCapacity } from './TeamSections';
import { useOverview } from './useOverview';
import { BusinessSnapshot, RecentActivity, SetupChecklist } from './WorkspaceSections';
import '../../../ui/table.css';
import './dashboard.css';

type Choice<T extends string> = { value: T; label: string };

function Pills<T extends string>({ label, choices, value, onChange }: { label: string; choices: readonly Choice<T>[]; value: T; onChange(v: T): void }) {
  return (
    <div className="dash-pills" role="group" aria-label={label}>
      {choices.map((c) => (
        <button key={c.value} type="button" className="dash-pill" aria-pressed={c.value === value} onClick={() => onChange(c.value)}>
          {c.label}
        </button>
      ))}
    </div>
  );
}

function statusBadge(state: LoadState) {
  if (state === 'loading') return <StatusBadge status="waiting" label="Syncing…" />;
  if (state === 'error') return <StatusBadge status="error" label="Needs attention" />;
  return <StatusBadge status="success" label="API connected" />;
}

function FailurePanel({ onRetry }: { onRetry(): void }) {
  return (
    <section className="dash-card dash-failure" aria-label="Dashboard unavailable">
      <header className="dash-card-head">
        <h3 className="dash-card-title">We couldn’t load the dashboard</h3>
        <StatusBadge status="error" label="Temporarily offline" />
      </header>
      <p>Your workspace is safe. Dashboard metrics are temporarily unavailable, but you can keep working in the Inbox and customer records.</p>
      <details>
        <summary>What happened?</summary>
        <p className="dash-muted">The dashboard service did not respond. Retry now or continue with another workspace area.</p>
      </details>
      <div className="dash-actions">
        <button type="button" className="btn btn-primary" onClick={onRetry}>
          Try again
        </button>
        <Link className="btn btn-secondary" to="/app/inbox">
          Open Inbox
        </Link>
        <Link className="btn btn-secondary" to="/app/customers">
          View customers
        </Link>
      </div>
    </section>
  );
}

function Skeleton() {
  return (
    <div className="dash-skeleton" role="status" aria-label="Loading dashboard" aria-busy="true">
      <div className="dash-skeleton-cards">
        <span className="skeleton-bar" />
        <span className="skeleton-bar" />
      </div>
      <div className="dash-skeleton-tiles">
        {Array.from({ length: 8 }, (_, i) => (
          <span key={i} className="skeleton-bar" />
        ))}
      </div>
    </div>
  );
}

function Sections({ overview, view, range }: { overview: DashboardOverview; view: DashboardView; range: DashboardRange }) {
  const queues = asRecord(overview.work_queues);
  const health = queues.queue_health;
  const label = rangeLabel(range);
  return (
    <div className="dash-sections">
      {asList(overview.partial_failures).length > 0 ? (
        <p className="dash-partial" role="status">
          Some metrics are partially unavailable. Data shown may be incomplete.
        </p>
      ) : null}
      <div className="dash-grid-2">
        <NeedsAttention alerts={overview.action_centre} />
        <ChannelReadiness health={overview.integration_health} />
      </div>
      <WorkloadPulse overview={overview} />
      {isRecord(health) ? (
        <div className="dash-grid-2">
          <QueueHealth health={health} />
          <PriorityStream streams={health.streams} />
        </div>
      ) : null}
      {hasRisk(overview.insights) ? <RiskSection insights={overview.insights} /> : null}
      {view !== 'operator' ? (
        <div className="dash-grid-3">
          <TeamCapacity assigned={asRecord(queues.team_workload).assigned_workload} />
          <FlowTrend buckets={asRecord(overview.trends).buckets} rangeLabel={label} />
          <OutcomeSignals outcomes={overview.outcomes} />
        </div>
      ) : null}
      <RecentActivity entries={overview.recent_activity} />
      <BusinessSnapshot summary={overview.summary} rangeLabel={label} />
      <SetupChecklist onboarding={overview.onboarding} />
    </div>
  );
}

/** `/app/dashboard` */
export function DashboardScreen({ service = dashboardService }: { service?: DashboardService }) {
  const permissions = usePermissions();
  const canView = permissions.can('dashboard.view');
  const organization = useAppStore((s) => s.session?.organization.name ?? '');
  const [range, setRange] = useState<DashboardRange>('30d');
  const views = offeredViews(permissions.can);
  const [chosenView, setView] = useState<DashboardView>('operator');
  const view = effectiveView(chosenView, views);
  const { overview, state, reload } = useOverview(service, range, canView);
  const header = { title: 'Dashboard', description: 'A concise view of the work that needs your attention.' };

  if (!canView) {
    return (
      <PageLayout>
        <PageHeader {...header} />
        <PermissionState permission="dashboard.view" />
      </PageLayout>
    );
  }
  const loading = state === 'loading';
  return (
    <PageLayout>
      <PageHeader
        {...header}
        actions={
          <div className="dash-controls">
            <Pills<DashboardView> label="Dashboard view" choices={views} value={view} onChange={setView} />
            <Pills<DashboardRange> label="Date range" choices={RANGES} value={range} onChange={setRange} />
            <button type="button" className="icon-btn" aria-label="Refresh dashboard" disabled={loading} onClick={reload}>
              <RefreshCw size={16} className={loading ? 'is-spinning' : undefined} aria-hidden="true" />
            </button>
          </div>
        }
      />
      <div className="dash-welcome">
        <div>
          <h3 className="dash-welcome-title">Welcome back, {organization || 'Your workspace'}</h3>
          <p className="dash-muted">Here&apos;s what&apos;s happening across your workspace.</p>
        </div>
        <div className="dash-welcome-status">
          {statusBadge(state)}
          {overview && state !== 'error' ? (
            <span className="dash-muted">
              Updated <RelativeTime value={asText(overview.generated_at)} />
            </span>
          ) : null}
        </div>
      </div>
      {state === 'error' ? <FailurePanel onRetry={reload} /> : null}
      {loading && !overview ? <Skeleton /> : null}
      {overview && state !== 'error' ? <Sections overview={overview} view={view} range={range} /> : null}
    </PageLayout>
  );
}
