import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LaunchBanner } from './LaunchBanner';
import { LaunchPlan } from './LaunchPlan';
import { claimFirstShowing, readStepIndex, stepsAfterText, taskPath } from './launchSteps';

afterEach(cleanup);

describe('launch plan rules', () => {
  it.each([
    ['0', 0],
    ['3', 3],
    ['2', 2],
    ['7', 0],
    ['-1', 0],
    ['1.5', 0],
    ['two', 0],
    ['', 0],
    [null, 0],
  ])('launchStep %j reads as step index %d', (value, index) => {
    expect(readStepIndex(value)).toBe(index);
  });

  it('counts the steps left and builds the task address', () => {
    expect(stepsAfterText(3)).toBe('1 steps after this');
    expect(stepsAfterText(4)).toBe('Final step');
    expect(taskPath(2)).toBe('/app/products?launch=active&launchStep=2');
  });

  it('claims the first showing once per session storage', () => {
    const values = new Map<string, string>();
    const storage = { getItem: (k: string) => values.get(k) ?? null, setItem: (k: string, v: string) => void values.set(k, v) };
    expect(claimFirstShowing(storage)).toBe(true);
    expect(values.get('og_shown')).toBe('1');
    expect(claimFirstShowing(storage)).toBe(false);
    const broken = { getItem: () => { throw new Error('denied'); }, setItem: () => undefined };
    expect(claimFirstShowing(broken)).toBe(false);
  });
});

describe('LaunchPlan', () => {
  const renderPlan = (initialStep: number) => {
    const onDismiss = vi.fn();
    const onOpenTask = vi.fn();
    render(<LaunchPlan organizationName="" initialStep={initialStep} onDismiss={onDismiss} onOpenTask={onOpenTask} />);
    return { onDismiss, onOpenTask };
  };

  it('walks the steps with the keys and buttons, and finishes on the last', async () => {
    const { onDismiss } = renderPlan(9);
    expect(screen.getByRole('dialog', { name: 'Make ownership clear for the team' })).toBeInTheDocument();
    expect(screen.getByText('Your workspace')).toBeInTheDocument();
    expect(screen.getByText('Final step')).toBeInTheDocument();
    await userEvent.keyboard('{ArrowRight}');
    expect(screen.getByText('4 / 4')).toBeInTheDocument();
    await userEvent.keyboard('{ArrowLeft}');
    expect(screen.getByRole('heading', { name: 'Give your catalogue a starting point' })).toBeInTheDocument();
    expect(screen.getByText('1 steps after this')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Continue to next step' }));
    await userEvent.click(screen.getByRole('button', { name: 'Finish launch plan' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it("opens a step's task with its index and route", async () => {
    const { onOpenTask, onDismiss } = renderPlan(2);
    await userEvent.click(screen.getByRole('button', { name: 'Add a product' }));
    expect(onOpenTask).toHaveBeenCalledWith(2, '/app/products');
    await userEvent.click(screen.getByRole('button', { name: 'Close setup guide' }));
    expect(onDismiss).toHaveBeenCalled();
  });

  it('shows the completion card while the celebration runs', async () => {
    vi.useFakeTimers();
    try {
      renderPlan(3);
      expect(screen.queryByText('Launch plan complete')).toBeNull();
      await act(() => vi.advanceTimersByTimeAsync(300));
      expect(screen.getByText('Launch plan complete')).toBeInTheDocument();
      await act(() => vi.advanceTimersByTimeAsync(3000));
      expect(screen.queryByText('Launch plan complete')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('LaunchBanner', () => {
  it.each([
    ['2', 'Launch plan · Step 3 of 4', 'Give your catalogue a starting point'],
    ['7', 'Launch plan · Step 1 of 4', 'Connect your customer channel'],
  ])('launchStep %s reads %s', async (param, eyebrow, title) => {
    const onReturn = vi.fn();
    render(<LaunchBanner stepParam={param} onReturn={onReturn} />);
    const region = screen.getByRole('region', { name: 'Launch plan task' });
    expect(region).toHaveTextContent(eyebrow);
    expect(region).toHaveTextContent(title);
    await userEvent.click(screen.getByRole('button', { name: 'Return to launch plan' }));
    expect(onReturn).toHaveBeenCalledWith(param === '2' ? 2 : 0);
  });
});
