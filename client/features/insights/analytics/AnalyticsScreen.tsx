import { RefreshCw } from 'lucide-react';
import { useEffect } from 'react';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { PageHeader, PageLayout, PageSection } from '../../../ui/PageLayout';
import { TableSkeleton } from '../../../ui/TableSkeleton';
import { ErrorState, PermissionState } from '../../../ui/states';
import { AgentTable, BroadcastTable, Distribution, MetricCard, TrendCard } from './AnalyticsParts';
import { PRESETS } from './model';
import './analytics.css';

function Figures() {
  const s = useAppStore();
  return (
    <>
      <PageSection heading="Overview">
        {s.analyticsOverview.length === 0 ? (
          <p className="an-muted">No overview metrics available for this period.</p>
        ) : (
          <div className="an-metrics">
            {s.analyticsOverview.map((m, i) => (
              <MetricCard key={`${m.label}-${i}`} metric={m} />
            ))}
          </div>
        )}
      </PageSection>
      <PageSection heading="Trends">
        <div className="an-metrics">
          <TrendCard title="Conversations" series={s.analyticsConversationSeries} tone="accent" />
          <TrendCard title="Tickets" series={s.analyticsTicketSeries} tone="info" />
          <TrendCard title="Broadcasts" series={s.analyticsBroadcastSeries} tone="warning" />
          <TrendCard title="Revenue" series={s.analyticsRevenueSeries} tone="success" />
        </div>
      </PageSection>
      <PageSection heading="Ticket distribution">
        <div className="an-split">
          <Distribution title="By status" counts={s.analyticsTicketStatus} />
          <Distribution title="By priority" counts={s.analyticsTicketPriority} />
        </div>
      </PageSection>
      <PageSection heading="Broadcast performance">
        <BroadcastTable perf={s.analyticsBroadcastPerf} />
      </PageSection>
      <PageSection heading="Agent metrics">
        <AgentTable agents={s.analyticsAgentMetrics} />
      </PageSection>
      <p className="an-footer">Figures are computed from this workspace&apos;s records for the chosen period.</p>
    </>
  );
}

/** `/app/analytics` */
export function AnalyticsScreen() {
  const permissions = usePermissions();
  const canView = permissions.can('analytics.view');
  const state = useAppStore((s) => s.analyticsState);
  const preset = useAppStore((s) => s.analyticsFilters.dateRange.preset);
  const load = useAppStore((s) => s.loadAnalytics);
  const setPreset = useAppStore((s) => s.setAnalyticsDatePreset);
  useEffect(() => {
    if (canView) void load();
  }, [canView, load]);
  const header = { title: 'Analytics', description: 'CRM metrics across conversations, tickets, broadcasts, and revenue.' };
  if (!canView) {
    return (
      <PageLayout>
        <PageHeader {...header} />
        <PermissionState permission="analytics.view" />
      </PageLayout>
    );
  }
  const loading = state === 'loading';
  return (
    <PageLayout>
      <PageHeader
        {...header}
        actions={
          <button type="button" className="btn btn-secondary" aria-label="Refresh analytics" disabled={loading} onClick={() => void load()}>
            <RefreshCw size={15} className={loading ? 'is-spinning' : undefined} aria-hidden="true" />
            Refresh
          </button>
        }
      />
      <div className="an-toolbar" role="toolbar" aria-label="Analytics filters">
        <div className="an-pills" role="group" aria-label="Date range">
          {PRESETS.map((p) => (
            <button key={p.value} type="button" className="an-pill" aria-pressed={p.value === preset} onClick={() => void setPreset(p.value)}>
              {p.label}
            </button>
          ))}
        </div>
      </div>
      {state === 'error' ? (
        <ErrorState
          title="Analytics unavailable"
          description="Could not load analytics data. Check API connectivity."
          action={
            <button type="button" className="btn btn-primary" onClick={() => void load()}>
              Retry
            </button>
          }
        />
      ) : loading ? (
        <TableSkeleton columnCount={4} />
      ) : (
        <Figures />
      )}
    </PageLayout>
  );
}
