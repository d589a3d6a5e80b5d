import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SearchField } from './SearchField';

afterEach(cleanup);

describe('SearchField', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('calls back once with the whole text after the pause', () => {
    const onChange = vi.fn();
    render(<SearchField value="" onChange={onChange} />);
    const input = screen.getByRole('searchbox', { name: 'Search' });
    for (const text of ['s', 'sh', 'sho']) {
      fireEvent.change(input, { target: { value: text } });
      act(() => vi.advanceTimersByTime(100));
    }
    expect(onChange).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(300));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith('sho');
  });

  it('clears at once and cancels the pending call', () => {
    const onChange = vi.fn();
    render(<SearchField value="" onChange={onChange} debounce={500} />);
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'abc' } });
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    expect(onChange).toHaveBeenCalledWith('');
    act(() => vi.advanceTimersByTime(1000));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('searchbox')).toHaveValue('');
    expect(screen.queryByRole('button', { name: 'Clear search' })).toBeNull();
  });

  it('takes a new value from outside', () => {
    const { rerender } = render(<SearchField value="one" onChange={() => undefined} />);
    rerender(<SearchField value="two" onChange={() => undefined} />);
    expect(screen.getByRole('searchbox')).toHaveValue('two');
  });
});
