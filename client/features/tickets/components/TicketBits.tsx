import * as Tooltip from '@radix-ui/react-tooltip';
import type { ComponentPropsWithRef } from 'react';
import { RelativeTime } from '../../../ui/RelativeTime';
import { StatusBadge } from '../../../ui/StatusBadge';
import { absoluteText, parseTime, relativeText } from '../../../ui/relativeTime';
import { priorityDot, type TeamMember } from '../model';

function TipTarget(props: ComponentPropsWithRef<'span'>) {
  // Focusable so keyboard users can open the tooltip this span triggers.
  // eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex
  return <span tabIndex={0} {...props} />;
}

export function agentOf(id: string | undefined, members: readonly TeamMember[]): TeamMember | undefined {
  return id ? members.find((m) => m.id === id) : undefined;
}

export function Initial({ name }: { name: string }) {
  return (
    <span className="ticket-initial" aria-hidden="true">
      {name.charAt(0).toUpperCase()}
    </span>
  );
}

export function AgentName({ id, members, none }: { id: string | undefined; members: readonly TeamMember[]; none: string }) {
  const agent = agentOf(id, members);
  if (!agent) return <span className="ticket-muted">{id ? 'Unknown agent' : none}</span>;
  return (
    <span className="ticket-agent">
      <Initial name={agent.name} />
      <span className="ticket-clip">{agent.name}</span>
    </span>
  );
}

export function PriorityWord({ priority }: { priority: string }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <TipTarget className="ticket-priority">
          <span className={`ticket-dot is-${priorityDot(priority)}`} aria-hidden="true" />
          {priority}
        </TipTarget>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={6}>
          {`${priority} priority`}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

/** The list's "Due" cell: any past due time is drawn as past, whatever the status. */
export function DueCell({ dueAt, now = new Date() }: { dueAt: string | undefined; now?: Date }) {
  const due = parseTime(dueAt);
  if (!due) return <span className="relative-time">N/A</span>;
  if (due.getTime() >= now.getTime()) return <RelativeTime value={dueAt} />;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <TipTarget className="ticket-past-due" aria-label={`${relativeText(due, now)}, this ticket is past its due date`}>
          <span aria-hidden="true">⚠ </span>
          {relativeText(due, now)}
        </TipTarget>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={6}>
          This ticket is past its due date
          <span className="sr-only">{` (${absoluteText(due)})`}</span>
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}

export function TicketStatusBadge({ status, tone, size }: { status: string; tone: string; size?: 'small' }) {
  return <StatusBadge status={tone} label={status.replaceAll('_', ' ')} {...(size ? { size } : {})} />;
}
