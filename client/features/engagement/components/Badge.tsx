import { StatusBadge } from '../../../ui/StatusBadge';
import './engagement.css';

type BadgeProps = { status: string; label?: string; size?: 'default' | 'small'; dot?: boolean };

/** The shared badge with its text in the body colour: the tone's own colour on its tint is too faint to read. */
export function Badge(props: BadgeProps) {
  return (
    <span className="eng-badge">
      <StatusBadge {...props} />
    </span>
  );
}
