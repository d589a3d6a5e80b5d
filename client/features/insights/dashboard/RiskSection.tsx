import { ArrowDownRight, ArrowUpRight } from 'lucide-react';
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { asList, asNumber, asRecord, asText, formatMoney, isRecord } from '../shared/format';
import { Card } from './Card';
import { churnDetail } from './rules';

function Column({ title, empty, children }: { title: string; empty: string; children: ReactNode[] }) {
  return (
    <div className="dash-risk-column">
      <h4 className="dash-risk-title">{title}</h4>
      {children.length === 0 ? <p className="dash-muted">{empty}</p> : <ul className="dash-rows">{children}</ul>}
    </div>
  );
}

function RiskRow({ to, title, detail, aside }: { to: string; title: string; detail: ReactNode; aside?: ReactNode }) {
  return (
    <li>
      <Link className="dash-row" to={to}>
        <span className="dash-row-main">
          <strong>{title}</strong>
          <span className="dash-muted">{detail}</span>
        </span>
        {aside}
      </Link>
    </li>
  );
}

function RevenueSignal({ anomaly }: { anomaly: Record<string, unknown> }) {
  const change = asNumber(anomaly.change_pct);
  const Arrow = change < 0 ? ArrowDownRight : ArrowUpRight;
  const anomalous = anomaly.is_anomalous === true;
  return (
    <div className="dash-risk-column">
      <h4 className="dash-risk-title">Revenue signal</h4>
      <p className="dash-revenue">
        <Arrow size={18} aria-hidden="true" className={change < 0 ? 'dash-tone-error' : 'dash-tone-success'} />
        <strong>{formatMoney(anomaly.current_period_revenue, asText(anomaly.currency, 'KES'))}</strong>
        <span className={`dash-tag${anomalous ? ' is-highlight' : ''}`}>
          {change > 0 ? '+' : ''}
          {change}% vs prior {asNumber(anomaly.window_days)}d
        </span>
      </p>
      <p className="dash-muted">{anomalous ? 'This swing is larger than usual, worth a look.' : 'Within the normal range for this workspace.'}</p>
    </div>
  );
}

export function hasRisk(insights: unknown): boolean {
  const i = asRecord(insights);
  return (
    asList(i.churn_risk_customers).length > 0 ||
    asList(i.stalled_deals).length > 0 ||
    asList(i.sla_breach_risk).length > 0 ||
    isRecord(i.revenue_anomaly)
  );
}

export function RiskSection({ insights }: { insights: unknown }) {
  const i = asRecord(insights);
  const churn = asList(i.churn_risk_customers).slice(0, 4).map(asRecord);
  const deals = asList(i.stalled_deals).slice(0, 4).map(asRecord);
  const sla = asList(i.sla_breach_risk).slice(0, 4).map(asRecord);
  return (
    <Card title="At risk" description="Customers, deals, and tickets that need a look." link={{ to: '/app/analytics', label: 'View Analytics' }}>
      <div className="dash-risk">
        <Column title="Churn risk" empty="No customers at risk right now.">
          {churn.map((c) => (
            <RiskRow
              key={asText(c.customer_id)}
              to={`/app/customers/${encodeURIComponent(asText(c.customer_id))}`}
              title={asText(c.display_name)}
              detail={churnDetail(c.days_inactive, c.open_ticket_count)}
              aside={<span className="dash-score">{Math.round(asNumber(c.risk_score))}</span>}
            />
          ))}
        </Column>
        <Column title="Stalled deals" empty="No stalled orders right now.">
          {deals.map((d) => (
            <RiskRow
              key={asText(d.order_id)}
              to={`/app/orders/${encodeURIComponent(asText(d.order_id))}`}
              title={asText(d.order_number)}
              detail={`${asNumber(d.days_stalled)}d stalled · ${formatMoney(d.grand_total, asText(d.currency, 'KES'))}`}
            />
          ))}
        </Column>
        <Column title="SLA risk" empty="No tickets approaching their SLA.">
          {sla.map((t) => (
            <RiskRow
              key={asText(t.ticket_id)}
              to={`/app/tickets/${encodeURIComponent(asText(t.ticket_id))}`}
              title={asText(t.ticket_number)}
              detail={asText(t.title)}
              aside={t.is_breached === true ? <span className="dash-tag is-danger">Breached</span> : <span className="dash-tag">{asNumber(t.hours_until_due)}h left</span>}
            />
          ))}
        </Column>
        {isRecord(i.revenue_anomaly) ? <RevenueSignal anomaly={i.revenue_anomaly} /> : null}
      </div>
    </Card>
  );
}
