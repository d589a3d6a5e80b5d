import { cleanup, render, screen } from '@testing-library/react';
import { describe, expect, it, afterEach } from 'vitest';
import { chooseEmptyReason, PermissionState } from './states';

afterEach(cleanup);

describe('PermissionState', () => {
  it('names the missing key', () => {
    render(<PermissionState permission="orders.view" />);
    expect(screen.getByRole('heading', { name: 'Access restricted' })).toBeInTheDocument();
    expect(screen.getByText('You need the "orders.view" permission to view this section.')).toBeInTheDocument();
  });

  it('reads generally without a key', () => {
    render(<PermissionState />);
    expect(screen.getByText("You don't have permission to view this section.")).toBeInTheDocument();
  });
});

describe('chooseEmptyReason', () => {
  it.each([
    [{ canView: false, search: 'x', filters: { a: 'b' } }, 'permission_denied'],
    [{ canView: true, search: 'x', filters: { a: 'b' } }, 'no_search_match'],
    [{ canView: true, search: '', filters: { a: 'b' } }, 'no_filter_match'],
    [{ canView: true, search: '', filters: { a: 'all' } }, 'no_records'],
    [{ canView: true, search: '', filters: {} }, 'no_records'],
  ])('%j → %s', (input, reason) => {
    expect(chooseEmptyReason(input)).toBe(reason);
  });
});
