import { BarChart3, CheckCircle2, Circle, DollarSign, Megaphone, MessageSquare, ShoppingCart, Tag, Ticket, Users, type LucideIcon } from 'lucide-react';
import { Link } from 'react-router';
import { RelativeTime } from '../../../ui/RelativeTime';
import { asList, asRecord, asText } from '../shared/format';
import { Card, CardEmpty } from './Card';
import { activityLine, businessSnapshot, type SnapshotIcon } from './rules';

export function RecentActivity({ entries }: { entries: unknown }) {
  const all = asList(entries).map(asRecord);
  return (
    <Card
      title="Recent activity"
      description="What changed in your workspace."
      link={all.length > 3 ? { to: '/app/settings/audit', label: 'View all' } : undefined}
    >
      {all.length === 0 ? (
        <CardEmpty title="No activity yet" text="Activity will appear after records change." />
      ) : (
        <ul className="dash-rows">
          {all.slice(0, 3).map((entry, i) => {
            const line = activityLine(entry);
            return (
              <li key={asText(entry.id, String(i))} className="dash-row is-static">
                <span className="dash-row-main">
                  <strong>{line.action}</strong>
                  <span className="dash-muted">{line.detail}</span>
                </span>
                <span className="dash-muted">
                  <RelativeTime value={asText(entry.timestamp)} />
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}

const ICONS: Record<SnapshotIcon, LucideIcon> = {
  conversations: MessageSquare,
  customers: Users,
  orders: ShoppingCart,
  tickets: Ticket,
  broadcasts: Megaphone,
  revenue: DollarSign,
  tags: Tag,
  neutral: BarChart3,
};

export function BusinessSnapshot({ summary, rangeLabel }: { summary: unknown; rangeLabel: string | undefined }) {
  const metrics = businessSnapshot(summary);
  return (
    <Card
      title="Business snapshot"
      description={`Signals for ${rangeLabel ?? 'this period'}.`}
      aside={<span className="dash-muted">{metrics.length} signals</span>}
    >
      {metrics.length === 0 ? (
        <CardEmpty title="No metrics yet" text="The API returned a successful response with no authorized metric fields." />
      ) : (
        <div className="dash-snapshot">
          {metrics.map((m, i) => {
            const Icon = ICONS[m.icon];
            return (
              <div key={m.id} className={`dash-metric${i < 4 ? ' is-primary' : ''}`}>
                <span className="dash-metric-head">
                  <Icon size={15} aria-hidden="true" />
                  <span>{m.sectionLabel}</span>
                </span>
                <span className="dash-muted">{m.label}</span>
                <strong className="dash-figure">{m.value}</strong>
              </div>
            );
          })}
        </div>
      )}
    </Card>
  );
}

export function SetupChecklist({ onboarding }: { onboarding: unknown }) {
  const items = asList(asRecord(onboarding).items).map(asRecord);
  const done = items.filter((i) => i.status === 'complete').length;
  return (
    <Card title="Setup checklist" aside={<span className="dash-count" aria-label={`${done} of ${items.length} complete`}>{`${done}/${items.length}`}</span>}>
      <ul className="dash-rows">
        {items.map((item, i) => {
          const complete = item.status === 'complete';
          const Icon = complete ? CheckCircle2 : Circle;
          const body = (
            <>
              <Icon size={16} className={complete ? 'dash-tone-success' : 'dash-muted'} aria-label={complete ? 'Complete' : 'Not complete'} role="img" />
              <span className="dash-row-main">
                <strong>{asText(item.title)}</strong>
                <span className="dash-muted">{asText(item.blocking_reason) || asText(item.description)}</span>
              </span>
            </>
          );
          const route = asText(item.destination_route);
          return (
            <li key={asText(item.key, String(i))}>
              {route ? (
                <Link className="dash-row" to={route}>
                  {body}
                </Link>
              ) : (
                <span className="dash-row is-disabled" aria-disabled="true">
                  {body}
                </span>
              )}
            </li>
          );
        })}
      </ul>
    </Card>
  );
}
