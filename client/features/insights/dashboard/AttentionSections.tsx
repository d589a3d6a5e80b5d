import { AlertOctagon, AlertTriangle, Info } from 'lucide-react';
import { Link } from 'react-router';
import { StatusBadge } from '../../../ui/StatusBadge';
import { asList, asRecord, asText } from '../shared/format';
import { Card, CardEmpty } from './Card';
import { channelReadiness, severityTone, workloadPulse } from './rules';

const SEVERITY_ICON = { error: AlertOctagon, waiting: AlertTriangle, neutral: Info } as const;
const SEVERITY_BADGE = { error: 'error', waiting: 'warning', neutral: 'neutral' } as const;

export function NeedsAttention({ alerts }: { alerts: unknown }) {
  const rows = asList(alerts).map(asRecord);
  return (
    <Card
      title="Needs attention"
      description="Start here when work is blocked."
      aside={rows.length > 0 ? <span className="dash-count" aria-label={`${rows.length} alerts`}>{rows.length}</span> : null}
    >
      {rows.length === 0 ? (
        <CardEmpty title="All clear" text="No operational alerts right now." />
      ) : (
        <ul className="dash-rows">
          {rows.map((alert, i) => {
            const tone = severityTone(alert.severity);
            const Icon = SEVERITY_ICON[tone];
            return (
              <li key={asText(alert.type, String(i))}>
                <Link className="dash-row" to={asText(alert.recommended_route, '/app/dashboard')}>
                  <Icon size={16} className={`dash-tone-${tone}`} aria-hidden="true" />
                  <span className="dash-row-main">
                    <strong>{asText(alert.title)}</strong>
                    <span className="dash-muted">{asText(alert.description)}</span>
                  </span>
                  <StatusBadge status={SEVERITY_BADGE[tone]} label={asText(alert.severity, 'info')} size="small" />
                </Link>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}

export function ChannelReadiness({ health }: { health: unknown }) {
  return (
    <Card title="Channel readiness" description="What is connected and ready to use.">
      <ul className="dash-rows">
        {channelReadiness(health).map((row) => (
          <li key={row.key}>
            <Link className="dash-row" to={row.route}>
              <span className={`dash-dot dash-readiness-${row.tone}`} aria-hidden="true" />
              <span className="dash-row-main">
                <strong>{row.name}</strong>
              </span>
              <span className="dash-muted">{row.text}</span>
            </Link>
          </li>
        ))}
      </ul>
    </Card>
  );
}

export function WorkloadPulse({ overview }: { overview: unknown }) {
  const items = workloadPulse(overview);
  if (items.length === 0) return null;
  return (
    <Card title="Workload pulse" description="Queue pressure at a glance, before the metric grid." link={{ to: '/app/inbox', label: 'Open Inbox' }}>
      <div className="dash-pulse">
        {items.map((item) => (
          <Link key={item.label} className="dash-pulse-item" to={item.route}>
            <span className="dash-muted">{item.label}</span>
            <strong className="dash-figure">{item.value}</strong>
            <span className="dash-muted">{item.detail}</span>
          </Link>
        ))}
      </div>
    </Card>
  );
}
