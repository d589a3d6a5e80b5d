import * as Select from '@radix-ui/react-select';
import { Check } from 'lucide-react';

// One row of a dropdown select: its text and the check shown on the chosen one.
export function SelectOption({ value, label }: { value: string; label: string | number }) {
  return (
    <Select.Item value={value} className="menu-item select-item">
      <Select.ItemText>{label}</Select.ItemText>
      <Select.ItemIndicator className="select-indicator">
        <Check size={14} aria-hidden="true" />
      </Select.ItemIndicator>
    </Select.Item>
  );
}
