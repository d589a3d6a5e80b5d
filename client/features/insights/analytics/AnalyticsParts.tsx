import { ArrowDownRight, ArrowUpRight } from 'lucide-react';
import { groupDigits } from '../shared/format';
import { distributionBars, rateText, rateTone, seriesTotal, sparklinePoints } from './charts';
import type { AgentMetric, BroadcastPerf, OverviewMetric, SeriesPoint } from './model';

export function MetricCard({ metric }: { metric: OverviewMetric }) {
  const tone = metric.trend === 'up' ? 'success' : metric.trend === 'down' ? 'error' : 'secondary';
  const Arrow = metric.trend === 'up' ? ArrowUpRight : metric.trend === 'down' ? ArrowDownRight : null;
  return (
    <div className="an-metric">
      <span className="an-metric-label">{metric.label}</span>
      <strong className="an-metric-value">{typeof metric.value === 'number' ? groupDigits(metric.value) : metric.value}</strong>
      {metric.changeLabel !== undefined || metric.trend !== undefined ? (
        <span className={`an-change an-tone-${tone}`}>
          {Arrow ? <Arrow size={14} aria-hidden="true" /> : null}
          {metric.changeLabel}
        </span>
      ) : null}
    </div>
  );
}

export type SparkTone = 'accent' | 'info' | 'warning' | 'success';

export function TrendCard({ title, series, tone }: { title: string; series: readonly SeriesPoint[]; tone: SparkTone }) {
  const points = sparklinePoints(series.map((p) => p.value));
  return (
    <div className="an-trend">
      <span className="an-metric-label">{title}</span>
      <strong className="an-metric-value">{seriesTotal(series)}</strong>
      <svg className={`an-spark an-spark-${tone}`} viewBox="0 0 200 60" role="img" aria-label={`${title} trend`}>
        {points ? <polyline points={points} fill="none" strokeWidth="2" strokeLinejoin="round" strokeLinecap="round" /> : null}
      </svg>
    </div>
  );
}

export function Distribution({ title, counts }: { title: string; counts: Readonly<Record<string, number>> }) {
  const bars = distributionBars(counts);
  return (
    <div className="an-distribution">
      <h4 className="an-subheading">{title}</h4>
      {bars.length === 0 ? (
        <p className="an-muted">No data available.</p>
      ) : (
        <ul className="an-bars">
          {bars.map((b) => (
            <li key={b.key}>
              <span className="an-bar-label">{b.label}</span>
              <span className="an-bar-track" aria-hidden="true">
                <span className={`an-bar an-bar-${b.tone}`} style={{ width: `${b.width}%` }} />
              </span>
              <span className="an-bar-count">{groupDigits(b.count)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function BroadcastTable({ perf }: { perf: BroadcastPerf }) {
  return (
    <table className="an-table" aria-label="Broadcast aggregate performance">
      <thead>
        <tr>
          <th scope="col">Sent</th>
          <th scope="col">Delivered</th>
          <th scope="col">Read</th>
          <th scope="col">Failed</th>
          <th scope="col">Delivery rate</th>
          <th scope="col">Read rate</th>
        </tr>
      </thead>
      <tbody>
        <tr>
          <td>{groupDigits(perf.sent)}</td>
          <td>{groupDigits(perf.delivered)}</td>
          <td>{groupDigits(perf.read)}</td>
          <td className={perf.failed > 0 ? 'an-tone-error' : undefined}>{groupDigits(perf.failed)}</td>
          <td className={`an-tone-${rateTone(perf.deliveryRate)}`}>{rateText(perf.deliveryRate)}</td>
          <td className={`an-tone-${rateTone(perf.readRate)}`}>{rateText(perf.readRate)}</td>
        </tr>
      </tbody>
    </table>
  );
}

const toneIf = (n: number, tone: string) => (n > 0 ? `an-tone-${tone}` : undefined);

export function AgentTable({ agents }: { agents: readonly AgentMetric[] }) {
  if (agents.length === 0) return <p className="an-muted">No agent data available.</p>;
  return (
    <table className="an-table" aria-label="Agent performance metrics">
      <thead>
        <tr>
          <th scope="col">Agent</th>
          <th scope="col">Open tickets</th>
          <th scope="col">Resolved tickets</th>
          <th scope="col">Open conversations</th>
        </tr>
      </thead>
      <tbody>
        {agents.map((a) => (
          <tr key={a.agentId}>
            <td>
              <span className="an-agent">
                <span className="an-initial" aria-hidden="true">
                  {a.name.charAt(0).toUpperCase()}
                </span>
                {a.name}
              </span>
            </td>
            <td className={toneIf(a.openTickets, 'warning')}>{groupDigits(a.openTickets)}</td>
            <td className={toneIf(a.resolvedTickets, 'success')}>{groupDigits(a.resolvedTickets)}</td>
            <td className={toneIf(a.openConversations, 'accent')}>{groupDigits(a.openConversations)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
