import { useState } from 'react';
import { Link, useParams } from 'react-router';
import { RelativeTime } from '../../../ui/RelativeTime';
import { isApiError } from '../../../core/api/apiError';
import { platformService } from '../api';
import { mapDiagnostics } from '../mappers';
import { ErrorBlock, KpiTile, Panel, RefreshButton, SectionHead, Tone } from '../components/ConsoleBits';
import { GuardedActionDialogs } from '../components/GuardedActionDialogs';
import type { WorkspaceDiagnostics } from '../model';
import { spaced } from '../rules';
import { useGuardedAction } from '../useGuardedAction';
import { useLoad } from '../useLoad';
import { OperationalFreeze } from './OperationalFreeze';
import { WorkspaceActions } from './WorkspaceActions';
import { WorkspaceTimeline } from './WorkspaceTimeline';

/** An unknown id is the "not found" state, not a failure. */
async function loadDiagnostics(workspaceId: string): Promise<WorkspaceDiagnostics> {
  try {
    return await platformService.getWorkspaceDiagnostics(workspaceId);
  } catch (failure) {
    if (isApiError(failure) && failure.status === 404) return mapDiagnostics({});
    throw failure;
  }
}

const DEFAULTS = { success: 'Workspace action completed and audited.', failure: 'The action failed.' };

function checkTone(status: string) {
  return status === 'pass' ? 'success' : status === 'fail' ? 'error' : 'warning';
}

function overallTone(status: string) {
  return status === 'healthy' ? 'success' : status === 'at_risk' ? 'error' : 'warning';
}

function Summary({ d }: { d: WorkspaceDiagnostics }) {
  const w = d.workspace!;
  return (
    <aside className="platform-panel platform-summary" aria-label="Workspace summary">
      <dl>
        <dt>Access</dt>
        <dd>{w.isActive ? <Tone tone="success">Active</Tone> : <Tone tone="neutral">Suspended</Tone>}</dd>
        <dt>Subscription</dt>
        <dd>{d.subscriptionStatus ? <Tone tone="info">{spaced(d.subscriptionStatus)}</Tone> : 'No subscription'}</dd>
        <dt>Members</dt>
        <dd>{w.memberCount}</dd>
        <dt>Last activity</dt>
        <dd>{d.lastActivityAt ? <RelativeTime value={d.lastActivityAt} /> : 'Not available'}</dd>
        <dt>Created</dt>
        <dd>
          <RelativeTime value={w.createdAt} />
        </dd>
      </dl>
    </aside>
  );
}

