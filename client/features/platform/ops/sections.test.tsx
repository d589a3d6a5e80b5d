import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { IncidentsSection } from './IncidentsSection';
import { JobsSection } from './JobsSection';
import { PlatformAuditSection } from './PlatformAuditSection';
import { SystemHealthSection } from './SystemHealthSection';

const calls = vi.hoisted(() => ({ listJobs: [] as Record<string, unknown>[], listIncidents: [] as Record<string, unknown>[] }));

const job = (id: string, status: string) => ({ id, workspaceName: 'Savanna Goods', workspaceSlug: 'savanna-goods', status, attempts: 1, maxAttempts: 3, createdAt: '2026-01-02T00:00:00Z' });
const incident = (n: number) => ({
  id: `i${n}`,
  title: `Incident ${n}`,
  severity: 'warning',
  workspaceName: 'Savanna Goods',
  workspaceSlug: 'savanna-goods',
  signalCount: 1,
  signals: [{ signalId: `s${n}`, signalType: 'media_job' }],
});

vi.mock('./opsApi', () => ({
  opsService: {
    getJobsSummary: async () => ({
      automation: { total: 2, failed: 1, queued: 1, active: 0, completed: 0, other: 0 },
      broadcast: { total: 1, failed: 1, queued: 0, active: 0, completed: 0, other: 0 },
      media: { total: 1, failed: 0, queued: 1, active: 0, completed: 0, other: 0 },
    }),
    listJobs: async (p: Record<string, unknown>) => {
      calls.listJobs.push(p);
      if (p.queue === 'broadcast') return { items: [job('b1', 'failed')], total: 1 };
      if (p.queue === 'media') return { items: [job('m1', 'retry_scheduled')], total: 1 };
      return { items: [job('a1', 'failed'), job('a2', 'processed')], total: 2 };
    },
    getIncidentsSummary: async () => ({ openIncidents: 45, lookbackHours: 24, bySeverity: {}, affectedWorkspaces: 1, byKind: {} }),
    listIncidents: async (p: Record<string, unknown>) => {
      calls.listIncidents.push(p);
      const offset = Number(p.offset);
      return { items: Array.from({ length: Math.min(20, 45 - offset) }, (_, i) => incident(offset + i)), total: 45 };
    },
    getRuntime: () => new Promise(() => undefined),
    getGlobalConfiguration: () => new Promise(() => undefined),
    listAudit: async () => ({
      items: [
        {
          id: 'e1',
          action: 'platform.user.updated',
          entityType: 'user',
          entityLabel: 'amina@example.test',
          workspaceSlug: '',
          actorDisplayName: 'Olive Operator',
          reason: 'Rotated credentials after the review.',
          severity: 'critical',
          afterState: { access_token: 'tok-123', status: 'active' },
        },
      ],
      total: 1,
    }),
  },
}));

beforeEach(() => {
  calls.listJobs.length = 0;
  calls.listIncidents.length = 0;
});

describe('jobs section', () => {
  it('enables retry and cancel by the queue rules and hides them on the broadcast queue', async () => {
    render(<JobsSection />);
    await screen.findAllByText('processed');
    const rows = screen.getAllByRole('row').slice(1);
    await userEvent.click(within(rows[0]!).getByRole('button', { name: /actions/i }));
    expect(await screen.findByRole('menuitem', { name: 'Retry job' })).not.toHaveAttribute('data-disabled');
    expect(screen.getByRole('menuitem', { name: 'Cancel job' })).not.toHaveAttribute('data-disabled');
    await userEvent.keyboard('{Escape}');
    await userEvent.click(within(rows[1]!).getByRole('button', { name: /actions/i }));
    expect(await screen.findByRole('menuitem', { name: 'Retry job' })).toHaveAttribute('data-disabled');
    await userEvent.keyboard('{Escape}');

    await userEvent.click(screen.getByRole('button', { name: 'Broadcast' }));
    await waitFor(() => expect(calls.listJobs.at(-1)).toMatchObject({ queue: 'broadcast', status: '', search: '', offset: 0 }));
    await screen.findByRole('heading', { name: 'Broadcast queue breakdown' });
    const broadcastRows = screen.getAllByRole('row').slice(1);
    expect(within(broadcastRows[0]!).queryByRole('button', { name: /actions/i })).toBeNull();
  });
});

describe('incidents pager', () => {
  it('pages 45 incidents by 20 and stops on the third page', async () => {
    render(<IncidentsSection />);
    expect(await screen.findByText('Page 1 of 3 (45 incidents)')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Previous' })).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(await screen.findByText('Page 2 of 3 (45 incidents)')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(await screen.findByText('Page 3 of 3 (45 incidents)')).toBeInTheDocument();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Next' })).toBeDisabled());
    expect(calls.listIncidents.at(-1)).toMatchObject({ offset: 40, limit: 20 });
  });

  it('shows and hides the signals of an incident', async () => {
    render(<IncidentsSection />);
    const toggles = await screen.findAllByRole('button', { name: 'Show signals' });
    await userEvent.click(toggles[0]!);
    expect(screen.getByText('Media job')).toBeInTheDocument();
    expect(screen.getByText('No error detail recorded')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Hide signals' })).toBeInTheDocument();
  });
});

describe('system health', () => {
  it('reads "Checking" with the badge "off" for every gate before the configuration loads', () => {
    render(<SystemHealthSection />);
    const panel = screen.getByRole('region', { name: 'Global configuration' });
    expect(within(panel).getAllByText('Checking')).toHaveLength(6);
    expect(within(panel).getAllByText('off')).toHaveLength(6);
  });
});

describe('platform audit', () => {
  it('shows a platform-wide event as Global and masks secret fields in the drawer', async () => {
    render(<PlatformAuditSection />);
    const cell = await screen.findByText('platform.user.updated');
    const row = cell.closest('tr');
    expect(within(row!).getByText('Global')).toBeInTheDocument();
    await userEvent.click(within(row!).getByRole('button', { name: /actions/i }));
    await userEvent.click(await screen.findByRole('menuitem', { name: 'View details' }));
    const drawer = await screen.findByRole('dialog', { name: 'Platform audit event' });
    expect(within(drawer).getByText('Masked')).toBeInTheDocument();
    expect(within(drawer).queryByText('tok-123')).toBeNull();
    expect(within(drawer).getByText('Not available')).toBeInTheDocument();
  });
});
