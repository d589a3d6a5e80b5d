import * as Tooltip from '@radix-ui/react-tooltip';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it } from 'vitest';
import type { Session } from '../../../core/auth/session';
import { useAppStore } from '../../../core/store/appStore';
import type { DashboardOverview, DashboardService } from './api';
import { DashboardScreen } from './DashboardScreen';

afterEach(cleanup);

function sessionWith(permissions: string[]): Session {
  return {
    id: 'u1',
    user: { id: 'u1', name: 'Kiprop Langat', email: 'agent@shop.example', role: 'Agent', avatarInitials: 'KL' },
    organization: { id: 'o1', name: 'Savanna Goods', businessEmail: 'a@shop.example', phone: '', currency: 'KES', timezone: 'Africa/Nairobi' },
    authenticatedAt: '2026-03-01T09:00:00Z',
    method: 'email',
    permissions,
  };
}

type Pending = { range: string; signal?: AbortSignal; resolve(o: DashboardOverview): void; reject(e: unknown): void };

function controlledService() {
  const calls: Pending[] = [];
  const service: DashboardService = {
    getOverview: (range, signal) =>
      new Promise((resolve, reject) => {
        calls.push({ range, signal, resolve, reject });
      }),
  };
  return { service, calls };
}

const overviewNamed = (name: string): DashboardOverview => ({
  generated_at: new Date().toISOString(),
  summary: { customers: { total_active: name === 'second' ? 2 : 1 } },
  action_centre: [{ type: name, title: `Alert from the ${name} request`, severity: 'critical', recommended_route: '/app/tickets' }],
});

function renderScreen(service: DashboardService, permissions: string[]) {
  useAppStore.setState({ session: sessionWith(permissions), roles: [] });
  render(
    <Tooltip.Provider>
      <MemoryRouter>
        <DashboardScreen service={service} />
      </MemoryRouter>
    </Tooltip.Provider>,
  );
}

describe('DashboardScreen', () => {
  it('shows only the answer to the newest range and cancels the one it supersedes', async () => {
    const { service, calls } = controlledService();
    renderScreen(service, ['dashboard.view']);
    expect(screen.getByRole('status', { name: 'Loading dashboard' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Last 7 days' }));
    await userEvent.click(screen.getByRole('button', { name: 'Last 90 days' }));
    expect(calls.map((c) => c.range)).toEqual(['30d', '7d', '90d']);
    expect(calls.slice(0, 2).every((c) => c.signal?.aborted)).toBe(true);
    calls[2]!.resolve(overviewNamed('second'));
    calls[1]!.resolve(overviewNamed('first'));
    expect(await screen.findByText('Alert from the second request')).toBeInTheDocument();
    expect(screen.queryByText('Alert from the first request')).toBeNull();
    expect(screen.getByRole('group', { name: 'Dashboard view' })).toHaveTextContent(/^Operator$/);
    expect(screen.queryByRole('region', { name: 'Team capacity' })).toBeNull();
  });

  it('drops the figures after a failure and retries', async () => {
    const { service, calls } = controlledService();
    renderScreen(service, ['dashboard.view', 'team.view', 'settings.view']);
    calls[0]!.resolve(overviewNamed('first'));
    await screen.findByText('Alert from the first request');
    await userEvent.click(screen.getByRole('button', { name: 'Refresh dashboard' }));
    calls[1]!.reject(new Error('down'));
    expect(await screen.findByText('We couldn’t load the dashboard')).toBeInTheDocument();
    expect(screen.queryByText('Alert from the first request')).toBeNull();
    expect(screen.getByText('Needs attention')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    calls[2]!.resolve(overviewNamed('second'));
    expect(await screen.findByText('Alert from the second request')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Owner' }));
    expect(screen.getByRole('region', { name: 'Team capacity' })).toHaveTextContent('No active teammates');
    expect(screen.getByRole('region', { name: 'Flow trend' })).toHaveTextContent('Trend data is warming up');
  });

  it('shows the permission state without dashboard.view', () => {
    const { service, calls } = controlledService();
    renderScreen(service, ['inbox.view']);
    expect(screen.getByText('You need the "dashboard.view" permission to view this section.')).toBeInTheDocument();
    expect(calls).toHaveLength(0);
  });
});
