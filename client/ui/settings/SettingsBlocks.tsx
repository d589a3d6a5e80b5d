import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { AlertTriangle, ChevronRight } from 'lucide-react';
import './settings.css';

export type SettingsTone = 'neutral' | 'success' | 'warning' | 'danger';

export function StatusTile({ label, value, detail, tone = 'neutral' }: { label: string; value: ReactNode; detail?: ReactNode; tone?: SettingsTone }) {
  return (
    <div className={`settings-tile tone-${tone}`} data-tone={tone}>
      <span className="settings-tile-label">{label}</span>
      <strong className="settings-tile-value">{value}</strong>
      {detail ? <span className="settings-tile-detail">{detail}</span> : null}
    </div>
  );
}

export function StatusTiles({ children }: { children: ReactNode }) {
  return <div className="settings-tiles">{children}</div>;
}

export function SettingsCard({ title, description, children }: { title: string; description?: ReactNode; children?: ReactNode }) {
  return (
    <section className="settings-card" aria-label={title}>
      <h4 className="settings-card-title">{title}</h4>
      {description ? <p className="settings-card-description">{description}</p> : null}
      {children ? <div className="settings-card-body">{children}</div> : null}
    </section>
  );
}

/** `onNavigate` lets the settings frame route the click through its unsaved-changes guard. */
export function LinkCard({ title, description, to, onNavigate }: { title: string; description: string; to: string; onNavigate?: (to: string) => void }) {
  const content = (
    <>
      <span className="settings-link-text">
        <span className="settings-link-title">{title}</span>
        <span className="settings-link-description">{description}</span>
      </span>
      <ChevronRight size={16} aria-hidden="true" />
    </>
  );
  if (onNavigate) {
    return (
      <button type="button" className="settings-link-card" onClick={() => onNavigate(to)}>
        {content}
      </button>
    );
  }
  return (
    <Link className="settings-link-card" to={to}>
      {content}
    </Link>
  );
}

export function StatusRow({ label, detail, status = 'Planned', tone = 'warning' }: { label: string; detail: ReactNode; status?: string; tone?: SettingsTone }) {
  return (
    <div className="settings-status-row">
      <div className="settings-status-text">
        <span className="settings-status-label">{label}</span>
        <span className="settings-status-detail">{detail}</span>
      </div>
      <span className={`settings-status-word tone-${tone}`} data-tone={tone}>
        {status}
      </span>
    </div>
  );
}

export function UnavailableNote({ children }: { children: ReactNode }) {
  return (
    <p className="settings-unavailable" role="note">
      <AlertTriangle size={14} aria-hidden="true" />
      <span>{children}</span>
    </p>
  );
}

export function AuditNote({ label, permission }: { label: string; permission: string }) {
  return (
    <p className="settings-audit-note">
      {label} changes are covered by audit history when the backend emits the matching event.{' '}
      <Link to="/app/audit">Open audit</Link> <small>Requires {permission}</small>
    </p>
  );
}
