import * as Checkbox from '@radix-ui/react-checkbox';
import { Check, Minus } from 'lucide-react';

type SelectCheckboxProps = {
  label: string;
  checked: boolean | 'indeterminate';
  onToggle: () => void;
};

export function SelectCheckbox({ label, checked, onToggle }: SelectCheckboxProps) {
  return (
    <Checkbox.Root
      className="checkbox"
      aria-label={label}
      checked={checked}
      onCheckedChange={onToggle}
      onClick={(event) => event.stopPropagation()}
    >
      <Checkbox.Indicator className="checkbox-indicator">
        {checked === 'indeterminate' ? <Minus size={12} strokeWidth={3} /> : <Check size={12} strokeWidth={3} />}
      </Checkbox.Indicator>
    </Checkbox.Root>
  );
}
