import { AlertTriangle, ArrowRight } from 'lucide-react';
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import type { BadgeTone } from '../status';
import './channels.css';

export function ToneBadge({ tone, children }: { tone: BadgeTone; children: ReactNode }) {
  return (
    <span className={`status-badge channels-badge tone-${tone}`} data-tone={tone}>
      {children}
    </span>
  );
}

/** A label and a value with an optional detail, such as a connection count. */
export function StatusTile({ label, value, detail, tone = 'neutral' }: { label: string; value: ReactNode; detail?: ReactNode; tone?: BadgeTone }) {
  return (
    <div className={`channels-tile tone-${tone}`}>
      <span className="channels-tile-label">{label}</span>
      <strong className="channels-tile-value">{value}</strong>
      {detail ? <span className="channels-muted">{detail}</span> : null}
    </div>
  );
}

/** A titled group of settings. */
export function SettingsCard({ title, description, actions, children, id }: { title: string; description?: ReactNode; actions?: ReactNode; children?: ReactNode; id?: string }) {
  const headingId = id ? `${id}-heading` : undefined;
  return (
    <section className="channels-card" id={id} aria-labelledby={headingId}>
      <header className="channels-card-head">
        <div>
          <h2 className="channels-card-title" id={headingId} tabIndex={id ? -1 : undefined}>
            {title}
          </h2>
          {description ? <p className="channels-muted">{description}</p> : null}
        </div>
        {actions ? <div className="channels-card-actions">{actions}</div> : null}
      </header>
      {children}
    </section>
  );
}

/** A title and one-line description that takes the user somewhere. */
export function LinkCard({ title, description, onOpen }: { title: string; description: string; onOpen: () => void }) {
  return (
    <button type="button" className="channels-link-card" onClick={onOpen}>
      <span>
        <strong>{title}</strong>
        <span className="channels-muted">{description}</span>
      </span>
      <ArrowRight size={16} aria-hidden="true" />
    </button>
  );
}

export function StatusRow({ label, detail, status = 'Planned', tone = 'warning' }: { label: string; detail: string; status?: string; tone?: BadgeTone }) {
  return (
    <li className="channels-status-row">
      <span>
        <strong>{label}</strong>
        <span className="channels-muted">{detail}</span>
      </span>
      <ToneBadge tone={tone}>{status}</ToneBadge>
    </li>
  );
}

export function UnavailableNote({ children }: { children: ReactNode }) {
  return (
    <p className="channels-note">
      <AlertTriangle size={15} aria-hidden="true" />
      <span>{children}</span>
    </p>
  );
}

export function AuditNote({ label, permission }: { label: string; permission: string }) {
  return (
    <p className="channels-audit-note">
      {label} changes are covered by audit history when the backend emits the matching event. <Link to="/app/audit">Open audit</Link>{' '}
      <small>Requires {permission}</small>
    </p>
  );
}

export function ErrorLine({ children }: { children: ReactNode }) {
  return (
    <p className="channels-error" role="alert">
      {children}
    </p>
  );
}
