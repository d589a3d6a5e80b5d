import { ArrowDownRight, ArrowUpRight, RefreshCw, TriangleAlert } from 'lucide-react';
import type { ReactNode } from 'react';
import { useNavigate } from 'react-router';
import type { AttentionItem } from '../model';
import { severityTone } from '../rules';

export type Trend = 'up' | 'down' | undefined;

export function KpiTile({ label, value, trend, change }: { label: string; value: number | string | undefined; trend?: Trend; change?: string }) {
  return (
    <div className="platform-kpi">
      <span className="platform-kpi-label">{label}</span>
      <strong className="platform-kpi-value">{value === undefined ? 'N/A' : String(value)}</strong>
      {change || trend ? (
        <span className={`platform-kpi-change${trend ? ` is-${trend}` : ''}`}>
          {trend === 'up' ? <ArrowUpRight size={14} aria-hidden="true" /> : null}
          {trend === 'down' ? <ArrowDownRight size={14} aria-hidden="true" /> : null}
          {change}
        </span>
      ) : null}
    </div>
  );
}

export function Tone({ tone, children }: { tone: 'success' | 'error' | 'warning' | 'info' | 'neutral'; children: ReactNode }) {
  return (
    <span className={`status-badge tone-${tone}`} data-tone={tone}>
      {children}
    </span>
  );
}

export function RefreshButton({ loading, onRefresh }: { loading: boolean; onRefresh: () => void }) {
  return (
    <button type="button" className="btn btn-secondary btn-sm" disabled={loading} onClick={onRefresh}>
      <RefreshCw size={14} aria-hidden="true" className={loading ? 'platform-spin' : undefined} />
      Refresh
    </button>
  );
}

export function SectionHead({ title, description, actions }: { title: string; description: string; actions: ReactNode }) {
  return (
    <header className="platform-section-head">
      <div>
        <h2>{title}</h2>
        <p>{description}</p>
      </div>
      <div className="platform-section-actions">{actions}</div>
    </header>
  );
}

export function Panel({ title, description, children, label }: { title?: string; description?: string; children: ReactNode; label?: string }) {
  return (
    <section className="platform-panel" aria-label={label ?? title}>
      {title ? <h3>{title}</h3> : null}
      {description ? <p className="platform-panel-description">{description}</p> : null}
      {children}
    </section>
  );
}

export function AttentionList({ items, description }: { items: readonly AttentionItem[]; description: string }) {
  const navigate = useNavigate();
  if (items.length === 0) return null;
  return (
    <Panel title="Attention" description={description}>
      <ul className="platform-attention">
        {items.map((item) => (
          <li key={item.id}>
            <TriangleAlert size={16} aria-hidden="true" />
            <div>
              <strong>{item.title}</strong>
              <p>{item.detail}</p>
            </div>
            <Tone tone={severityTone(item.severity)}>{item.severity}</Tone>
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => navigate(`/platform-admin/${item.linkSection}`)}>
              Review
            </button>
          </li>
        ))}
      </ul>
    </Panel>
  );
}

export function ErrorBlock({ title, message }: { title: string; message: string }) {
  return (
    <div className="platform-error-block" role="alert">
      <strong>{title}</strong>
      <p>{message}</p>
    </div>
  );
}
