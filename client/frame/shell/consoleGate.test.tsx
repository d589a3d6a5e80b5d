import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Session } from '../../core/auth/session';
import { useAppStore } from '../../core/store/appStore';
import { PlatformConsoleGate } from './AppRoutes';

afterEach(() => {
  cleanup();
  useAppStore.setState({ session: undefined });
  vi.unstubAllGlobals();
});

const base: Session = {
  id: 'u1',
  user: { id: 'u1', name: 'Platform Operator', email: 'ops@quorvia.example', role: 'Owner', avatarInitials: 'PO', isSuperuser: true },
  organization: { id: 'o1', name: 'Quorvia Platform', businessEmail: 'ops@quorvia.example', phone: '', currency: 'KES', timezone: 'Africa/Nairobi' },
  authenticatedAt: '2026-03-01T09:00:00Z',
  method: 'email',
  permissions: [],
};
const support = { sessionId: 's1', actorUserId: 'p1', actorDisplayName: 'Ops', actorEmail: 'ops@x', expiresAt: '', readOnly: true as const };

function Where() {
  return <output aria-label="address">{useLocation().pathname}</output>;
}

describe('the /platform-admin guard', () => {
  it.each([
    ['signed out', undefined, '/login'],
    ['a workspace member', { ...base, user: { ...base.user, isSuperuser: false } }, '/app/dashboard'],
    ['a superuser observed in a support session', { ...base, impersonation: support }, '/app/dashboard'],
    ['a superuser', base, '/platform-admin/users'],
  ])('%s opening a console address lands on %s', async (_who, session, landing) => {
    // The console's own loads are not what this checks.
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('offline'))));
    useAppStore.setState({ session });
    render(
      <MemoryRouter initialEntries={['/platform-admin/users']}>
        <Routes>
          <Route path="/platform-admin/*" element={<PlatformConsoleGate />} />
          <Route path="*" element={null} />
        </Routes>
        <Where />
      </MemoryRouter>,
    );
    expect(await screen.findByRole('status', { name: 'address' })).toHaveTextContent(landing);
  });
});
