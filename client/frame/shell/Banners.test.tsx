import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Session } from '../../core/auth/session';
import { useAppStore } from '../../core/store/appStore';
import { OfflineBanner, SupportSessionBanner, expiryText } from './Banners';

afterEach(() => {
  cleanup();
  useAppStore.setState({ isShowingCachedData: false });
});

const expiresAt = '2026-03-01T09:30:00Z';
const session: Session = {
  id: 'u2',
  user: { id: 'u2', name: 'Kiprop Langat', email: 'agent@shop.example', role: 'Agent', avatarInitials: 'KL' },
  organization: { id: 'o1', name: 'Savanna Goods', businessEmail: 'agent@shop.example', phone: '', currency: 'KES', timezone: 'Africa/Nairobi' },
  authenticatedAt: '2026-03-01T09:00:00Z',
  method: 'email',
  permissions: [],
  impersonation: {
    sessionId: 's1',
    actorUserId: 'p1',
    actorDisplayName: 'Ops Lead',
    actorEmail: 'ops@quorvia.example',
    expiresAt,
    readOnly: true,
  },
};

function renderBanner() {
  render(
    <MemoryRouter initialEntries={['/app/dashboard']}>
      <Routes>
        <Route path="/app/*" element={<SupportSessionBanner session={session} />} />
        <Route path="/platform-admin/overview" element={<p>Console</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

describe('SupportSessionBanner', () => {
  it('says who observes what until when, and stays with a message when ending fails', async () => {
    let fail!: (error: Error) => void;
    useAppStore.setState({ exitSupportImpersonation: vi.fn(() => new Promise<void>((_, reject) => (fail = reject))) });
    renderBanner();
    const banner = screen.getByRole('alert');
    expect(banner).toHaveTextContent('Support session: read-only');
    expect(banner).toHaveTextContent(
      `Observing Savanna Goods as Kiprop Langat. Started by Ops Lead (ops@quorvia.example). Expires at ${expiryText(expiresAt)}.`,
    );
    expect(expiryText(expiresAt)).toMatch(/^\d\d:\d\d$/);

    await userEvent.click(screen.getByRole('button', { name: 'End support session' }));
    expect(screen.getByRole('button', { name: 'Ending...' })).toBeDisabled();
    fail(new Error('API error 0: backend_unavailable'));
    expect(await screen.findByText('The support session could not be ended. You are still in read-only mode.')).toBeInTheDocument();
  });

  it('goes to the console once the session has ended', async () => {
    useAppStore.setState({ exitSupportImpersonation: vi.fn(async () => undefined) });
    renderBanner();
    await userEvent.click(screen.getByRole('button', { name: 'End support session' }));
    expect(await screen.findByText('Console')).toBeInTheDocument();
  });
});

describe('OfflineBanner', () => {
  it('shows while cached data is on screen', () => {
    const { rerender } = render(<OfflineBanner />);
    expect(screen.queryByRole('status')).toBeNull();
    useAppStore.setState({ isShowingCachedData: true });
    rerender(<OfflineBanner />);
    expect(screen.getByRole('status')).toHaveTextContent("You're offline, showing cached data");
  });
});
