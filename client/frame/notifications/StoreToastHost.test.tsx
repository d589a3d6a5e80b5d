import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../core/store/appStore';
import { StoreToastHost } from './StoreToastHost';

describe('StoreToastHost', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useAppStore.setState({ toast: undefined });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('a second toast replaces the first and stays its own full 4200 ms', () => {
    render(<StoreToastHost />);
    act(() => useAppStore.getState().showToast('success', 'Customer updated'));
    expect(screen.getByRole('status')).toHaveTextContent('Customer updated');

    act(() => vi.advanceTimersByTime(1000));
    act(() => useAppStore.getState().showToast('error', 'Order failed', 'ApiError: API error 500: boom'));
    expect(screen.getByRole('status')).not.toHaveTextContent('Customer updated');
    expect(screen.getByRole('status')).toHaveTextContent('Order failed');

    act(() => vi.advanceTimersByTime(4100));
    expect(screen.getByRole('status')).toHaveTextContent('Order failed');
    act(() => vi.advanceTimersByTime(100));
    expect(useAppStore.getState().toast).toBeUndefined();
    expect(screen.getByRole('status')).toBeEmptyDOMElement();
  });

  it('dismisses on request', () => {
    render(<StoreToastHost />);
    act(() => useAppStore.getState().showToast('info', 'Saved'));
    act(() => screen.getByRole('button', { name: 'Dismiss notification' }).click());
    expect(useAppStore.getState().toast).toBeUndefined();
  });
});
