import { Toaster, toast } from 'sonner';
// The host's content policy blocks the <style> element sonner injects; the same rules ship
// in our stylesheet instead.
import 'sonner/dist/styles.css';
import type { CSSProperties } from 'react';
import { lightTokens } from '../theme/tokens';

export type StackedToastKind = 'success' | 'error' | 'info' | 'warning' | 'loading';
export type StackedToastOptions = { description?: string; id?: string | number };

/** Raises a notice in the stack; pass the returned id back to replace or dismiss it. */
export function showStackedToast(kind: StackedToastKind, title: string, options: StackedToastOptions = {}): string | number {
  return toast[kind](title, options);
}

export function dismissStackedToast(id?: string | number): void {
  toast.dismiss(id);
}

// The stack always draws in the light colours, whatever the scheme.
const light = (name: `--${string}`) => lightTokens[name] ?? '';
const stackStyle = {
  '--normal-bg': light('--color-app-canvas'),
  '--normal-text': light('--color-text-primary'),
  '--normal-border': light('--color-border'),
} as CSSProperties;

export function StackedToaster() {
  return (
    <Toaster
      position="bottom-right"
      theme="light"
      richColors
      closeButton
      visibleToasts={3}
      duration={4000}
      style={stackStyle}
      toastOptions={{
        classNames: { description: 'stacked-toast-description', actionButton: 'stacked-toast-action', cancelButton: 'stacked-toast-cancel' },
      }}
    />
  );
}
