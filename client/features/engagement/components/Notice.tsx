import { TriangleAlert } from 'lucide-react';
import type { ReactNode } from 'react';
import './engagement.css';

export function Notice({ children, label }: { children: ReactNode; label?: string }) {
  return (
    <div className="eng-notice" role="note" aria-label={label}>
      <TriangleAlert size={16} aria-hidden="true" />
      <div>{children}</div>
    </div>
  );
}
