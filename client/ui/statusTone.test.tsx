import { cleanup, render, screen } from '@testing-library/react';
import { describe, expect, it, afterEach } from 'vitest';
import { StatusBadge } from './StatusBadge';
import { statusTone } from './statusTone';

afterEach(cleanup);

describe('statusTone', () => {
  it.each([
    ['open', 'info'],
    ['in_progress', 'info'],
    ['queued', 'info'],
    ['delivered', 'success'],
    ['completed', 'success'],
    ['paused', 'warning'],
    ['overdue', 'error'],
    ['failed', 'error'],
    ['cancelled', 'neutral'],
    ['on_hold', 'neutral'],
    ['constructor', 'neutral'],
    ['OPEN', 'neutral'],
  ])('%s → %s', (status, tone) => {
    expect(statusTone(status)).toBe(tone);
  });

  it('labels an unlisted value with its underscores as spaces', () => {
    render(<StatusBadge status="on_hold" />);
    const badge = screen.getByText('on hold');
    expect(badge).toHaveAttribute('data-tone', 'neutral');
  });

  it('prefers the given label', () => {
    render(<StatusBadge status="open" label="Awaiting reply" />);
    expect(screen.getByText('Awaiting reply')).toHaveAttribute('data-tone', 'info');
  });
});
