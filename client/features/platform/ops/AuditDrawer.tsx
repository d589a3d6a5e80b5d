import * as Dialog from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { Tone } from '../components/ConsoleBits';
import type { PlatformAuditEvent } from './opsModel';
import { auditSeverityTone, auditValue, drawerTime } from './opsRules';

function StateTable({ caption, state }: { caption: string; state: Record<string, unknown> | undefined }) {
  if (!state) return <p className="platform-hint">N/A</p>;
  return (
    <table className="platform-state-table">
      <caption>{caption}</caption>
      <thead>
        <tr>
          <th scope="col">Field</th>
          <th scope="col">Value</th>
        </tr>
      </thead>
      <tbody>
        {Object.entries(state).map(([field, value]) => (
          <tr key={field}>
            <td>{field}</td>
            <td>{auditValue(field, value)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </>
  );
}

/** The immutable event, read-only: no control here changes anything. */
export function AuditDrawer({ event, onClose }: { event: PlatformAuditEvent | undefined; onClose: () => void }) {
  const na = (v: string | undefined) => v || 'N/A';
  return (
    <Dialog.Root open={event !== undefined} onOpenChange={(open) => (open ? undefined : onClose())}>
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="platform-drawer">
          <div className="platform-drawer-head">
            <Dialog.Title>Platform audit event</Dialog.Title>
            <Dialog.Close className="btn btn-ghost btn-icon" aria-label="Close">
              <X size={16} aria-hidden="true" />
            </Dialog.Close>
          </div>
          <Dialog.Description className="platform-hint">Immutable, append-only record. This event cannot be edited or deleted.</Dialog.Description>
          {event ? (
            <>
              <div className="platform-drawer-title">
                <code>{event.action}</code>
                <Tone tone={auditSeverityTone(event.severity)}>{event.severity || 'info'}</Tone>
              </div>
              <dl className="platform-facts">
                <Fact label="When" value={drawerTime(event.createdAt)} />
                <Fact label="Workspace" value={event.workspaceSlug || 'Global'} />
                <Fact label="Actor" value={na(event.actorDisplayName)} />
                <Fact label="Actor email" value={na(event.actorEmail)} />
                <Fact label="Actor role" value={na(event.actorRole)} />
                <Fact label="Target" value={`${event.entityType} · ${event.entityLabel}`} />
                <Fact label="IP address" value={na(event.ipAddress)} />
                <Fact label="User agent" value={na(event.userAgent)} />
                <Fact label="Request ID" value={event.requestId || 'Not available'} />
              </dl>
              <h3 className="platform-drawer-subhead">Reason</h3>
              <p>{event.reason}</p>
              {event.beforeState || event.afterState ? (
                <div className="platform-states">
                  <div>
                    <h3 className="platform-drawer-subhead">Before</h3>
                    <StateTable caption="Before state" state={event.beforeState} />
                  </div>
                  <div>
                    <h3 className="platform-drawer-subhead">After</h3>
                    <StateTable caption="After state" state={event.afterState} />
                  </div>
                </div>
              ) : null}
            </>
          ) : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
