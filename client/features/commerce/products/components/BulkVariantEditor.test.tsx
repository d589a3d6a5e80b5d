import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../../core/store/appStore';
import { withGridViewport } from '../../../../ui/DataGrid/testViewport';
import type { Product } from '../model';
import { BulkVariantEditor } from './BulkVariantEditor';

withGridViewport();

const product: Product = {
  id: 'p1',
  version: 3,
  name: 'Sandal',
  sku: 'SAN',
  description: '',
  category: 'Shoes',
  price: 3200,
  currency: 'KES',
  stock: 10,
  availability: 'active',
  imagePlaceholder: '',
  variants: [
    { id: 'v1', name: 'Size 40', sku: 'SAN-40', price: 3300, stock: 5, version: 1 },
    { id: 'v2', name: 'Size 42', sku: 'SAN-42', price: 3400, stock: 6, version: 2 },
  ],
  catalogueIds: [],
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-01T00:00:00Z',
};

const save = vi.fn();
beforeEach(() => {
  save.mockReset();
  useAppStore.setState({ bulkUpdateVariantPrices: save } as never);
});

function open() {
  const onClose = vi.fn();
  render(<BulkVariantEditor product={product} onClose={onClose} />);
  const dialog = screen.getByRole('dialog', { name: 'Bulk edit variants: Sandal' });
  return { onClose, dialog, grid: within(dialog).getByRole('grid'), user: userEvent.setup() };
}

describe('bulk variant editor', () => {
  it('sends a cleared price as 0 and closes on success', async () => {
    save.mockResolvedValue(undefined);
    const { onClose, dialog, grid, user } = open();
    grid.focus();
    await user.keyboard('{Delete}{ArrowRight}{ArrowDown}{Enter}{Control>}a{/Control}9{Enter}');
    await user.click(within(dialog).getByRole('button', { name: 'Save changes' }));
    expect(save).toHaveBeenCalledWith('p1', [
      { variantId: 'v1', price: 0, expectedVersion: 1 },
      { variantId: 'v2', stock: 9, expectedVersion: 2 },
    ]);
    expect(onClose).toHaveBeenCalled();
  });

  it.each([
    ['', 'No changes to save.'],
    ['{Enter}{Control>}a{/Control}abc{Enter}', 'Enter a valid non-negative price for "Size 40".'],
    ['{ArrowRight}{Enter}{Control>}a{/Control}-1{Enter}', 'Enter a valid non-negative stock quantity for "Size 40".'],
  ])('keys %j show %j in a dismissible banner without saving', async (keys, message) => {
    const { dialog, grid, user } = open();
    grid.focus();
    if (keys) await user.keyboard(keys);
    await user.click(within(dialog).getByRole('button', { name: 'Save changes' }));
    expect(within(dialog).getByRole('alert')).toHaveTextContent(message);
    expect(save).not.toHaveBeenCalled();
    await user.click(within(dialog).getByRole('button', { name: 'Dismiss message' }));
    expect(within(dialog).queryByRole('alert')).toBeNull();
  });

  it('keeps the dialog open and the edits when saving fails', async () => {
    save.mockRejectedValue(new Error('offline'));
    const { onClose, dialog, grid, user } = open();
    grid.focus();
    await user.keyboard('7{Enter}');
    await user.click(within(dialog).getByRole('button', { name: 'Save changes' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('Failed to update variants. Please try again.');
    expect(within(dialog).getByRole('button', { name: 'Save changes' })).toBeEnabled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('Escape in a cell restores it without closing the dialog; Escape outside closes', async () => {
    const { onClose, grid, user } = open();
    grid.focus();
    await user.keyboard('5{Escape}');
    expect(onClose).not.toHaveBeenCalled();
    expect(grid).toHaveFocus();
    await user.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalled();
  });
});
