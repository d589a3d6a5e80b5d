import { act, cleanup, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { memberSession, renderFrame } from './frameFixture';

const entrance = (text: string) => screen.getByText(text).closest('.route-enter');

beforeEach(() => {
  // The frame's own loads (notifications, launch plan) are not what this checks.
  vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('offline'))));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  useAppStore.setState({ session: undefined });
});

// A program run starts once per test file, so this file holds one start: signed in.
describe('the entrance of screens, starting signed in', () => {
  it('draws the first screen at once and lets every later screen enter, the first one again too', async () => {
    useAppStore.setState({ session: memberSession });
    const go = renderFrame('/app/a');
    expect(await screen.findByText('Screen A')).toBeInTheDocument();
    expect(entrance('Screen A')).toHaveAttribute('data-instant');

    await act(async () => go('/app/b'));
    expect(entrance('Screen B')).not.toHaveAttribute('data-instant');
    await act(async () => go('/app/a'));
    expect(entrance('Screen A')).not.toHaveAttribute('data-instant');
  });
});
