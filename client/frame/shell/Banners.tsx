import { ShieldAlert, WifiOff } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import type { Session } from '../../core/auth/session';
import { useAppStore } from '../../core/store/appStore';

const expiryFormat = new Intl.DateTimeFormat('en-KE', { hour: '2-digit', minute: '2-digit' });

export function expiryText(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : expiryFormat.format(date);
}

export function SupportSessionBanner({ session }: { session: Session }) {
  const exitSupportImpersonation = useAppStore((s) => s.exitSupportImpersonation);
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const support = session.impersonation;
  if (!support) return null;

  const end = async () => {
    setBusy(true);
    setFailed(false);
    try {
      await exitSupportImpersonation();
      navigate('/platform-admin/overview');
    } catch {
      setFailed(true);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="banner banner-support" role="alert">
      <ShieldAlert size={18} aria-hidden="true" />
      <div className="banner-text">
        <h2>Support session: read-only</h2>
        <p>
          Observing {session.organization.name} as {session.user.name}. Started by {support.actorDisplayName} (
          {support.actorEmail}). Expires at {expiryText(support.expiresAt)}.
        </p>
        {failed ? <p className="banner-error">The support session could not be ended. You are still in read-only mode.</p> : null}
      </div>
      <button type="button" className="btn btn-secondary btn-sm" disabled={busy} onClick={() => void end()}>
        {busy ? 'Ending...' : 'End support session'}
      </button>
    </div>
  );
}

export function OfflineBanner() {
  const offline = useAppStore((s) => s.isShowingCachedData);
  if (!offline) return null;
  return (
    <div className="banner banner-offline" role="status">
      <WifiOff size={16} aria-hidden="true" />
      You're offline, showing cached data
    </div>
  );
}
