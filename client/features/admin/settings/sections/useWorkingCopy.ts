import { useState } from 'react';

/** A form's working copy of stored values; it follows the stored record whenever that changes. */
export function useWorkingCopy<T extends object>(stored: T) {
  const [state, setState] = useState({ base: stored, values: stored, changed: false });
  let current = state;
  if (state.base !== stored) {
    current = { base: stored, values: stored, changed: false };
    setState(current);
  }
  return {
    values: current.values,
    changed: current.changed,
    edit: (patch: Partial<T>) => setState((s) => ({ ...s, values: { ...s.values, ...patch }, changed: true })),
    reset: () => setState((s) => ({ ...s, values: s.base, changed: false })),
  };
}
