import * as Tooltip from '@radix-ui/react-tooltip';
import { configure, render } from '@testing-library/react';
import type { ReactElement } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { vi } from 'vitest';
import type { PermissionKey } from '../permissions/catalogue';
import type { Session } from '../auth/session';
import { useAppStore } from '../store/appStore';
import { createFakeFetch, type FakeRoute } from './fakeFetch';

// Screens mount Radix parts and the router; on a busy two-core machine the first render is slow.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 20_000 });

export function signInWith(permissions: PermissionKey[], role = 'agent'): void {
  const session: Session = {
    id: 's-1',
    user: { id: 'u-1', name: 'Grace Njeri', email: 'grace@example.test', role, avatarInitials: 'GN' },
    organization: { id: 'o-1', name: 'Demo', businessEmail: '', phone: '', currency: 'KES', timezone: 'Africa/Nairobi' },
    authenticatedAt: '2026-01-01T00:00:00Z',
    method: 'email',
    permissions,
  };
  useAppStore.setState({ session, roles: [] });
}

/** Answers the program's transport from a table of routes for the rest of the test. */
export function serveApi(routes: Record<string, FakeRoute>) {
  const fake = createFakeFetch(routes);
  vi.stubGlobal('fetch', fake.fetchImpl);
  return fake;
}

function LocationProbe() {
  const location = useLocation();
  return <output data-testid="location">{location.pathname + location.search}</output>;
}

export function renderAt(url: string, routes: Record<string, ReactElement>) {
  return render(
    <Tooltip.Provider>
      <MemoryRouter initialEntries={[url]}>
        <Routes>
          {Object.entries(routes).map(([path, element]) => (
            <Route key={path} path={path} element={element} />
          ))}
        </Routes>
        <LocationProbe />
      </MemoryRouter>
    </Tooltip.Provider>,
  );
}
