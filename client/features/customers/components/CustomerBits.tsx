import type { CSSProperties } from 'react';
import { StatusBadge } from '../../../ui/StatusBadge';
import { statusLabel, type CustomerTag, type TeamMemberOption } from '../model';
import './customers.css';

export function CustomerAvatar({ initials, size = 'md' }: { initials: string; size?: 'md' | 'lg' }) {
  return (
    <span className={`customer-avatar is-${size}`} aria-hidden="true">
      {initials || '?'}
    </span>
  );
}

export function CustomerStatusBadge({ status, size }: { status: string; size?: 'default' | 'small' }) {
  return <StatusBadge status={status} label={statusLabel(status)} size={size} />;
}

export function tagStyle(tag: CustomerTag): CSSProperties {
  return tag.color ? ({ '--tag-color': tag.color } as CSSProperties) : {};
}

export function TagChip({ tag }: { tag: CustomerTag }) {
  return (
    <span className="tag-chip" style={tagStyle(tag)} title={tag.label}>
      {tag.label}
    </span>
  );
}

/** The first two tags as chips, then how many more there are. */
export function TagSummary({ tagIds, tags }: { tagIds: readonly string[]; tags: readonly CustomerTag[] }) {
  const known = tagIds.map((id) => tags.find((t) => t.id === id)).filter((t): t is CustomerTag => t !== undefined);
  if (known.length === 0) return <span className="customer-muted">—</span>;
  const rest = known.length - 2;
  return (
    <span className="tag-summary">
      {known.slice(0, 2).map((tag) => (
        <TagChip key={tag.id} tag={tag} />
      ))}
      {rest > 0 ? <span className="tag-more" aria-label={`${rest} more tags`}>+{rest}</span> : null}
    </span>
  );
}

export function agentName(agentId: string | undefined, members: readonly TeamMemberOption[]): string {
  if (agentId === undefined) return 'Unassigned';
  return members.find((m) => m.id === agentId)?.name ?? 'Unknown agent';
}
