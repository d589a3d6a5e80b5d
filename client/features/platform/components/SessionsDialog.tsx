import * as Dialog from '@radix-ui/react-dialog';
import { useState } from 'react';
import { toast } from 'sonner';
import { platformService } from '../api';
import type { Administrator, UserSession } from '../model';
import { failureMessage, formatDateTime } from '../rules';
import { useLoad } from '../useLoad';

const REVOKE_ALL_REASON = 'Revoked all sessions for this administrator from the Security Center.';

function SessionList({ admin }: { admin: Administrator }) {
  const loaded = useLoad(admin.id, () => platformService.listUserSessions(admin.id));
  const [removed, setRemoved] = useState<ReadonlySet<string>>(new Set());
  const [allRevoked, setAllRevoked] = useState(false);
  const [revoking, setRevoking] = useState<string>();
  const sessions: UserSession[] = allRevoked ? [] : (loaded.data ?? []).filter((s) => !removed.has(s.id));

  const revokeOne = async (session: UserSession) => {
    setRevoking(session.id);
    try {
      await platformService.revokeUserSession(admin.id, session.id);
      setRemoved((r) => new Set([...r, session.id]));
      toast.success('Session revoked.');
    } catch (failure) {
      toast.error(failureMessage(failure, 'Could not revoke that session.'));
    } finally {
      setRevoking(undefined);
    }
  };
  const revokeAll = async () => {
    setRevoking('*');
    try {
      await platformService.revokeUserSessions(admin.id, REVOKE_ALL_REASON);
      setAllRevoked(true);
      toast.success('All sessions for this administrator were revoked.');
    } catch (failure) {
      toast.error(failureMessage(failure, 'Could not revoke sessions.'));
    } finally {
      setRevoking(undefined);
    }
  };

  return (
    <>
      {loaded.loading ? <p className="platform-hint">Loading sessions...</p> : null}
      {loaded.error ? <p className="platform-error">Could not load sessions for this administrator.</p> : null}
      {!loaded.loading && !loaded.error && sessions.length === 0 ? <p className="platform-hint">No active sessions.</p> : null}
      <ul className="platform-rows">
        {sessions.map((s) => (
          <li key={s.id}>
            <strong>{s.ipAddress ?? 'Unknown IP'}</strong>
            <span>{s.userAgent ?? 'Unknown device'}</span>
            <span>{`Created ${formatDateTime(s.createdAt)} - Last seen ${formatDateTime(s.lastSeenAt)}`}</span>
            <button type="button" className="btn btn-secondary btn-sm" disabled={revoking !== undefined} onClick={() => void revokeOne(s)}>
              {revoking === s.id ? 'Revoking...' : 'Revoke'}
            </button>
          </li>
        ))}
      </ul>
      <div className="confirm-actions">
        <Dialog.Close className="btn btn-secondary">Close</Dialog.Close>
        {sessions.length > 0 ? (
          <button type="button" className="btn btn-danger" disabled={revoking !== undefined} onClick={() => void revokeAll()}>
            {revoking === '*' ? 'Revoking...' : 'Revoke all sessions for this administrator'}
          </button>
        ) : null}
      </div>
    </>
  );
}

export function SessionsDialog({ admin, onClose }: { admin: Administrator | undefined; onClose: () => void }) {
  return (
    <Dialog.Root
      open={admin !== undefined}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="confirm-dialog platform-dialog">
          <Dialog.Title className="confirm-title">Active sessions</Dialog.Title>
          <Dialog.Description className="confirm-description">{`Sessions for ${admin?.displayName ?? ''}.`}</Dialog.Description>
          {admin ? <SessionList key={admin.id} admin={admin} /> : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
