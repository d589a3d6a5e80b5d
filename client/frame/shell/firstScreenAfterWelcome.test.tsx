import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { memberSession, renderFrame } from './frameFixture';

beforeEach(() => {
  vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('offline'))));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  useAppStore.setState({ session: undefined });
});

// A program run starts once per test file, so this file holds one start: signed out.
describe('the entrance of screens, starting signed out', () => {
  it('lets the frame first screen enter after signing in from the welcome screen', async () => {
    const go = renderFrame('/');
    expect(await screen.findByRole('main', { name: 'Quorvia workspace' })).toBeInTheDocument();
    await act(async () => {
      useAppStore.setState({ session: memberSession });
      go('/app/a');
    });
    expect(await screen.findByText('Screen A')).toBeInTheDocument();
    expect(screen.getByText('Screen A').closest('.route-enter')).not.toHaveAttribute('data-instant');
  });
});
