import { Link } from 'react-router';
import { asList, asNumber, asRecord, asText } from '../shared/format';
import { Card, CardEmpty } from './Card';
import { durationText, metricValueText } from './rules';

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="dash-figure-tile">
      <span className="dash-muted">{label}</span>
      <strong className="dash-figure">{value}</strong>
    </div>
  );
}

export function QueueHealth({ health }: { health: Record<string, unknown> }) {
  return (
    <Card title="Queue health" description="What is waiting, late, or unassigned.">
      <div className="dash-figures">
        <Figure label="Waiting for reply" value={metricValueText(health.awaiting_agent_response)} />
        <Figure label="Unassigned" value={metricValueText(health.unassigned)} />
        <Figure label="At risk" value={metricValueText(health.at_risk_first_response)} />
        <Figure label="Longest wait" value={durationText(health.longest_waiting_seconds)} />
      </div>
      <p className="dash-targets dash-muted">
        <span>First response {metricValueText(health.first_response_target_minutes)}m</span>
        <span>Resolution {metricValueText(health.resolution_target_hours)}h</span>
      </p>
    </Card>
  );
}

export function PriorityStream({ streams }: { streams: unknown }) {
  const rows = asList(streams).slice(0, 6).map(asRecord);
  return (
    <Card title="Priority work stream" description="Open conversations ready for a decision." link={{ to: '/app/inbox', label: 'View Inbox' }}>
      {rows.length === 0 ? (
        <CardEmpty title="No open work" text="Your queue is clear right now." />
      ) : (
        <ul className="dash-rows">
          {rows.map((s, i) => {
            const waiting = s.state === 'waiting_for_agent';
            return (
              <li key={asText(s.id, String(i))}>
                <Link className="dash-row" to={asText(s.route) || '/app/inbox'}>
                  <span className={`dash-dot ${waiting ? 'dash-readiness-attention' : 'dash-readiness-neutral'}`} aria-hidden="true" />
                  <span className="dash-row-main">
                    <strong>{asText(s.customer) || 'Customer'}</strong>
                    <span className="dash-muted">
                      {waiting ? 'Waiting for your reply' : 'Waiting for customer'} · {asText(s.channel) || 'conversation'}
                    </span>
                  </span>
                  <span className="dash-muted">{waiting ? durationText(asNumber(s.waiting_seconds, Number.NaN)) : asText(s.priority) || 'normal'}</span>
                </Link>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}
