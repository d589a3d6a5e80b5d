import { asRecord } from '../shared/format';
import { Card, CardEmpty } from './Card';
import { capacityRows, outcomeText, trendBars } from './rules';

export function TeamCapacity({ assigned }: { assigned: unknown }) {
  const rows = capacityRows(assigned);
  return (
    <Card title="Team capacity" description="Assigned load by active teammate.">
      {rows.length === 0 ? (
        <CardEmpty title="No active teammates" text="Invite a teammate to start balancing work." />
      ) : (
        <ul className="dash-capacity">
          {rows.map((r) => (
            <li key={r.id}>
              <span className="dash-row-main">
                <strong>{r.name}</strong>
                <span className="dash-muted">
                  {r.open} open items · {r.status}
                </span>
              </span>
              <span className="dash-bar" aria-hidden="true">
                <span style={{ width: `${r.width}%` }} />
              </span>
              <span className="dash-capacity-count">{r.open}</span>
            </li>
          ))}
        </ul>
      )}
      <p className="dash-note">Load is live; capacity targets are not configured.</p>
    </Card>
  );
}

export function FlowTrend({ buckets, rangeLabel }: { buckets: unknown; rangeLabel: string | undefined }) {
  const bars = trendBars(buckets);
  return (
    <Card title="Flow trend" description={`Incoming versus resolved work in ${rangeLabel ?? 'this period'}.`}>
      {bars.length === 0 ? (
        <CardEmpty title="Trend data is warming up" text="New activity will appear here as the workspace grows." />
      ) : (
        <>
          <div className="dash-legend">
            <span>
              <span className="dash-swatch is-incoming" aria-hidden="true" />
              Incoming
            </span>
            <span>
              <span className="dash-swatch is-resolved" aria-hidden="true" />
              Resolved
            </span>
          </div>
          <div className="dash-trend" role="img" aria-label="Incoming and resolved conversation trend">
            {bars.map((b, i) => (
              <div key={`${b.label}-${i}`} className="dash-trend-bucket" title={`${b.label}: ${b.incoming} incoming, ${b.resolved} resolved`}>
                <div className="dash-trend-bars">
                  <span className="is-incoming" style={{ height: `${b.incomingHeight}%` }} />
                  <span className="is-resolved" style={{ height: `${b.resolvedHeight}%` }} />
                </div>
                <span className="dash-trend-label">{b.label}</span>
              </div>
            ))}
          </div>
        </>
      )}
    </Card>
  );
}

export function OutcomeSignals({ outcomes }: { outcomes: unknown }) {
  const o = asRecord(outcomes);
  const rows: [string, string][] = [
    ['Median first response', outcomeText(o.median_first_response_seconds)],
    ['Median resolution', outcomeText(o.median_resolution_seconds)],
    ['Customer satisfaction', 'Not captured'],
    ['First-contact resolution', 'Not captured'],
  ];
  return (
    <Card title="Outcome signals" description="Service quality indicators from persisted workspace events.">
      <dl className="dash-outcomes">
        {rows.map(([label, value]) => (
          <div key={label}>
            <dt className="dash-muted">{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <p className="dash-note">No outcome is fabricated; unavailable signals are clearly marked.</p>
    </Card>
  );
}
