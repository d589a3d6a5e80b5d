import { ArrowDown, ArrowLeft, ArrowUp, Package, Pencil, SearchX, X } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { Link, useParams } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../../core/permissions/usePermissions';
import { useAppStore } from '../../../../core/store/appStore';
import { ConfirmDialog } from '../../../../ui/ConfirmDialog';
import { PageHeader, PageLayout, PageSection } from '../../../../ui/PageLayout';
import { RelativeTime } from '../../../../ui/RelativeTime';
import { StatusBadge } from '../../../../ui/StatusBadge';
import { EmptyState, PermissionState } from '../../../../ui/states';
import '../../shared/commerce.css';
import { formatMoney } from '../../shared/money';
import { registerCommerceSlices } from '../../register';
import type { Product } from '../../products/model';
import { CatalogueFormDialog } from '../components/CatalogueFormDialog';
import type { Catalogue } from '../model';
import { addChoice, movedOrder } from '../rules';

registerCommerceSlices();

function NotFound() {
  return (
    <PageLayout variant="detail">
      <EmptyState
        icon={SearchX}
        title="Catalogue not found"
        description="This catalogue does not exist or is unavailable to your organization."
        action={
          <Link className="btn btn-secondary" to="/app/catalogues">
            Back to catalogues
          </Link>
        }
      />
    </PageLayout>
  );
}

function AddProduct({ catalogue, products }: { catalogue: Catalogue; products: Product[] }) {
  const add = useAppStore((s) => s.addProductToCatalogue);
  const offered = useMemo(() => products.filter((p) => !catalogue.productIds.includes(p.id)), [products, catalogue.productIds]);
  const [choice, setChoice] = useState<string>();
  const chosen = addChoice(
    offered.map((p) => p.id),
    choice,
  );
  return (
    <div className="commerce-row">
      <select
        className="input"
        aria-label="Add product"
        disabled={offered.length === 0}
        value={chosen ?? ''}
        onChange={(e) => setChoice(e.target.value)}
      >
        {offered.length === 0 ? <option value="">All products are already included</option> : null}
        {offered.map((p) => (
          <option key={p.id} value={p.id}>
            {p.name}
          </option>
        ))}
      </select>
      <button type="button" className="btn btn-secondary" disabled={!chosen} onClick={() => chosen && void add(catalogue.id, chosen)}>
        Add
      </button>
    </div>
  );
}

function ProductRows({ catalogue, products, onRemove }: { catalogue: Catalogue; products: Product[]; onRemove: (p: Product) => void }) {
  const permissions = usePermissions();
  const reorder = useAppStore((s) => s.reorderCatalogueProducts);
  const byId = new Map(products.map((p) => [p.id, p]));
  const listed = catalogue.productIds.map((id) => byId.get(id)).filter((p): p is Product => p !== undefined);
  const move = (p: Product, direction: 'up' | 'down') => {
    const next = movedOrder(catalogue.productIds, p.id, direction);
    if (next) void reorder(catalogue.id, next);
  };
  if (listed.length === 0) {
    return <EmptyState compact title="No products assigned" description="No products are assigned to this catalogue. Use the selector above to add products." />;
  }
  const canEdit = permissions.can('catalogues.edit');
  return (
    <ol className="commerce-list" aria-label="Catalogue products">
      {listed.map((p, i) => (
        <li key={p.id} className="commerce-list-item">
          <span className="commerce-thumb" aria-hidden="true">
            {p.imagePlaceholder || <Package size={16} />}
          </span>
          <div className="grow">
            <Link className="commerce-link" to={`/app/products/${encodeURIComponent(p.id)}`}>
              {p.name}
            </Link>
            <div className="commerce-muted">{[p.sku, formatMoney(p.price, p.currency), `${p.stock} units`].filter(Boolean).join(' · ')}</div>
          </div>
          {canEdit ? (
            <>
              <button type="button" className="icon-btn" aria-label={`Move ${p.name} up`} disabled={i === 0} onClick={() => move(p, 'up')}>
                <ArrowUp size={14} aria-hidden="true" />
              </button>
              <button type="button" className="icon-btn" aria-label={`Move ${p.name} down`} disabled={i === listed.length - 1} onClick={() => move(p, 'down')}>
                <ArrowDown size={14} aria-hidden="true" />
              </button>
              <button type="button" className="icon-btn" aria-label={`Remove ${p.name} from catalogue`} onClick={() => onRemove(p)}>
                <X size={14} aria-hidden="true" />
              </button>
            </>
          ) : null}
        </li>
      ))}
    </ol>
  );
}

