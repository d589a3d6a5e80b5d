export type Availability = 'active' | 'inactive' | 'out_of_stock';
export const AVAILABILITIES: readonly Availability[] = ['active', 'inactive', 'out_of_stock'];
export const AVAILABILITY_LABELS: Readonly<Record<Availability, string>> = { active: 'Active', inactive: 'Inactive', out_of_stock: 'Out of stock' };
export const LOW_STOCK_THRESHOLD = 10;

export const STOCK_FILTERS = [
  { value: 'in_stock', label: 'In stock' },
  { value: 'low_stock', label: 'Low stock' },
  { value: 'out_of_stock', label: 'Out of stock' },
] as const;
export const PRODUCT_SORTS = [
  { value: 'name-asc', label: 'Name A–Z' },
  { value: 'name-desc', label: 'Name Z–A' },
  { value: 'price-asc', label: 'Price low–high' },
  { value: 'price-desc', label: 'Price high–low' },
  { value: 'stock-asc', label: 'Stock low–high' },
  { value: 'stock-desc', label: 'Stock high–low' },
  { value: 'updated-desc', label: 'Recently updated' },
] as const;

export type ProductVariant = { id: string; name: string; sku: string; price: number; stock: number; version?: number };

export type Product = {
  id: string;
  version?: number;
  name: string;
  sku: string;
  description: string;
  category: string;
  price: number;
  currency: string;
  stock: number;
  availability: string;
  imagePlaceholder: string;
  variants: ProductVariant[];
  catalogueIds: string[];
  createdAt: string;
  updatedAt: string;
};

export type VariantValues = { id?: string; name: string; sku: string; price: number; stock: number };

export type ProductFormValues = {
  name: string;
  sku: string;
  description: string;
  category: string;
  price: number;
  stock: number;
  availability: string;
  variants: VariantValues[];
  catalogueIds: string[];
};

export type ProductFilters = {
  search: string;
  category: string;
  availability: string;
  stock: string;
  sort: string;
  page: number;
  pageSize: number;
};

export const DEFAULT_PRODUCT_FILTERS: ProductFilters = {
  search: '',
  category: 'all',
  availability: 'all',
  stock: 'all',
  sort: 'name-asc',
  page: 1,
  pageSize: 8,
};

export type ProductPage = { items: Product[]; total: number };
export type VariantChange = { variantId: string; price?: number; stock?: number; expectedVersion?: number };
