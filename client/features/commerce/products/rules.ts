import { LOW_STOCK_THRESHOLD, type Product, type ProductFormValues, type ProductVariant, type VariantChange, type VariantValues } from './model';

export function isLowStock(stock: number): boolean {
  return stock > 0 && stock <= LOW_STOCK_THRESHOLD;
}

export function isOutOfStock(p: Pick<Product, 'availability'>): boolean {
  return p.availability === 'out_of_stock';
}

export type VariantLineResult = { variant?: VariantValues; problem?: string };

/**
 * One typed line "name|sku|price|stock" into a variant. A blank name adds nothing; an empty SKU
 * is derived from the product's; a missing, zero or unreadable price is the product's; a missing
 * or unreadable stock is 0. More than four fields, or a negative or fractional stock, is refused
 * rather than silently cut.
 */
export function parseVariantLine(line: string, product: { sku: string; price: number }, position: number): VariantLineResult {
  const parts = line.split('|').map((p) => p.trim());
  if (parts.length > 4) return { problem: 'A variant line has at most four fields: name|sku|price|stock.' };
  const [name = '', sku = '', priceText = '', stockText = ''] = parts;
  if (name === '') return {};
  if (/[<>]/.test(name)) return { problem: 'A variant name cannot contain HTML.' };
  const price = Number.parseFloat(priceText);
  const stock = Number(stockText);
  if (stockText !== '' && Number.isFinite(stock) && (stock < 0 || !Number.isInteger(stock))) {
    return { problem: 'Variant stock must be a whole number of 0 or more.' };
  }
  if (priceText !== '' && Number.isFinite(price) && price < 0) return { problem: 'Variant price cannot be negative.' };
  return {
    variant: {
      name,
      sku: sku !== '' ? sku : `${product.sku}-VAR-${position}`,
      price: Number.isFinite(price) && price !== 0 ? price : product.price,
      stock: stockText !== '' && Number.isFinite(stock) ? stock : 0,
    },
  };
}

/** The stock dialog sends the difference to the stored stock, never the total. */
export function stockDelta(stored: number, next: number): number {
  return next - stored;
}

export function validStock(raw: string): number | undefined {
  if (raw.trim() === '') return undefined;
  const n = Number(raw);
  return Number.isFinite(n) && n >= 0 && Number.isInteger(n) ? n : undefined;
}

export type GridRow = { variant: ProductVariant; price: string; stock: string };
export type GridOutcome = { changes: VariantChange[]; message?: string };

/** The bulk editor's save: every cell checked first, then only the fields that differ. */
export function variantChanges(rows: GridRow[]): GridOutcome {
  const changes: VariantChange[] = [];
  for (const r of rows) {
    const price = r.price.trim() === '' ? 0 : Number(r.price);
    if (!Number.isFinite(price) || price < 0) return { changes: [], message: `Enter a valid non-negative price for "${r.variant.name}".` };
    const stock = r.stock.trim() === '' ? 0 : Number(r.stock);
    if (!Number.isInteger(stock) || stock < 0) return { changes: [], message: `Enter a valid non-negative stock quantity for "${r.variant.name}".` };
    const change: VariantChange = { variantId: r.variant.id };
    if (price !== r.variant.price) change.price = price;
    if (stock !== r.variant.stock) change.stock = stock;
    if (change.price !== undefined || change.stock !== undefined) {
      if (r.variant.version !== undefined) change.expectedVersion = r.variant.version;
      changes.push(change);
    }
  }
  return changes.length === 0 ? { changes, message: 'No changes to save.' } : { changes };
}

export function newProductValues(): ProductFormValues {
  return { name: '', sku: '', description: '', category: 'General', price: 0, stock: 0, availability: 'active', variants: [], catalogueIds: [] };
}

export function productValuesOf(p: Product): ProductFormValues {
  return {
    name: p.name,
    sku: p.sku,
    description: p.description,
    category: p.category,
    price: p.price,
    stock: p.stock,
    availability: p.availability,
    variants: p.variants.map((v) => ({ id: v.id, name: v.name, sku: v.sku, price: v.price, stock: v.stock })),
    catalogueIds: [...p.catalogueIds],
  };
}
