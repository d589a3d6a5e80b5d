import { MailPlus } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Link } from 'react-router';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { ConfirmDialog } from '../../../ui/ConfirmDialog';
import { PageHeader, PageLayout } from '../../../ui/PageLayout';
import { EmptyState, PermissionState } from '../../../ui/states';
import { StatusBadge } from '../../../ui/StatusBadge';
import { registerAdminSlices } from '../store';
import { InviteDialog } from './InviteDialog';
import { acceptLink, type Invitation } from './model';
import '../admin.css';

registerAdminSlices();

const TONE: Record<string, string> = { pending: 'pending', accepted: 'active', cancelled: 'disabled', expired: 'paused' };
const day = (iso: string) => (iso ? new Date(iso).toLocaleDateString('en-KE', { day: '2-digit', month: 'short', year: 'numeric' }) : 'N/A');

export function InvitationsScreen() {
  const permissions = usePermissions();
  const invitations = useAppStore((s) => s.invitations);
  const roles = useAppStore((s) => s.roles);
  const [inviting, setInviting] = useState(false);
  const [cancelling, setCancelling] = useState<Invitation | undefined>();
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    const s = useAppStore.getState();
    void s.loadInvitations();
    if (s.roles.length === 0) void s.loadRoles();
    if (s.members.length === 0) void s.loadMembers();
  }, []);
  if (!permissions.can('team.view')) return <PermissionState permission="team.view" />;
  const canInvite = permissions.can('team.invite');
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (failure) {
      useAppStore.getState().showToast('error', 'Action failed', failure instanceof Error ? failure.message : undefined);
    } finally {
      setBusy(false);
      setCancelling(undefined);
    }
  };
  return (
    <PageLayout variant="table">
      <Link to="/app/team">Team</Link>
      <PageHeader
        title="Invitations"
        description="Invitations to this workspace. An accept link is shown when an invitation is created or resent; resend one to get a new link."
        actions={canInvite ? <button type="button" className="btn btn-primary" onClick={() => setInviting(true)}>Invite member</button> : null}
      />
      {invitations.length === 0 ? (
        <EmptyState icon={MailPlus} title="No invitations yet" description="Invite a team member to get started." />
      ) : (
        <div className="data-table-scroll">
          <table className="data-table">
            <caption className="sr-only">Invitations table</caption>
            <thead>
              <tr><th scope="col">Email</th><th scope="col">Role</th><th scope="col">Status</th><th scope="col">Expires</th><th scope="col">Accept link</th><th scope="col"><span className="sr-only">Actions</span></th></tr>
            </thead>
            <tbody>
              {invitations.map((inv) => (
                <tr key={inv.id}>
                  <td>{inv.email}</td>
                  <td>{roles.find((r) => r.id === inv.roleId)?.name ?? inv.roleId}</td>
                  <td><StatusBadge status={TONE[inv.status] ?? 'neutral'} label={inv.status} /></td>
                  <td>{day(inv.expiresAt)}</td>
                  <td>{inv.acceptToken ? <LinkField invitation={inv} /> : <span className="settings-hint">{inv.status === 'pending' ? 'Resend to get a link' : 'N/A'}</span>}</td>
                  <td>
                    {inv.status === 'pending' && canInvite ? (
                      <span className="admin-row-actions">
                        <button type="button" className="btn btn-secondary btn-sm" disabled={busy} onClick={() => void run(() => useAppStore.getState().resendInvitation(inv.id))}>Resend</button>
                        <button type="button" className="btn btn-secondary btn-sm" disabled={busy} onClick={() => setCancelling(inv)}>Cancel invitation</button>
                      </span>
                    ) : null}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
      <InviteDialog open={inviting} onClose={() => setInviting(false)} />
      <ConfirmDialog
        open={cancelling !== undefined}
        title="Cancel invitation"
        description={`Cancel the invitation for ${cancelling?.email ?? ''}? Its accept link stops working.`}
        confirmLabel="Cancel invitation"
        cancelLabel="Keep invitation"
        destructive
        busy={busy}
        onCancel={() => setCancelling(undefined)}
        onConfirm={() => cancelling && void run(() => useAppStore.getState().cancelInvitation(cancelling.id))}
      />
    </PageLayout>
  );
}

function LinkField({ invitation }: { invitation: Invitation }) {
  const link = acceptLink(invitation.acceptToken ?? '', window.location.origin);
  const [copied, setCopied] = useState(false);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(link);
      setCopied(true);
    } catch {
      useAppStore.getState().showToast('error', 'Could not copy the link', 'Select the link and copy it yourself.');
    }
  };
  return (
    <span className="admin-link-field">
      <input className="input" readOnly value={link} aria-label={`Accept link for ${invitation.email}`} onFocus={(e) => e.currentTarget.select()} />
      <button type="button" className="btn btn-secondary btn-sm" onClick={() => void copy()}>{copied ? 'Copied' : 'Copy link'}</button>
    </span>
  );
}
