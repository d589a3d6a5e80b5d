import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SignInForm, initialSignInValues } from './SignInForm';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function renderForm() {
  // The checkbox measures itself; jsdom has no ResizeObserver.
  vi.stubGlobal('ResizeObserver', class { observe() {} unobserve() {} disconnect() {} });
  vi.useFakeTimers();
  render(<SignInForm values={initialSignInValues} onValuesChange={() => undefined} />);
}

describe('the sign-in form on opening', () => {
  it('puts the cursor in "Work email" shortly after it opens', () => {
    renderForm();
    act(() => void vi.advanceTimersByTime(500));
    expect(screen.getByLabelText('Work email')).toHaveFocus();
  });

  it('leaves the cursor in a field someone went to first', () => {
    renderForm();
    screen.getByLabelText('Password').focus();
    act(() => void vi.advanceTimersByTime(500));
    expect(screen.getByLabelText('Password')).toHaveFocus();
  });
});
