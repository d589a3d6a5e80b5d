import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { MoreHorizontal, type LucideIcon } from 'lucide-react';

export type RowAction<Row> = {
  label: string;
  icon?: LucideIcon;
  onAction: (row: Row) => void;
  disabled?: (row: Row) => boolean;
  destructive?: boolean;
};

type RowActionsMenuProps<Row> = { actions: readonly RowAction<Row>[]; row: Row };

export function RowActionsMenu<Row>({ actions, row }: RowActionsMenuProps<Row>) {
  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger className="icon-btn" aria-label="Row actions" onClick={(event) => event.stopPropagation()}>
        <MoreHorizontal size={16} aria-hidden="true" />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu" align="end" sideOffset={4}>
          {actions.map(({ label, icon: Icon, onAction, disabled, destructive }) => {
            const isDisabled = disabled?.(row) ?? false;
            return (
              <DropdownMenu.Item
                key={label}
                className={`menu-item${destructive && !isDisabled ? ' is-danger' : ''}`}
                aria-disabled={isDisabled || undefined}
                data-disabled={isDisabled ? '' : undefined}
                onSelect={() => {
                  if (!isDisabled) onAction(row);
                }}
              >
                {Icon ? <Icon size={14} aria-hidden="true" /> : null}
                {label}
              </DropdownMenu.Item>
            );
          })}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
