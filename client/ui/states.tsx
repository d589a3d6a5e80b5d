import { AlertTriangle, Filter, Inbox, Lock, Search, Settings2, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import './shared.css';

export type EmptyReason = 'no_records' | 'no_filter_match' | 'no_search_match' | 'permission_denied';

export const emptyReasonCopy: Readonly<Record<EmptyReason, { title: string; description: string; icon: LucideIcon }>> = {
  no_records: { title: 'No records yet', description: 'Create your first record to get started.', icon: Inbox },
  no_filter_match: {
    title: 'No matches',
    description: 'No records match the active filters. Clear your filters to see all records.',
    icon: Filter,
  },
  no_search_match: {
    title: 'No search results',
    description: 'No records matched your search. Try a different search term.',
    icon: Search,
  },
  permission_denied: {
    title: 'Access restricted',
    description: "You don't have permission to view these records.",
    icon: Lock,
  },
};

/** The one rule screens use to pick why a list is empty. */
export function chooseEmptyReason(input: { canView: boolean; search: string; filters: Record<string, string> }): EmptyReason {
  if (!input.canView) return 'permission_denied';
  if (input.search.trim()) return 'no_search_match';
  if (Object.values(input.filters).some((value) => value !== '' && value !== 'all')) return 'no_filter_match';
  return 'no_records';
}

type EmptyStateProps = {
  icon?: LucideIcon;
  title: string;
  description?: ReactNode;
  action?: ReactNode;
  compact?: boolean;
};

export function EmptyState({ icon: Icon, title, description, action, compact = false }: EmptyStateProps) {
  return (
    <div className={`state-panel${compact ? ' is-compact' : ''}`}>
      {Icon ? (
        <span className="state-icon" aria-hidden="true">
          <Icon size={compact ? 18 : 22} />
        </span>
      ) : null}
      <h3 className="state-title">{title}</h3>
      {description ? <p className="state-description">{description}</p> : null}
      {action ? <div className="state-action">{action}</div> : null}
    </div>
  );
}

type EmptyPanelProps = { reason?: EmptyReason; title?: string; description?: string; action?: ReactNode; compact?: boolean };

export function EmptyPanel({ reason = 'no_records', title, description, action, compact }: EmptyPanelProps) {
  const copy = emptyReasonCopy[reason];
  return (
    <EmptyState
      icon={copy.icon}
      title={title ?? copy.title}
      description={description ?? copy.description}
      action={action}
      compact={compact}
    />
  );
}

type ErrorStateProps = { title?: string; description?: ReactNode; action?: ReactNode };

export function ErrorState({ title = 'Quorvia could not load this data', description, action }: ErrorStateProps) {
  return (
    <div className="state-panel is-error" role="alert">
      <span className="state-icon" aria-hidden="true">
        <AlertTriangle size={22} />
      </span>
      <h3 className="state-title">{title}</h3>
      {description ? <p className="state-description">{description}</p> : null}
      {action ? <div className="state-action">{action}</div> : null}
    </div>
  );
}

export function permissionStateText(permission?: string): string {
  return permission
    ? `You need the "${permission}" permission to view this section.`
    : "You don't have permission to view this section.";
}

export function PermissionState({ permission }: { permission?: string }) {
  return <EmptyState icon={Lock} title="Access restricted" description={permissionStateText(permission)} />;
}

type ConfigurationStateProps = { title?: string; description?: ReactNode; action?: ReactNode };

export function ConfigurationState({ title = 'Configuration required', description, action }: ConfigurationStateProps) {
  return <EmptyState icon={Settings2} title={title} description={description} action={action} />;
}
