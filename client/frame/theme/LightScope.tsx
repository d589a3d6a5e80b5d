import type { CSSProperties, ReactNode } from 'react';
import { lightTokens } from './tokens';

type LightScopeProps = { children: ReactNode; className?: string };

/** The signed-out screens always draw with the light set, whatever the chosen scheme. */
export function LightScope({ children, className }: LightScopeProps) {
  return (
    <div className={className} data-theme="light" style={lightTokens as CSSProperties}>
      {children}
    </div>
  );
}
