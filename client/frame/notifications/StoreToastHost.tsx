import { CheckCircle2, Info, AlertCircle, X } from 'lucide-react';
import { useEffect } from 'react';
import { useAppStore } from '../../core/store/appStore';
import type { ToastTone } from '../../core/store/toast';
import './notifications.css';

export const STORE_TOAST_MS = 4200;

const toneIcon: Record<ToastTone, typeof Info> = { success: CheckCircle2, error: AlertCircle, info: Info };

/** Shows the store's one toast and clears it after 4200 ms; each new toast restarts the clock. */
export function StoreToastHost() {
  const toast = useAppStore((s) => s.toast);
  const clearToast = useAppStore((s) => s.clearToast);

  useEffect(() => {
    if (!toast) return undefined;
    const timer = setTimeout(clearToast, STORE_TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast, clearToast]);

  return (
    <div className="store-toast-region" role="status" aria-live="polite">
      {toast ? (
        <div key={toast.id} className={`store-toast tone-${toast.tone}`}>
          <ToneIcon tone={toast.tone} />
          <div className="store-toast-text">
            <strong>{toast.title}</strong>
            {toast.body ? <p>{toast.body}</p> : null}
          </div>
          <button type="button" className="icon-btn store-toast-dismiss" aria-label="Dismiss notification" onClick={clearToast}>
            <X size={15} />
          </button>
        </div>
      ) : null}
    </div>
  );
}

function ToneIcon({ tone }: { tone: ToastTone }) {
  const Icon = toneIcon[tone];
  return <Icon size={18} className="store-toast-icon" aria-hidden="true" />;
}
