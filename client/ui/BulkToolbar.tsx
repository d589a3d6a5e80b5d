import type { LucideIcon } from 'lucide-react';

export type BulkAction<Row> = {
  label: string;
  icon?: LucideIcon;
  destructive?: boolean;
  onAction: (rows: Row[]) => void;
};

type BulkToolbarProps<Row> = { actions: readonly BulkAction<Row>[]; rows: Row[]; onClear: () => void };

export function BulkToolbar<Row>({ actions, rows, onClear }: BulkToolbarProps<Row>) {
  const count = rows.length;
  return (
    <div className="bulk-toolbar" role="toolbar" aria-label={`${count} ${count === 1 ? 'row' : 'rows'} selected`}>
      <span className="bulk-count">{count} selected</span>
      <div className="bulk-actions">
        {actions.map(({ label, icon: Icon, destructive, onAction }) => (
          <button
            key={label}
            type="button"
            className={`btn btn-sm ${destructive ? 'btn-danger' : 'btn-secondary'}`}
            onClick={() => onAction(rows)}
          >
            {Icon ? <Icon size={14} aria-hidden="true" /> : null}
            {label}
          </button>
        ))}
        <button type="button" className="btn btn-ghost btn-sm" onClick={onClear}>
          Clear selection
        </button>
      </div>
    </div>
  );
}
