import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { NotificationsPanel } from './NotificationsPanel';

function Where() {
  return <p data-testid="path">{useLocation().pathname}</p>;
}

function renderPanel() {
  render(
    <MemoryRouter initialEntries={['/app/dashboard']}>
      <Routes>
        <Route path="*" element={<><NotificationsPanel /><Where /></>} />
      </Routes>
    </MemoryRouter>,
  );
}

const notice = (id: string, read = false) => ({ id, kind: 'Order', title: `Order ${id}`, body: 'Paid via M-Pesa', route: `/app/orders/${id}`, read });

describe('NotificationsPanel', () => {
  beforeEach(() => useAppStore.setState({ isNotificationsOpen: true, notifications: [] }));
  afterEach(cleanup);

  it('shows 0 unread and the mark-all button when empty', () => {
    renderPanel();
    expect(screen.getByRole('complementary', { name: 'Notifications' })).toHaveTextContent('0 unread');
    expect(screen.getByRole('button', { name: 'Mark all as read' })).toBeInTheDocument();
  });

  it('choosing one marks only it read, closes the panel and opens its route', async () => {
    useAppStore.setState({ notifications: [notice('o1'), notice('o2'), notice('o3', true)] });
    renderPanel();
    expect(screen.getByText('2 unread')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /^Order Order o2/ }));
    expect(useAppStore.getState().notifications.map((n) => n.read)).toEqual([false, true, true]);
    expect(useAppStore.getState().isNotificationsOpen).toBe(false);
    expect(screen.getByTestId('path')).toHaveTextContent('/app/orders/o2');
  });

  it('removes one and marks all read', async () => {
    useAppStore.setState({ notifications: [notice('o1'), notice('o2')] });
    renderPanel();
    await userEvent.click(screen.getByRole('button', { name: 'Remove Order o1' }));
    expect(useAppStore.getState().notifications.map((n) => n.id)).toEqual(['o2']);
    await userEvent.click(screen.getByRole('button', { name: 'Mark all as read' }));
    expect(screen.getByText('0 unread')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Close notifications' }));
    expect(screen.queryByRole('complementary')).toBeNull();
  });
});