/** `/app/catalogues/{id}` */
export function CatalogueDetailScreen() {
  const { catalogueId = '' } = useParams();
  const permissions = usePermissions();
  const canView = permissions.can('catalogues.view');
  const catalogue = useAppStore((s) => s.catalogues.find((c) => c.id === catalogueId));
  const s = useAppStore(
    useShallow((st) => ({
      products: st.products,
      hasCatalogues: st.catalogues.length > 0,
      selectCatalogue: st.selectCatalogue,
      loadCatalogues: st.loadCatalogues,
      loadProducts: st.loadProducts,
      applyProductQuery: st.applyProductQuery,
      archiveCatalogue: st.archiveCatalogue,
      restoreCatalogue: st.restoreCatalogue,
      removeProductFromCatalogue: st.removeProductFromCatalogue,
    })),
  );
  const [dialog, setDialog] = useState<'edit' | 'state' | undefined>();
  const [removing, setRemoving] = useState<Product>();
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!canView) return;
    void s.selectCatalogue(catalogueId);
    if (!s.hasCatalogues) void s.loadCatalogues();
    // The selector and the rows need every product, not the product list's page of 8.
    void s.applyProductQuery({ page: 1, pageSize: 100, search: '', availability: 'all', category: 'all', stock: 'all' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [canView, catalogueId]);

  if (!canView) return <PermissionState permission="catalogues.view" />;
  if (!catalogue) return <NotFound />;

  const archived = catalogue.status === 'archived';
  const canArchive = permissions.can('catalogues.archive');
  const listedCount = catalogue.productIds.filter((id) => s.products.some((p) => p.id === id)).length;
  const runState = () => {
    setBusy(true);
    void (archived ? s.restoreCatalogue(catalogue.id) : s.archiveCatalogue(catalogue.id)).finally(() => {
      setBusy(false);
      setDialog(undefined);
    });
  };

  return (
    <PageLayout variant="detail">
      <Link className="commerce-back" to="/app/catalogues">
        <ArrowLeft size={14} aria-hidden="true" />
        Catalogues
      </Link>
      <PageHeader
        title={catalogue.name}
        description={catalogue.description || 'Catalogue detail workspace'}
        actions={
          <>
            <StatusBadge status={catalogue.status} />
            {permissions.can('catalogues.edit') ? (
              <button type="button" className="btn btn-secondary" onClick={() => setDialog('edit')}>
                <Pencil size={14} aria-hidden="true" />
                Edit
              </button>
            ) : null}
            {canArchive ? (
              <button type="button" className="btn btn-secondary" onClick={() => setDialog('state')}>
                {archived ? 'Restore' : 'Archive'}
              </button>
            ) : null}
          </>
        }
      />
      <div className="commerce-detail-grid">
        <aside className="commerce-panel" aria-label="Catalogue overview">
          <h2 className="commerce-panel-title">Overview</h2>
          <dl className="commerce-facts">
            <div>
              <dt>Products</dt>
              <dd>{listedCount}</dd>
            </div>
            <div>
              <dt>Status</dt>
              <dd>{catalogue.status}</dd>
            </div>
            <div>
              <dt>Created</dt>
              <dd>
                <RelativeTime value={catalogue.createdAt} />
              </dd>
            </div>
            <div>
              <dt>Updated</dt>
              <dd>
                <RelativeTime value={catalogue.updatedAt} />
              </dd>
            </div>
          </dl>
          <h2 className="commerce-panel-title">Publication state</h2>
          <EmptyState compact title="No provider publication state" description="This catalogue page does not claim Meta publication without provider confirmation." />
        </aside>
        <div className="commerce-detail-main">
          <PageSection heading={`Products (${listedCount})`} subheading="Product membership and ordering use persisted catalogue actions.">
            {permissions.can('catalogues.edit') ? <AddProduct catalogue={catalogue} products={s.products} /> : null}
            <ProductRows catalogue={catalogue} products={s.products} onRemove={setRemoving} />
          </PageSection>
          <PageSection heading="Activity">
            <EmptyState compact title="No catalogue activity feed" description="Catalogue-specific activity events are not exposed by the current desktop state." />
          </PageSection>
        </div>
      </div>
      {dialog === 'edit' ? <CatalogueFormDialog catalogue={catalogue} onClose={() => setDialog(undefined)} /> : null}
      <ConfirmDialog
        open={dialog === 'state'}
        title={archived ? 'Restore catalogue' : 'Archive catalogue'}
        description={archived ? 'Restore this catalogue to active use?' : 'Archive this catalogue? Product records and historical references are preserved.'}
        confirmLabel={archived ? 'Restore catalogue' : 'Archive catalogue'}
        destructive={!archived}
        busy={busy}
        onCancel={() => setDialog(undefined)}
        onConfirm={runState}
      />
      <ConfirmDialog
        open={removing !== undefined}
        title="Remove product from catalogue"
        description={removing ? `Remove ${removing.name} from this catalogue? The product record is preserved and can be added back.` : undefined}
        confirmLabel="Remove product"
        destructive
        busy={busy}
        onCancel={() => setRemoving(undefined)}
        onConfirm={() => {
          if (!removing) return;
          setBusy(true);
          void s.removeProductFromCatalogue(catalogue.id, removing.id).finally(() => {
            setBusy(false);
            setRemoving(undefined);
          });
        }}
      />
    </PageLayout>
  );
}
