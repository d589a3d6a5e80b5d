import { api, type Transport } from '../../../core/api/transport';
import { asList, asRecord, amount, decimalText, integer, text } from '../shared/wire';
import type { Product, ProductFilters, ProductFormValues, ProductPage, ProductVariant, VariantChange } from './model';

export function mapVariant(wire: unknown): ProductVariant {
  const w = asRecord(wire);
  const v: ProductVariant = {
    id: text(w.id),
    name: text(w.name),
    sku: text(w.sku),
    price: w.unit_price === null || w.unit_price === undefined ? 0 : amount(w.unit_price),
    stock: integer(w.stock_quantity),
  };
  if (typeof w.version === 'number') v.version = w.version;
  return v;
}

export function mapProduct(wire: unknown): Product {
  const w = asRecord(wire);
  const price = amount(w.unit_price);
  const p: Product = {
    id: text(w.id),
    name: text(w.name),
    sku: text(w.sku),
    description: text(w.description),
    category: text(w.category),
    price,
    currency: 'KES',
    stock: integer(w.stock_quantity),
    availability: text(w.availability),
    imagePlaceholder: text(w.image_placeholder),
    variants: asList(w.variants).map(mapVariant),
    catalogueIds: asList(w.catalogue_ids).map(text),
    createdAt: text(w.created_at),
    updatedAt: text(w.updated_at),
  };
  if (typeof w.version === 'number') p.version = w.version;
  return p;
}

const SORTS: Record<string, string> = {
  'name-asc': 'name_asc',
  'name-desc': 'name_desc',
  'price-asc': 'price_asc',
  'price-desc': 'price_desc',
  'stock-asc': 'stock_asc',
  'stock-desc': 'stock_desc',
  'updated-desc': 'updated_desc',
};

export function productListQuery(f: ProductFilters): string {
  const q = new URLSearchParams();
  if (f.search !== '') q.set('search', f.search);
  if (f.availability !== 'all') q.set('availability', f.availability);
  if (f.category !== 'all') q.set('category', f.category);
  if (f.stock !== 'all') q.set('stock', f.stock);
  q.set('page', String(f.page));
  q.set('page_size', String(f.pageSize));
  q.set('sort', SORTS[f.sort] ?? 'name_asc');
  return q.toString();
}

function variantsBody(values: ProductFormValues) {
  return values.variants.map((v) => ({
    ...(v.id ? { id: v.id } : {}),
    name: v.name,
    sku: v.sku,
    unit_price: decimalText(v.price),
    stock_quantity: v.stock,
  }));
}

export function productCreateBody(values: ProductFormValues) {
  return {
    name: values.name,
    unit_price: decimalText(values.price),
    currency: 'KES',
    track_inventory: true,
    stock_quantity: values.stock,
    ...(values.sku.trim() !== '' ? { sku: values.sku } : {}),
    ...(values.description.trim() !== '' ? { description: values.description } : {}),
    ...(values.category.trim() !== '' ? { category: values.category } : {}),
    availability: values.availability,
    variants: variantsBody(values),
    catalogue_ids: values.catalogueIds,
  };
}

export function productUpdateBody(values: ProductFormValues, version?: number) {
  return {
    name: values.name,
    description: values.description,
    unit_price: decimalText(values.price),
    sku: values.sku,
    category: values.category,
    availability: values.availability,
    variants: variantsBody(values),
    catalogue_ids: values.catalogueIds,
    ...(version !== undefined ? { expected_version: version } : {}),
  };
}

const path = (id: string) => `/api/v1/products/${encodeURIComponent(id)}`;

export function createProductService(transport: Transport = api) {
  return {
    async list(filters: ProductFilters): Promise<ProductPage> {
      const w = asRecord(await transport.get(`/api/v1/products?${productListQuery(filters)}`));
      return { items: asList(w.items).map(mapProduct), total: integer(w.total) };
    },
    async categories(): Promise<string[]> {
      return asList(await transport.get('/api/v1/product-categories')).map(text);
    },
    async getById(id: string): Promise<Product> {
      return mapProduct(await transport.get(path(id)));
    },
    async create(values: ProductFormValues): Promise<Product> {
      return mapProduct(await transport.post('/api/v1/products', productCreateBody(values)));
    },
    async update(id: string, values: ProductFormValues, version?: number): Promise<Product> {
      return mapProduct(await transport.patch(path(id), productUpdateBody(values, version)));
    },
    async adjustStock(id: string, delta: number, reason: string): Promise<Product> {
      return mapProduct(await transport.post(`${path(id)}/stock`, { quantity_delta: delta, reason }));
    },
    async setAvailability(id: string, availability: string): Promise<Product> {
      return mapProduct(await transport.post(`${path(id)}/availability`, { availability }));
    },
    async archive(id: string): Promise<Product> {
      return mapProduct(await transport.post(`${path(id)}/archive`, {}));
    },
    async restore(id: string): Promise<Product> {
      return mapProduct(await transport.post(`${path(id)}/restore`, {}));
    },
    async delete(id: string): Promise<void> {
      await transport.delete(path(id));
    },
    async bulkUpdateVariants(id: string, changes: VariantChange[]): Promise<Product> {
      const items = changes.map((c) => ({
        variant_id: c.variantId,
        ...(c.price !== undefined ? { unit_price: decimalText(c.price) } : {}),
        ...(c.stock !== undefined ? { stock_quantity: c.stock } : {}),
        ...(c.expectedVersion !== undefined ? { expected_version: c.expectedVersion } : {}),
      }));
      return mapProduct(await transport.post(`${path(id)}/variants/bulk-update`, { items }));
    },
  };
}

export type ProductService = ReturnType<typeof createProductService>;
export const productService: ProductService = createProductService();
