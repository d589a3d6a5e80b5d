import * as Tooltip from '@radix-ui/react-tooltip';
import { render } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useNavigate } from 'react-router';
import type { Session } from '../../core/auth/session';
import { WelcomeScreen } from '../auth/WelcomeScreen';
import { WorkspaceFrame } from './WorkspaceFrame';

export const memberSession: Session = {
  id: 'u1',
  user: { id: 'u1', name: 'Amara Owner', email: 'owner@example.test', role: 'Owner', avatarInitials: 'AO', isSuperuser: false },
  organization: { id: 'o1', name: 'Northwind', businessEmail: 'hello@example.test', phone: '', currency: 'KES', timezone: 'Africa/Nairobi' },
  authenticatedAt: '2026-03-01T09:00:00Z',
  method: 'email',
  permissions: [],
};

/** The welcome screen at "/" and the frame with two plain screens, "Screen A" and "Screen B"; `go` moves between them. */
export function renderFrame(start: string) {
  const navigator: { go: (path: string) => void } = { go: () => undefined };
  function Navigator() {
    navigator.go = useNavigate();
    return null;
  }
  render(
    <Tooltip.Provider>
      <MemoryRouter initialEntries={[start]}>
        <Navigator />
        <Routes>
          <Route path="/" element={<WelcomeScreen />} />
          <Route path="/app" element={<WorkspaceFrame />}>
            <Route path="a" element={<p>Screen A</p>} />
            <Route path="b" element={<p>Screen B</p>} />
          </Route>
        </Routes>
      </MemoryRouter>
    </Tooltip.Provider>,
  );
  return (path: string) => navigator.go(path);
}
