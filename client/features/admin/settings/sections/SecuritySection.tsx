import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useAppStore } from '../../../../core/store/appStore';
import { ConfirmDialog } from '../../../../ui/ConfirmDialog';
import { AuditNote, SettingsCard, StatusRow } from '../../../../ui/settings';
import { TwoFactorBlock } from './TwoFactorBlock';

const METHODS: Readonly<Record<string, string>> = { 'phone-otp': 'Phone OTP', qr: 'QR Code', email: 'Email and password' };

function signedInAt(iso: string | undefined): string {
  if (!iso) return 'N/A';
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? 'N/A' : d.toLocaleString('en-KE');
}

export function SecuritySection() {
  const session = useAppStore((s) => s.session);
  const navigate = useNavigate();
  const [confirm, setConfirm] = useState<'one' | 'all' | undefined>();
  const [busy, setBusy] = useState(false);
  const signOut = async () => {
    setBusy(true);
    const s = useAppStore.getState();
    try {
      await (confirm === 'all' ? s.logoutAll() : s.logout());
    } finally {
      setBusy(false);
      setConfirm(undefined);
      void navigate('/login');
    }
  };
  return (
    <section className="settings-section" aria-label="Security foundations">
      <h3>Security foundations</h3>
      <p className="settings-hint">Security features shown below are planned for the upcoming backend phase.</p>
      <SettingsCard title="Current session">
        <dl className="settings-dl">
          <dt>User</dt>
          <dd>{session?.user.name}</dd>
          <dt>Authenticated at</dt>
          <dd>{signedInAt(session?.authenticatedAt)}</dd>
          <dt>Method</dt>
          <dd>{METHODS[session?.method ?? ''] ?? session?.method}</dd>
          <dt>Role</dt>
          <dd>{session?.user.role}</dd>
        </dl>
      </SettingsCard>
      <TwoFactorBlock />
      <SettingsCard title="Future security features">
        <ul>
          <li>Named device/session list with per-device labels (Phase 5)</li>
          <li>Session timeout configuration (Phase 3)</li>
          <li>API access tokens (Phase 3)</li>
        </ul>
      </SettingsCard>
      <SettingsCard title="Security center">
        <StatusRow label="Session lifetime" detail="Session expiry policy is backend-controlled and not editable in the desktop app." status="Backend-controlled" tone="neutral" />
        <StatusRow label="Password rules" detail="Password validation exists at auth boundaries; organization policy configuration is planned." status="Partial" tone="neutral" />
        <StatusRow label="Owner transfer" detail="Owner transfer is intentionally handled through Team and Audit workflows." status="Module-owned" tone="neutral" />
        <StatusRow label="Risky permission review" detail="Role details and audit events are available for high-risk access review." status="Available" tone="success" />
        <AuditNote label="Security posture" permission="settings.manage_security" />
      </SettingsCard>
      <div className="settings-actions" style={{ justifyContent: 'flex-start' }}>
        <button type="button" className="btn btn-danger" onClick={() => setConfirm('one')}>Sign out</button>
        <button type="button" className="btn btn-secondary" onClick={() => setConfirm('all')}>Sign out all other sessions</button>
      </div>
      <ConfirmDialog
        open={confirm !== undefined}
        title={confirm === 'all' ? 'Sign out all other sessions' : 'Sign out'}
        description={
          confirm === 'all'
            ? 'This signs out every device and browser currently logged in as you, including this one. Use this if you suspect a shared or public machine was left signed in.'
            : 'You will need to log in again to access Quorvia.'
        }
        confirmLabel={confirm === 'all' ? 'Sign out everywhere' : 'Sign out'}
        destructive
        busy={busy}
        onCancel={() => setConfirm(undefined)}
        onConfirm={() => void signOut()}
      />
    </section>
  );
}