function Health({ d }: { d: WorkspaceDiagnostics }) {
  return (
    <>
      <Panel title="Channel connections" description="Individual WhatsApp, Instagram, and Facebook connections for this workspace.">
        {d.connections.length === 0 ? (
          <p className="platform-hint">No channel connections configured.</p>
        ) : (
          <ul className="platform-rows">
            {d.connections.map((c) => (
              <li key={c.id}>
                <span>{`${c.channel} · ${c.displayName}`}</span>
                <span>{c.lastErrorCode ?? 'No errors'}</span>
                <Tone tone="info">{spaced(c.status)}</Tone>
              </li>
            ))}
          </ul>
        )}
      </Panel>
      <Panel title="Webhook health">
        <p className="platform-inline">
          Total {d.webhooks.total} <Tone tone="error">{`${d.webhooks.failed} failed`}</Tone> <Tone tone="warning">{`${d.webhooks.pending} pending`}</Tone>
        </p>
      </Panel>
      <Panel title="Job queues">
        <div className="platform-kpis">
          {(['automation', 'broadcast', 'media'] as const).map((q) => (
            <KpiTile
              key={q}
              label={q[0]!.toUpperCase() + q.slice(1)}
              value={d.queues[q].total}
              trend={d.queues[q].failed > 0 ? 'down' : undefined}
              change={`${d.queues[q].failed} failed`}
            />
          ))}
        </div>
        <ul className="platform-rows">
          {d.recentFailedJobs.map((j) => (
            <li key={j.id}>
              <span>{`${j.queue} · ${j.status}`}</span>
              <span>{j.lastErrorSummary ?? j.lastErrorCode ?? 'No error detail'}</span>
            </li>
          ))}
        </ul>
      </Panel>
      <Panel title="Automation health" description="Trigger-queue failures (infrastructure layer) are tracked separately from execution failures (rule logic layer).">
        <p className="platform-inline">
          Trigger queue failed {d.automation.triggerQueueFailed} · Execution failed {d.automation.executionFailed}
        </p>
        <ul className="platform-rows">
          {d.automation.recentExecutionFailures.map((f) => (
            <li key={f.id}>
              <span>{f.safeErrorCode ?? 'Unknown error'}</span>
              <span>{f.safeErrorSummary}</span>
              <RelativeTime value={f.startedAt} />
            </li>
          ))}
        </ul>
      </Panel>
      <Panel title="Recent provider errors">
        {d.recentProviderErrors.length === 0 ? (
          <p className="platform-hint">No provider send failures recorded.</p>
        ) : (
          <ul className="platform-rows">
            {d.recentProviderErrors.map((e) => (
              <li key={e.id}>
                <span>{`${e.channel ?? 'unknown'} · ${e.errorCode ?? 'Unknown error'}`}</span>
                <span>{e.errorSummary}</span>
                <RelativeTime value={e.attemptedAt} />
              </li>
            ))}
          </ul>
        )}
      </Panel>
    </>
  );
}

function BackLink() {
  return (
    <Link className="btn btn-secondary btn-sm" to="/platform-admin/workspaces">
      Back to workspaces
    </Link>
  );
}

export function WorkspaceDiagnosticsPage() {
  const { workspaceId = '' } = useParams();
  const [reloads, setReloads] = useState(0);
  const reload = () => setReloads((n) => n + 1);
  const guarded = useGuardedAction(reload, DEFAULTS);
  const { data, error, loading } = useLoad(`${workspaceId}|${reloads}`, () => loadDiagnostics(workspaceId), 'Unable to load diagnostics.');

  if (error || !data) {
    return (
      <div className="platform-section">
        <SectionHead title="Workspace diagnostics" description="" actions={<BackLink />} />
        {error ? <ErrorBlock title="Unable to load workspace diagnostics." message={error} /> : <p className="platform-hint">Loading...</p>}
      </div>
    );
  }
  if (!data.workspace) {
    return (
      <div className="platform-section">
        <SectionHead title="Workspace not found" description="This workspace does not exist." actions={<BackLink />} />
      </div>
    );
  }
  const w = data.workspace;
  return (
    <div className="platform-section">
      <SectionHead
        title={w.name}
        description={w.slug}
        actions={
          <>
            <BackLink />
            <RefreshButton loading={loading} onRefresh={reload} />
          </>
        }
      />
      <div className="platform-diagnostics">
        <div className="platform-diagnostics-main">
          <Panel
            title="Diagnostic checklist"
            description="A single synthesized verdict over the same data shown below: subscription standing, channel connections, webhook delivery, job queues, automation health, and recent activity."
          >
            <Tone tone={overallTone(data.overallStatus)}>{spaced(data.overallStatus)}</Tone>
            <ul className="platform-rows">
              {data.checks.map((c) => (
                <li key={c.key}>
                  <strong>{c.label}</strong>
                  <span>{c.detail}</span>
                  <Tone tone={checkTone(c.status)}>{c.status}</Tone>
                </li>
              ))}
            </ul>
          </Panel>
          <WorkspaceActions workspace={w} open={guarded.open} />
          <OperationalFreeze workspace={w} reloads={reloads} open={guarded.open} />
          <Health d={data} />
          <WorkspaceTimeline workspaceId={w.id} reloads={reloads} />
        </div>
        <Summary d={data} />
      </div>
      <GuardedActionDialogs state={guarded} />
    </div>
  );
}
