import * as Select from '@radix-ui/react-select';
import { ChevronDown, X } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { SelectOption } from './SelectOption';
import './shared.css';

// Radix refuses an empty item value, so "all" travels under this stand-in.
const ALL = '__all__';

export type FilterOption = { label: string; value: string };

type FilterSelectProps = {
  label: string;
  value: string;
  options: readonly FilterOption[];
  onChange: (value: string) => void;
  placeholder?: string;
};

export function FilterSelect({ label, value, options, onChange, placeholder = 'All' }: FilterSelectProps) {
  const labelId = useId();
  return (
    <div className="filter-select">
      <span id={labelId} className="filter-select-label">
        {label}
      </span>
      <Select.Root value={value || ALL} onValueChange={(next) => onChange(next === ALL ? '' : next)}>
        <Select.Trigger className="select-trigger" aria-labelledby={labelId}>
          <Select.Value placeholder={placeholder} />
          <Select.Icon>
            <ChevronDown size={14} aria-hidden="true" />
          </Select.Icon>
        </Select.Trigger>
        <Select.Portal>
          <Select.Content className="menu select-content" position="popper" sideOffset={4}>
            <Select.Viewport>
              {[{ label: placeholder, value: ALL }, ...options].map((option) => (
                <SelectOption key={option.value} value={option.value} label={option.label} />
              ))}
            </Select.Viewport>
          </Select.Content>
        </Select.Portal>
      </Select.Root>
    </div>
  );
}

export function FilterBar({ children, heading }: { children: ReactNode; heading?: boolean }) {
  return (
    <div className="filter-bar" role="group" aria-label="Table filters">
      {heading ? <span className="filter-bar-heading">Filters</span> : null}
      {children}
    </div>
  );
}

type ClearFiltersButtonProps = { onClear: () => void; 'aria-label'?: string; disabled?: boolean };

export function ClearFiltersButton({ onClear, 'aria-label': ariaLabel = 'Clear all filters', disabled }: ClearFiltersButtonProps) {
  return (
    <button type="button" className="btn btn-ghost btn-sm" aria-label={ariaLabel} onClick={onClear} disabled={disabled}>
      <X size={14} aria-hidden="true" />
      Clear filters
    </button>
  );
}
