import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../../core/store/appStore';
import { json } from '../../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../../core/testing/screenTesting';
import { ProductDetailScreen } from '../../products/screens/ProductDetailScreen';
import { CatalogueDetailScreen } from './CatalogueDetailScreen';
import { CatalogueListScreen } from './CatalogueListScreen';

const product = (id: string, name: string, over: Record<string, unknown> = {}) => ({
  id,
  name,
  sku: `SKU-${id}`,
  unit_price: '100.00',
  stock_quantity: 5,
  availability: 'active',
  variants: [],
  catalogue_ids: [],
  ...over,
});
const catalogue = (ids: string[]) => ({
  id: 'k-1',
  name: 'Coastal',
  description: 'Beachwear',
  status: 'active',
  version: 3,
  products: ids.map((product_id, position) => ({ product_id, position })),
  product_ids: ids,
  created_at: '2026-01-01T00:00:00Z',
  updated_at: '2026-01-02T00:00:00Z',
});

const screens = {
  '/app/catalogues': <CatalogueListScreen />,
  '/app/catalogues/:catalogueId': <CatalogueDetailScreen />,
  '/app/products/:productId': <ProductDetailScreen />,
};
const ALL = ['catalogues.view', 'catalogues.create', 'catalogues.edit', 'catalogues.archive', 'products.view', 'products.edit'] as const;

beforeEach(() => {
  useAppStore.getState().resetWorkspace();
  useAppStore.setState({ toast: undefined, catalogues: [], products: [] });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('catalogue detail', () => {
  it('reorders with the whole new order and sends nothing for the first product up', async () => {
    signInWith([...ALL]);
    const fake = serveApi({
      'GET /api/v1/catalogues/k-1': () => json(catalogue(['p-1', 'p-2', 'p-3'])),
      'GET /api/v1/catalogues': () => json({ items: [{ ...catalogue(['p-1', 'p-2', 'p-3']), products: undefined }], total: 1 }),
      'GET /api/v1/products': () => json({ items: [product('p-1', 'Tea'), product('p-2', 'Coffee'), product('p-3', 'Honey')], total: 3 }),
      'PUT /api/v1/catalogues/k-1/products/reorder': (call) => json(catalogue((call.body as { product_ids: string[] }).product_ids)),
    });
    renderAt('/app/catalogues/k-1', screens);
    expect(await screen.findByRole('button', { name: 'Move Tea up' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Move Honey down' })).toBeDisabled();
    expect(screen.getByRole('combobox', { name: 'Add product' })).toBeDisabled();
    expect(screen.getByText('All products are already included')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Move Honey up' }));
    await waitFor(() => expect(useAppStore.getState().toast?.title).toBe('Catalogue order updated'));
    expect(fake.calls.filter((c) => c.method === 'PUT').map((c) => c.body)).toEqual([{ product_ids: ['p-1', 'p-3', 'p-2'] }]);
    // The list reload after the action keeps the full record: the rows stay in the new order.
    const names = screen.getAllByRole('link').map((l) => l.textContent).filter((t) => ['Tea', 'Coffee', 'Honey'].includes(t ?? ''));
    expect(names).toEqual(['Tea', 'Honey', 'Coffee']);
  });

  it('counts products in list rows from the summaries', async () => {
    signInWith([...ALL]);
    serveApi({
      'GET /api/v1/catalogues': () => json({ items: [{ ...catalogue(['p-1', 'p-2']), products: undefined }], total: 1 }),
      'GET /api/v1/products': () => json({ items: [], total: 0 }),
    });
    renderAt('/app/catalogues', screens);
    expect(await screen.findByText('2 products')).toBeInTheDocument();
    expect(screen.getByText('1 catalogue')).toBeInTheDocument();
  });
});

describe('product detail', () => {
  it('offers bulk price editing only with more than one variant', async () => {
    signInWith([...ALL]);
    const variant = (id: string) => ({ id, name: `V${id}`, sku: null, unit_price: null, stock_quantity: 1, version: 1 });
    let variants = [variant('v1')];
    serveApi({
      'GET /api/v1/products/p-1': () => json(product('p-1', 'Tea', { variants })),
      'GET /api/v1/products': () => json({ items: [], total: 0 }),
      'GET /api/v1/catalogues': () => json({ items: [], total: 0 }),
      'GET /api/v1/orders': () => json({ items: [], total: 0 }),
    });
    renderAt('/app/products/p-1', screens);
    expect(await screen.findByText('Variants (1)')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Bulk edit prices' })).toBeNull();
    variants = [variant('v1'), variant('v2')];
    await act(async () => {
      await useAppStore.getState().selectProduct('p-1');
    });
    expect(await screen.findByRole('button', { name: 'Bulk edit prices' })).toBeInTheDocument();
  });

  it('sends a stock change as the difference to the stored stock', async () => {
    signInWith([...ALL, 'products.update_stock']);
    const fake = serveApi({
      'GET /api/v1/products/p-1': () => json(product('p-1', 'Tea', { stock_quantity: 12 })),
      'GET /api/v1/products': () => json({ items: [], total: 0 }),
      'POST /api/v1/products/p-1/stock': () => json(product('p-1', 'Tea', { stock_quantity: 5 })),
    });
    await act(async () => {
      await useAppStore.getState().selectProduct('p-1');
      await useAppStore.getState().updateProductStock('p-1', 5);
    });
    expect(fake.calls.find((c) => c.method === 'POST')?.body).toEqual({ quantity_delta: -7, reason: 'manual adjustment' });
    expect(useAppStore.getState().auditEvents[0]?.summary).toBe('Product "Tea" stock changed from 12 to 5.');
  });
});
