import { api, type Transport } from '../../../core/api/transport';
import { asList, asRecord, integer, text } from '../shared/wire';
import type { Catalogue, CatalogueFilters, CataloguePage } from './model';

function common(w: Record<string, unknown>): Omit<Catalogue, 'productIds' | 'full' | 'createdAt'> {
  const c: Omit<Catalogue, 'productIds' | 'full' | 'createdAt'> = {
    id: text(w.id),
    name: text(w.name),
    description: text(w.description),
    status: text(w.status),
    updatedAt: text(w.updated_at),
  };
  if (typeof w.version === 'number') c.version = w.version;
  return c;
}

export function mapCatalogue(wire: unknown): Catalogue {
  const w = asRecord(wire);
  return { ...common(w), productIds: asList(w.products).map((p) => text(asRecord(p).product_id)), full: true, createdAt: text(w.created_at) };
}

/** A list row; the server's summary also names its products, so the row can count them. */
export function mapCatalogueSummary(wire: unknown): Catalogue {
  const w = asRecord(wire);
  return { ...common(w), productIds: asList(w.product_ids).map(text), full: false, createdAt: text(w.updated_at) };
}

export function catalogueListQuery(f: CatalogueFilters): string {
  const q = new URLSearchParams();
  if (f.search !== '') q.set('search', f.search);
  if (f.status !== 'all') q.set('status', f.status);
  const s = q.toString();
  return s === '' ? '' : `?${s}`;
}

const path = (id: string) => `/api/v1/catalogues/${encodeURIComponent(id)}`;
type Changes = { name?: string; description?: string; status?: string; expected_version?: number; product_ids?: string[] };

export function createCatalogueService(transport: Transport = api) {
  return {
    async list(filters: CatalogueFilters): Promise<CataloguePage> {
      const w = asRecord(await transport.get(`/api/v1/catalogues${catalogueListQuery(filters)}`));
      return { items: asList(w.items).map(mapCatalogueSummary), total: integer(w.total) };
    },
    async getById(id: string): Promise<Catalogue> {
      return mapCatalogue(await transport.get(path(id)));
    },
    async create(values: { name: string; description?: string; status?: string; product_ids?: string[] }): Promise<Catalogue> {
      return mapCatalogue(
        await transport.post('/api/v1/catalogues', { description: '', status: 'active', ...values }),
      );
    },
    async update(id: string, changes: Changes): Promise<Catalogue> {
      return mapCatalogue(await transport.patch(path(id), changes));
    },
    async archive(id: string): Promise<Catalogue> {
      return mapCatalogue(await transport.post(`${path(id)}/archive`, {}));
    },
    async restore(id: string): Promise<Catalogue> {
      return mapCatalogue(await transport.post(`${path(id)}/restore`, {}));
    },
    async addProduct(id: string, productId: string): Promise<Catalogue> {
      return mapCatalogue(await transport.post(`${path(id)}/products`, { product_id: productId }));
    },
    async removeProduct(id: string, productId: string): Promise<Catalogue> {
      return mapCatalogue(await transport.delete(`${path(id)}/products/${encodeURIComponent(productId)}`));
    },
    async reorderProducts(id: string, productIds: string[]): Promise<Catalogue> {
      return mapCatalogue(await transport.put(`${path(id)}/products/reorder`, { product_ids: productIds }));
    },
  };
}

export type CatalogueService = ReturnType<typeof createCatalogueService>;
export const catalogueService: CatalogueService = createCatalogueService();
