import { Package } from 'lucide-react';
import { StatusBadge } from '../../../../ui/StatusBadge';
import { spacedLabel } from '../../shared/badges';
import { groupDigits } from '../../shared/money';
import type { Product } from '../model';
import { isLowStock, isOutOfStock } from '../rules';

const TONES: Record<string, string> = { active: 'active', inactive: 'disabled', out_of_stock: 'error' };

export function AvailabilityBadge({ availability }: { availability: string }) {
  return <StatusBadge status={TONES[availability] ?? 'neutral'} label={spacedLabel(availability)} />;
}

export function ProductThumb({ product, large = false }: { product: Pick<Product, 'imagePlaceholder'>; large?: boolean }) {
  return (
    <span className={`commerce-thumb${large ? ' is-lg' : ''}`} aria-hidden="true">
      {product.imagePlaceholder || <Package size={large ? 30 : 16} />}
    </span>
  );
}

/** The list's stock cell. */
export function StockCell({ product }: { product: Product }) {
  if (isOutOfStock(product)) return <StatusBadge status="error" label="Out of stock" />;
  if (isLowStock(product.stock)) {
    return (
      <span className="commerce-stock">
        {groupDigits(product.stock)} <StatusBadge status="warning" label="Low stock" size="small" />
      </span>
    );
  }
  return <span>{`${groupDigits(product.stock)} units`}</span>;
}
