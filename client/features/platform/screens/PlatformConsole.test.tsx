import { render, screen } from '@testing-library/react';
import { Gauge, Users } from 'lucide-react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { consolePageName, isEntryActive } from './ConsoleFrame';
import PlatformConsole from './PlatformConsole';

vi.mock('../api', () => ({
  platformService: {
    getOverview: async () => ({ workspaces: { total: 3, active: 2 }, users: { total: 9, active: 9 }, memberships: { total: 11 }, subscriptions: { total: 0, byStatus: {} } }),
    getRuntime: async () => ({ usage: { customers: 5, conversations: 0, messages: 0, orders: 1 }, webhooks: { failed: 2, pending: 1 } }),
    getAttention: async () => [],
    search: async () => [],
  },
}));

const navigation = [
  { id: 'overview', label: 'Overview', route: '/platform-admin/overview', icon: Gauge },
  { id: 'users', label: 'Users', route: '/platform-admin/users', icon: Users },
];

function Where() {
  return <output aria-label="address">{useLocation().pathname}</output>;
}

function renderAt(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/platform-admin/*" element={<PlatformConsole navigation={navigation} />} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

describe('console routes', () => {
  it.each(['/platform-admin', '/platform-admin/not-a-section', '/platform-admin/a/b/c'])('%s lands on the overview', async (path) => {
    renderAt(path);
    expect(await screen.findByRole('heading', { name: 'Platform overview' })).toBeInTheDocument();
    expect(screen.getByRole('status', { name: 'address' })).toHaveTextContent('/platform-admin/overview');
  });

  it('shows the overview from the server, with the empty subscription line', async () => {
    renderAt('/platform-admin/overview');
    expect(await screen.findByText('No subscriptions have been created yet.')).toBeInTheDocument();
    expect(screen.getByRole('main', { name: 'Overview platform administration' })).toBeInTheDocument();
    expect(screen.getByText('2 active')).toBeInTheDocument();
    expect(screen.getByText('1 pending')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Overview' })).toHaveAttribute('aria-current', 'page');
  });
});

describe('console frame rules', () => {
  it.each([
    ['/platform-admin/workspaces/abc', 'Workspace diagnostics'],
    ['/platform-admin/users', 'Users'],
    ['/platform-admin/jobs', 'Overview'],
  ])('%s is named %s', (path, name) => {
    expect(consolePageName(navigation, path)).toBe(name);
  });

  it('marks an entry active at its route and below it only', () => {
    expect(isEntryActive('/platform-admin/users', '/platform-admin/users')).toBe(true);
    expect(isEntryActive('/platform-admin/users', '/platform-admin/users/x')).toBe(true);
    expect(isEntryActive('/platform-admin/users', '/platform-admin/users-archive')).toBe(false);
  });
});
