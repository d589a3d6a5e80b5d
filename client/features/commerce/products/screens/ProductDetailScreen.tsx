import { ArrowLeft, Pencil, SearchX, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../../core/permissions/usePermissions';
import { useAppStore } from '../../../../core/store/appStore';
import { ConfirmDialog } from '../../../../ui/ConfirmDialog';
import { PageHeader, PageLayout, PageSection } from '../../../../ui/PageLayout';
import { RelativeTime } from '../../../../ui/RelativeTime';
import { StatusBadge } from '../../../../ui/StatusBadge';
import { EmptyState, PermissionState } from '../../../../ui/states';
import '../../shared/commerce.css';
import { formatMoney, groupDigits } from '../../shared/money';
import { registerCommerceSlices } from '../../register';
import { AvailabilityBadge, ProductThumb } from '../components/ProductBits';
import { BulkVariantEditor } from '../components/BulkVariantEditor';
import { ProductFormDialog } from '../components/ProductFormDialog';
import { StockDialog } from '../components/StockDialog';
import type { Product } from '../model';
import { isLowStock, isOutOfStock } from '../rules';

registerCommerceSlices();

function NotFound() {
  return (
    <PageLayout variant="detail">
      <EmptyState
        icon={SearchX}
        title="Product not found"
        description="This product does not exist or is unavailable to your organization."
        action={
          <Link className="btn btn-secondary" to="/app/products">
            Back to products
          </Link>
        }
      />
    </PageLayout>
  );
}

function StockValue({ product }: { product: Product }) {
  if (isOutOfStock(product)) return <StatusBadge status="error" label="Out" />;
  if (isLowStock(product.stock)) return <span className="commerce-warning">{`${product.stock} low`}</span>;
  return <>{groupDigits(product.stock)}</>;
}

function SideCard({ product, onStock }: { product: Product; onStock: () => void }) {
  const permissions = usePermissions();
  return (
    <aside className="commerce-panel" aria-label="Product summary">
      <ProductThumb product={product} large />
      <h3 className="commerce-panel-title">{product.name}</h3>
      <p className="commerce-muted">{product.description || 'No product description recorded.'}</p>
      <dl className="commerce-facts">
        <div>
          <dt>Price</dt>
          <dd>{formatMoney(product.price, product.currency)}</dd>
        </div>
        <div>
          <dt>Stock</dt>
          <dd>
            <StockValue product={product} />
          </dd>
        </div>
        <div>
          <dt>SKU</dt>
          <dd className="commerce-mono">{product.sku || 'N/A'}</dd>
        </div>
        <div>
          <dt>Currency</dt>
          <dd>{product.currency}</dd>
        </div>
        <div>
          <dt>Category</dt>
          <dd>{product.category || 'N/A'}</dd>
        </div>
        <div>
          <dt>Updated</dt>
          <dd>
            <RelativeTime value={product.updatedAt} />
          </dd>
        </div>
      </dl>
      {permissions.can('products.update_stock') ? (
        <button type="button" className="btn btn-secondary" onClick={onStock}>
          Update stock
        </button>
      ) : null}
    </aside>
  );
}

function Memberships({ product }: { product: Product }) {
  const catalogues = useAppStore(useShallow((s) => s.catalogues.filter((c) => product.catalogueIds.includes(c.id) || c.productIds.includes(product.id))));
  return (
    <PageSection heading="Catalogue membership" subheading="Catalogues that include this product.">
      {catalogues.length === 0 ? (
        <EmptyState compact title="No catalogue membership" description="This product is not currently assigned to a catalogue." />
      ) : (
        <ul className="commerce-list">
          {catalogues.map((c) => (
            <li key={c.id} className="commerce-list-item">
              <div className="grow">
                <Link className="commerce-link" to={`/app/catalogues/${encodeURIComponent(c.id)}`}>
                  {c.name}
                </Link>
                <div className="commerce-muted">{c.description}</div>
              </div>
              <StatusBadge status={c.status} />
            </li>
          ))}
        </ul>
      )}
    </PageSection>
  );
}

function Variants({ product, onBulk }: { product: Product; onBulk: () => void }) {
  const permissions = usePermissions();
  const bulk =
    product.variants.length > 1 && permissions.can('products.edit') ? (
      <button type="button" className="btn btn-secondary" onClick={onBulk}>
        Bulk edit prices
      </button>
    ) : null;
  return (
    <PageSection heading={`Variants (${product.variants.length})`} actions={bulk}>
      {product.variants.length === 0 ? (
        <EmptyState compact title="No variants recorded" description="This product has no variant records." />
      ) : (
        <table className="commerce-lines">
          <thead>
            <tr>
              <th>Variant</th>
              <th className="is-num">Price</th>
              <th className="is-num">Stock</th>
            </tr>
          </thead>
          <tbody>
            {product.variants.map((v) => (
              <tr key={v.id}>
                <td>
                  <div>{v.name}</div>
                  <div className="commerce-mono commerce-muted">{v.sku}</div>
                </td>
                <td className="is-num">{formatMoney(v.price || product.price, product.currency)}</td>
                <td className="is-num">{groupDigits(v.stock)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </PageSection>
  );
}

function RelatedOrders({ productId }: { productId: string }) {
  const orders = useAppStore(useShallow((s) => s.orders.filter((o) => o.items.some((i) => i.productId === productId))));
  return (
    <PageSection heading="Related orders" subheading="Orders that reference this product.">
      {orders.length === 0 ? (
        <EmptyState compact title="No related orders" description="No orders currently reference this product." />
      ) : (
        <ul className="commerce-list">
          {orders.slice(0, 8).map((o) => (
            <li key={o.id} className="commerce-list-item">
              <Link className="commerce-link commerce-mono grow" to={`/app/orders/${encodeURIComponent(o.id)}`}>
                {o.orderNumber}
              </Link>
              <RelativeTime value={o.createdAt} />
              <span>{formatMoney(o.total, o.currency)}</span>
            </li>
          ))}
          {orders.length > 8 ? <li className="commerce-muted">{`+${orders.length - 8} more orders`}</li> : null}
        </ul>
      )}
    </PageSection>
  );
}

/** `/app/products/{id}` */
export function ProductDetailScreen() {
  const { productId = '' } = useParams();
  const permissions = usePermissions();
  const navigate = useNavigate();
  const canView = permissions.can('products.view');
  const product = useAppStore((s) => s.products.find((p) => p.id === productId));
  const s = useAppStore(
    useShallow((st) => ({
      selectProduct: st.selectProduct,
      loadProducts: st.loadProducts,
      loadCatalogues: st.loadCatalogues,
      loadOrders: st.loadOrders,
      hasProducts: st.products.length > 0,
      hasCatalogues: st.catalogues.length > 0,
      hasOrders: st.visibleOrders.length > 0,
      updateProductStock: st.updateProductStock,
      enableProduct: st.enableProduct,
      disableProduct: st.disableProduct,
      deleteProduct: st.deleteProduct,
    })),
  );
  const [dialog, setDialog] = useState<'edit' | 'stock' | 'bulk' | 'delete' | undefined>();
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!canView) return;
    void s.selectProduct(productId);
    if (!s.hasProducts) void s.loadProducts();
    if (!s.hasCatalogues) void s.loadCatalogues();
    if (!s.hasOrders) void s.loadOrders();
    // Only on opening a product: the loads above are for an empty store.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [canView, productId]);

  if (!canView) return <PermissionState permission="products.view" />;
  if (!product) return <NotFound />;

  const run = (action: () => Promise<void>) => {
    setBusy(true);
    void action().finally(() => setBusy(false));
  };
  const inactive = product.availability === 'inactive';
  const actions = (
    <>
      <AvailabilityBadge availability={product.availability} />
      {permissions.can('products.edit') ? (
        <button type="button" className="btn btn-secondary" disabled={busy} onClick={() => setDialog('edit')}>
          <Pencil size={14} aria-hidden="true" />
          Edit
        </button>
      ) : null}
      {permissions.can('products.archive') ? (
        <button
          type="button"
          className="btn btn-secondary"
          disabled={busy}
          onClick={() => run(() => (inactive ? s.enableProduct(product.id) : s.disableProduct(product.id)))}
        >
          {inactive ? 'Enable' : 'Disable'}
        </button>
      ) : null}
      {permissions.can('products.delete') ? (
        <button type="button" className="btn btn-danger" disabled={busy} onClick={() => setDialog('delete')}>
          <Trash2 size={14} aria-hidden="true" />
          Delete
        </button>
      ) : null}
    </>
  );

  return (
    <PageLayout variant="detail">
      <Link className="commerce-back" to="/app/products">
        <ArrowLeft size={14} aria-hidden="true" />
        Products
      </Link>
      <PageHeader title={product.name} description={[product.sku, product.category].filter(Boolean).join(' · ') || 'Product detail'} actions={actions} />
      <div className="commerce-detail-grid">
        <SideCard product={product} onStock={() => setDialog('stock')} />
        <div className="commerce-detail-main">
          <Memberships product={product} />
          <Variants product={product} onBulk={() => setDialog('bulk')} />
          <RelatedOrders productId={product.id} />
        </div>
      </div>
      {dialog === 'edit' ? <ProductFormDialog product={product} onClose={() => setDialog(undefined)} /> : null}
      {dialog === 'stock' ? (
        <StockDialog product={product} place="detail" onSave={(total) => s.updateProductStock(product.id, total)} onClose={() => setDialog(undefined)} />
      ) : null}
      {dialog === 'bulk' ? <BulkVariantEditor product={product} onClose={() => setDialog(undefined)} /> : null}
      <ConfirmDialog
        open={dialog === 'delete'}
        title="Delete product"
        description={`Delete ${product.name}? Historical order references are preserved, but the product will be removed from active catalogues.`}
        confirmLabel="Delete product"
        cancelLabel="Keep product"
        destructive
        busy={busy}
        onCancel={() => setDialog(undefined)}
        onConfirm={() => {
          setBusy(true);
          void s.deleteProduct(product.id).finally(() => {
            setBusy(false);
            setDialog(undefined);
            navigate('/app/products');
          });
        }}
      />
    </PageLayout>
  );
}
