import { platformService } from '../api';
import { Panel } from '../components/ConsoleBits';
import type { PlatformWorkspace } from '../model';
import type { GuardedAction } from '../useGuardedAction';

type Target = PlatformWorkspace & { lifecycleStatus: string };

/** The diagnostics page's lifecycle controls, each behind the apply-change dialog. */
export function diagnosticsActions(w: Target): { label: string; action: GuardedAction; disabledHint?: string }[] {
  const name = w.name;
  const suspended = w.lifecycleStatus === 'suspended';
  const readOnly = w.lifecycleStatus === 'read_only';
  const list: { label: string; action: GuardedAction; disabledHint?: string }[] = [];
  list.push(
    suspended
      ? {
          label: 'Reactivate workspace',
          action: {
            title: 'Reactivate workspace',
            description: `Restore interactive login and API access for ${name}.`,
            confirmLabel: 'Reactivate',
            impact: [
              'Restores interactive login and all authenticated API access.',
              'Does not change read-only status; a workspace that was also read-only stays read-only.',
            ],
            run: (reason) => platformService.reactivateWorkspace(w.id, reason),
          },
        }
      : {
          label: 'Suspend workspace',
          action: {
            title: 'Suspend workspace',
            description: `Block interactive login and API access for ${name}.`,
            confirmLabel: 'Suspend',
            destructive: true,
            impact: [
              'Blocks interactive login and all authenticated API access, including outbound message sends.',
              'Does not stop already-queued background broadcasts or automations, and does not stop inbound WhatsApp/Instagram/Facebook message ingestion. Customer data is never silently dropped.',
              'Billing standing is unaffected by this action.',
            ],
            run: (reason) => platformService.suspendWorkspace(w.id, reason),
          },
        },
  );
  list.push(
    readOnly
      ? {
          label: 'Disable read-only',
          action: {
            title: 'Disable read-only',
            description: `Restore normal write access for ${name}.`,
            confirmLabel: 'Disable read-only',
            impact: ['Restores creating, editing, and deleting records through the API.'],
            run: (reason) => platformService.disableWorkspaceReadOnly(w.id, reason),
          },
        }
      : {
          label: 'Enable read-only',
          ...(suspended ? { disabledHint: 'Reactivate the workspace first.' } : {}),
          action: {
            title: 'Enable read-only',
            description: `Block ordinary mutations for ${name} while keeping reads and login available.`,
            confirmLabel: 'Enable read-only',
            impact: ['Blocks creating, editing, and deleting records through the API.', 'Reading data, interactive login, and background workers are unaffected.'],
            run: (reason) => platformService.enableWorkspaceReadOnly(w.id, reason),
          },
        },
  );
  list.push(
    {
      label: 'Pause automations',
      action: {
        title: 'Pause automations',
        description: `Disable every currently-enabled automation rule for ${name}.`,
        confirmLabel: 'Pause automations',
        impact: [
          'Disables every currently-enabled automation rule for this workspace.',
          'Rule configuration, conditions, and actions are preserved, never deleted.',
          'A later Resume restores exactly the rules this pause disabled.',
        ],
        run: (reason) => platformService.pauseWorkspaceAutomations(w.id, reason),
        success: (n) => `${String(n)} rule(s) paused.`,
      },
    },
    {
      label: 'Resume automations',
      action: {
        title: 'Resume automations',
        description: `Re-enable the rules the most recent pause disabled for ${name}.`,
        confirmLabel: 'Resume automations',
        impact: [
          'Re-enables the rules the most recent platform pause disabled.',
          "Skips any rule a tenant admin has already changed since the pause, so their own decision is never overridden.",
        ],
        run: (reason) => platformService.resumeWorkspaceAutomations(w.id, reason),
        success: (n) => `${String(n)} rule(s) resumed.`,
      },
    },
    {
      label: 'Revoke all sessions',
      action: {
        title: 'Revoke all workspace sessions',
        description: `Sign out every user of ${name} immediately.`,
        confirmLabel: 'Revoke sessions',
        destructive: true,
        impact: [
          'Immediately invalidates every active refresh session across every user in this workspace.',
          'Affected users are signed out and must sign in again.',
          'Does not disable any account.',
        ],
        run: (reason) => platformService.revokeWorkspaceSessions(w.id, reason),
        success: (n) => `${String(n)} session(s) revoked.`,
      },
    },
  );
  return list;
}

export function WorkspaceActions({ workspace, open }: { workspace: Target; open: (action: GuardedAction) => void }) {
  return (
    <Panel title="Workspace actions" description="Reason-gated, fully audited administrative controls for this workspace.">
      <div className="platform-action-row">
        {diagnosticsActions(workspace).map(({ label, action, disabledHint }) => (
          <span key={label} className="platform-action">
            <button
              type="button"
              className={`btn btn-sm ${action.destructive ? 'btn-danger' : 'btn-secondary'}`}
              disabled={disabledHint !== undefined}
              onClick={() => open(action)}
            >
              {label}
            </button>
            {disabledHint ? <span className="platform-hint">{disabledHint}</span> : null}
          </span>
        ))}
      </div>
    </Panel>
  );
}
