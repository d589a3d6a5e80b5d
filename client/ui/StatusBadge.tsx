import { statusLabel, statusTone } from './statusTone';
import './shared.css';

type StatusBadgeProps = {
  status: string;
  label?: string;
  size?: 'default' | 'small';
  dot?: boolean;
};

export function StatusBadge({ status, label, size = 'default', dot = false }: StatusBadgeProps) {
  const tone = statusTone(status);
  return (
    <span className={`status-badge tone-${tone}${size === 'small' ? ' is-small' : ''}`} data-tone={tone}>
      {dot ? <span className="status-dot" aria-hidden="true" /> : null}
      {statusLabel(status, label)}
    </span>
  );
}
